// Starts tests/pingrel/report_server.py on a loopback ephemeral port for one test
// fixture: a server that records each request on arrival, can hold its answers until
// released, and serves bodies the test configures. It ends when our end of its stdin
// closes.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "download/http/win_http_lib.h"

extern char** environ;

namespace slabkit::test {

class ReportServer {
public:
    ReportServer() {
        // Loopback tests never go through a proxy the environment may name.
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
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
        std::string script = std::string(SLABKIT_SOURCE_DIR) + "/tests/pingrel/report_server.py";
        char* argv[] = {const_cast<char*>("python3"), const_cast<char*>(script.c_str()), nullptr};
        if (posix_spawnp(&pid_, "python3", &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        stdin_ = in[1];
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
        close(out[0]);
        port_ = std::atoi(line.c_str());
    }
    ~ReportServer() {
        if (stdin_ >= 0) close(stdin_);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    ReportServer(const ReportServer&) = delete;
    ReportServer& operator=(const ReportServer&) = delete;

    bool Running() const { return port_ > 0; }
    // "127.0.0.1:port", the form a host setting takes.
    std::string HostAndPort() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string Url(const std::string& path) const { return "http://" + HostAndPort() + path; }

    void SetBody(const std::string& path, const std::string& body) const {
        TWinHTTPLib client;
        client.Request(Url("/_set?path=" + path), body);  // a GET when empty
    }
    void Hold() const { Control("/_hold"); }
    void Release() const { Control("/_release"); }

    // Paths (with query) received so far, in order of arrival.
    std::vector<std::string> Requests() const {
        TWinHTTPLib client;
        client.Request(Url("/_log"));
        std::vector<std::string> lines;
        std::string text = client.Body;
        for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            lines.push_back(text.substr(start, end - start));
        }
        return lines;
    }
    // How many recorded requests have been answered (or given up) so far.
    int Answered() const {
        TWinHTTPLib client;
        client.Request(Url("/_answered"));
        return std::atoi(client.Body.c_str());
    }
    // Waits until at least `count` requests have arrived, at most `budget`.
    bool WaitForRequests(size_t count, std::chrono::milliseconds budget = std::chrono::seconds(10)) const {
        auto deadline = std::chrono::steady_clock::now() + budget;
        while (Requests().size() < count) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

private:
    void Control(const std::string& path) const {
        TWinHTTPLib client;
        client.Request(Url(path));
    }

    pid_t pid_ = -1;
    int stdin_ = -1;
    int port_ = 0;
};

}  // namespace slabkit::test
