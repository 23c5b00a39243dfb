// The loader's command framing: 31-byte command block wrappers (CBW) sent on the bulk
// OUT endpoint and 13-byte command status wrappers (CSW) read from the bulk IN endpoint.
// Pure code: nothing here touches a device; the tag comes in as an argument.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace slabkit {

inline constexpr std::size_t kCbwSize = 31;
inline constexpr std::size_t kCswSize = 13;
inline constexpr std::size_t kSectorSize = 512;
// Data moves in blocks of 32 sectors.
inline constexpr std::size_t kBlockSize = 0x4000;
inline constexpr uint8_t kBlockSectors = 32;

// The commands the program sends.
inline constexpr uint8_t kOpTestUnitReady = 0x00;
inline constexpr uint8_t kOpReadSectors = 0x14;
inline constexpr uint8_t kOpWriteSectors = 0x15;
inline constexpr uint8_t kOpReadFlashInfo = 0x1A;
inline constexpr uint8_t kOpReadChipInfo = 0x1B;
inline constexpr uint8_t kOpResetDevice = 0xFF;
// Sub-code of test unit ready (command block byte 1) that asks for a format. The loader
// only flags it; its main loop starts the erase later.
inline constexpr uint8_t kFormatSubCode = 0xFD;
// CSW residue-high value of test unit ready when no erase runs.
inline constexpr uint16_t kIdleResidue = 6;

using Cbw = std::array<uint8_t, kCbwSize>;
using CswBytes = std::array<uint8_t, kCswSize>;

// Direction flags and command block length the loader expects for an opcode.
// Opcodes the loader does not know get {0, 0}.
struct OpcodeShape {
    uint8_t flags;
    uint8_t commandBlockLength;
};
OpcodeShape ShapeOfOpcode(uint8_t opcode);

// A cleared CBW filled in: signature "USBC", `tag` little-endian, data transfer
// length 0, the opcode's flags and length, `subCode` in command block byte 1, `lba`
// big-endian in command block bytes 2-5 and `sectorCount` in command block byte 8
// (the low byte of the big-endian count in bytes 7-8).
Cbw BuildCbw(uint8_t opcode, uint32_t tag, uint32_t lba = 0, uint8_t sectorCount = 0,
             uint8_t subCode = 0);

// A fresh tag from 0 to 65534 for every CBW built. Thread-safe.
uint32_t DrawCbwTag();

// A CSW as the loader sends it. The two 16-bit residue halves are read big-endian
// (the loader sends its 32-bit residue high byte first).
struct Csw {
    uint32_t signature = 0;
    uint32_t tag = 0;
    uint16_t residueLow = 0;   // bytes 8-9: during a format, the erase's total
    uint16_t residueHigh = 0;  // bytes 10-11: 6 when idle; during a format, the current block
    uint8_t status = 0;
};
Csw ParseCsw(const CswBytes& bytes);

// True for test unit ready's idle answer: status 0 and residue high 6 (bytes 10-11
// 00 06). The loader gives it whenever no erase runs: after a format, and also after a
// format was asked for but before its erase started.
bool IsIdleAnswer(const Csw& csw);

// A format's progress, from test unit ready's answer while the erase runs: status 1,
// the total in bytes 8-9 and the current block in bytes 10-11. Nothing for any other
// answer.
struct FormatProgress {
    uint16_t total = 0;
    uint16_t current = 0;
    bool operator==(const FormatProgress&) const = default;
};
std::optional<FormatProgress> FormatProgressOf(const Csw& csw);

// How the loader answered one command: its status said passed (0) or failed (any other
// value), no status with the command's tag came at all, or the device went away (a
// transfer failed for want of a device, or it could not be opened again).
enum class LoaderReply { Passed, Failed, NoAnswer, Disconnected };

// True when `bytes` (one bulk IN transfer) is a status wrapper ("USBS", 13 bytes).
bool IsCswTransfer(const uint8_t* bytes, std::size_t size);

// Read flash info answers with at least this many data bytes before its status; the
// first four are the storage size in sectors (little-endian).
inline constexpr std::size_t kFlashInfoMinSize = 11;
// The storage size of a flash info answer; nothing when the answer is too short.
std::optional<uint32_t> ParseFlashInfoSectors(const uint8_t* data, std::size_t size);

// Read chip info answers with this many data bytes before its status; the first four
// name the chip (device/loader/rk_chip.h).
inline constexpr std::size_t kChipInfoSize = 16;
using ChipInfo = std::array<uint8_t, kChipInfoSize>;

}  // namespace slabkit
