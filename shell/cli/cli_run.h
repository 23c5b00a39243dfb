// slabkit-cli from its words to its exit code: parse, answer help and version, check
// the operands and adb, run the command, and make sure its output was written.
// Nothing a command throws leaves here.
#pragma once

#include <string>
#include <vector>

namespace slabkit::cli {

int RunCommandLine(const std::vector<std::string>& words);

// Flushes stdout; a failed write (a full disk, a closed descriptor) turns exit code 0
// into 1, with the reason on stderr.
int FinishOutput(int exitCode);

}  // namespace slabkit::cli
