/*
 * Implements TWinHTTPLib on libcurl. Each call builds an Exchange on its own stack and a fresh
 * easy handle whose header and body callbacks receive that Exchange, then runs it through a
 * private multi handle that Stop() can wake. Header lines collect in Exchange::block. When a final
 * block ends, HeadersComplete copies its fields into the instance, and for a download
 * DownloadHeaders accepts the body, restarts, refuses or marks a redirect; a false result aborts
 * the transfer. Body bytes go to Body or to the stream, moving the caller's startPos, and
 * DownloadToStream then reads the Exchange flags to pick redirect, success or failure.
 */
#include "download/http/win_http_lib.h"

#include <curl/curl.h>
#include <strings.h>

#include <chrono>
#include <memory>
#include <set>

#include "download/http/http_decode.h"
#include "download/http/http_headers.h"
#include "download/http/http_url.h"
#include "foundation/trace.h"

namespace slabkit {
namespace {

// libcurl's global set-up must run once before any thread uses it.
void EnsureCurl() {
    // A function-local static runs its initialiser once even when first calls race, so every
    // constructor may call this; the stored result only forces that one call.
    static const bool initialised = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == 0; }();
    (void)initialised;
}

// Milliseconds of the steady clock, which does not jump with wall-clock changes; OnData receives
// it as the chunk's tick.
uint64_t TickMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// Frees the whole header list; both callers declare the Slist before the easy handle, so the list
// outlives the handle that points at it.
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// curl_slist_append returns the head (the same head for a non-empty list, a new one for an empty
// list) or null on failure; on failure the line is dropped and the list kept.
void Append(Slist& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown != nullptr) {
        (void)list.release();
        // release() comes first because reset() with the pointer already held would free the list
        // it is meant to keep.
        list.reset(grown);
    }
}

// libcurl results that mean the server's certificate (or our trust in it) failed.
bool IsCertificateError(int code) {
    // Only these six codes count as certificate failures; DownloadToStream maps them to
    // Certificate and other errors to Transport.
    switch (code) {
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
            return true;
        default:
            return false;
    }
}

// An absent Content-Encoding counts as identity, and the comparison ignores case, so "Identity"
// passes too.
bool IsIdentityEncoding(const std::string& encoding) {
    return encoding.empty() || strcasecmp(encoding.c_str(), "identity") == 0;
}

TDownloadFailure Failure(TDownloadFailureKind kind, std::string text) {
    TDownloadFailure failure;
    failure.Kind = kind;
    failure.Text = std::move(text);
    return failure;
}

}  // namespace

// State of one transfer, shared with libcurl's callbacks.
struct TWinHTTPLib::Exchange {
    // The instance the transfer reports into; callbacks reach its fields and handlers through it.
    TWinHTTPLib* self = nullptr;
    std::string url;
    THttpUrlParts parts;
    // True for DownloadToStream, false for Request: decides where body bytes go and whether
    // headers are judged at all.
    bool download = false;
    // Header block of the response being received.
    std::string block;
    // Set once a final header block ended; Request counts only such a transfer as ok.
    bool responseArrived = false;
    // Download: decisions taken when the headers are complete.
    bool accepting = false;   // body goes to the stream
    bool refused = false;     // answer ended the attempt (status, restart)
    bool redirected = false;  // a Location to follow
    bool writeFailed = false;
    // Set for a 416 whose total equals writeOffset; failure stays None in that case.
    bool complete = false;     // nothing was left to fetch
    TDownloadFailure failure;  // set when the answer or a write ended the attempt
    // libcurl writes its message here; DownloadToStream prefers it over the generic text of the
    // result code.
    char errorText[CURL_ERROR_SIZE] = {};
    // Point at the caller's variables, so progress and restarts reach the caller even when the
    // call fails.
    uint64_t* startPos = nullptr;
    uint64_t* fileSize = nullptr;
    TDownloadStream* stream = nullptr;
    // Next stream offset: starts at startPos and grows with each accepted chunk, being copied into
    // *startPos each time.
    uint64_t writeOffset = 0;
    uint64_t expectedEnd = 0;  // offset the body must reach; 0 when unknown

    // Runs when a final (non-1xx) header block is complete; false aborts.
    bool HeadersComplete();
    bool DownloadHeaders();
    void Restart(uint64_t size);
    size_t BodyData(const char* data, size_t bytes);
};

// Every instance makes sure the global set-up has run before its first handle.
TWinHTTPLib::TWinHTTPLib() { EnsureCurl(); }

TWinHTTPLib::~TWinHTTPLib() = default;

// Either Stop() or the stop token ends a call; this is checked in the body callback, in Perform's
// loop and around each transfer.
bool TWinHTTPLib::StopChecked() const {
    return StopRequested.load() || stopToken_.stop_requested();
}

// The flag is set before the wakeup, and multi_ is read under the mutex, so Perform sees the flag
// on its next turn and never gets woken through a freed handle.
void TWinHTTPLib::Stop() {
    StopRequested = true;
    std::lock_guard lock(transferMutex_);
    if (multi_ != nullptr) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

// The trace shows how many cookies there are, never their values.
std::string TWinHTTPLib::CookieLine(const std::string& host) const {
    Trace(std::to_string(Cookies.size()));
    return BuildCookieLine(Cookies, host);
}

// Cookie values are often session secrets: traces show their length only.
static std::string MaskCookie(const std::string& setCookie) {
    // Keeps name and attributes and hides the value: "sid=abc123; Path=/" becomes "sid=<6 bytes>;
    // Path=/". An item without '=' counts wholly as value.
    size_t end = setCookie.find(';');
    std::string item = setCookie.substr(0, end);
    size_t equals = item.find('=');
    std::string name = equals == std::string::npos ? std::string() : item.substr(0, equals + 1);
    size_t length = item.size() - name.size();
    return name + "<" + std::to_string(length) + " bytes>" +
           (end == std::string::npos ? std::string() : setCookie.substr(end));
}

// Every Set-Cookie line is stored, not just the first; lines ParseSetCookie rejects are skipped.
// Each is traced masked, as received and as stored with its domain.
void TWinHTTPLib::CaptureCookies(const std::string& block, const std::string& host) {
    for (const std::string& value : HeaderValues(block, "Set-Cookie")) {
        Trace(MaskCookie(value));
        TCookieRec cookie;
        std::string firstItem;
        if (!ParseSetCookie(value, host, cookie, firstItem)) continue;
        Trace(MaskCookie(firstItem) + ";" + cookie.CookieDomain);
        StoreCookie(Cookies, cookie);
    }
}

// Replaces the public response fields with those of one header block and stores its cookies;
// ContentRange is set only on the download path.
void TWinHTTPLib::ReadResponseFields(const std::string& block, const std::string& host) {
    ResponseHeaders = block;
    StatusCode = StatusCodeOf(block);
    ContentType = HeaderValue(block, "Content-Type");
    ContentEncoding = HeaderValue(block, "Content-Encoding");
    Location = HeaderValue(block, "Location");
    ContentLength = ParseHeaderNumber(HeaderValue(block, "Content-Length"));
    SetCookie = HeaderValue(block, "Set-Cookie");
    ETag = HeaderValue(block, "ETag");
    LastModified = HeaderValue(block, "Last-Modified");
    CaptureCookies(block, host);
}

// ---- libcurl callbacks -------------------------------------------------------

namespace {

// libcurl calls this once per header line, the status line included; a status line starts a fresh
// block, so interim 1xx headers never mix with the final ones.
size_t OnHeaderLine(char* data, size_t size, size_t count, void* user) {
    auto* exchange = static_cast<TWinHTTPLib::Exchange*>(user);
    std::string line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0) exchange->block.clear();  // 1xx or final status line
    // A blank line ends a block: a 1xx block is passed over and a final one is judged. Returning 0
    // instead of the byte count makes libcurl abort the transfer.
    if (line == "\r\n" || line == "\n") {
        std::string code = StatusCodeOf(exchange->block);
        exchange->block += "\r\n";
        if (!code.empty() && code[0] == '1') return size * count;  // interim answer
        if (!exchange->HeadersComplete()) return 0;
        return size * count;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // Line ends are trimmed and CR LF re-added, so block always uses CR LF whatever the server
    // sent.
    exchange->block += line + "\r\n";
    return size * count;
}

// With verbose mode on, libcurl passes outgoing header blocks here; each one replaces
// RequestHeaders, so it holds the last one sent.
int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    if (type == CURLINFO_HEADER_OUT) {
        static_cast<TWinHTTPLib*>(user)->RequestHeaders.assign(data, size);
    }
    return 0;
}

}  // namespace

static size_t OnBodyData(char* data, size_t size, size_t count, void* user) {
    return static_cast<TWinHTTPLib::Exchange*>(user)->BodyData(data, size * count);
}

// Returning fewer bytes than given aborts the transfer, so each return of 0 ends it: on a stop, on
// a download whose answer was not accepted, or on a failed write.
size_t TWinHTTPLib::Exchange::BodyData(const char* data, size_t bytes) {
    TWinHTTPLib& lib = *self;
    if (lib.StopChecked()) return 0;
    // Request keeps the raw body in memory; decoding waits for ResponseText.
    if (!download) {
        lib.Body.append(data, bytes);
        return bytes;
    }
    if (!accepting) return 0;
    // The tick is taken before the write, so it marks the chunk's arrival rather than the end of
    // its write.
    uint64_t tick = TickMs();
    if (stream != nullptr && !stream->Write(data, bytes)) {
        // A lost chunk must not be skipped over; the stream ends at the last
        // complete write, where a retry continues.
        writeFailed = true;
        failure =
            Failure(TDownloadFailureKind::LocalWrite, LocalWriteErrorText(stream->LastError()));
        failure.ErrorNumber = stream->LastError();
        return 0;
    }
    // The offset moves only after a complete write, and *startPos follows at once, so a later
    // failure leaves the caller at the last good byte: startPos 400 plus a 100-byte chunk gives
    // 500.
    writeOffset += bytes;
    *startPos = writeOffset;
    if (lib.OnData) lib.OnData(bytes, tick);
    return bytes;
}

// Fields are read for both kinds of call, so Request also sees status, Location and cookies; only
// a download goes on to judge the answer.
bool TWinHTTPLib::Exchange::HeadersComplete() {
    responseArrived = true;
    self->ReadResponseFields(block, parts.host);
    if (!download) {
        Trace("CookieList:" + std::to_string(self->Cookies.size()));
        return true;
    }
    self->ContentRange = HeaderValue(block, "Content-Range");
    return DownloadHeaders();
}

// Prepares a fresh start from byte 0. The caller learns the server's size, the stream is emptied,
// and the old bytes' validators are cleared, being reported only when there were some. The attempt
// then fails with Changed, so the caller retries from 0.
void TWinHTTPLib::Exchange::Restart(uint64_t size) {
    *fileSize = size;
    *startPos = 0;
    if (stream != nullptr) stream->Truncate();
    if (!self->Validators.Empty()) {
        self->Validators = {};
        if (self->OnValidators) self->OnValidators(self->Validators);
    }
    refused = true;
    failure = Failure(TDownloadFailureKind::Changed,
                      "the file changed on the server; starting again from the beginning");
}

bool TWinHTTPLib::Exchange::DownloadHeaders() {
    TWinHTTPLib& lib = *self;
    const std::string& status = lib.StatusCode;
    // Any 3xx with a Location is handled first, so it is followed rather than refused; aborting
    // here means no redirect body is ever written.
    if (status.size() == 3 && status[0] == '3' && !lib.Location.empty()) {
        redirected = true;  // body of a redirect is never resource content
        return false;
    }
    // A refusal keeps the numeric status for the retry policy and builds a text with the reason
    // phrase.
    auto refuse = [&] {
        refused = true;
        failure = Failure(TDownloadFailureKind::HttpStatus,
                          HttpStatusText(std::atoi(status.c_str()), ReasonPhraseOf(block)));
        failure.Status = std::atoi(status.c_str());
        return false;
    };
    if (status == "416") {
        // The range starts at or beyond the end: a file that was complete before
        // its rename was interrupted, or one longer than the resource.
        uint64_t total = ContentRangeTotal(lib.ContentRange);
        // With 1000 bytes held and a total of 1000, the file is already whole: the call succeeds
        // without a body.
        if (total > 0 && total == writeOffset) {
            complete = true;
            refused = true;
            return false;
        }
        // With a total of 800 and 1000 bytes held, the local file is longer, so it starts over
        // with size 800.
        if (total > 0 && total < writeOffset) {
            Restart(total);
            return false;
        }
        return refuse();
    }
    // Any status other than 200 or 206 is refused, so an error page never lands in the file.
    if (status != "200" && status != "206") return refuse();
    if (!IsIdentityEncoding(lib.ContentEncoding)) {
        // We asked for the identity encoding; compressed bytes are not the file.
        refused = true;
        failure = Failure(TDownloadFailureKind::Encoding,
                          "the server sent the file encoded as \"" + lib.ContentEncoding + "\"");
        return false;
    }
    // For a 206, Content-Length covers only the rest, so the larger of it and the Content-Range
    // total is used. Resuming at 400 of 1000 gives Content-Length 600 and total 1000, so the size
    // is 1000.
    uint64_t size = lib.ContentLength;
    bool partial = status == "206";
    if (partial) size = std::max(size, ContentRangeTotal(lib.ContentRange));
    if (lib.OnFileSize) lib.OnFileSize(size);

    const TResourceValidators answer{lib.ETag, lib.LastModified};
    bool ranged = writeOffset > 0;
    // A server that ignores the range (or whose resource changed, answering If-Range
    // with the whole resource) sends it from its start: never append that.
    if (status == "200" && ranged) {
        Restart(size);
        return false;
    }
    if (partial) {
        // The 206 must start exactly at writeOffset, and its validators must not contradict the
        // stored ones. Either mismatch restarts, since appending would leave a gap or splice two
        // versions.
        uint64_t first = 0;
        bool sameRange = ContentRangeStart(lib.ContentRange, first) && first == writeOffset;
        // Servers may ignore If-Range (and weak tags never go into it): the answer's
        // own validators must match those of the bytes we have.
        if (!sameRange || lib.Validators.Contradicts(answer)) {
            Restart(size);
            return false;
        }
    }
    // A size of 0 on either side means unknown and is not compared. Caller's size 1000 against a
    // server's 1200 restarts with 1200, even on a 200 from byte 0.
    if (*fileSize > 0 && size > 0 && *fileSize != size) {
        Restart(size);
        return false;
    }
    // A 200 brings the whole resource, so its validators replace the stored ones; a 206 only fills
    // in what is missing. OnValidators fires only on a real change, before any body byte.
    TResourceValidators adopted = partial ? lib.Validators.MergedWith(answer) : answer;
    if (adopted != lib.Validators) {
        lib.Validators = adopted;
        if (lib.OnValidators) lib.OnValidators(adopted);
    }
    // For a 200 the end is the Content-Length. For a 206 it is the Content-Range total, else
    // writeOffset plus Content-Length (400 + 600 gives 1000). An end of 0 leaves the length
    // unchecked.
    if (status == "200") {
        expectedEnd = lib.ContentLength;
    } else {
        expectedEnd = ContentRangeTotal(lib.ContentRange);
        if (expectedEnd == 0 && lib.ContentLength > 0)
            expectedEnd = writeOffset + lib.ContentLength;
    }
    // The stream is positioned before the first body byte, as BodyData writes without an offset.
    if (stream != nullptr) stream->Seek(writeOffset);
    accepting = true;
    return true;
}

// ---- transfers -----------------------------------------------------------------

namespace {

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

// Settings shared by both operations.
Easy NewEasy(TWinHTTPLib& lib, TWinHTTPLib::Exchange& exchange, const Slist& headers) {
    // Options for both operations. The callbacks receive the Exchange (the debug callback the
    // instance), so exchange and headers must outlive the returned handle.
    Easy easy(curl_easy_init());
    if (!easy) return easy;
    CURL* h = easy.get();
    curl_easy_setopt(h, CURLOPT_URL, exchange.url.c_str());
    // Only http and https are allowed, and libcurl never follows Location itself: this code judges
    // and follows redirects.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // NOSIGNAL keeps libcurl from using signals for time-outs, as needed when calls run on several
    // threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // Headers of a proxy's CONNECT answer never reach OnHeaderLine, so block holds only the
    // server's answer.
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, lib.UserAgent.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 256L * 1024);
    if (lib.ConnectTimeout > 0) {
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(lib.ConnectTimeout));
    }
    // Neither libcurl nor the sockets know a per-read time-out: a transfer that moves
    // no byte for that long ends.
    uint32_t idle = std::max(lib.ReceiveTimeout, lib.SendTimeout);
    // A transfer slower than 1 byte/s for the idle time ends. Milliseconds round up to whole
    // seconds: with the defaults the larger value, 60000, gives 60 s, and 1500 would give 2.
    if (idle > 0) {
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>((idle + 999) / 1000));
    }
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeaderLine);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBodyData);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, exchange.errorText);
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, OnDebug);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &lib);
    // Verbose mode is what makes OnDebug receive the outgoing headers.
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
    return easy;
}

}  // namespace

// Uses a private multi handle instead of curl_easy_perform, so curl_multi_poll can be woken by
// Stop(); multi_ is published before the loop and cleared before cleanup, both under the mutex.
int TWinHTTPLib::Perform(void* handle) {
    CURL* easy = static_cast<CURL*>(handle);
    CURLM* multi = curl_multi_init();
    if (multi == nullptr) return CURLE_OUT_OF_MEMORY;
    curl_multi_add_handle(multi, easy);
    {
        std::lock_guard lock(transferMutex_);
        multi_ = multi;
    }
    int running = 1;
    // Each turn waits up to 1000 ms, so a stop set without a wakeup still ends the loop within a
    // second.
    while (running > 0 && !StopChecked()) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) break;
        if (running == 0) break;
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // Without a finished message, as after a stop or a multi error, the result stays
    // CURLE_ABORTED_BY_CALLBACK.
    int result = CURLE_ABORTED_BY_CALLBACK;
    int pending = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &pending)) {
        if (message->msg == CURLMSG_DONE) result = message->data.result;
    }
    {
        std::lock_guard lock(transferMutex_);
        multi_ = nullptr;
    }
    curl_multi_remove_handle(multi, easy);
    curl_multi_cleanup(multi);
    return result;
}

// Exceptions, as from allocation or libcurl callbacks, become false.
bool TWinHTTPLib::Request(const std::string& url, const std::string& postData) {
    try {
        return RequestOnce(url, postData, 0);
    } catch (...) {
        return false;
    }
}

void TWinHTTPLib::ClearResponse() {
    StatusCode.clear();
    ContentType.clear();
    ContentEncoding.clear();
    RequestHeaders.clear();
    ContentLength = 0;
    ResponseHeaders.clear();
    SetCookie.clear();
    Location.clear();
    ContentRange.clear();
    ETag.clear();
    LastModified.clear();
}

// Each call clears an earlier Stop() flag; only the stop token carries a stop across calls. Fields
// are cleared before the URL check, so a failure leaves no stale answer.
bool TWinHTTPLib::RequestOnce(const std::string& url, const std::string& postData, int hops) {
    StopRequested = false;
    Body.clear();
    Exchange exchange;
    exchange.self = this;
    exchange.url = url;
    exchange.parts = SplitHttpUrl(url);
    ClearResponse();
    if (!exchange.parts.valid || StopChecked()) return false;

    Slist headers;
    std::string cookieLine = CookieLine(exchange.parts.host);
    if (!cookieLine.empty()) Append(headers, cookieLine);
    // libcurl is not asked to decode, so the codecs listed here are the ones ResponseText must
    // handle.
    Append(headers, "Accept:" + Accept);
    Append(headers, "Accept-Encoding:" + AcceptEncoding);
    // An empty Expect: line keeps libcurl from sending Expect: 100-continue with the form.
    if (!postData.empty()) {
        Append(headers, "Content-Type: application/x-www-form-urlencoded");
        Append(headers, "Expect:");
    }
    Easy easy = NewEasy(*this, exchange, headers);
    if (!easy) return false;
    curl_easy_setopt(easy.get(), CURLOPT_FORBID_REUSE, 1L);  // no keep-alive
    if (!postData.empty()) {
        curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(postData.size()));
        // POSTFIELDS does not copy, so postData must live until Perform returns, which it does as
        // the caller's argument.
        curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDS, postData.data());
    }
    int code = Perform(easy.get());
    // Ok means libcurl finished and a final header block arrived, whatever the status.
    bool ok = code == CURLE_OK && exchange.responseArrived;
    if (StopChecked()) {
        Trace("Stop");
        ok = false;
    }
    if (!ok) Trace("Error " + std::to_string(code) + " has occurred.");
    easy.reset();

    // The redirect is fetched as a GET by a recursive call that overwrites Body and the response
    // fields; its own result is ignored, so the return value concerns the first exchange.
    if (ok && FollowRedirects && !Location.empty() && hops < kMaxRedirects) {
        std::string next = ResolveLocation(url, Location);
        if (!next.empty()) RequestOnce(next, {}, hops + 1);
    }
    return ok;
}

std::string TWinHTTPLib::ResponseText() const { return DecodeBody(Body, ContentEncoding); }

// Each loop turn is one exchange: only a redirect continues the loop, and every other outcome
// returns.
bool TWinHTTPLib::DownloadToStream(const std::string& url, uint64_t& startPos, uint64_t& fileSize,
                                   TDownloadStream* stream) {
    StopRequested = false;
    LastFailure = {};
    // Every failure passes through here: a set stop turns it into Stopped, the text is made
    // printable and traced, and LastFailure keeps it.
    auto fail = [this](TDownloadFailure failure) {
        if (StopChecked()) failure = Failure(TDownloadFailureKind::Stopped, "stopped");
        failure.Text = PrintableText(failure.Text);
        Trace("download failed: " + failure.Text);
        LastFailure = std::move(failure);
        return false;
    };
    std::string current = url;
    // Holds every address reached, the first included, so a redirect back to any of them counts as
    // a loop.
    std::set<std::string> visited{current};
    try {
        for (int hops = 0;; ++hops) {
            Exchange exchange;
            exchange.self = this;
            exchange.url = current;
            exchange.parts = SplitHttpUrl(current);
            exchange.download = true;
            exchange.startPos = &startPos;
            exchange.fileSize = &fileSize;
            exchange.stream = stream;
            // Each hop resumes at the caller's current startPos, which a redirect's aborted
            // exchange has not moved.
            exchange.writeOffset = startPos;
            ClearResponse();
            if (!exchange.parts.valid) {
                return fail(Failure(TDownloadFailureKind::Transport,
                                    "not an http or https address: " + current));
            }
            if (StopChecked()) return fail({});

            Slist headers;
            std::string cookieLine = CookieLine(exchange.parts.host);
            if (!cookieLine.empty()) Append(headers, cookieLine);
            // Range asks for the rest from startPos; If-Range goes along only when the stored
            // validators yield one.
            if (startPos != 0) {
                Append(headers, "Range: bytes=" + std::to_string(startPos) + "-");
                std::string ifRange = Validators.IfRange();
                if (!ifRange.empty()) Append(headers, "If-Range: " + ifRange);
            }
            // These lines ask caches on the way for a fresh answer rather than a stored one.
            Append(headers, "Pragma: no-cache");
            Append(headers, "Cache-Control: no-cache");
            Append(headers, "Accept:" + Accept);
            // A download is stored as received: ask for the bytes of the file itself.
            Append(headers, "Accept-Encoding:identity");
            Easy easy = NewEasy(*this, exchange, headers);
            if (!easy) return fail(Failure(TDownloadFailureKind::Transport, "out of memory"));

            int code = Perform(easy.get());
            // A stop outranks whatever the exchange ended with.
            if (StopChecked()) return fail({});
            if (exchange.redirected) {
                if (hops >= kMaxDownloadRedirects) {
                    return fail(Failure(TDownloadFailureKind::Redirects,
                                        "more than " + std::to_string(kMaxDownloadRedirects) +
                                            " redirects, the last to " + Location));
                }
                std::string next = ResolveLocation(current, Location);
                if (next.empty()) {
                    return fail(Failure(TDownloadFailureKind::Redirects,
                                        "unusable redirect to " + Location));
                }
                // insert fails for an address already visited.
                if (!visited.insert(next).second) {
                    return fail(
                        Failure(TDownloadFailureKind::Redirects, "redirect loop at " + next));
                }
                current = next;
                continue;
            }
            // complete is checked before failure, since a 416 for a whole file sets no failure.
            if (exchange.complete) return true;
            if (exchange.failure.Kind != TDownloadFailureKind::None) return fail(exchange.failure);
            // Anything else that ended without an accepted body is a transport or certificate
            // error, described by libcurl's own message when it wrote one.
            if (code != CURLE_OK || !exchange.accepting) {
                std::string text =
                    exchange.errorText[0] != '\0'
                        ? std::string(exchange.errorText)
                        : std::string(curl_easy_strerror(static_cast<CURLcode>(code)));
                Trace("Error " + std::to_string(code) + " has occurred.");
                return fail(Failure(IsCertificateError(code) ? TDownloadFailureKind::Certificate
                                                             : TDownloadFailureKind::Transport,
                                    text));
            }
            // A body that ends short of the announced size is incomplete.
            if (exchange.expectedEnd > 0 && exchange.writeOffset != exchange.expectedEnd) {
                // With an end of 1000 and the connection closing at 800, startPos is already 800,
                // so a retry resumes there.
                return fail(Failure(TDownloadFailureKind::Transport,
                                    "the connection closed at byte " +
                                        std::to_string(exchange.writeOffset) + " of " +
                                        std::to_string(exchange.expectedEnd)));
            }
            return true;
        }
    } catch (...) {
        // The caller's stream or handlers may throw; the attempt just fails.
        return fail(
            Failure(TDownloadFailureKind::Transport, "the transfer ended with an internal error"));
    }
}

}  // namespace slabkit
