// Set-Cookie fields of a response, captured into the jar the way the HTTP client does,
// and the Cookie line the next request carries. The input's first line is the host
// the response came from, the rest its header block. Whatever a server sends, the
// Cookie line stays one header line.
#include <string>

#include "download/http/http_cookies.h"
#include "download/http/http_headers.h"
#include "fuzz/fuzz_support.h"

using namespace slabkit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzInput input(data, size);
    const std::string host = input.Until('\n');
    const std::string block = input.Rest();

    TCookieJar jar;
    for (const std::string& value : HeaderValues(block, "Set-Cookie")) {
        TCookieRec cookie;
        std::string firstItem;
        if (!ParseSetCookie(value, host, cookie, firstItem)) continue;
        FUZZ_CHECK(!cookie.CookieDomain.empty());
        StoreCookie(jar, cookie);
    }
    for (const std::string& target : {host, std::string("example.com"), std::string()}) {
        const std::string line = BuildCookieLine(jar, target);
        FUZZ_CHECK(line.find_first_of(std::string("\r\n\0", 3)) == std::string::npos);
    }
    return 0;
}
