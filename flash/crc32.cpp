#include "flash/crc32.h"

#include <array>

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

}  // namespace

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc) {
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

}  // namespace slabkit
