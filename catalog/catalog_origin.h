// Which documents may use the page bridge: only top-level documents whose origin
// (scheme, host and port) is the configured tool host's, "http://" + ToolHost. Pure
// functions, any thread.
#pragma once

#include <string>

namespace slabkit {

// The origin of an http or https address as a browser writes it: scheme, "://", host
// in lower case, and ":" + port unless it is the scheme's default. Empty for any
// other address.
std::string WebOrigin(const std::string& address);

// The origin of the catalog pages: WebOrigin("http://" + toolHost + "/").
std::string CatalogOrigin(const std::string& toolHost);

// True when `address` lies in the origin of the catalog pages.
bool IsCatalogOrigin(const std::string& address, const std::string& toolHost);

// Whether a navigation to `address` hides the browser behind the loading picture
// until its document completes: for the promotion page always, for the catalogs
// unless the address mentions "javascript" in any letter case.
bool HidesWhileLoading(const std::string& address, bool promotionPage);

// True for an address the download engine may fetch: "http://" or "https://" (any
// letter case) followed by a host.
bool IsDownloadAddress(const std::string& address);

}  // namespace slabkit
