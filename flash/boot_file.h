// The loader file (RKBOOT) a firmware image carries where its RKFW header's loader
// offset and length (0x19, 0x1D) point: the entries a tablet's boot ROM takes to bring up
// its loader (docs/loader-protocol.md), and the loader entries the vendor's tools write
// to the storage's ID blocks. Pure parsers over byte buffers, and the one reader of it
// from an image file.
//
// Layout (little-endian, packed):
//   header, 102 bytes at 0: "BOOT" (or "LDR "), the header's size (2 bytes), version
//     (4), merger version (4), release time (year 2 bytes, month, day, hour, minute,
//     second), the chip at 0x15 (4 bytes, the RKFW chip codes: 0x50 RK29xx), then three
//     entry tables, each a count (1 byte), an offset (4) and an entry size (1): the DRAM
//     set-up entries the boot ROM takes as request 0x471 at 0x19, the USB loader entries
//     it takes as 0x472 at 0x1F, and the loader entries at 0x25; the sign flag at 0x2B
//     ('S' when signed), the RC4 flag at 0x2C (non-zero: the device takes the loader
//     entries unscrambled), 57 reserved bytes.
//   an entry, 57 bytes: its size (1 byte), type (4: 1, 2 or 4 for the three tables),
//     name (20 UTF-16LE characters), the data's offset in the file (4), its size (4) and
//     the delay the host keeps after sending it (4, milliseconds).
//   the entries' data; the boot ROM's entries stored scrambled (BootRomScramble, whole),
//     the loader entries in 512-byte scrambled pieces.
//   the file's last 4 bytes: the RKCRC (flash/crc32.h) of every byte before them.
//
// Thread rules: pure functions; ReadImageBootFile reads with pread, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "device/loader/rk_chip.h"

namespace slabkit {

class TImageFile;
struct FImageHeader;

inline constexpr size_t kBootHeaderSize = 102;
inline constexpr size_t kBootEntrySize = 57;
inline constexpr size_t kBootEntryNameChars = 20;
inline constexpr uint32_t kBootMagic = 0x544F4F42;     // "BOOT"
inline constexpr uint32_t kBootMagicLdr = 0x2052444C;  // "LDR "
// Larger loader files than this are refused unread (real ones hold well under 1 MiB).
inline constexpr uint32_t kMaxBootFileSize = 16 << 20;

// The table an entry belongs to.
enum class FBootEntryKind : uint8_t {
    Ddr = 1,     // boot ROM request 0x471: sets the DRAM up
    Usb = 2,     // boot ROM request 0x472: the USB loader, run from DRAM
    Loader = 4,  // written to the storage's ID blocks by the vendor's tools
};
// "471", "472", "loader".
const char* BootEntryKindName(FBootEntryKind kind);

struct FBootEntry {
    FBootEntryKind kind = FBootEntryKind::Ddr;  // the table it is listed in
    uint8_t entrySize = 0;                      // the entry's own size field
    uint32_t type = 0;                          // the type field as stored
    std::string name;     // the low bytes of the UTF-16 name, up to the first NUL
    uint32_t offset = 0;  // of the data, in the file
    uint32_t size = 0;
    uint32_t delayMs = 0;
};

struct FBootHeader {
    uint32_t magic = 0;
    uint16_t headerSize = 0;
    uint32_t version = 0;  // BCD: 0x0208 is 2.08
    uint32_t mergeVersion = 0;
    uint16_t year = 0;
    uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
    uint32_t chip = 0;  // the RKFW chip codes (rk_chip.h)
    struct Table {
        uint8_t count = 0;
        uint32_t offset = 0;
        uint8_t entrySize = 0;
    };
    Table ddr, usb, loader;
    uint8_t signFlag = 0;
    uint8_t rc4Flag = 0;
    bool Signed() const { return signFlag == 'S'; }
    // The device takes the loader entries unscrambled (the vendor's tools undo the
    // file's scrambling before writing them); the boot ROM's entries are sent as stored
    // either way.
    bool LoaderEntriesPlain() const { return rc4Flag != 0; }
};

enum class FBootError {
    None,
    Missing,           // the image names no loader (length 0)
    OutsideImage,      // the image's loader offset and length reach past its end
    TooLarge,          // longer than kMaxBootFileSize
    TooShort,          // shorter than its header and checksum
    NotABootFile,      // neither "BOOT" nor "LDR " at its start
    ChecksumMismatch,  // the RKCRC in its last 4 bytes does not match
    BadTable,          // an entry table reaches past the data, or its entries are too small
    DataOutside,       // an entry's data reaches past the bytes before the checksum
    Unreadable,        // the image could not be read there
};
// A short text for traces, logs and the command line ("checksum does not match").
const char* BootErrorText(FBootError error);

struct FBootFile {
    FBootError error = FBootError::Missing;
    std::string detail;  // what exactly, for the trace and the log
    FBootHeader header;
    std::vector<FBootEntry> ddr;     // the 0x471 entries, in file order
    std::vector<FBootEntry> usb;     // the 0x472 entries
    std::vector<FBootEntry> loader;  // the loader entries
    uint32_t storedCrc = 0;
    uint32_t computedCrc = 0;
    std::vector<uint8_t> bytes;  // the whole file as read (entry data lies in it)

    bool Ok() const { return error == FBootError::None; }
    RkChipFamily Chip() const { return ChipFamilyOfFirmwareCode(header.chip); }
    // The data of an entry of this file (which must be Ok()).
    const uint8_t* Data(const FBootEntry& entry) const { return bytes.data() + entry.offset; }
};

// `bytes` is the whole loader file. Fills as much as it can read even when it refuses.
FBootFile ParseBootFile(std::vector<uint8_t> bytes);

// The loader file of an image whose header is `header`, read from `file`.
FBootFile ReadImageBootFile(const TImageFile& file, const FImageHeader& header);

}  // namespace slabkit
