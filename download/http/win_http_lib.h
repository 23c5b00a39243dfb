// TWinHTTPLib: the blocking HTTP client of the program and of the statistics library.
//
// Each call runs to its end on the calling thread, on a fresh libcurl easy handle
// (automatic redirects and content decoding off: the client follows redirects and
// decodes bodies itself). Proxies come from the environment (http_proxy,
// https_proxy, no_proxy), as libcurl reads them by default.
//
// Thread rules: one instance is used by one thread at a time; Stop() may be called
// from any thread at any time and makes a running call end promptly (a blocked read
// included). Handlers run on the calling thread, inside the call.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>

#include "download/http/download_failure.h"
#include "download/http/download_stream.h"
#include "download/http/http_cookies.h"
#include "download/http/resource_validators.h"

namespace slabkit {

class TWinHTTPLib {
  public:
    using TFileSizeHandler = std::function<void(uint64_t size)>;
    using TDataHandler = std::function<void(size_t count, uint64_t tick)>;
    using TValidatorsHandler = std::function<void(const TResourceValidators& validators)>;

    TWinHTTPLib();
    ~TWinHTTPLib();
    TWinHTTPLib(const TWinHTTPLib&) = delete;
    TWinHTTPLib& operator=(const TWinHTTPLib&) = delete;

    // One exchange (GET, or POST of a form when `postData` is not empty); the body
    // lands in Body, the fields below describe the response. Redirects are followed
    // with a GET (at most kMaxRedirects hops). True when the first exchange's
    // response arrived completely, whatever its status. Never throws.
    bool Request(const std::string& url, const std::string& postData = {});

    // Body of the last Request decoded by its Content-Encoding (gzip, deflate).
    std::string ResponseText() const;

    // Fetches `url` from `startPos` on into `stream` at the same offset, asking for
    // the identity encoding (a Range line when startPos > 0, with If-Range when
    // Validators allow one). True only when the whole remaining body was received
    // and written; otherwise LastFailure says why.
    // On return `startPos` is the offset right after the last complete write (a
    // retry continues there), or 0 after a restart. A restart (server size differs
    // from a non-zero `fileSize`, a 200 answer to a ranged request, a 206 for another
    // range, an ETag or Last-Modified that differs from Validators) truncates
    // `stream`, sets `fileSize` to the server's size and fails: the caller starts
    // again from 0. Answers other than 200/206, and bodies in a Content-Encoding other
    // than identity, are never written; redirects are followed within the call (at
    // most kMaxDownloadRedirects, never in a loop). A failed write fails the call. A
    // 416 whose total equals `startPos` means nothing is left: true.
    // `stream` may be null (nothing written). Chunks are written whether or not
    // OnData is set.
    bool DownloadToStream(const std::string& url, uint64_t& startPos, uint64_t& fileSize,
                          TDownloadStream* stream);

    // Any thread: ends the running call as soon as possible.
    void Stop();
    // Calls also end when this token is stopped (checked at every stop check), so a
    // stop that lands between two calls is not lost. Optional.
    void SetStopToken(std::stop_token token) { stopToken_ = std::move(token); }

    static constexpr int kMaxRedirects = 20;          // Request
    static constexpr int kMaxDownloadRedirects = 10;  // DownloadToStream

    // ---- state, as the data model names it ----
    std::string RequestHeaders;  // request header block as sent (CR LF separated)
    TCookieJar Cookies;          // lives as long as the instance
    std::string Body;            // raw body of the last Request
    std::string AcceptEncoding = "gzip, deflate";
    std::string UserAgent =
        "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.1; .NET CLR 2.0.50727)";
    std::string Accept = "*/*";
    std::string StatusCode;
    std::string ContentEncoding;
    std::string ContentType;
    uint32_t ReceiveTimeout = 30000;  // ms without any byte received
    uint32_t ConnectTimeout = 60000;
    uint32_t SendTimeout = 60000;
    bool FollowRedirects = true;
    std::string SetCookie;       // first Set-Cookie value of the last response
    uint64_t ContentLength = 0;  // 0 when absent or not a decimal number
    std::string ResponseHeaders;
    std::string Location;
    std::string ContentRange;  // filled by DownloadToStream only
    std::string ETag;          // of the last response
    std::string LastModified;  // of the last response
    // Validators of the resource whose bytes the stream holds: set by the caller
    // when resuming, adopted from a 200 answer (completed from 206 answers), cleared
    // on a restart. Their IfRange() goes with ranged requests.
    TResourceValidators Validators;
    // Why the last DownloadToStream failed; Kind None after a success.
    TDownloadFailure LastFailure;

    TFileSizeHandler OnFileSize;      // total size, before any body byte is written
    TDataHandler OnData;              // after each chunk is written
    TValidatorsHandler OnValidators;  // Validators changed, before body bytes

  public:
    // State of one transfer, shared with libcurl's callbacks (internal).
    struct Exchange;

  private:
    bool StopChecked() const;
    // Forgets the previous answer's status and headers before a new request.
    void ClearResponse();
    bool RequestOnce(const std::string& url, const std::string& postData, int hops);
    // Runs one transfer of a prepared easy handle; returns libcurl's result code.
    int Perform(void* easy);
    void ReadResponseFields(const std::string& block, const std::string& host);
    void CaptureCookies(const std::string& block, const std::string& host);
    std::string CookieLine(const std::string& host) const;

    std::atomic<bool> StopRequested{false};
    std::stop_token stopToken_;
    std::mutex transferMutex_;  // guards multi_ against Stop()
    void* multi_ = nullptr;     // CURLM* of the running transfer
};

}  // namespace slabkit
