/*
 * Parses an RKBOOT loader file. ParseBootFile reads the fixed header, checks the magic and the
 * trailing CRC-32, then reads the entries of the 471, 472 and loader tables, bounding each table
 * and each entry's data by the checksummed bytes. ReadImageBootFile cuts the loader's bytes out of
 * a firmware image by the offset and length in its header, bounds them and passes them on.
 * Failures are recorded rather than thrown: Refuse sets error and detail, and the file returns
 * with whatever was read so far. Callers therefore test error against FBootError::None.
 */
#include "flash/boot_file.h"

#include <cstdio>

#include "flash/crc32.h"
#include "flash/firmware_image.h"
#include "flash/image_file.h"
#include "foundation/byte_order.h"

namespace slabkit {

namespace {

// The CRC-32 sits in the last four bytes, little-endian, and is excluded from the bytes it covers.
constexpr size_t kChecksumSize = 4;
// Where an entry's fields lie.
constexpr size_t kEntryTypeAt = 1;
// An entry's byte 0 holds its own size. The UTF-16 name starts here and runs until the offset
// field.
constexpr size_t kEntryNameAt = 5;
// Offset, size and delay follow as little-endian 32-bit words, four bytes apart.
constexpr size_t kEntryOffsetAt = 0x2D;
constexpr size_t kEntrySizeAt = 0x31;
constexpr size_t kEntryDelayAt = 0x35;

// Little-endian: the bytes 0x34 0x12 give 0x1234.
uint16_t ReadLe16(const uint8_t* at) { return uint16_t(at[0] | at[1] << 8); }

std::string Hex(uint64_t value) {
    char text[24];
    // The result has at least eight upper-case hex digits, zero-padded: 0x1A prints as
    // "0x0000001A". A full 64-bit value needs 19 characters and still fits the buffer.
    std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(value));
    return text;
}

// A table is one byte, a 32-bit little-endian word and one byte, six bytes in all. That is why the
// three tables sit at 0x19, 0x1F and 0x25.
FBootHeader::Table ReadTable(const uint8_t* at) { return {at[0], ReadLe32(at + 1), at[5]}; }

// Returning the file lets each failure path end in a single return Refuse(...).
FBootFile& Refuse(FBootFile& file, FBootError error, const std::string& detail) {
    file.error = error;
    file.detail = detail;
    return file;
}

// The name's characters are UTF-16LE; loader files only use ASCII ones.
std::string EntryName(const uint8_t* at) {
    std::string name;
    for (size_t i = 0; i < kBootEntryNameChars; ++i) {
        const uint16_t c = ReadLe16(at + 2 * i);
        // The name ends at the first zero character, or after kBootEntryNameChars characters when
        // it has none.
        if (c == 0) break;
        // A character outside ASCII, such as 0x00E9, becomes '?', so the name stays one byte per
        // character.
        name.push_back(c < 0x80 ? char(c) : '?');
    }
    return name;
}

}  // namespace

const char* BootEntryKindName(FBootEntryKind kind) {
    switch (kind) {
        case FBootEntryKind::Ddr:
            return "471";
        case FBootEntryKind::Usb:
            return "472";
        case FBootEntryKind::Loader:
            return "loader";
    }
    // Reached only for a value outside the listed enumerators.
    return "?";
}

const char* BootErrorText(FBootError error) {
    switch (error) {
        case FBootError::None:
            return "no error";
        case FBootError::Missing:
            return "the image carries no loader file";
        case FBootError::OutsideImage:
            return "the loader file reaches past the end of the image";
        case FBootError::TooLarge:
            return "the loader file is too large";
        case FBootError::TooShort:
            return "the loader file is too short";
        case FBootError::NotABootFile:
            return "not an RKBOOT loader file";
        case FBootError::ChecksumMismatch:
            return "the loader file's checksum does not match";
        case FBootError::BadTable:
            return "an entry table of the loader file is damaged";
        case FBootError::DataOutside:
            return "an entry's data reaches past the loader file";
        case FBootError::Unreadable:
            return "the loader file cannot be read";
    }
    return "unknown error";
}

FBootFile ParseBootFile(std::vector<uint8_t> bytes) {
    FBootFile file;
    file.bytes = std::move(bytes);
    const std::vector<uint8_t>& b = file.bytes;
    // Every fixed-offset read of the header below relies on this size check.
    if (b.size() < kBootHeaderSize + kChecksumSize) {
        return Refuse(file, FBootError::TooShort,
                      std::to_string(b.size()) + " bytes, fewer than its header and checksum");
    }
    FBootHeader& h = file.header;
    h.magic = ReadLe32(b.data());
    h.headerSize = ReadLe16(b.data() + 4);
    h.version = ReadLe32(b.data() + 6);
    h.mergeVersion = ReadLe32(b.data() + 0x0A);
    h.year = ReadLe16(b.data() + 0x0E);
    h.month = b[0x10];
    h.day = b[0x11];
    h.hour = b[0x12];
    h.minute = b[0x13];
    h.second = b[0x14];
    h.chip = ReadLe32(b.data() + 0x15);
    h.ddr = ReadTable(b.data() + 0x19);
    h.usb = ReadTable(b.data() + 0x1F);
    h.loader = ReadTable(b.data() + 0x25);
    h.signFlag = b[0x2B];
    h.rc4Flag = b[0x2C];
    // The magic is checked only after the whole header is filled, so a refused file still carries
    // its header fields.
    if (h.magic != kBootMagic && h.magic != kBootMagicLdr)
        return Refuse(file, FBootError::NotABootFile, "it starts with " + Hex(h.magic));

    // Example: in a 1000-byte file, the checksum is bytes 996 to 999 and covers bytes 0 to 995.
    const size_t end = b.size() - kChecksumSize;  // the bytes the checksum covers
    file.storedCrc = ReadLe32(b.data() + end);
    file.computedCrc = Crc32(b.data(), end);
    if (file.storedCrc != file.computedCrc) {
        return Refuse(file, FBootError::ChecksumMismatch,
                      "stored " + Hex(file.storedCrc) + ", computed " + Hex(file.computedCrc));
    }

    // Listed holds references into the header and the file, so the loop fills file.ddr, file.usb
    // and file.loader directly.
    struct Listed {
        FBootEntryKind kind;
        const FBootHeader::Table& table;
        std::vector<FBootEntry>& entries;
    };
    for (const Listed listed : {Listed{FBootEntryKind::Ddr, h.ddr, file.ddr},
                                Listed{FBootEntryKind::Usb, h.usb, file.usb},
                                Listed{FBootEntryKind::Loader, h.loader, file.loader}}) {
        const FBootHeader::Table& table = listed.table;
        const std::string what = std::string("the ") + BootEntryKindName(listed.kind) + " table";
        // An empty table is skipped whatever its offset and entry size say.
        if (table.count == 0) continue;
        // entrySize is the stride between entries. It may exceed kBootEntrySize but not fall
        // short, since each entry's fields are read at fixed offsets.
        if (table.entrySize < kBootEntrySize) {
            return Refuse(file, FBootError::BadTable,
                          what + "'s entries are " + std::to_string(table.entrySize) +
                              " bytes, fewer than " + std::to_string(kBootEntrySize));
        }
        // The end is computed in 64 bits so a large offset cannot wrap. Example: offset 0x66 with
        // 2 entries of 0x39 bytes ends at 0xD8.
        const uint64_t tableEnd = uint64_t(table.offset) + uint64_t(table.count) * table.entrySize;
        // A table may not start inside the header or reach into the checksum.
        if (table.offset < kBootHeaderSize || tableEnd > end) {
            return Refuse(file, FBootError::BadTable,
                          what + " at " + Hex(table.offset) + " (" + std::to_string(table.count) +
                              " entries) lies outside the file's " + std::to_string(end) +
                              " bytes");
        }
        for (size_t i = 0; i < table.count; ++i) {
            const uint8_t* at = b.data() + table.offset + i * table.entrySize;
            FBootEntry entry;
            entry.kind = listed.kind;
            entry.entrySize = at[0];
            entry.type = ReadLe32(at + kEntryTypeAt);
            entry.name = EntryName(at + kEntryNameAt);
            entry.offset = ReadLe32(at + kEntryOffsetAt);
            entry.size = ReadLe32(at + kEntrySizeAt);
            entry.delayMs = ReadLe32(at + kEntryDelayAt);
            // The entry's data must lie within the checksummed bytes. The 64-bit sum keeps offset
            // plus size from wrapping.
            if (uint64_t(entry.offset) + entry.size > end) {
                file.error = FBootError::DataOutside;
                file.detail = "entry '" + entry.name + "' of " + what + ": " +
                              std::to_string(entry.size) + " bytes at " + Hex(entry.offset) +
                              " reach past the file's " + std::to_string(end) + " bytes";
                // The failing entry is still appended, so the entry named in the detail appears in
                // the list.
                listed.entries.push_back(std::move(entry));
                return file;
            }
            listed.entries.push_back(std::move(entry));
        }
    }
    // The error is set to None only after every table has been read.
    file.error = FBootError::None;
    return file;
}

FBootFile ReadImageBootFile(const TImageFile& image, const FImageHeader& header) {
    FBootFile file;
    // A zero length means the image carries no loader, whatever its offset.
    if (header.loaderLength == 0) return Refuse(file, FBootError::Missing, "loader length 0");
    // The sum is taken in 64 bits, so an offset and a length near the 32-bit limit cannot wrap
    // below the image's size.
    const uint64_t end = uint64_t(header.loaderOffset) + header.loaderLength;
    if (end > image.Size()) {
        return Refuse(file, FBootError::OutsideImage,
                      std::to_string(header.loaderLength) + " bytes at " +
                          Hex(header.loaderOffset) + ", image of " + std::to_string(image.Size()) +
                          " bytes");
    }
    // The size cap comes before the vector of loaderLength bytes is allocated.
    if (header.loaderLength > kMaxBootFileSize) {
        return Refuse(file, FBootError::TooLarge,
                      std::to_string(header.loaderLength) + " bytes, more than " +
                          std::to_string(kMaxBootFileSize));
    }
    std::vector<uint8_t> bytes(header.loaderLength);
    std::string error;
    // The read must deliver every byte. A short or failed read becomes Unreadable, with the image
    // reader's error text.
    if (!image.ReadExactly(header.loaderOffset, bytes.data(), bytes.size(), &error))
        return Refuse(file, FBootError::Unreadable, error);
    return ParseBootFile(std::move(bytes));
}

}  // namespace slabkit
