// TWinHTTPLib against the loopback test server: exchanges, redirects, cookies,
// decoding, and downloads with their faults.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "download/http/win_http_lib.h"
#include "memory_stream.h"
#include "support/eventually.h"
#include "test_server.h"

namespace slabkit {
namespace {

using test::Content;
using test::MemoryStream;

// HttpClient runs TWinHTTPLib against one test server shared by the whole suite. Download wraps
// DownloadToStream so each test can see where every chunk ended.
class HttpClient : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { server_ = new test::TestServer(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        // The streamed message makes a failed server start visible. ASSERT ends the test before
        // any request is made.
        ASSERT_TRUE(server_->Running()) << "python3 test server did not start";
    }
    const test::TestServer& Server() { return *server_; }

    // Downloads with OnData set, as the engine does; records chunk offsets.
    bool Download(TWinHTTPLib& client, const std::string& url, uint64_t& startPos,
                  uint64_t& fileSize, TDownloadStream* stream) {
        chunkEnds.clear();
        // The callback ignores its arguments and records startPos, which DownloadToStream advances
        // in place. Each entry is therefore the offset right after a chunk was written.
        client.OnData = [&](size_t, uint64_t) { chunkEnds.push_back(startPos); };
        return client.DownloadToStream(url, startPos, fileSize, stream);
    }
    std::vector<uint64_t> chunkEnds;  // startPos after each chunk

  private:
    static test::TestServer* server_;
};

test::TestServer* HttpClient::server_ = nullptr;

TEST_F(HttpClient, RequestKeepsBodyAndFieldsWhateverTheStatus) {
    TWinHTTPLib client;
    EXPECT_TRUE(client.Request(Server().Url("/status/404")));
    EXPECT_EQ(client.StatusCode, "404");
    EXPECT_EQ(client.Body, "ERROR PAGE BODY");
    // 15 is the length of "ERROR PAGE BODY": 5 + 1 + 4 + 1 + 4 bytes.
    EXPECT_EQ(client.ContentLength, 15u);
    EXPECT_NE(client.ResponseHeaders.find("\r\n"), std::string::npos);

    EXPECT_TRUE(client.Request(Server().Url("/echo")));
    // Our header lines, in order, with no blank after the colon.
    size_t accept = client.Body.find("Accept: */*");  // the server re-renders headers
    size_t encoding = client.Body.find("Accept-Encoding: gzip, deflate");
    EXPECT_NE(accept, std::string::npos);
    EXPECT_LT(accept, encoding);
    EXPECT_NE(client.RequestHeaders.find("Accept:*/*\r\nAccept-Encoding:gzip, deflate"),
              std::string::npos);
    EXPECT_NE(client.RequestHeaders.find("User-Agent: Mozilla/4.0 (compatible; MSIE 8.0;"),
              std::string::npos);
}

TEST_F(HttpClient, HonoursTheProxyEnvironment) {
    // The test server answers absolute-form requests like a forward proxy would.
    setenv("http_proxy", Server().Url("").c_str(), 1);
    TWinHTTPLib client;
    // Names under ".invalid" never resolve, so success proves the request went through the proxy.
    bool ok = client.Request("http://through-proxy.invalid/echo");
    // The variable is unset before any assertion. A failed ASSERT below would return early and
    // leave the proxy set for later tests otherwise.
    unsetenv("http_proxy");
    ASSERT_TRUE(ok);
    EXPECT_EQ(client.StatusCode, "200");
    EXPECT_NE(client.Body.find("Host: through-proxy.invalid"), std::string::npos);
}

TEST_F(HttpClient, OtherSchemesSendNothing) {
    TWinHTTPLib client;
    EXPECT_FALSE(client.Request("ftp://127.0.0.1/x"));
    uint64_t start = 0, size = 0;
    MemoryStream stream;
    // A file URL must fail without writing anything to the stream.
    EXPECT_FALSE(client.DownloadToStream("file:///etc/hostname", start, size, &stream));
    EXPECT_TRUE(stream.data.empty());
}

TEST_F(HttpClient, PostRedirectIsFollowedWithGetAndFirstResultCounts) {
    TWinHTTPLib client;
    std::string target = Server().Url("/echo");
    // POST data is passed to a 302 redirect. The client must follow it as a GET and report the
    // final answer.
    ASSERT_TRUE(client.Request(Server().Url("/redirect?code=302&to=" + target), "a=1&b=2"));
    EXPECT_EQ(client.StatusCode, "200");
    // RequestHeaders holds the last request sent, here the GET of /echo.
    EXPECT_EQ(client.RequestHeaders.rfind("GET /echo", 0), 0u);
    EXPECT_EQ(client.Body.find("BODY:"), std::string::npos);  // the redirected GET has no body

    TWinHTTPLib poster;
    // A direct POST keeps its form content type and its body.
    ASSERT_TRUE(poster.Request(Server().Url("/echo"), "a=1&b=2"));
    EXPECT_NE(poster.Body.find("application/x-www-form-urlencoded"), std::string::npos);
    EXPECT_NE(poster.Body.find("BODY:a=1&b=2"), std::string::npos);
}

TEST_F(HttpClient, RedirectChainsResolveRelativeLocations) {
    TWinHTTPLib client;
    // /redirect?to=status/404 -> "status/404" has a "/" further in: from the root.
    ASSERT_TRUE(client.Request(Server().Url("/redirect?to=status/404")));
    EXPECT_EQ(client.StatusCode, "404");
    // "../echo" from /redirect climbs to the root as well.
    ASSERT_TRUE(client.Request(Server().Url("/redirect?to=../echo")));
    EXPECT_EQ(client.StatusCode, "200");
    EXPECT_EQ(client.RequestHeaders.rfind("GET /echo", 0), 0u);
    // "echo" alone: the folder of the request.
    ASSERT_TRUE(client.Request(Server().Url("/redirect?to=echo")));
    EXPECT_EQ(client.RequestHeaders.rfind("GET /echo", 0), 0u);
}

TEST_F(HttpClient, RedirectLoopIsBounded) {
    TWinHTTPLib client;
    auto begin = std::chrono::steady_clock::now();
    // The chain is cut off after a bounded number of hops. Request still returns true and reports
    // the last 302.
    EXPECT_TRUE(client.Request(Server().Url("/loop")));
    EXPECT_EQ(client.StatusCode, "302");  // the last answer of the bounded chain
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(30));
}

TEST_F(HttpClient, CookiesCarryOverPerDomainAcrossHosts) {
    TWinHTTPLib client;
    ASSERT_TRUE(
        client.Request(Server().Url("/cookie?set=sid%3D1&set=lang%3Dzh%3B%20domain%3Dlocalhost")));
    EXPECT_EQ(client.SetCookie, "sid=1");
    ASSERT_EQ(client.Cookies.size(), 2u);
    // A cookie without a domain is stored under the host it came from.
    EXPECT_EQ(client.Cookies[0].CookieDomain, "127.0.0.1");  // default: the request host

    ASSERT_TRUE(client.Request(Server().Url("/echo")));
    EXPECT_NE(client.RequestHeaders.find("Cookie: sid=1\r\n"), std::string::npos);
    // Redirected to another host name: only that host's cookie goes along.
    ASSERT_TRUE(client.Request(Server().Url("/redirect?to=" + Server().Url("/echo", "localhost"))));
    EXPECT_NE(client.RequestHeaders.find("Host: localhost"), std::string::npos);
    EXPECT_NE(client.RequestHeaders.find("Cookie: lang=zh\r\n"), std::string::npos);
    // Same name and domain replaces the value.
    ASSERT_TRUE(client.Request(Server().Url("/cookie?set=sid%3D2")));
    ASSERT_TRUE(client.Request(Server().Url("/echo")));
    EXPECT_NE(client.RequestHeaders.find("Cookie: sid=2\r\n"), std::string::npos);
}

// libcurl hands a bare CR inside a header line through; a cookie must not carry it into
// the next request, where it would start a header line of the server's choosing.
TEST_F(HttpClient, ABareCrInASetCookieNeverSplitsTheNextRequest) {
    TWinHTTPLib client;
    ASSERT_TRUE(client.Request(Server().Url("/cookie?set=a%3Db%0DX-Injected%3A%201")));
    ASSERT_TRUE(client.Request(Server().Url("/echo")));
    // The bare CR has become a space, so the injected text stays inside the Cookie line.
    EXPECT_NE(client.RequestHeaders.find("Cookie: a=b X-Injected: 1\r\n"), std::string::npos)
        << client.RequestHeaders;
    EXPECT_EQ(client.RequestHeaders.find("\rX-Injected"), std::string::npos);
}

TEST_F(HttpClient, ResponseTextDecodesGzipAndDeflate) {
    // The text is 40 copies of a 24-byte line, 960 bytes in all, the same text the server
    // compresses.
    const std::string text = [] {
        std::string t;
        for (int i = 0; i < 40; ++i) t += "Slabkit gzip body line. ";
        return t;
    }();
    TWinHTTPLib client;
    ASSERT_TRUE(client.Request(Server().Url("/gzip")));
    // Body keeps the raw compressed bytes. ResponseText decodes them.
    EXPECT_NE(client.Body, text);
    EXPECT_EQ(client.ResponseText(), text);
    ASSERT_TRUE(client.Request(Server().Url("/deflate")));
    EXPECT_EQ(client.ResponseText(), text);
    // A wrong CRC keeps what was inflated before the check failed.
    ASSERT_TRUE(client.Request(Server().Url("/gzip-badcrc")));
    EXPECT_EQ(client.ResponseText(), text);
    ASSERT_TRUE(client.Request(Server().Url("/echo")));
    // An uncompressed answer comes back from ResponseText unchanged.
    EXPECT_EQ(client.ResponseText(), client.Body);
}

TEST_F(HttpClient, DownloadFromZeroAndResumeAtOffset) {
    Server().Set("whole", "size=300000&seed=3&etag=%22v1%22");
    TWinHTTPLib client;
    MemoryStream stream;
    uint64_t start = 0, size = 0, reported = 0;
    client.OnFileSize = [&](uint64_t s) { reported = s; };
    ASSERT_TRUE(Download(client, Server().Url("/data/whole"), start, size, &stream));
    EXPECT_EQ(reported, 300000u);
    EXPECT_EQ(stream.data, Content(0, 300000, 3));
    // startPos ends just past the last byte written, here the full size.
    EXPECT_EQ(start, 300000u);  // right after the last complete write
    EXPECT_EQ(client.Validators, (TResourceValidators{"\"v1\"", ""}));
    std::string log = Server().Log("whole");
    EXPECT_EQ(log.find("Range:"), std::string::npos);  // start 0 sends no Range line

    // Resume at 5000 into a stream that already holds the first 5000 bytes.
    Server().Set("part", "size=20000&seed=4&etag=%22p%22");
    MemoryStream partial;
    partial.data = Content(0, 5000, 4);
    TWinHTTPLib resumer;
    // A known ETag makes the resume send If-Range with it.
    resumer.Validators.ETag = "\"p\"";
    start = 5000;
    size = 20000;
    ASSERT_TRUE(Download(resumer, Server().Url("/data/part"), start, size, &partial));
    EXPECT_EQ(partial.data, Content(0, 20000, 4));
    // 5000 to 19999 is the remaining 15000 bytes of the 20000.
    EXPECT_EQ(resumer.ContentRange, "bytes 5000-19999/20000");
    log = Server().Log("part");
    EXPECT_NE(log.find("Range: bytes=5000-"), std::string::npos);
    EXPECT_NE(log.find("If-Range: \"p\""), std::string::npos);
    // The request headers must appear in exactly this order, with identity encoding for downloads.
    EXPECT_NE(resumer.RequestHeaders.find(
                  "Range: bytes=5000-\r\nIf-Range: \"p\"\r\nPragma: no-cache\r\n"
                  "Cache-Control: no-cache\r\nAccept:*/*\r\nAccept-Encoding:identity"),
              std::string::npos);
}

TEST_F(HttpClient, PartialAnswerSizeIsTheContentRangeTotal) {
    Server().Set("total", "size=1000&seed=5");
    TWinHTTPLib client;
    MemoryStream stream;
    stream.data = Content(0, 100, 5);
    uint64_t start = 100, size = 0, reported = 0;
    client.OnFileSize = [&](uint64_t s) { reported = s; };
    ASSERT_TRUE(Download(client, Server().Url("/data/total"), start, size, &stream));
    // ContentLength counts only the 900 bytes of the body. OnFileSize reports the 1000 taken from
    // Content-Range.
    EXPECT_EQ(client.ContentLength, 900u);
    EXPECT_EQ(reported, 1000u);
    EXPECT_EQ(stream.data, Content(0, 1000, 5));
}

TEST_F(HttpClient, SizeChangeRestartsFromZero) {
    Server().Set("grow", "size=4000&seed=6");
    TWinHTTPLib client;
    MemoryStream stream;
    stream.data = Content(0, 1000, 6);
    // The believed size of 3000 disagrees with the server's 4000.
    uint64_t start = 1000, size = 3000;  // what we believed before
    EXPECT_FALSE(Download(client, Server().Url("/data/grow"), start, size, &stream));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(size, 4000u);
    // The stream is truncated once, startPos goes back to 0, fileSize takes the new 4000, and the
    // attempt fails.
    EXPECT_EQ(stream.truncations, 1);
    EXPECT_TRUE(stream.data.empty());
    // The next attempt from 0 completes; a fileSize of 0 never restarts.
    size = 0;
    ASSERT_TRUE(Download(client, Server().Url("/data/grow"), start, size, &stream));
    EXPECT_EQ(stream.data, Content(0, 4000, 6));
}

// Answers that must never append to a partial file.
TEST_F(HttpClient, WrongAnswersToARangeNeverSplice) {
    struct Case {
        const char* config;
        bool truncates;  // restart from 0, else the attempt just fails
    } cases[] = {
        {"size=9000&seed=7&ignore_range=1", true},                  // 200 to a ranged request
        {"size=9000&seed=7&bad_range=1", true},                     // 206 for another range
        {"size=9000&seed=8&etag=%22new%22", true},                  // If-Range mismatch: 200
        {"size=9000&seed=8&lastmod=Tue,%2001%20Dec%202026", true},  // new Last-Modified
        // 206 with another weak tag from a server that ignores If-Range.
        {"size=9000&seed=8&etag=W/%22new%22&ignore_if_range=1", true},
    };
    for (const Case& c : cases) {
        Server().Set("wrong", c.config);
        TWinHTTPLib client;
        // The stored ETag differs from every tag the server sends, so any answer that resumes
        // would be mixing two versions.
        client.Validators.ETag = "\"old\"";
        MemoryStream stream;
        stream.data = Content(0, 3000, 7);
        // The believed size of 9000 matches the server's, so only the range or the validators can
        // cause the restart.
        uint64_t start = 3000, size = 9000;
        EXPECT_FALSE(Download(client, Server().Url("/data/wrong"), start, size, &stream))
            << c.config;
        EXPECT_EQ(start, 0u) << c.config;
        // OnData was never called, so not one byte of a wrong answer reached the stream.
        EXPECT_TRUE(chunkEnds.empty()) << c.config;
        EXPECT_TRUE(stream.data.empty()) << c.config;
        // The validators are cleared so the next attempt from 0 asks without If-Range.
        EXPECT_TRUE(client.Validators.Empty()) << c.config;
        EXPECT_EQ(client.LastFailure.Kind, TDownloadFailureKind::Changed) << c.config;
    }
}

TEST_F(HttpClient, StreamLongerThanTheResourceRestarts) {
    Server().Set("short", "size=1000&seed=14");
    TWinHTTPLib client;
    MemoryStream stream;
    // The stream already holds 1500 bytes while the resource has only 1000, so the download cannot
    // resume.
    stream.data = Content(0, 1500, 14);
    uint64_t start = 1500, size = 0;
    EXPECT_FALSE(Download(client, Server().Url("/data/short"), start, size, &stream));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(size, 1000u);
    EXPECT_TRUE(stream.data.empty());
}

TEST_F(HttpClient, ErrorAnswersAreNeverWritten) {
    for (const char* path : {"/status/403", "/status/404", "/status/500", "/data/missing"}) {
        TWinHTTPLib client;
        MemoryStream stream;
        // startPos is 4, matching the stream's length. Error answers must leave both unchanged.
        stream.data = "keep";
        uint64_t start = 4, size = 0;
        EXPECT_FALSE(Download(client, Server().Url(path), start, size, &stream)) << path;
        EXPECT_EQ(stream.data, "keep") << path;
        EXPECT_EQ(start, 4u) << path;
    }
}

TEST_F(HttpClient, DownloadFollowsRedirectsWithoutWritingThem) {
    Server().Set("moved", "size=5000&seed=9");
    TWinHTTPLib client;
    MemoryStream stream;
    uint64_t start = 0, size = 0;
    ASSERT_TRUE(Download(client, Server().Url("/redirect?to=../data/moved"), start, size, &stream));
    EXPECT_EQ(stream.data, Content(0, 5000, 9));
    // A loop ends as a failed attempt with nothing written.
    MemoryStream looped;
    start = 0;
    // The same client is reused. A loop must fail with nothing written to the stream.
    EXPECT_FALSE(Download(client, Server().Url("/loop"), start, size, &looped));
    EXPECT_TRUE(looped.data.empty());
}

TEST_F(HttpClient, DroppedConnectionResumesAfterTheLastWrittenByte) {
    Server().Set("drop", "size=200000&seed=10&drops=70000");
    TWinHTTPLib client;
    MemoryStream stream;
    uint64_t start = 0, size = 0;
    EXPECT_FALSE(Download(client, Server().Url("/data/drop"), start, size, &stream));
    EXPECT_EQ(client.LastFailure.Kind, TDownloadFailureKind::Transport);
    // The drop after 70000 bytes leaves startPos and the stream at exactly 70000.
    EXPECT_EQ(start, 70000u);
    EXPECT_EQ(stream.data, Content(0, 70000, 10));
    // The retry asks for what is missing and completes.
    ASSERT_TRUE(Download(client, Server().Url("/data/drop"), start, size, &stream));
    // A successful attempt resets LastFailure to None.
    EXPECT_EQ(client.LastFailure.Kind, TDownloadFailureKind::None);
    EXPECT_EQ(stream.data, Content(0, 200000, 10));
    EXPECT_NE(Server().Log("drop").find("Range: bytes=70000-"), std::string::npos);
}

TEST_F(HttpClient, FailedWriteFailsTheAttemptAtThatChunk) {
    Server().Set("disk", "size=600000&seed=11");
    TWinHTTPLib client;
    MemoryStream stream;
    // The stream fails with ENOSPC once 300000 bytes are written. Where that lands inside a chunk
    // depends on chunk boundaries.
    stream.failAfter = 300000;
    stream.failError = ENOSPC;
    uint64_t start = 0, size = 0;
    EXPECT_FALSE(Download(client, Server().Url("/data/disk"), start, size, &stream));
    // startPos must equal what the stream actually kept, so the failing chunk is not counted.
    EXPECT_EQ(start, stream.data.size());
    EXPECT_EQ(stream.data, Content(0, start, 11));
    EXPECT_EQ(client.LastFailure.Kind, TDownloadFailureKind::LocalWrite);
    EXPECT_EQ(client.LastFailure.ErrorNumber, ENOSPC);
    EXPECT_EQ(client.LastFailure.Text, "磁盘空间不足");
}

// Downloads ask for the file's own bytes; a body that still comes compressed is not
// the file and is never stored.
TEST_F(HttpClient, DownloadsAskForTheIdentityEncodingAndRefuseOthers) {
    TWinHTTPLib client;
    MemoryStream stream;
    uint64_t start = 0, size = 0;
    // The helper is bypassed here, so no OnData handler is set.
    ASSERT_TRUE(client.DownloadToStream(Server().Url("/echo"), start, size, &stream));
    // The echoed body is the client's own request, which asked for identity encoding.
    EXPECT_NE(stream.data.find("Accept-Encoding: identity"), std::string::npos) << stream.data;
    EXPECT_EQ(stream.data.find("gzip"), std::string::npos);
    // Written although no OnData handler is set.
    EXPECT_EQ(start, stream.data.size());

    for (const char* path : {"/gzip", "/deflate"}) {
        MemoryStream refused;
        start = size = 0;
        EXPECT_FALSE(Download(client, Server().Url(path), start, size, &refused)) << path;
        EXPECT_TRUE(refused.data.empty()) << path;
        // A compressed body is refused before anything is written, and the failure is marked as
        // Encoding.
        EXPECT_EQ(client.LastFailure.Kind, TDownloadFailureKind::Encoding) << path;
    }
    // Request keeps asking for compressed bodies and decodes them.
    ASSERT_TRUE(client.Request(Server().Url("/echo")));
    EXPECT_NE(client.Body.find("Accept-Encoding: gzip, deflate"), std::string::npos);
}

TEST_F(HttpClient, FailedDownloadsSayWhy) {
    // Binding to port 0 gets a free port from the system. It is read back with getsockname and
    // then closed, leaving a port with no listener.
    int closedPort = [] {  // bound once, then closed: nothing listens there
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(fd);
        return static_cast<int>(ntohs(address.sin_port));
    }();
    struct Case {
        std::string url;
        TDownloadFailureKind kind;
        const char* text;  // part of LastFailure.Text
        int status;
    } cases[] = {
        {Server().Url("/status/404"), TDownloadFailureKind::HttpStatus, "HTTP 404 Not Found", 404},
        {Server().Url("/status/503"), TDownloadFailureKind::HttpStatus,
         "HTTP 503 Service Unavailable", 503},
        {Server().Url("/redirect?code=301&to=/status/404"), TDownloadFailureKind::HttpStatus,
         "HTTP 404", 404},
        {Server().Url("/loop"), TDownloadFailureKind::Redirects, "redirect loop", 0},
        {Server().Url("/redirect?to=redirect%3Fto%3Dloop"), TDownloadFailureKind::Redirects,
         "redirect loop", 0},
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/x", TDownloadFailureKind::Transport,
         "127.0.0.1", 0},
        {Server().TlsUrl("/data/none"), TDownloadFailureKind::Certificate, "certificate", 0},
    };
    for (const Case& c : cases) {
        // A TLS URL on port 0 means the server has no TLS, so that case is skipped.
        if (c.url.rfind("https://127.0.0.1:0/", 0) == 0) continue;  // no TLS in this Python
        TWinHTTPLib client;
        MemoryStream stream;
        uint64_t start = 0, size = 0;
        EXPECT_FALSE(Download(client, c.url, start, size, &stream)) << c.url;
        EXPECT_EQ(client.LastFailure.Kind, c.kind) << c.url << ": " << client.LastFailure.Text;
        EXPECT_NE(client.LastFailure.Text.find(c.text), std::string::npos)
            << client.LastFailure.Text;
        // Status is 0 for failures that are not HTTP answers.
        EXPECT_EQ(client.LastFailure.Status, c.status) << c.url;
        EXPECT_TRUE(stream.data.empty()) << c.url;
    }
}

TEST_F(HttpClient, RedirectChainsLongerThanTenEnd) {
    // Eleven hops of distinct addresses.
    std::string url = Server().Url("/echo");
    // Each hop wraps the previous URL, percent-encoded, in a new redirect. Every character that is
    // not alphanumeric becomes %XX, so ':' becomes %3A and, at deeper levels, '%' becomes %25.
    for (int hop = 0; hop < 11; ++hop) {
        std::string escaped;
        for (char c : url) {
            if (isalnum(static_cast<unsigned char>(c))) {
                escaped += c;
            } else {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
                escaped += hex;
            }
        }
        // The hop number keeps every address distinct, so the chain ends on its length of 11
        // rather than as a loop.
        url = Server().Url("/redirect?hop=" + std::to_string(hop) + "&to=" + escaped);
    }
    TWinHTTPLib client;
    MemoryStream stream;
    uint64_t start = 0, size = 0;
    EXPECT_FALSE(Download(client, url, start, size, &stream));
    EXPECT_EQ(client.LastFailure.Kind, TDownloadFailureKind::Redirects);
    EXPECT_NE(client.LastFailure.Text.find("more than 10 redirects"), std::string::npos);
}

TEST_F(HttpClient, OffsetsBeyondFourGiB) {
    // 5 << 30 is 5368709120 bytes. The download starts at 5368639120, an offset that needs more
    // than 32 bits.
    const uint64_t total = 5ull << 30;  // 5 GiB, synthesised by the server
    Server().Set("huge", "size=" + std::to_string(total) + "&seed=12");
    TWinHTTPLib client;
    test::SparseStream stream;
    uint64_t start = total - 70000, size = total, reported = 0;
    client.OnFileSize = [&](uint64_t s) { reported = s; };
    ASSERT_TRUE(Download(client, Server().Url("/data/huge"), start, size, &stream));
    EXPECT_EQ(reported, total);
    EXPECT_NE(Server().Log("huge").find("Range: bytes=" + std::to_string(total - 70000) + "-"),
              std::string::npos);
    uint64_t expected = total - 70000;
    // SparseStream records each write as an offset and its bytes. Every write must start where the
    // last one ended and match the generated content there.
    for (const auto& [offset, bytes] : stream.writes) {
        ASSERT_EQ(offset, expected);
        ASSERT_EQ(bytes, Content(offset, bytes.size(), 12));
        expected += bytes.size();
    }
    EXPECT_EQ(expected, total);
}

TEST_F(HttpClient, StopEndsABlockedReadAtOnce) {
    Server().Set("slow", "size=100000&seed=13&slow=1");
    TWinHTTPLib client;
    MemoryStream stream;
    std::atomic<bool> firstChunk{false};
    uint64_t start = 0, size = 0;
    client.OnData = [&](size_t, uint64_t) { firstChunk = true; };
    bool result = true;
    // The download runs on its own thread so that Stop can be called from this one while the read
    // is blocked.
    std::thread worker([&] {
        result = client.DownloadToStream(Server().Url("/data/slow"), start, size, &stream);
    });
    ASSERT_TRUE(testing::Eventually([&] { return firstChunk.load(); }));
    auto stopped = std::chrono::steady_clock::now();
    client.Stop();
    worker.join();
    EXPECT_FALSE(result);
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(2));
    // Only the 10 bytes sent before the stall may be written.
    EXPECT_EQ(stream.data, Content(0, 10, 13));
}

}  // namespace
}  // namespace slabkit
