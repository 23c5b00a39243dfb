// MD5 of a file's leading bytes (OpenSSL's EVP), for the 32-digit MD5 trailer that
// firmware images commonly end with.
// Thread rules: pure functions over a descriptor read with pread; any thread.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>

namespace slabkit {

// The trailer's length: 32 hexadecimal digits.
inline constexpr size_t kMd5TrailerSize = 32;

// True when `text` is 32 hexadecimal digits, either case.
bool IsMd5Text(std::string_view text);

// The MD5 of the first `length` bytes of the open file `fd`, as 32 lower-case digits.
// Empty, with `error` set, on a read error, a file shorter than `length`, or a stop.
std::string FileMd5Hex(int fd, uint64_t length, std::stop_token stop = {},
                       std::string* error = nullptr);

}  // namespace slabkit
