/*
 * Builds synthetic firmware files: a boot file with DDR, USB and loader entry tables, and an
 * update image made of an RKFW header, that boot file, and an RKAF part table followed by each
 * part's data and a CRC. It also lists the writes a flasher is expected to make from such an
 * image. Part content comes from FillPartData, a byte stream fixed by the layout seed and the part
 * name, so EntryBytes and ExpectedWrites can regenerate any byte range without keeping the data.
 * ParameterTextOf supplies the parameter text that fills the parameter entry and gives the NAND
 * sizes, and derives an mtdparts list from the part LBAs when asked. Layout fields can flip
 * checksums, override declared sizes and positions, truncate the file or append an MD5 trailer.
 */
#include "tools/firmware/firmware_builder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "device/boot_rom_protocol.h"
#include "flash/boot_file.h"
#include "flash/crc32.h"
#include "flash/file_md5.h"
#include "flash/firmware_image.h"
#include "flash/parameter_text.h"
#include "foundation/ascii_text.h"
#include "foundation/byte_order.h"

namespace slabkit::firmware {

namespace {

// Entry data inside the RKAF starts on 2048-byte boundaries; the RKFW header takes 0x66 bytes and
// the loader follows it directly.
constexpr uint32_t kItemAlign = 2048;
constexpr uint32_t kHeaderAndLoaderStart = 0x66;
constexpr size_t kLoaderEntryPiece = 512;  // loader entries are scrambled piece by piece

bool IsParameter(const FPartLayout& part) { return AsciiLower(part.name) == "parameter"; }

// Bit-mixing step that FillPartData applies once per 8-byte word of part data.
uint64_t SplitMix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Folds each lowercased name character into the seed through SplitMix, so "Kernel" and "kernel"
// get the same data stream.
uint64_t NameKey(uint32_t seed, const std::string& name) {
    uint64_t key = seed;
    for (unsigned char c : AsciiLower(name)) key = SplitMix(key ^ c);
    return key;
}

// Rounds up to a multiple of `to`: AlignUp(5000, 2048) is 6144, and AlignUp(4096, 2048) stays
// 4096.
uint64_t AlignUp(uint64_t value, uint64_t to) { return (value + to - 1) / to * to; }

std::vector<uint8_t> ParameterBytes(const FImageLayout& layout) {
    std::vector<uint8_t> data = MakeParameterData(ParameterTextOf(layout));
    // Flipping bits in the last byte makes the block disagree with its own trailing bytes while
    // its length stays the same.
    if (layout.badParameterChecksum) data.back() ^= 0x5A;
    return data;
}

// The bytes an entry carries in the image (the parameter's block, a KRNL wrapper...).
uint64_t StoredSize(const FImageLayout& layout, const FPartLayout& part) {
    // SELF entries carry no bytes of their own. The parameter and KRNL-wrapped parts add 12 bytes:
    // four for "KRNL", four for the length and four for the CRC. A 40000-byte kernel stores 40012
    // bytes.
    if (part.self) return 0;
    if (IsParameter(part)) return ParameterTextOf(layout).size() + 12;
    return part.krnl ? uint64_t(part.size) + 12 : part.size;
}

// Streams an entry's bytes from `offset` (within its stored bytes) into `out`.
void EntryBytes(const FImageLayout& layout, const FPartLayout& part, uint64_t offset, uint8_t* out,
                size_t size) {
    // Plain parts are the raw stream, so a stored offset equals a data offset.
    if (!part.krnl) {
        FillPartData(layout.seed, part.name, offset, out, size);
        return;
    }
    // "KRNL", the payload's length, the payload, its RKCRC.
    std::vector<uint8_t> head = {'K', 'R', 'N', 'L'};
    // head is 8 bytes: the tag, then the payload length in little-endian.
    AppendLe32(head, part.size);
    for (size_t i = 0; i < size; ++i) {
        const uint64_t at = offset + i;
        // Each output byte is placed by its absolute offset `at`: offsets 0 to 7 come from the
        // header, the next part.size bytes from the payload, and the last 4 from the CRC.
        if (at < 8) {
            out[i] = head[at];
        } else if (at < 8 + uint64_t(part.size)) {
            // Copies the whole payload run that fits, then advances i so that the loop's ++i lands
            // just after it. Example: offset 0, size 20, part.size 40000 gives 8 header bytes,
            // then n = 12 fills out[8..19].
            const size_t n = size_t(std::min<uint64_t>(size - i, 8 + part.size - at));
            FillPartData(layout.seed, part.name, at - 8, out + i, n);
            i += n - 1;
        } else {
            // The CRC covers the payload alone, without the header. The payload is regenerated to
            // compute it, and at - 8 - part.size picks byte 0 to 3 of it.
            std::vector<uint8_t> payload(part.size);
            FillPartData(layout.seed, part.name, 0, payload.data(), payload.size());
            uint8_t crc[4];
            WriteLe32(crc, Crc32(payload.data(), payload.size()));
            out[i] = crc[at - 8 - part.size];
        }
    }
}

// The mtdparts a packer's parameter would carry for these parts.
std::string DerivedMtdParts(const FImageLayout& layout) {
    // Only parts with a real LBA count, leaving out the parameter and SELF entries. A stable sort
    // keeps the layout order for equal LBAs.
    std::vector<const FPartLayout*> parts;
    for (const FPartLayout& part : layout.parts) {
        if (!IsParameter(part) && part.lba != kNoPartition && !part.self) parts.push_back(&part);
    }
    std::stable_sort(parts.begin(), parts.end(),
                     [](const FPartLayout* a, const FPartLayout* b) { return a->lba < b->lba; });
    std::string text = "mtdparts=rk29xxnand:";
    char item[96];
    for (size_t i = 0; i < parts.size(); ++i) {
        const FPartLayout& part = *parts[i];
        const std::string name = AsciiLower(part.name);
        // The last part gets "-" as its size, taking the rest of the device; with StandardLayout
        // that is system at 0x31A000.
        if (i + 1 == parts.size()) {
            std::snprintf(item, sizeof item, "-@0x%08X(%s)", part.lba, name.c_str());
        } else {
            // The size, in sectors, is the gap to the next LBA. With StandardLayout misc gives
            // 0x00002000@0x00002000(misc), since kernel starts at 0x4000.
            uint32_t size = parts[i + 1]->lba - part.lba;
            if (parts[i + 1]->lba <= part.lba)  // overlapping parts: as large as the data
                size = uint32_t(AlignUp(part.size + 12, 512) / 512);
            std::snprintf(item, sizeof item, "0x%08X@0x%08X(%s),", size, part.lba, name.c_str());
        }
        text += item;
    }
    return text;
}

// Lets unique_ptr close the FILE when WriteImageFile returns on any path.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

std::vector<uint8_t> BootEntryPlain(uint32_t seed, const FBootEntryLayout& entry) {
    std::vector<uint8_t> bytes(entry.size);
    // The "boot/" prefix keys boot entry data apart from an image part with the same name.
    FillPartData(seed, "boot/" + entry.name, 0, bytes.data(), bytes.size());
    return bytes;
}

// Writes the header and the three entry tables first, then appends each entry's scrambled data and
// finally a CRC32 over everything before it.
std::vector<uint8_t> BuildBootFile(const FBootLayout& layout, uint32_t seed, uint32_t chip) {
    const size_t entryCount = layout.ddr.size() + layout.usb.size() + layout.loader.size();
    // The header and entry records start zeroed, and fields not set below stay 0. Entry data is
    // appended after them.
    std::vector<uint8_t> file(kBootHeaderSize + entryCount * kBootEntrySize, 0);
    uint8_t* head = file.data();
    WriteLe32(head, layout.magic);
    head[4] = uint8_t(kBootHeaderSize);
    WriteLe32(head + 6, layout.version);
    WriteLe32(head + 0x0A, 0x01030000);  // the merger's version
    head[0x0E] = 0xDB;                   // 2011-06-15 12:00:00
    head[0x0F] = 0x07;
    head[0x10] = 6;
    head[0x11] = 15;
    head[0x12] = 12;
    // A chip set in the boot layout wins over the one passed in.
    WriteLe32(head + 0x15, layout.chip.value_or(chip));
    struct Table {
        size_t at;
        const std::vector<FBootEntryLayout>& entries;
        uint32_t type;
    };
    // Each table descriptor holds a count byte, the 32-bit offset of its first record and the
    // record size; its entries get type 1, 2 or 4.
    const Table tables[] = {{0x19, layout.ddr, 1}, {0x1F, layout.usb, 2}, {0x25, layout.loader, 4}};
    size_t entryAt = kBootHeaderSize;
    for (const Table& table : tables) {
        head[table.at] = uint8_t(table.entries.size());
        WriteLe32(head + table.at + 1, uint32_t(entryAt));
        head[table.at + 5] = uint8_t(kBootEntrySize);
        for (size_t i = 0; i < table.entries.size(); ++i) {
            const FBootEntryLayout& entry = table.entries[i];
            uint8_t* at = file.data() + entryAt;
            at[0] = uint8_t(kBootEntrySize);
            WriteLe32(at + 1, table.type);
            // Each name character goes into the low byte of a 2-byte slot, and the name is cut at
            // kBootEntryNameChars.
            for (size_t c = 0; c < entry.name.size() && c < kBootEntryNameChars; ++c)
                at[5 + 2 * c] = uint8_t(entry.name[c]);
            // Only the first USB entry's size field can be overridden; its data still has
            // entry.size bytes, so the header and the data disagree.
            const bool declared = table.type == 2 && i == 0 && layout.declaredUsbSize;
            WriteLe32(at + 0x31, declared ? *layout.declaredUsbSize : entry.size);
            WriteLe32(at + 0x35, entry.delayMs);
            entryAt += kBootEntrySize;
        }
    }
    head[0x2C] = layout.rc4Flag;
    // The data, in table order, each entry's offset written as it lands.
    entryAt = kBootHeaderSize;
    for (const Table& table : tables) {
        for (const FBootEntryLayout& entry : table.entries) {
            std::vector<uint8_t> data = BootEntryPlain(seed, entry);
            if (table.type == 4) {
                // Loader entries are scrambled in independent 512-byte pieces, with the last one
                // shorter: 1300 bytes are scrambled as 512, 512 and 276.
                for (size_t at = 0; at < data.size(); at += kLoaderEntryPiece)
                    BootRomScramble(data.data() + at,
                                    std::min(kLoaderEntryPiece, data.size() - at));
            } else {
                BootRomScramble(data.data(), data.size());
            }
            // The current file size is where this entry's data is about to be appended.
            WriteLe32(file.data() + entryAt + 0x2D, uint32_t(file.size()));
            file.insert(file.end(), data.begin(), data.end());
            entryAt += kBootEntrySize;
        }
    }
    const uint32_t crc = Crc32(file.data(), file.size());
    // badChecksum flips a single bit of the CRC.
    AppendLe32(file, layout.badChecksum ? crc ^ 0x00010000 : crc);
    return file;
}

// The parameter text already contains mtdparts, so ParameterTextOf returns it unchanged. Parts at
// kNoPartition and the SELF backup are never written to an LBA.
FImageLayout StandardLayout(uint32_t systemSize, uint32_t seed) {
    FImageLayout layout;
    layout.seed = seed;
    layout.parameterText =
        std::string(kParameterHead) + kParameterCmdline + " " + kRk29MtdParts + "\n";
    FPartLayout packageFile{"package-file", kNoPartition, 431, {}, {}, "package-file"};
    FPartLayout bootloader{"bootloader", kNoPartition, 93000, {}, {}, "RK29xxLoader(L)_V2.08.bin"};
    FPartLayout parameter{"parameter", 0, 0, {}, {}, "parameter"};
    FPartLayout misc{"misc", 0x2000, 0, {}, {}};
    FPartLayout kernel{"kernel", 0x4000, 40000, {}, {}};
    kernel.krnl = true;
    FPartLayout boot{"boot", 0x8000, 65536, {}, {}};
    boot.krnl = true;
    FPartLayout recovery{"recovery", 0x10000, 16385, {}, {}};
    recovery.krnl = true;
    FPartLayout system{"system", 0x31A000, systemSize, {}, {}};
    FPartLayout backup{"backup", 0x18000, 0, {}, {}, "SELF"};
    backup.self = true;
    FPartLayout userdata{"userdata", 0x118000, 8192, {}, {}};
    FPartLayout script{"update-script", kNoPartition, 977, {}, {}, "update-script"};
    layout.parts = {packageFile, bootloader, parameter, misc,     kernel, boot,
                    recovery,    system,     backup,    userdata, script};
    return layout;
}

void FillPartData(uint32_t seed, const std::string& name, uint64_t offset, uint8_t* out,
                  size_t size) {
    // Byte k of the stream is byte k % 8 of SplitMix(key + k / 8). Any offset therefore yields the
    // same bytes as one full read: offset 13 starts at byte 5 of word 1.
    uint64_t key = NameKey(seed, name);
    size_t i = 0;
    while (i < size) {
        uint64_t word = SplitMix(key + (offset + i) / 8);
        size_t inWord = (offset + i) % 8;
        size_t n = std::min<size_t>(8 - inWord, size - i);
        for (size_t k = 0; k < n; ++k) out[i + k] = uint8_t(word >> (8 * (inWord + k)));
        i += n;
    }
}

std::string ParameterTextOf(const FImageLayout& layout) {
    // The text is kept unchanged unless derivation is asked for and the text has no mtdparts of
    // its own.
    if (!layout.deriveMtdParts || layout.parameterText.find("mtdparts=") != std::string::npos)
        return layout.parameterText;
    std::string text = layout.parameterText;
    const size_t cmdline = text.find("CMDLINE:");
    // Without a CMDLINE line, a new one holding only the derived list is appended.
    if (cmdline == std::string::npos) return text + "CMDLINE:" + DerivedMtdParts(layout) + "\n";
    size_t end = text.find('\n', cmdline);
    if (end == std::string::npos) end = text.size();
    // The derived list joins the end of the CMDLINE line, separated by a space.
    text.insert(end, " " + DerivedMtdParts(layout));
    return text;
}

bool WriteImageFile(const std::string& path, const FImageLayout& layout, std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = what;
        return false;
    };
    // The part table has kPartitionEntryCount slots, and the error text says 16.
    if (layout.parts.size() > kPartitionEntryCount) return fail("more than 16 partitions");
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "w+b"));
    if (!file) return fail("cannot create " + path);
    const std::string parameterText = ParameterTextOf(layout);
    std::map<std::string, FMtdPartition> mtd;
    // Maps each lowercased mtd name to its partition, so that each entry's NAND size can be taken
    // from the parameter text.
    if (auto info = ParseParameterText(parameterText); info.layout) {
        for (const FMtdPartition& p : info.layout->partitions) mtd[AsciiLower(p.name)] = p;
    }

    // The loader file right after the RKFW header, then the RKAF: its header, then each
    // entry's data, 2048-byte aligned.
    const std::vector<uint8_t> loader = layout.boot
                                            ? BuildBootFile(*layout.boot, layout.seed, layout.chip)
                                            : std::vector<uint8_t>();
    // The RKAF starts right after the header and the loader, and every position below is relative
    // to it.
    const uint32_t tableStart = kHeaderAndLoaderStart + uint32_t(loader.size());
    std::vector<uint8_t> table(kTableHeaderSize, 0);
    WriteLe32(table.data(), layout.tableTag);
    std::memcpy(table.data() + 8, layout.model.data(), std::min<size_t>(layout.model.size(), 0x21));
    std::memcpy(table.data() + 0x48, layout.manufacturer.data(),
                std::min<size_t>(layout.manufacturer.size(), 0x37));
    WriteLe32(table.data() + 0x84, 0x04000004);
    WriteLe32(table.data() + 0x88, uint32_t(layout.parts.size()));
    std::vector<uint64_t> positions;
    uint64_t position = kTableHeaderSize;  // relative to the RKAF
    for (size_t i = 0; i < layout.parts.size(); ++i) {
        const FPartLayout& part = layout.parts[i];
        uint8_t* entry = table.data() + kFirstEntryOffset + i * kPartitionEntrySize;
        std::memcpy(entry, part.name.data(), std::min<size_t>(part.name.size(), 31));
        const std::string fileName =
            !part.fileName.empty() ? part.fileName : "Image/" + AsciiLower(part.name) + ".img";
        std::memcpy(entry + 32, fileName.data(), std::min<size_t>(fileName.size(), 31));
        const uint64_t stored = StoredSize(layout, part);
        uint32_t nandSize = 0;
        if (auto it = mtd.find(AsciiLower(part.name)); it != mtd.end())
            nandSize = uint32_t(it->second.toEnd ? 0 : it->second.size);
        if (IsParameter(part)) nandSize = 0x2000;
        WriteLe32(entry + 92, part.nandSize.value_or(nandSize));
        // SELF entries record position 0; declaredPosition, like declaredSize and nandSize,
        // overrides the computed value.
        WriteLe32(entry + 96, part.declaredPosition.value_or(part.self ? 0 : uint32_t(position)));
        WriteLe32(entry + 100, part.lba);
        WriteLe32(entry + 104, uint32_t(AlignUp(stored, kItemAlign)));
        WriteLe32(entry + 108, part.declaredSize.value_or(uint32_t(stored)));
        positions.push_back(position);
        // An entry at 4096 storing 40012 bytes moves the next one to AlignUp(44108, 2048) = 45056.
        position = AlignUp(position + stored, kItemAlign);
    }
    // The RKAF length runs to the end of the last aligned entry and excludes the 4-byte CRC.
    const uint32_t tableLength = uint32_t(position);
    WriteLe32(table.data() + 4, tableLength);
    // A SELF entry is the whole RKAF with its checksum.
    for (size_t i = 0; i < layout.parts.size(); ++i) {
        if (!layout.parts[i].self) continue;
        uint8_t* entry = table.data() + kFirstEntryOffset + i * kPartitionEntrySize;
        // A SELF entry spans the whole RKAF plus its CRC, rounded up to 512.
        WriteLe32(entry + 104, uint32_t(AlignUp(tableLength + 4, 512)));
        WriteLe32(entry + 108, tableLength + 4);
    }

    // The RKFW header and the loader.
    std::vector<uint8_t> head(kHeaderAndLoaderStart, 0);
    WriteLe32(head.data(), layout.magic);
    head[4] = 0x66;
    WriteLe32(head.data() + 6, 0x04000004);
    WriteLe32(head.data() + 0x0A, 0x01030000);
    head[0x0E] = 0xDB;  // 2011-06-15 12:00:00
    head[0x0F] = 0x07;
    head[0x10] = 6;
    head[0x11] = 15;
    head[0x12] = 12;
    WriteLe32(head.data() + 0x15, layout.chip);
    // The loader offset stays 0 when there is no boot layout.
    WriteLe32(head.data() + 0x19, loader.empty() ? 0 : kHeaderAndLoaderStart);
    WriteLe32(head.data() + 0x1D, uint32_t(loader.size()));
    WriteLe32(head.data() + 0x21, layout.declaredTablePosition.value_or(tableStart));
    // The recorded RKAF length counts its trailing CRC.
    WriteLe32(head.data() + 0x25, tableLength + 4);
    WriteLe32(head.data() + 0x2D, 1);
    if (std::fwrite(head.data(), 1, head.size(), file.get()) != head.size() ||
        std::fwrite(loader.data(), 1, loader.size(), file.get()) != loader.size())
        return fail("write failed");

    // The RKAF, its data streamed in 1 MiB chunks, its checksum computed on the way.
    uint32_t crc = Crc32(table.data(), table.size());
    if (std::fwrite(table.data(), 1, table.size(), file.get()) != table.size())
        return fail("write failed");
    std::vector<uint8_t> chunk(1 << 20);
    // filePos is an absolute file offset; padTo and the truncation check rely on it.
    uint64_t filePos = tableStart + table.size();
    auto put = [&](const uint8_t* data, size_t n) {
        crc = Crc32(data, n, crc);
        filePos += n;
        return std::fwrite(data, 1, n, file.get()) == n;
    };
    auto padTo = [&](uint64_t target) {
        // The chunk is zeroed again because it may still hold data from the previous entry.
        std::fill(chunk.begin(), chunk.end(), 0);
        while (filePos < target) {
            const size_t n = size_t(std::min<uint64_t>(chunk.size(), target - filePos));
            if (!put(chunk.data(), n)) return false;
        }
        return true;
    };
    for (size_t i = 0; i < layout.parts.size(); ++i) {
        const FPartLayout& part = layout.parts[i];
        // A SELF entry has no data to write, since its bytes are the RKAF itself.
        if (part.self) continue;
        if (!padTo(tableStart + positions[i])) return fail("write failed");
        if (IsParameter(part)) {
            const std::vector<uint8_t> data = ParameterBytes(layout);
            if (!put(data.data(), data.size())) return fail("write failed");
            continue;
        }
        const uint64_t stored = StoredSize(layout, part);
        for (uint64_t done = 0; done < stored;) {
            const size_t n = size_t(std::min<uint64_t>(chunk.size(), stored - done));
            EntryBytes(layout, part, done, chunk.data(), n);
            if (!put(chunk.data(), n)) return fail("write failed");
            done += n;
        }
    }
    // Pads to the RKAF length so that the CRC lands exactly at tableStart + tableLength.
    if (!padTo(tableStart + uint64_t(tableLength))) return fail("write failed");
    uint8_t crcBytes[4];
    WriteLe32(crcBytes, layout.badTableCrc ? crc ^ 0x01000000 : crc);
    if (!put(crcBytes, sizeof crcBytes)) return fail("write failed");

    if (std::fflush(file.get()) != 0) return fail("write failed");
    // Closes the stream before the file is truncated or reopened by path.
    file.reset();
    // Truncation only ever shortens the file, and filePos follows it so that the MD5 covers
    // exactly what remains.
    if (layout.truncateAt && *layout.truncateAt < filePos) {
        if (::truncate(path.c_str(), off_t(*layout.truncateAt)) != 0)
            return fail("truncate failed");
        filePos = *layout.truncateAt;
    }
    if (layout.md5Trailer) {
        // With O_APPEND the hex digest goes after the current end, truncated or not.
        const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
        if (fd < 0) return fail("cannot reopen " + path);
        const std::string md5 = FileMd5Hex(fd, filePos);
        const bool written =
            !md5.empty() && ::write(fd, md5.data(), md5.size()) == ssize_t(md5.size());
        ::close(fd);
        if (!written) return fail("cannot append the MD5 trailer");
    }
    return true;
}

std::vector<FExpectedWrite> ExpectedWrites(const FImageLayout& layout) {
    std::vector<FExpectedWrite> writes;
    uint64_t firstPartition = 0;
    // When the parameter text does not parse, firstPartition stays 0 and no extra parameter copies
    // are expected.
    if (auto info = ParseParameterText(ParameterTextOf(layout)); info.layout)
        firstPartition = info.layout->FirstOffset();
    for (const FPartLayout& part : layout.parts) {
        std::string name = AsciiLower(part.name);
        // Skipped: parts that are not written, SELF entries, and parts without an LBA, except the
        // parameter.
        if (!IsWrittenPartition(name) || part.self ||
            (name != "parameter" && part.lba == kNoPartition))
            continue;
        FExpectedWrite write;
        write.name = name;
        if (name == "parameter") {
            write.lbas.assign(kParameterFirstLbas.begin(), kParameterFirstLbas.end());
            // An extra parameter copy at i * kParameterCopyStep is listed only if a full block
            // ends at or before the first partition.
            for (uint32_t i = 1; i < kParameterCopyCount; ++i) {
                const uint32_t lba = i * kParameterCopyStep;
                if (lba + kSectorsPerBlock <= firstPartition) write.lbas.push_back(lba);
            }
            std::sort(write.lbas.begin(), write.lbas.end());
            write.bytes = ParameterBytes(layout);
            // The parameter is padded with zeros to one block, while other parts are padded with
            // 0xFF to whole blocks.
            write.bytes.resize(kBlockSize, 0);
        } else {
            const uint64_t stored = StoredSize(layout, part);
            // Empty parts, such as misc in StandardLayout, produce no write.
            if (stored == 0) continue;
            write.lbas = {part.lba};
            const uint64_t padded = (stored + kBlockSize - 1) / kBlockSize * kBlockSize;
            write.bytes.assign(padded, 0xFF);
            EntryBytes(layout, part, 0, write.bytes.data(), size_t(stored));
        }
        writes.push_back(std::move(write));
    }
    return writes;
}

}  // namespace slabkit::firmware
