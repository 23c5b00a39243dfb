// Runs one of the built programs as a child to its end, with its own environment
// changes, working folder and standard output, and hands back its exit code (128 + the
// signal when a signal ended it, -1 when it outlived its budget and was killed) and what
// it wrote on stdout and stderr.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/eventually.h"
#include "support/read_file.h"

extern char** environ;

namespace slabkit::testing {

struct ProgramRun {
    int exitCode = -1;
    std::string out, err;
};

struct ProgramOptions {
    // "NAME=value" sets a variable, "NAME" alone removes it.
    std::vector<std::string> environment;
    std::string workFolder;  // empty: the test's own
    std::string stdoutPath;  // empty: a file read back into ProgramRun::out
    std::chrono::milliseconds budget{60000};
};

// `scratch` is a folder (with a trailing "/") for the output files.
inline ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                             const std::string& scratch, const ProgramOptions& options = {}) {
    static int runs = 0;
    const std::string tag = scratch + "run-" + std::to_string(++runs);
    const std::string outPath = options.stdoutPath.empty() ? tag + ".out" : options.stdoutPath;
    const std::string errPath = tag + ".err";

    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        const std::string name = variable.substr(0, variable.find('='));
        bool changed = false;
        for (const std::string& change : options.environment) {
            changed = changed || change.substr(0, change.find('=')) == name;
        }
        if (!changed) environment.push_back(variable);
    }
    for (const std::string& change : options.environment) {
        if (change.find('=') != std::string::npos) environment.push_back(change);
    }
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (!options.workFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.workFolder.c_str());
    pid_t pid = -1;
    const bool started =
        posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);

    ProgramRun run;
    if (!started) return run;
    int status = 0;
    const bool ended =
        Eventually([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, options.budget);
    if (ended) {
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    } else {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    if (options.stdoutPath.empty()) run.out = ReadFile(outPath);
    run.err = ReadFile(errPath);
    return run;
}

}  // namespace slabkit::testing
