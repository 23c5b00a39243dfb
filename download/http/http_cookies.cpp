/*
 * Parses Set-Cookie values into name, value and domain records, keeps them in a jar keyed by
 * domain and name, and builds the Cookie request line. ParseSetCookie feeds StoreCookie, and
 * BuildCookieLine reads the jar for each request host. Splitting respects double quotes, so a ";"
 * inside a quoted value does not end an item.
 */
#include "download/http/http_cookies.h"

#include <algorithm>
#include <cctype>

#include "foundation/ascii_text.h"

namespace slabkit {
namespace {

std::string Trim(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return {};
    size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

// Items separated by ";", leading blanks skipped, double-quoted text kept whole.
std::vector<std::string> SplitItems(const std::string& value) {
    std::vector<std::string> items;
    std::string item;
    bool quoted = false;
    bool leading = true;
    for (char c : value) {
        // A quote character toggles the state and is still kept in the item.
        if (c == '"') quoted = !quoted;
        if (c == ';' && !quoted) {
            items.push_back(item);
            item.clear();
            leading = true;
            continue;
        }
        if (leading && (c == ' ' || c == '\t')) continue;
        leading = false;
        item += c;
    }
    // The last item is pushed even when empty, so the result always has at least one element for
    // items.front() in ParseSetCookie.
    items.push_back(item);
    return items;
}

}  // namespace

bool ParseSetCookie(const std::string& value, const std::string& requestHost, TCookieRec& cookie,
                    std::string& firstItem) {
    std::vector<std::string> items = SplitItems(value);
    firstItem = items.front();
    size_t equals = firstItem.find('=');
    // Without "=", the name is empty and the whole item becomes the value: "abc" gives name "" and
    // value "abc".
    cookie.CookieName = Trim(firstItem.substr(0, equals == std::string::npos ? 0 : equals));
    cookie.CookieValue =
        Trim(equals == std::string::npos ? firstItem : firstItem.substr(equals + 1));
    cookie.CookieDomain.clear();
    for (size_t i = 1; i < items.size(); ++i) {
        size_t eq = items[i].find('=');
        if (eq == std::string::npos) continue;
        if (AsciiLower(Trim(items[i].substr(0, eq))) == "domain") {
            cookie.CookieDomain = Trim(items[i].substr(eq + 1));
            // Only the first Domain attribute counts; its name matches in any case.
            break;
        }
    }
    // The name, value and domain are already written to `cookie` before this check, even when
    // false is returned.
    if (firstItem.empty()) return false;
    if (cookie.CookieDomain.empty() || cookie.CookieDomain == "/" || cookie.CookieDomain == "\\") {
        cookie.CookieDomain = requestHost;
    }
    return !cookie.CookieDomain.empty();
}

void StoreCookie(TCookieJar& jar, const TCookieRec& cookie) {
    for (TCookieRec& held : jar) {
        if (held.CookieDomain == cookie.CookieDomain && held.CookieName == cookie.CookieName) {
            held.CookieValue = cookie.CookieValue;
            return;
        }
    }
    jar.push_back(cookie);
}

std::string BuildCookieLine(const TCookieJar& jar, const std::string& host) {
    std::string lowerHost = AsciiLower(host);
    std::string line;
    for (const TCookieRec& cookie : jar) {
        std::string domain = AsciiLower(cookie.CookieDomain);
        // A record with an empty domain applies to every host.
        bool applies = domain.empty() || lowerHost.find(domain) != std::string::npos ||
                       domain.find(lowerHost) != std::string::npos;
        if (!applies) continue;
        line += line.empty() ? "Cookie: " : "; ";
        line += cookie.CookieName + "=" + cookie.CookieValue;
    }
    return line;
}

}  // namespace slabkit
