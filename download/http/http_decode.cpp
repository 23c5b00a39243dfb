#include "download/http/http_decode.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>

#include "foundation/ascii_text.h"

namespace slabkit {
namespace {

// windowBits 15 + 16 reads a gzip member (header, CRC-32 and length checked by
// zlib); -15 reads raw deflate. Output produced before an error is kept.
std::string Inflate(const std::string& input, int windowBits) {
    std::string output;
    z_stream stream{};
    if (inflateInit2(&stream, windowBits) != Z_OK) return output;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    char buffer[65536];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        output.append(buffer, sizeof buffer - stream.avail_out);
        if (status == Z_BUF_ERROR && stream.avail_in == 0) break;  // truncated input
    }
    inflateEnd(&stream);
    return output;
}

}  // namespace

std::string DecodeBody(const std::string& body, const std::string& contentEncoding) {
    const std::string lower = AsciiLower(contentEncoding);
    if (lower.find("gzip") != std::string::npos) return Inflate(body, 15 + 16);
    if (contentEncoding.find("deflate") != std::string::npos) return Inflate(body, -15);
    return body;
}

}  // namespace slabkit
