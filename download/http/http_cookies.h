// The HTTP client's cookie jar rules: capture from Set-Cookie values and the
// Cookie line sent with a request. Pure functions, no I/O, any thread.
//
// Only name, value and domain are kept (path, expiry and secure are ignored), as
// received, without decoding. Domains match by plain substring tests in both
// directions, so ".example.com" reaches "example.com" and "a.example.com", and a
// plain "host.com" also reaches "cdnhost.com".
#pragma once

#include <string>
#include <vector>

namespace slabkit {

struct TCookieRec {
    std::string CookieName;
    std::string CookieValue;
    std::string CookieDomain;
};

using TCookieJar = std::vector<TCookieRec>;

// Parses one Set-Cookie value received from `requestHost`. Returns false when the
// value holds no cookie (empty first item). A missing domain, "/" or "\" becomes
// `requestHost`. `firstItem` receives the cookie item as received (for tracing).
bool ParseSetCookie(const std::string& value, const std::string& requestHost, TCookieRec& cookie,
                    std::string& firstItem);

// Replaces the value of the record with the same domain and name (case-sensitive),
// otherwise appends.
void StoreCookie(TCookieJar& jar, const TCookieRec& cookie);

// "Cookie: a=1; b=2" for `host`, or empty when no cookie applies.
std::string BuildCookieLine(const TCookieJar& jar, const std::string& host);

}  // namespace slabkit
