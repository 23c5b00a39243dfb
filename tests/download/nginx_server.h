// A private nginx for one test: its own configuration, logs and pid file in a
// temporary folder, listening on a free loopback port, stopped when the object goes
// away. Running() is false when nginx is not installed or does not come up.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "support/eventually.h"
#include "support/temp_folder.h"

// Needed to pass the test's own environment to posix_spawn.
extern char** environ;

namespace slabkit::test {

// Not copyable, because the object owns a child process and its folder.
class NginxServer {
  public:
    // Serves the files of Root() with `directives` added to the http block.
    explicit NginxServer(const std::string& directives) {
        ::mkdir(Root().c_str(), 0755);
        ::mkdir((folder_.Path() + "tmp").c_str(), 0755);
        ::chmod(folder_.Path().c_str(), 0755);  // workers may run as another user
        // Up to three tries, since the port chosen by FreePort may be taken by another process
        // before the server binds it.
        for (int attempt = 0; attempt < 3 && !running_; ++attempt) Start(directives);
    }
    ~NginxServer() { Stop(); }
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    bool Running() const { return running_; }
    std::string Root() const { return folder_.Path() + "www/"; }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // The log is read back so tests can report why a request failed.
    std::string ErrorLog() const { return folder_.Read("error.log"); }

  private:
    // Binding port 0 lets the kernel pick a free loopback port, which is read back and released;
    // it is only known free at that moment, and 0 is returned if bind or getsockname fails.
    static int FreePort() {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        int port = 0;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port = ntohs(address.sin_port);
        }
        ::close(fd);
        return port;
    }
    // A successful connect shows the server is listening.
    bool Answers() const {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port_));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return ok;
    }
    void Start(const std::string& directives) {
        port_ = FreePort();
        const std::string p = folder_.Path();
        // "daemon off" keeps the master as the spawned child, so waitpid and kill reach it; every
        // temp path points into the folder, and the user line keeps workers as root only when the
        // test runs as root.
        std::ofstream(p + "nginx.conf")
            << "daemon off;\nmaster_process on;\nworker_processes 1;\n"
            << (::geteuid() == 0 ? "user root;\n" : "") << "pid " << p << "nginx.pid;\n"
            << "error_log " << p << "error.log;\n"
            << "events { worker_connections 32; }\n"
            << "http {\n  access_log off;\n"
            << "  client_body_temp_path " << p << "tmp;\n  proxy_temp_path " << p << "tmp;\n"
            << "  fastcgi_temp_path " << p << "tmp;\n  uwsgi_temp_path " << p << "tmp;\n"
            << "  scgi_temp_path " << p << "tmp;\n"
            << "  types { text/plain txt; application/octet-stream bin; }\n"
            << "  " << directives << "\n"
            << "  server { listen 127.0.0.1:" << port_ << "; root " << Root() << "; }\n}\n";
        std::string binary = "/usr/sbin/nginx";
        struct stat st {};
        // Without the binary nothing starts and Running() stays false.
        if (::stat(binary.c_str(), &st) != 0) return;
        std::string conf = p + "nginx.conf", log = p + "error.log";
        char* argv[] = {binary.data(),
                        const_cast<char*>("-p"),
                        const_cast<char*>(p.c_str()),
                        const_cast<char*>("-e"),
                        log.data(),
                        const_cast<char*>("-c"),
                        conf.data(),
                        nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // All three standard streams go to /dev/null so server output does not mix with the
        // test's.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // A failed spawn leaves pid_ at -1, which the check below turns into a return.
        if (posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (pid_ <= 0) return;
        bool ended = false;  // failed to start (port taken)
        const bool settled = testing::Eventually(
            [&] {
                // Once the child is reaped, ended stays true and waitpid is not called on that pid
                // again.
                ended = ended || ::waitpid(pid_, nullptr, WNOHANG) == pid_;
                return ended || Answers();
            },
            std::chrono::seconds(10));
        // The child already exited and was reaped, so there is nothing to kill.
        if (ended) {
            pid_ = -1;
            return;
        }
        if (settled) {
            running_ = true;
            return;
        }
        // Still not answering after 10 s: kill and reap it before the next attempt.
        Stop();
    }
    // Resetting pid_ makes a second call, such as the destructor's after a failed start, do
    // nothing.
    void Stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);  // fast shutdown of the master and its workers
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
        running_ = false;
    }

    // The destructor body calls Stop before members are destroyed, so the process ends before its
    // folder goes away.
    testing::TempFolder folder_;
    pid_t pid_ = -1;
    int port_ = 0;
    bool running_ = false;
};

}  // namespace slabkit::test
