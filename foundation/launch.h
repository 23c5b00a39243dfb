// Detached start of a program (argument vector, own session, not waited for), the
// common ground of LaunchProgram, OpenUrl and RunElevated.
#pragma once

#include <string>
#include <vector>

namespace slabkit {

// `program` resolves like a command's first word; returns whether the child started.
bool StartDetached(const std::string& program, const std::vector<std::string>& params, bool hidden);

}  // namespace slabkit
