// The chip families a tablet, its loader, its boot ROM and a firmware package name, and
// the three ways they name them: the loader's (and boot ROM's) USB product id under
// vendor 2207, the first four bytes of the loader's chip info (read chip info, 0x1B),
// and the chip code of a package's RKFW header (its 32-bit value at byte 0x15).
//
// The tablets this program serves are RK29xx ones (RK2918, RK2906, RK2908): loader and
// boot ROM 2207:290a, chip info "X092" (0x32393058 little-endian), package code 0x50.
// Everything else is named so that a refusal can say which chip it is, never flashed.
//
// Pure code; any thread. Compiled into the device library (device/rk_chip.cpp), whose USB
// discovery tells loaders and boot ROMs by these ids.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace slabkit {

enum class RkChipFamily : uint8_t {
    Unknown,
    RK27,
    RK28,
    RK281X,
    RK29,    // RK2918, RK2906, RK2908: the tablets this program serves
    RK292X,  // RK2926, RK2928
    RK30,    // RK3066
    RK30B,   // RK3168, RK3066B
    RK31,    // RK3188
    RK32,    // RK3288
};

inline constexpr uint16_t kRockchipVendorId = 0x2207;
// The product id of an RK29xx tablet in its loader and in its boot ROM (mask ROM).
inline constexpr uint16_t kRk29LoaderProductId = 0x290a;

// "RK29xx", "RK30xx"... ("unknown" for Unknown).
const char* RkChipFamilyName(RkChipFamily family);

// The family of an RKFW chip code (0x50 RK29xx, 0x51 RK292x, 0x60 RK30xx, 0x61 RK30B,
// 0x70 RK31xx, 0x80 RK32xx...); Unknown for any other code.
RkChipFamily ChipFamilyOfFirmwareCode(uint32_t code);

// The family of a loader's or boot ROM's product id under vendor 2207 (0x290a RK29xx,
// 0x292a RK292x, 0x300a RK30xx...); Unknown for any other id.
RkChipFamily ChipFamilyOfLoaderPid(uint16_t productId);

// The family named by the first four bytes of read chip info (little-endian, e.g.
// 0x32393058 for RK29xx); Unknown when they name none. `bytes` holds at least 4 bytes.
RkChipFamily ChipFamilyOfChipInfo(const uint8_t* bytes);

// True for the families this program flashes.
bool IsServedChipFamily(RkChipFamily family);

}  // namespace slabkit
