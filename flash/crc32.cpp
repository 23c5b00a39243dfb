#include "flash/crc32.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace slabkit {

namespace {

constexpr uint32_t kPolynomial = 0x04C10DB7;

// kTables[0][b]: the CRC of byte b; kTables[k][b]: of byte b followed by k zero bytes.
using Tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Tables MakeTables() {
    Tables tables{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i << 24;
        for (int bit = 0; bit < 8; ++bit) {
            c = (c & 0x80000000u) ? (c << 1) ^ kPolynomial : (c << 1);
        }
        tables[0][i] = c;
    }
    for (size_t k = 1; k < tables.size(); ++k) {
        for (uint32_t i = 0; i < 256; ++i) {
            const uint32_t before = tables[k - 1][i];
            tables[k][i] = (before << 8) ^ tables[0][before >> 24];
        }
    }
    return tables;
}

constexpr Tables kTables = MakeTables();

uint32_t Crc32Tables(const uint8_t* data, size_t size, uint32_t crc) {
    const auto& t = kTables;
    while (size >= 8) {
        const uint32_t a = crc ^ (uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 |
                                  uint32_t(data[2]) << 8 | data[3]);
        crc = t[7][a >> 24] ^ t[6][(a >> 16) & 0xFF] ^ t[5][(a >> 8) & 0xFF] ^ t[4][a & 0xFF] ^
              t[3][data[4]] ^ t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]];
        data += 8;
        size -= 8;
    }
    for (size_t i = 0; i < size; ++i) {
        crc = t[0][((crc >> 24) ^ data[i]) & 0xFF] ^ (crc << 8);
    }
    return crc;
}

#if defined(__x86_64__)
// x^n mod P, the polynomial's x^32 term left implicit.
constexpr uint32_t PowerOfX(int n) {
    uint32_t value = 1;
    for (int i = 0; i < n; ++i)
        value = (value & 0x80000000u) ? (value << 1) ^ kPolynomial : (value << 1);
    return value;
}

// The CRC of a message M continued from `crc` is (crc·x^n + M·x^32) mod P, n the bits
// of M. Read 16 bytes at a time as a 128-bit polynomial (first bit highest), the
// message folds into a 128-bit R congruent to it modulo P: appending 16 bytes D makes
// R·x^128 + D ≡ R_hi·(x^192 mod P) + R_lo·(x^128 mod P) + D, two carry-less products.
// R's own CRC (its 16 bytes through the tables) is then the message's.
// 16 bytes as a 128-bit value, the first byte the most significant.
__attribute__((target("pclmul,ssse3"))) inline __m128i LoadReversed(const uint8_t* at,
                                                                    __m128i reverse) {
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), reverse);
}

__attribute__((target("pclmul,ssse3"))) uint32_t Crc32Folded(const uint8_t* data, size_t size,
                                                             uint32_t crc) {
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    // Low half: x^192 mod P (multiplies R_hi); high half: x^128 mod P (multiplies R_lo).
    const __m128i k = _mm_set_epi64x(PowerOfX(128), PowerOfX(192));
    auto load = [reverse](const uint8_t* at) { return LoadReversed(at, reverse); };
    // The starting value joins the message's first 32 bits.
    __m128i r = _mm_xor_si128(load(data), _mm_set_epi32(int(crc), 0, 0, 0));
    data += 16;
    size -= 16;
    while (size >= 16) {
        const __m128i high = _mm_clmulepi64_si128(r, k, 0x01);
        const __m128i low = _mm_clmulepi64_si128(r, k, 0x10);
        r = _mm_xor_si128(_mm_xor_si128(high, low), load(data));
        data += 16;
        size -= 16;
    }
    uint8_t folded[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(folded), _mm_shuffle_epi8(r, reverse));
    return Crc32Tables(data, size, Crc32Tables(folded, sizeof folded, 0));
}

bool CanFold() {
    static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
    return can;
}
#endif

}  // namespace

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc) {
#if defined(__x86_64__)
    // Folding pays once the run is long: a whole image costs a fraction of reading it.
    if (size >= 64 && CanFold()) return Crc32Folded(data, size, crc);
#endif
    return Crc32Tables(data, size, crc);
}

}  // namespace slabkit
