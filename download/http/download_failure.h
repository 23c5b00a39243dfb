// Why a download attempt failed: TWinHTTPLib::DownloadToStream leaves one in
// LastFailure, and the download engine hands it on to whoever shows the task.
// Pure data and text helpers, any thread.
#pragma once

#include <string>

namespace slabkit {

enum class TDownloadFailureKind {
    None,         // the attempt succeeded
    Stopped,      // Stop() or the stop token ended it
    HttpStatus,   // an answer that carries no resource (Status holds its code)
    Transport,    // no connection, a name that does not resolve, a time-out, a
                  // connection that closed before the body was complete
    Certificate,  // the server's TLS certificate was not accepted
    Redirects,    // a redirect loop, a chain too long, or an unusable Location
    Encoding,     // a body in a Content-Encoding other than identity
    Changed,      // the resource changed on the server: the file was emptied and
                  // the next attempt starts from byte 0
    LocalWrite,   // the local file could not be written (ErrorNumber holds errno)
};

struct TDownloadFailure {
    TDownloadFailureKind Kind = TDownloadFailureKind::None;
    int Status = 0;       // HTTP status, for HttpStatus
    int ErrorNumber = 0;  // errno, for LocalWrite
    std::string Text;     // for people: "HTTP 404 Not Found", "磁盘空间不足", ...
};

// The text for a local write error: "磁盘空间不足" when the disk (or quota) is full,
// else the system's text for `errorNumber`.
std::string LocalWriteErrorText(int errorNumber);

// "HTTP <status>" and the reason phrase when the server gave one.
std::string HttpStatusText(int status, const std::string& reasonPhrase);

// `text` without control characters (C0, DEL and UTF-8 encoded C1): failure texts
// quote servers and end up on terminals and in status lines.
std::string PrintableText(const std::string& text);

}  // namespace slabkit
