/*
 * Turns http and https addresses into browser-style origins and compares them with the catalog
 * origin built from the tool host; because WebOrigin is empty for any other address, such an
 * address never counts as catalog.
 */
#include "catalog/catalog_origin.h"

#include <algorithm>

#include "download/http/http_url.h"
#include "foundation/ascii_text.h"

namespace slabkit {

std::string WebOrigin(const std::string& address) {
    const THttpUrlParts parts = SplitHttpUrl(address);
    if (!parts.valid) return {};
    std::string origin = (parts.secure ? "https://" : "http://") + AsciiLower(parts.host);
    if (parts.port != (parts.secure ? 443 : 80)) origin += ":" + std::to_string(parts.port);
    return origin;
}

std::string CatalogOrigin(const std::string& toolHost) {
    return WebOrigin("http://" + toolHost + "/");
}

bool IsCatalogOrigin(const std::string& address, const std::string& toolHost) {
    const std::string origin = WebOrigin(address);
    return !origin.empty() && origin == CatalogOrigin(toolHost);
}

bool HidesWhileLoading(const std::string& address, bool promotionPage) {
    return promotionPage || AsciiLower(address).find("javascript") == std::string::npos;
}

bool IsDownloadAddress(const std::string& address) {
    const std::string lower = AsciiLower(address.substr(0, 8));
    const size_t prefix = lower.rfind("http://", 0) == 0    ? 7
                          : lower.rfind("https://", 0) == 0 ? 8
                                                            : 0;
    return prefix > 0 && address.size() > prefix && address[prefix] != '/';
}

}  // namespace slabkit
