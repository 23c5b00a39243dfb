// Runs build/bin/slabkit-cli as a child process whose standard output and error go to
// files in a folder, so a test can read them while it runs or after it ended. A child
// still running when the object goes away is killed.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/eventually.h"

extern char** environ;

namespace slabkit::test {

inline std::string CliPath() { return std::string(SLABKIT_BIN_DIR) + "/slabkit-cli"; }

inline bool CliBuilt() {
    struct stat st {};
    return ::stat(CliPath().c_str(), &st) == 0 && st.st_size > 0;
}

class CliProcess {
  public:
    // Starts slabkit-cli with `args`; its output goes to `folder` + `tag` + ".out"/".err".
    CliProcess(const std::vector<std::string>& args, const std::string& folder,
               const std::string& tag)
        : out_(folder + tag + ".out"), err_(folder + tag + ".err") {
        std::vector<std::string> all = {CliPath()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& arg : all) argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~CliProcess() {
        if (pid_ > 0 && status_ < 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    void Signal(int signal) const {
        if (pid_ > 0 && status_ < 0) ::kill(pid_, signal);
    }
    // Waits at most `budget` for the child to end. Returns its exit code (128 + the
    // signal when a signal ended it), or -1 when it still runs.
    int Wait(std::chrono::milliseconds budget) {
        if (status_ >= 0 || pid_ <= 0) return status_;
        int raw = 0;
        if (!testing::Eventually([&] { return ::waitpid(pid_, &raw, WNOHANG) == pid_; }, budget))
            return -1;
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        return status_;
    }
    std::string Out() const { return Read(out_); }
    std::string Err() const { return Read(err_); }

  private:
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string out_, err_;
    pid_t pid_ = -1;
    int status_ = -1;
};

// Runs slabkit-cli to its end (killed after `budget`); the finished process is
// returned for its exit code and output.
struct CliRun {
    int exitCode = -1;
    std::string out, err;
    std::chrono::milliseconds took{0};
};

inline CliRun RunCli(const std::vector<std::string>& args, const std::string& folder,
                     std::chrono::milliseconds budget = std::chrono::seconds(30)) {
    static int runs = 0;
    auto begin = std::chrono::steady_clock::now();
    CliProcess process(args, folder, "cli-run-" + std::to_string(++runs));
    CliRun run;
    run.exitCode = process.Wait(budget);
    run.took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - begin);
    run.out = process.Out();
    run.err = process.Err();
    return run;
}

}  // namespace slabkit::test
