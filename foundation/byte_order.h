// Little-endian 32-bit fields in byte buffers: the loader's command and status frames,
// the firmware image's header, partition table and parameter block. No alignment is
// assumed. Pure functions, any thread.
#pragma once

#include <cstdint>
#include <vector>

namespace slabkit {

inline uint32_t ReadLe32(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

inline void WriteLe32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
}

inline void AppendLe32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

}  // namespace slabkit
