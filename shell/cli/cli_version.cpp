/*
 * Prints the program name and version for the version command.
 */
#include <cstdio>

#include "foundation/version.h"
#include "shell/cli/cli.h"

namespace slabkit::cli {

int RunVersion(const Args&) {
    std::printf("Slabkit %s\n", kProgramVersion);
    return 0;
}

}  // namespace slabkit::cli
