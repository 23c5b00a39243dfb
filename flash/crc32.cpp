#include "flash/crc32.h"

#include <array>

namespace slabkit {

namespace {

constexpr uint32_t kPolynomial = 0x04C10DB7;

constexpr std::array<uint32_t, 256> MakeTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i << 24;
        for (int bit = 0; bit < 8; ++bit) {
            c = (c & 0x80000000u) ? (c << 1) ^ kPolynomial : (c << 1);
        }
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

}  // namespace

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc) {
    for (size_t i = 0; i < size; ++i) {
        crc = kTable[((crc >> 24) ^ data[i]) & 0xFF] ^ (crc << 8);
    }
    return crc;
}

}  // namespace slabkit
