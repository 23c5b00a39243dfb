/*
 * Resolves the program to a path, starts it in its own session with stdin from /dev/null, and
 * hands it straight to Detach's background reaper; callers learn only whether it started.
 */
#include "foundation/launch.h"

#include "foundation/command_runner.h"
#include "foundation/process_spawn.h"
#include "foundation/trace.h"

namespace slabkit {

bool StartDetached(const std::string& program, const std::vector<std::string>& params,
                   bool hidden) {
    std::vector<std::string> argv{ResolveProgram(program)};
    argv.insert(argv.end(), params.begin(), params.end());
    SpawnOptions options;
    // Hidden discards stdout and stderr, otherwise the child shares ours; neither makes a pipe, so
    // the reaper started by Detach only waits.
    options.output = hidden ? ChildOutput::Null : ChildOutput::Inherit;
    options.newSession = true;
    ChildProcess child;
    int error = 0;
    if (!child.Start(argv, options, error)) {
        Trace("launch: cannot start " + Command(argv).Text() + ": " + std::to_string(error));
        return false;
    }
    child.Detach();
    return true;
}

void LaunchProgram(const std::string& program, const std::vector<std::string>& params) {
    StartDetached(program, params, false);
}

void LaunchProgramHidden(const std::string& program, const std::vector<std::string>& params) {
    StartDetached(program, params, true);
}

}  // namespace slabkit
