// URL pieces the HTTP client needs: splitting a request URL and resolving a
// Location answer against it. Pure functions, no I/O, any thread.
#pragma once

#include <string>

namespace slabkit {

struct THttpUrlParts {
    bool valid = false;   // scheme http or https and a host
    bool secure = false;  // https
    std::string host;
    int port = 0;        // explicit port or 80 / 443
    std::string object;  // path and query
};

THttpUrlParts SplitHttpUrl(const std::string& url);

// Resolves a Location header value against the request URL:
// - an absolute "http://" or "https://" URL (scheme in any case): used unchanged;
// - beginning with "../", "./" or "/", or holding no "/" at all: relative to `base`;
// - otherwise ("dir/file"): counted from the host's root (catalog servers send such
//   references and mean the root).
// Returns empty when the combination fails.
std::string ResolveLocation(const std::string& base, const std::string& location);

}  // namespace slabkit
