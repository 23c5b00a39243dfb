/*
 * Wraps libcurl's URL API to split request URLs and resolve Location values. Each call builds its
 * own CURLU handle, owned by a unique_ptr that frees it with curl_url_cleanup. GetPart copies each
 * part into a std::string before curl_free and turns any failure into an empty string.
 */
#include "download/http/http_url.h"

#include <curl/curl.h>
#include <strings.h>

#include <memory>

namespace slabkit {
namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

std::string GetPart(CURLU* url, CURLUPart part, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr) return {};
    std::string result(text);
    curl_free(text);
    return result;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool IsAbsoluteHttpUrl(const std::string& text) {
    return strncasecmp(text.c_str(), "http://", 7) == 0 ||
           strncasecmp(text.c_str(), "https://", 8) == 0;
}

}  // namespace

THttpUrlParts SplitHttpUrl(const std::string& url) {
    THttpUrlParts parts;
    UrlHandle handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        return parts;
    }
    std::string scheme = GetPart(handle.get(), CURLUPART_SCHEME);
    // Any other scheme leaves parts.valid false.
    if (scheme != "http" && scheme != "https") return parts;
    parts.secure = scheme == "https";
    parts.host = GetPart(handle.get(), CURLUPART_HOST);
    // CURLU_DEFAULT_PORT fills in the scheme's default when the URL names none; the 443/80
    // fallback covers an empty answer.
    std::string port = GetPart(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    parts.port = port.empty() ? (parts.secure ? 443 : 80) : std::stoi(port);
    parts.object = GetPart(handle.get(), CURLUPART_PATH);
    std::string query = GetPart(handle.get(), CURLUPART_QUERY);
    if (!query.empty()) parts.object += "?" + query;
    parts.valid = !parts.host.empty();
    return parts;
}

std::string ResolveLocation(const std::string& base, const std::string& location) {
    if (IsAbsoluteHttpUrl(location)) return location;
    std::string reference = location;
    bool relative = StartsWith(location, "../") || StartsWith(location, "./") ||
                    StartsWith(location, "/") || location.find('/') == std::string::npos;
    // "dir/file" becomes "/dir/file", so it resolves from the host root instead of the base's
    // directory; a bare "file" stays relative.
    if (!relative) reference = "/" + location;
    UrlHandle handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) {
        return {};
    }
    // Setting a relative URL on a handle that already holds the base resolves it against that
    // base.
    if (curl_url_set(handle.get(), CURLUPART_URL, reference.c_str(), 0) != CURLUE_OK) return {};
    return GetPart(handle.get(), CURLUPART_URL);
}

}  // namespace slabkit
