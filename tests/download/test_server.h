// Starts tests/download/http_test_server.py on a loopback ephemeral port for the
// duration of a test suite. The server ends when our end of its stdin closes.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "download/http/win_http_lib.h"
#include "support/script_server.h"

namespace slabkit::test {

class TestServer {
  public:
    TestServer() : server_("tests/download/http_test_server.py") {}

    bool Running() const { return server_.Running(); }
    int Port() const { return server_.Port(); }
    std::string Url(const std::string& path, const std::string& host = "127.0.0.1") const {
        return "http://" + host + ":" + std::to_string(Port()) + path;
    }
    // The same server behind TLS with a self-signed certificate; 0 when unavailable.
    int TlsPort() const {
        std::istringstream line(server_.FirstLine());
        int plain = 0, tls = 0;
        line >> plain >> tls;
        return tls;
    }
    std::string TlsUrl(const std::string& path) const {
        return "https://127.0.0.1:" + std::to_string(TlsPort()) + path;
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
    ScriptServer server_;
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
