// A response header block as a server sends it, read the way the HTTP client reads
// it: status line, the fields it keeps, Content-Length and Content-Range numbers, the
// validators of a resumed download.
#include <string>

#include "download/http/http_headers.h"
#include "download/http/resource_validators.h"
#include "fuzz/fuzz_support.h"

using namespace slabkit;

namespace {

// A number parsed from digits prints back as those digits without leading zeros.
void CheckNumber(const std::string& text) {
    const uint64_t value = ParseHeaderNumber(text);
    if (value == 0) return;
    const size_t first = text.find_first_not_of('0');
    FUZZ_CHECK(first != std::string::npos && text.substr(first) == std::to_string(value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string block(reinterpret_cast<const char*>(data), size);
    (void)StatusCodeOf(block);
    (void)ReasonPhraseOf(block);
    for (const char* name :
         {"Content-Type", "Content-Encoding", "Location", "Set-Cookie", "Last-Modified"}) {
        (void)HeaderValue(block, name);
        (void)HeaderValues(block, name);
    }
    const std::string length = HeaderValue(block, "Content-Length");
    CheckNumber(length);

    const std::string range = HeaderValue(block, "Content-Range");
    (void)ContentRangeTotal(range);
    uint64_t first = 0;
    if (ContentRangeStart(range, first)) {
        const std::string rest = range.substr(range.find_first_not_of(" \t\r\n") + 6);
        CheckNumber(rest.substr(0, rest.find('-')));
    }

    TResourceValidators held{HeaderValue(block, "ETag"), HeaderValue(block, "Last-Modified")};
    TResourceValidators answer{HeaderValue(block, "etag"), HeaderValue(block, "Date")};
    const std::string ifRange = held.IfRange();
    FUZZ_CHECK(ifRange.find_first_of("\r\n") == std::string::npos);
    FUZZ_CHECK(!held.Contradicts(held));
    (void)held.MergedWith(answer).Contradicts(answer);
    return 0;
}
