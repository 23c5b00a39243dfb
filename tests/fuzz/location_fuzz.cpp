// A Location answer resolved against the address that was asked for, as the HTTP
// client follows redirects itself. The input's first line is the request address, the
// rest the Location value. Whatever comes back splits into parts the client can use.
#include <string>

#include "download/http/http_url.h"
#include "fuzz/fuzz_support.h"

using namespace slabkit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzInput input(data, size);
    const std::string base = input.Until('\n');
    const std::string location = input.Rest();

    const THttpUrlParts request = SplitHttpUrl(base);
    if (request.valid) FUZZ_CHECK(request.port >= 0 && request.port <= 65535);
    const std::string next = ResolveLocation(base, location);
    const THttpUrlParts parts = SplitHttpUrl(next);
    if (parts.valid) FUZZ_CHECK(parts.port >= 0 && parts.port <= 65535 && !parts.host.empty());
    // A second hop resolves against the first.
    (void)ResolveLocation(next, location);
    return 0;
}
