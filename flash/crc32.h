// The loader's 32-bit CRC (RKCRC): most significant bit first, generator 0x04C10DB7
// (deliberately not the common 0x04C11DB7), initial value 0, no final xor. It checks
// the parameter block's text and a whole RKAF update image (the 4 bytes after the bytes
// its header's length covers), so it must match bit for bit.
// Pure function, safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace slabkit {

// CRC of `size` bytes continuing from `crc` (0 to start). Long runs are folded sixteen
// bytes a step with carry-less multiplication where the processor has it, eight bytes a
// step through tables otherwise, so that checking a whole image costs little more than
// reading it.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0);
inline uint32_t Crc32(std::string_view text, uint32_t crc = 0) {
    return Crc32(reinterpret_cast<const uint8_t*>(text.data()), text.size(), crc);
}

}  // namespace slabkit
