/*
 * Builds the loader's 31-byte command wrappers and decodes its 13-byte status wrappers. BuildCbw
 * takes its direction flag and command block length from ShapeOfOpcode and its tag from
 * DrawCbwTag; a caller matches that tag against the one ParseCsw reads back. IsIdleAnswer and
 * FormatProgressOf classify test unit ready answers while a format runs. The random generator
 * behind DrawCbwTag is the only shared state, and a mutex guards it.
 */
#include "device/loader/loader_protocol.h"

#include <mutex>
#include <random>

#include "foundation/byte_order.h"

namespace slabkit {

namespace {

constexpr uint32_t kCbwSignature = 0x43425355;  // "USBC"

// High byte first, unlike ReadLe32: bytes 00 06 give 6.
uint16_t GetBig16(const uint8_t* at) { return static_cast<uint16_t>(at[0] << 8 | at[1]); }

}  // namespace

// The 0x80 flag means data flows from the device; an unknown opcode gets length 0.
OpcodeShape ShapeOfOpcode(uint8_t opcode) {
    switch (opcode) {
        case 0x00:
        case 0x01:
        case 0x1A:
        case 0x1B:
        case 0x20:
            return {0x80, 6};
        case 0x02:
        case 0x16:
        case 0x1E:
        case 0xFF:
            return {0x00, 6};
        case 0x03:
        case 0x04:
        case 0x14:
        case 0x17:
        case 0x21:
            return {0x80, 10};
        case 0x05:
        case 0x06:
        case 0x0B:
        case 0x15:
        case 0x18:
        case 0x19:
        case 0x1F:
        case 0x22:
            return {0x00, 10};
        case 0x07:
        case 0x08:
            return {0x80, 16};
        default:
            return {0x00, 0};
    }
}

// The command block starts at byte 15, so block byte n sits at 15+n: lba 0x00012345 lands as 00 01
// 23 45 in bytes 17-20.
Cbw BuildCbw(uint8_t opcode, uint32_t tag, uint32_t lba, uint8_t sectorCount, uint8_t subCode) {
    Cbw cbw{};
    WriteLe32(&cbw[0], kCbwSignature);
    WriteLe32(&cbw[4], tag);
    // Bytes 8-11 (data transfer length) and 13 (logical unit) stay 0.
    const OpcodeShape shape = ShapeOfOpcode(opcode);
    cbw[12] = shape.flags;
    cbw[14] = shape.commandBlockLength;
    cbw[15] = opcode;
    cbw[16] = subCode;
    cbw[17] = static_cast<uint8_t>(lba >> 24);
    cbw[18] = static_cast<uint8_t>(lba >> 16);
    cbw[19] = static_cast<uint8_t>(lba >> 8);
    cbw[20] = static_cast<uint8_t>(lba);
    cbw[23] = sectorCount;
    return cbw;
}

uint32_t DrawCbwTag() {
    static std::mutex mutex;
    // Seeded once per process; calls from every thread share it.
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<uint32_t> range(0, 65534);
    // The lock is needed because the static generator's state changes on each draw.
    std::lock_guard lock(mutex);
    return range(generator);
}

Csw ParseCsw(const CswBytes& bytes) {
    Csw csw;
    csw.signature = ReadLe32(&bytes[0]);
    csw.tag = ReadLe32(&bytes[4]);
    csw.residueLow = GetBig16(&bytes[8]);
    csw.residueHigh = GetBig16(&bytes[10]);
    csw.status = bytes[12];
    return csw;
}

bool IsCswTransfer(const uint8_t* bytes, std::size_t size) {
    // Only the size and the signature are checked; the tag is left to the caller.
    return size == kCswSize && bytes[0] == 'U' && bytes[1] == 'S' && bytes[2] == 'B' &&
           bytes[3] == 'S';
}

bool IsIdleAnswer(const Csw& csw) { return csw.status == 0 && csw.residueHigh == kIdleResidue; }

std::optional<FormatProgress> FormatProgressOf(const Csw& csw) {
    if (csw.status != 1) return std::nullopt;
    return FormatProgress{csw.residueLow, csw.residueHigh};
}

std::optional<uint32_t> ParseFlashInfoSectors(const uint8_t* data, std::size_t size) {
    if (size < kFlashInfoMinSize) return std::nullopt;
    // Only the first four bytes are read, though eleven are required.
    return ReadLe32(data);
}

}  // namespace slabkit
