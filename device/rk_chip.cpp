/*
 * Maps three numeric chip codes to one RkChipFamily, each through its own table: a firmware
 * package's chip code, a loader's USB product id, and the first word of a chip-info reply. It also
 * names each family for display. Only RK29 counts as served.
 */
#include "device/loader/rk_chip.h"

#include "foundation/byte_order.h"

namespace slabkit {

namespace {

struct NamedCode {
    uint32_t code;
    RkChipFamily family;
};

// Package chip codes, as packers write them at RKFW byte 0x15.
constexpr NamedCode kFirmwareCodes[] = {
    {0x10, RkChipFamily::RK27},  {0x20, RkChipFamily::RK28},   {0x21, RkChipFamily::RK281X},
    {0x50, RkChipFamily::RK29},  {0x51, RkChipFamily::RK292X}, {0x60, RkChipFamily::RK30},
    {0x61, RkChipFamily::RK30B}, {0x70, RkChipFamily::RK31},   {0x80, RkChipFamily::RK32},
};

// Loader and boot ROM product ids under vendor 2207.
constexpr NamedCode kLoaderPids[] = {
    {0x281a, RkChipFamily::RK281X}, {0x290a, RkChipFamily::RK29}, {0x292a, RkChipFamily::RK292X},
    {0x292c, RkChipFamily::RK292X}, {0x300a, RkChipFamily::RK30}, {0x300b, RkChipFamily::RK30B},
    {0x310a, RkChipFamily::RK30B},  {0x310b, RkChipFamily::RK31}, {0x320a, RkChipFamily::RK32},
};

// Read chip info: the chip's name as four characters, read as a little-endian value.
constexpr NamedCode kChipInfoWords[] = {
    {0x524B3237, RkChipFamily::RK27},   {0x524B3238, RkChipFamily::RK28},
    {0x32383158, RkChipFamily::RK281X}, {0x32393058, RkChipFamily::RK29},
    {0x32393258, RkChipFamily::RK292X}, {0x33303041, RkChipFamily::RK30},
    {0x33313041, RkChipFamily::RK30B},  {0x33313042, RkChipFamily::RK31},
    {0x33323041, RkChipFamily::RK32},
};

// A linear search that returns the first entry whose code matches. A code found in no entry gives
// Unknown, so callers need no separate not-found test.
template <size_t N>
RkChipFamily Lookup(const NamedCode (&table)[N], uint32_t code) {
    for (const NamedCode& entry : table) {
        if (entry.code == code) return entry.family;
    }
    return RkChipFamily::Unknown;
}

}  // namespace

const char* RkChipFamilyName(RkChipFamily family) {
    switch (family) {
        case RkChipFamily::Unknown:
            return "unknown";
        case RkChipFamily::RK27:
            return "RK27xx";
        case RkChipFamily::RK28:
            return "RK28xx";
        case RkChipFamily::RK281X:
            return "RK281x";
        case RkChipFamily::RK29:
            return "RK29xx";
        case RkChipFamily::RK292X:
            return "RK292x";
        case RkChipFamily::RK30:
            return "RK30xx";
        case RkChipFamily::RK30B:
            return "RK30B";
        case RkChipFamily::RK31:
            return "RK31xx";
        case RkChipFamily::RK32:
            return "RK32xx";
    }
    // Reached only for a value outside the enumerators, such as one cast from a raw number.
    return "unknown";
}

RkChipFamily ChipFamilyOfFirmwareCode(uint32_t code) { return Lookup(kFirmwareCodes, code); }

// The 16-bit id widens to the table's 32-bit code. Two ids can name one family: 0x292a and 0x292c
// both give RK292X.
RkChipFamily ChipFamilyOfLoaderPid(uint16_t productId) { return Lookup(kLoaderPids, productId); }

// Only the first four bytes are read, little-endian, so the caller must supply at least that many.
RkChipFamily ChipFamilyOfChipInfo(const uint8_t* bytes) {
    return Lookup(kChipInfoWords, ReadLe32(bytes));
}

bool IsServedChipFamily(RkChipFamily family) { return family == RkChipFamily::RK29; }

}  // namespace slabkit
