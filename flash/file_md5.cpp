/*
 * Checks the text of an MD5 trailer and computes the MD5 of a file's leading bytes through
 * OpenSSL's EVP digest. Reads use pread at explicit offsets, so the descriptor's own file position
 * is left alone and an interrupted read can simply be retried at the same offset.
 */
#include "flash/file_md5.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace slabkit {

namespace {

constexpr size_t kChunk = 1 << 20;

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

bool IsMd5Text(std::string_view text) {
    if (text.size() != kMd5TrailerSize) return false;
    for (char c : text) {
        if (!IsHexDigit(c)) return false;
    }
    return true;
}

std::string FileMd5Hex(int fd, uint64_t length, std::stop_token stop, std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return std::string();
    };
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1)
        return fail("MD5 is not available");
    std::vector<uint8_t> buffer(kChunk);
    uint64_t done = 0;
    while (done < length) {
        if (stop.stop_requested()) return fail("stopped");
        // Reads at most one 1 MiB chunk and never past `length`. For example, 2.5 MiB is read as 1
        // MiB, 1 MiB and then 0.5 MiB.
        const size_t want = size_t(std::min<uint64_t>(buffer.size(), length - done));
        const ssize_t n = ::pread(fd, buffer.data(), want, off_t(done));
        // `done` has not moved, so the retry reads the same offset again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(std::string("read error: ") + std::strerror(errno));
        // A zero-byte read means the file ended before `length` bytes. Without this check the loop
        // would never end.
        if (n == 0) return fail("the file ends after " + std::to_string(done) + " bytes");
        if (EVP_DigestUpdate(context.get(), buffer.data(), size_t(n)) != 1)
            return fail("MD5 failed");
        done += uint64_t(n);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &digestLength) != 1) return fail("MD5 failed");
    // Each digest byte becomes two lower-case digits, high nibble first, so 0xA3 gives "a3". A
    // `length` of zero skips the loop and returns the digest of no data.
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < digestLength; ++i) {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0xF];
    }
    return text;
}

}  // namespace slabkit
