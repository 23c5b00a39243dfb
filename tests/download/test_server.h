// Starts tests/download/http_test_server.py on a loopback ephemeral port for the
// duration of a test suite. The server ends when our end of its stdin closes.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "download/http/win_http_lib.h"

extern char** environ;

namespace slabkit::test {

class TestServer {
public:
    TestServer() {
        // Loopback tests never go through a proxy the environment may name.
        unsetenv("http_proxy");
        unsetenv("https_proxy");
        unsetenv("HTTPS_PROXY");
        unsetenv("all_proxy");
        unsetenv("ALL_PROXY");
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::string script = std::string(SLABKIT_SOURCE_DIR) + "/tests/download/http_test_server.py";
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
    ~TestServer() {
        if (stdin_ >= 0) close(stdin_);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool Running() const { return port_ > 0; }
    int Port() const { return port_; }
    std::string Url(const std::string& path, const std::string& host = "127.0.0.1") const {
        return "http://" + host + ":" + std::to_string(port_) + path;
    }
    // Configures resource /data/NAME (see the server's documentation).
    void Set(const std::string& name, const std::string& query) const {
        TWinHTTPLib client;
        client.Request(Url("/set?name=" + name + "&" + query));
    }
    // Request header blocks the server received for /data/NAME.
    std::string Log(const std::string& name) const {
        TWinHTTPLib client;
        client.Request(Url("/log?name=" + name));
        return client.Body;
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int port_ = 0;
};

// The server's synthesised content.
inline char ContentByte(uint64_t offset, int seed) {
    uint64_t k = offset % 65521;
    uint32_t x = static_cast<uint32_t>(k * 2654435761u + static_cast<uint64_t>(seed) * 40503u);
    return static_cast<char>((x >> 13) & 0xFF);
}

inline std::string Content(uint64_t start, uint64_t count, int seed) {
    std::string data(count, '\0');
    for (uint64_t i = 0; i < count; ++i) data[i] = ContentByte(start + i, seed);
    return data;
}

inline std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

}  // namespace slabkit::test
