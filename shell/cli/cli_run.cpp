/*
 * Turns the command line into an exit code. RunCommandLine parses the words, answers errors, help
 * and version first, checks the operand count, then sets the simulator, clears abandoned scratch
 * folders, starts adb for commands that need it and runs the command, turning its exceptions into
 * messages. Fail and UsageError give every message one prefix and return kExitFailed or
 * kExitUsage; FinishOutput flushes stdout last so a lost write still changes the exit code.
 */
#include "shell/cli/cli_run.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "flash/scratch_folder.h"
#include "foundation/command_runner.h"
#include "foundation/version.h"
#include "shell/cli/cli.h"
#include "shell/cli/cli_adb.h"
#include "shell/cli/cli_arguments.h"

namespace slabkit::cli {

int Fail(const std::string& message) {
    std::fflush(stdout);  // what the command printed before comes first
    std::fprintf(stderr, "slabkit-cli: %s\n", message.c_str());
    return kExitFailed;
}

int UsageError(const CliCommand& command, const std::string& message) {
    std::fprintf(stderr, "slabkit-cli: %s\n%s\n", message.c_str(), UsageLine(command).c_str());
    return kExitUsage;
}

int RunVersion(const Invocation&) {
    std::printf("Slabkit %s\n", kProgramVersion);
    return 0;
}

int RunCommandLine(const std::vector<std::string>& words) {
    const ParsedLine line = ParseCommandLine(words);
    if (!line.error.empty()) {
        // With a known command the error comes with that command's usage line; otherwise only the
        // general usage is shown.
        if (line.call.command) return UsageError(*line.call.command, line.error);
        std::fprintf(stderr,
                     "slabkit-cli: %s\nusage: slabkit-cli [OPTIONS] COMMAND [ARGS...]  (see "
                     "slabkit-cli --help)\n",
                     line.error.c_str());
        return kExitUsage;
    }
    if (line.help) {
        if (line.call.command) {
            PrintCommandHelp(*line.call.command, stdout);
        } else {
            PrintProgramHelp(stdout);
        }
        return 0;
    }
    if (line.version) return RunVersion(line.call);
    if (!line.call.command) {
        std::fprintf(
            stderr,
            "slabkit-cli: no command given\nusage: slabkit-cli [OPTIONS] COMMAND [ARGS...]  "
            "(see slabkit-cli --help)\n");
        return kExitUsage;
    }
    const CliCommand& command = *line.call.command;
    if (const std::string error = line.CountError(); !error.empty())
        return UsageError(command, error);

    // --simulator points every tablet access at a simulator state folder.
    if (!line.simulator.empty()) setenv("SLABKIT_SIMULATOR", line.simulator.c_str(), 1);
    // Scratch folders a crashed or killed run left behind.
    RemoveAbandonedScratchFolders();
    try {
        if (command.needsAdb) {
            if (const std::string problem = StartAdb(); !problem.empty()) return Fail(problem);
        }
        return command.run(line.call);
    } catch (const CommandStartError& error) {
        return Fail(AdbStartFailure(error));
    } catch (const std::exception& error) {
        return Fail(std::string(command.name) + ": " + error.what());
    }
}

int FinishOutput(int exitCode) {
    // errno is cleared first so a stale value is not given as the cause; without one the message
    // says only "write error".
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int error = errno;
        std::fprintf(stderr, "slabkit-cli: cannot write the output: %s\n",
                     error != 0 ? std::strerror(error) : "write error");
        // A command that already failed keeps its own exit code.
        return exitCode == 0 ? kExitFailed : exitCode;
    }
    return exitCode;
}

}  // namespace slabkit::cli
