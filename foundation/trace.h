// Opt-in diagnostic channel: lines go to stderr when SLABKIT_TRACE is set and not empty.
#pragma once

#include <string>

namespace slabkit {

bool TraceEnabled();
void Trace(const std::string& line);

}  // namespace slabkit
