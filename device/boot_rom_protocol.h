// The boot ROM's download protocol, as pure code: how a tablet in mask ROM takes the two
// entries of a loader file (RKBOOT) that bring up its loader, and the scrambling those
// entries are stored with. Nothing here touches a device.
//
// The boot ROM takes each entry as vendor control requests on endpoint 0, host to
// device: bmRequestType 0x40, bRequest 0x0C, wValue 0, wIndex 0x471 for the DRAM set-up
// entry and 0x472 for the USB loader entry. The entry's bytes go as the file stores them,
// followed by their CRC-16 (BootRomCrc16, high byte first), in transfers of 4096 bytes;
// a transfer shorter than 4096 bytes ends the entry. Two sizes are sent the way the
// public tools send them, so that the last transfer is always a short one:
//   - size % 4096 == 4095: one zero byte is added to the data (and covered by the CRC),
//     so the CRC goes alone in a 2-byte transfer;
//   - size % 4096 == 4094: data and CRC fill the last 4096-byte transfer exactly, so
//     one more transfer of a single zero byte ends the entry (the boot ROM does not count
//     it).
// docs/loader-protocol.md has what is known of the boot ROM and from where.
//
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace slabkit {

inline constexpr uint8_t kBootRomRequestType = 0x40;  // vendor, device, host to device
inline constexpr uint8_t kBootRomRequest = 0x0C;
inline constexpr uint16_t kBootRomDdrIndex = 0x0471;     // the DRAM set-up entry
inline constexpr uint16_t kBootRomLoaderIndex = 0x0472;  // the USB loader entry
inline constexpr size_t kBootRomTransferSize = 4096;

// CRC-16 with generator 0x1021, most significant bit first, initial value 0xFFFF and no
// final xor (the CCITT "false" variant): 0x29B1 for the ASCII digits "123456789".
uint16_t BootRomCrc16(const uint8_t* data, size_t size, uint16_t crc = 0xFFFF);

// The control transfers' data, in order, that carry one entry of `size` bytes to the
// boot ROM (the rules above). An empty entry is sent as its CRC alone.
std::vector<std::vector<uint8_t>> BootRomTransfers(const uint8_t* data, size_t size);

// What the boot ROM makes of the transfers of one entry: the entry's bytes (without the
// CRC and the ending filler byte), the CRC that came with them and the one computed.
struct FBootRomEntry {
    std::vector<uint8_t> data;
    uint16_t sentCrc = 0;
    uint16_t computedCrc = 0;
    bool complete = false;  // at least the two CRC bytes came
    bool CrcMatches() const { return complete && sentCrc == computedCrc; }
};
// `transfers` is every transfer of the entry, the short one that ended it last.
FBootRomEntry ReadBootRomEntry(const std::vector<std::vector<uint8_t>>& transfers);

// The scrambling loader files store the boot ROM's entries with: RC4 with the 16-byte
// key every public tool uses (the stream starts afresh at each call). Applied twice it
// gives the bytes back. The two boot ROM entries are stored scrambled whole; the loader
// entries (written to the storage's ID blocks) in 512-byte pieces, each one a call.
void BootRomScramble(uint8_t* data, size_t size);

}  // namespace slabkit
