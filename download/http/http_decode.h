// Content decoding of response bodies. Pure functions, any thread.
#pragma once

#include <string>

namespace slabkit {

// Decodes `body` by its Content-Encoding: "gzip" (compared in lower case) as one
// gzip member with its CRC-32 and length checked, "deflate" as raw deflate data,
// anything else unchanged. A decoding failure keeps what was produced before it.
std::string DecodeBody(const std::string& body, const std::string& contentEncoding);

}  // namespace slabkit
