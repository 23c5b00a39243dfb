// Starts tests/pingrel/report_server.py on a loopback ephemeral port for one test
// fixture: a server that records each request on arrival, can hold its answers until
// released, and serves bodies the test configures. It ends when our end of its stdin
// closes.
#pragma once

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "download/http/win_http_lib.h"
#include "support/eventually.h"
#include "support/script_server.h"

namespace slabkit::test {

class ReportServer {
  public:
    ReportServer() : server_("tests/pingrel/report_server.py") {}

    bool Running() const { return server_.Running(); }
    // "127.0.0.1:port", the form a host setting takes.
    std::string HostAndPort() const { return "127.0.0.1:" + std::to_string(server_.Port()); }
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
        for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
             start = end + 1) {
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
    bool WaitForRequests(size_t count,
                         std::chrono::milliseconds budget = std::chrono::seconds(10)) const {
        return testing::Eventually([&] { return Requests().size() >= count; }, budget);
    }

  private:
    void Control(const std::string& path) const {
        TWinHTTPLib client;
        client.Request(Url(path));
    }

    ScriptServer server_;
};

}  // namespace slabkit::test
