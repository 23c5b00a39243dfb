// Runs a Python test server from the source tree on a loopback ephemeral port for as
// long as this object lives. The script prints its port on the first line of its
// output and ends when our end of its stdin closes.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace slabkit::test {

class ScriptServer {
  public:
    // `script` is relative to the source tree, e.g. "tests/download/http_test_server.py".
    // `args` follow the script on its command line.
    explicit ScriptServer(const std::string& script, const std::vector<std::string>& args = {}) {
        // Loopback tests never go through a proxy the environment may name.
        for (const char* name :
             {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
            unsetenv(name);
        }
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0) return;
        if (pipe2(out, O_CLOEXEC) != 0) {
            close(in[0]);
            close(in[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::string path = std::string(SLABKIT_SOURCE_DIR) + "/" + script;
        std::vector<char*> argv = {const_cast<char*>("python3"), const_cast<char*>(path.c_str())};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        stdin_ = in[1];
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
        close(out[0]);
        firstLine_ = line;
        port_ = std::atoi(line.c_str());
    }
    ~ScriptServer() {
        if (stdin_ >= 0) close(stdin_);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    ScriptServer(const ScriptServer&) = delete;
    ScriptServer& operator=(const ScriptServer&) = delete;

    bool Running() const { return port_ > 0; }
    int Port() const { return port_; }
    // The script's whole first line (the port, then anything else it announces).
    const std::string& FirstLine() const { return firstLine_; }

  private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int port_ = 0;
    std::string firstLine_;
};

}  // namespace slabkit::test
