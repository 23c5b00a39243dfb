// Response bodies with a Content-Encoding: one gzip member, raw deflate, or anything
// else (kept as it is). The input's first byte picks the encoding.
#include <string>

#include "download/http/http_decode.h"
#include "fuzz/fuzz_support.h"

using namespace slabkit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzInput input(data, size);
    const uint8_t choice = input.Byte();
    const std::string body = input.Rest();
    const char* encoding = choice % 3 == 0 ? "gzip" : choice % 3 == 1 ? "deflate" : "br";
    const std::string decoded = DecodeBody(body, encoding);
    if (choice % 3 == 2) FUZZ_CHECK(decoded == body);
    return 0;
}
