// ZIP packages made at test time with libarchive's writer (any stored name, including
// ones an archiver would refuse), and the image inside the RAR fixtures.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tools/firmware/firmware_builder.h"

namespace slabkit::testing {

struct ZipItem {
    std::string name;
    std::string content;
    bool symlink = false;  // content is the link target
};

// Names are stored in UTF-8 with the ZIP UTF-8 flag, as archivers on a UTF-8 system do.
inline bool MakeZip(const std::string& path, const std::vector<ZipItem>& items,
                    bool deflate = true) {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    const locale_t previous = uselocale(utf8);
    struct Restore {
        locale_t previous;
        ~Restore() { uselocale(previous); }
    } restore{previous};
    archive* writer = archive_write_new();
    archive_write_set_format_zip(writer);
    if (!deflate) archive_write_set_options(writer, "zip:compression=store");
    if (archive_write_open_filename(writer, path.c_str()) != ARCHIVE_OK) return false;
    bool ok = true;
    for (const ZipItem& item : items) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname_utf8(entry, item.name.c_str());
        if (item.symlink) {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, item.content.c_str());
            archive_entry_set_perm(entry, 0777);
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            archive_entry_set_size(entry, la_int64_t(item.content.size()));
        }
        ok = ok && archive_write_header(writer, entry) == ARCHIVE_OK;
        if (!item.symlink && !item.content.empty()) {
            ok = ok && archive_write_data(writer, item.content.data(), item.content.size()) ==
                           la_ssize_t(item.content.size());
        }
        archive_entry_free(entry);
    }
    ok = archive_write_close(writer) == ARCHIVE_OK && ok;
    archive_write_free(writer);
    return ok;
}

// A ZIP of one deflated item, "bomb.img", holding `size` bytes (a multiple of 1 MiB):
// "RKFW", so that it counts as a firmware image, then zeros; it declares `declared`
// bytes (default: the truth). The deflate stream is one compressed mebibyte repeated, so
// even gigabytes are made in an instant and take about a thousandth of their size. A
// `streamed` ZIP is what a writer to a pipe makes: the sizes come after the data (flag
// bit 3), and its central directory has no end record pointing at it, so a reader learns
// the size only at the end of the data.
inline bool MakeZeroBombZip(const std::string& path, uint64_t size,
                            std::optional<uint64_t> declared = {}, bool streamed = false) {
    constexpr size_t kChunk = 1 << 20;
    if (size == 0 || size % kChunk != 0) return false;
    const std::vector<uint8_t> zeros(kChunk, 0);
    std::vector<uint8_t> lead = zeros;
    std::copy_n("RKFW", 4, lead.begin());
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    auto compress = [&](const uint8_t* data, size_t length, int flush) {
        std::vector<uint8_t> out(kChunk / 64 + 1024);
        z.next_in = const_cast<uint8_t*>(data);
        z.avail_in = uInt(length);
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        deflate(&z, flush);
        out.resize(out.size() - z.avail_out);
        return out;
    };
    // After a full flush the compressor starts afresh: every further mebibyte compresses
    // to the same bytes.
    const std::vector<uint8_t> first = compress(lead.data(), kChunk, Z_FULL_FLUSH);
    const std::vector<uint8_t> repeated = compress(zeros.data(), kChunk, Z_FULL_FLUSH);
    const std::vector<uint8_t> again = compress(zeros.data(), kChunk, Z_FULL_FLUSH);
    const std::vector<uint8_t> last = compress(nullptr, 0, Z_FINISH);
    deflateEnd(&z);
    if (repeated != again) return false;

    const uint64_t chunks = size / kChunk;
    const uint64_t compressed = first.size() + (chunks - 1) * repeated.size() + last.size();
    const uLong chunkCrc = crc32(0, zeros.data(), uInt(kChunk));
    uLong crc = crc32(0, lead.data(), uInt(kChunk));
    for (uint64_t i = 1; i < chunks; ++i) crc = crc32_combine64(crc, chunkCrc, kChunk);
    const uint64_t stated = declared.value_or(size);
    const bool zip64 = stated >= 0xFFFFFFFF || compressed >= 0xFFFFFFFF;

    std::vector<uint8_t> head;
    auto put = [&head](uint64_t value, int bytes) {
        // Fields wider than the value (a run of zero fields) are padded with zeros.
        for (int i = 0; i < bytes; ++i) head.push_back(i < 8 ? uint8_t(value >> (8 * i)) : 0);
    };
    const std::string name = "bomb.img";
    auto sizesAndName = [&](bool central) {
        if (streamed && !central) {
            put(0, 4 + 4 + 4);
            put(name.size(), 2);
            put(0, 2);
            head.insert(head.end(), name.begin(), name.end());
            return;
        }
        put(crc, 4);
        put(zip64 ? 0xFFFFFFFF : compressed, 4);
        put(zip64 ? 0xFFFFFFFF : stated, 4);
        put(name.size(), 2);
        put(zip64 ? 20 : 0, 2);                  // extra field
        if (central) put(0, 2 + 2 + 2 + 4 + 4);  // comment, disk, attributes, header offset 0
        head.insert(head.end(), name.begin(), name.end());
        if (zip64) {
            put(0x0001, 2);
            put(16, 2);
            put(stated, 8);
            put(compressed, 8);
        }
    };
    put(0x04034B50, 4);  // local file header
    put(45, 2);
    put(streamed ? 0x0008 : 0, 2);  // flags: sizes in a data descriptor
    put(8, 2);                      // deflate
    put(0, 2);
    put(0x21, 2);  // 1980-01-01
    sizesAndName(false);

    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = std::fwrite(head.data(), 1, head.size(), file) == head.size();
    uint64_t offset = head.size();
    ok = ok && std::fwrite(first.data(), 1, first.size(), file) == first.size();
    for (uint64_t i = 1; ok && i < chunks; ++i) {
        ok = std::fwrite(repeated.data(), 1, repeated.size(), file) == repeated.size();
    }
    ok = ok && std::fwrite(last.data(), 1, last.size(), file) == last.size();
    offset += compressed;
    head.clear();
    if (streamed) {
        put(0x08074B50, 4);  // data descriptor
        put(crc, 4);
        put(compressed, 8);
        put(size, 8);
    }
    put(0x02014B50, 4);  // central directory header
    put(45, 2);
    put(45, 2);
    put(streamed ? 0x0008 : 0, 2);
    put(8, 2);
    put(0, 2);
    put(0x21, 2);
    sizesAndName(true);
    if (streamed) {  // no end record: nothing points a reader at the central directory
        ok = ok && std::fwrite(head.data(), 1, head.size(), file) == head.size();
        return std::fclose(file) == 0 && ok;
    }
    const uint64_t centralSize = head.size();
    put(0x06064B50, 4);  // zip64 end of central directory, then its locator
    put(44, 8);
    put(45, 2);
    put(45, 2);
    put(0, 4 + 4);
    put(1, 8);
    put(1, 8);
    put(centralSize, 8);
    put(offset, 8);
    put(0x07064B50, 4);
    put(0, 4);
    put(offset + centralSize, 8);
    put(1, 4);
    put(0x06054B50, 4);  // end of central directory
    put(0, 2 + 2);
    put(1, 2);
    put(1, 2);
    put(centralSize, 4);
    put(offset >= 0xFFFFFFFF ? 0xFFFFFFFF : offset, 4);
    put(0, 2);
    ok = ok && std::fwrite(head.data(), 1, head.size(), file) == head.size();
    return std::fclose(file) == 0 && ok;
}

// A ZIP of one stored item, `name`, holding `content` but declaring `declared` bytes in
// its local header and its central directory, with the CRC of what it holds.
inline bool MakeStoredZip(const std::string& path, const std::string& name,
                          const std::string& content, uint32_t declared) {
    std::string bytes;
    auto put = [&bytes](uint32_t value, int width) {
        for (int i = 0; i < width; ++i) bytes.push_back(char(value >> (8 * i)));
    };
    const uint32_t crc =
        uint32_t(crc32(0, reinterpret_cast<const Bytef*>(content.data()), uInt(content.size())));
    auto entry = [&](bool central) {
        put(central ? 0x02014B50 : 0x04034B50, 4);
        if (central) put(20, 2);  // made by
        put(20, 2);               // needed to extract
        put(0, 2);                // flags
        put(0, 2);                // stored
        put(0, 2);
        put(0x21, 2);  // 1980-01-01
        put(crc, 4);
        put(uint32_t(content.size()), 4);
        put(declared, 4);
        put(uint32_t(name.size()), 2);
        put(0, 2);  // extra field
        if (central) {
            put(0, 2);  // comment
            put(0, 2);  // disk
            put(0, 2);  // internal attributes
            put(0, 4);  // external attributes
            put(0, 4);  // the local header's offset
        }
        bytes += name;
    };
    entry(false);
    bytes += content;
    const uint32_t centralAt = uint32_t(bytes.size());
    entry(true);
    const uint32_t centralSize = uint32_t(bytes.size()) - centralAt;
    put(0x06054B50, 4);  // end of central directory
    put(0, 2 + 2);
    put(1, 2);
    put(1, 2);
    put(centralSize, 4);
    put(centralAt, 4);
    put(0, 2);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

// A small stand-in for a firmware image: "RKFW", `tag`, then varied bytes up to `size`.
// It is no valid image; unpacking only looks at its first four bytes.
inline std::string FirmwareBytes(const std::string& tag, size_t size = 4096) {
    std::string bytes = "RKFW" + tag;
    for (size_t i = bytes.size(); i < size; ++i) bytes.push_back(char(i * 7919 % 251));
    return bytes;
}

// The image stored in the RAR fixtures (see fixtures/README.md).
inline firmware::FImageLayout FixtureImageLayout() {
    firmware::FImageLayout layout;
    layout.seed = 7;
    layout.boot.reset();  // small fixtures: no loader file
    layout.parts = {{"parameter", 0, 0, {}, {}},
                    {"kernel", 0x4000, 3000, {}, {}},
                    {"system", 0x10000, 20000, {}, {}}};
    return layout;
}

inline std::string FixturePath(const std::string& name) {
    return std::string(SLABKIT_SOURCE_DIR) + "/tests/flash/fixtures/" + name;
}

}  // namespace slabkit::testing
