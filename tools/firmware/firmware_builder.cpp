#include "tools/firmware/firmware_builder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#include "flash/file_md5.h"
#include "flash/firmware_image.h"
#include "foundation/ascii_text.h"
#include "foundation/byte_order.h"

namespace slabkit::firmware {

namespace {

bool IsParameter(const FPartLayout& part) { return AsciiLower(part.name) == "parameter"; }

uint64_t SplitMix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

uint64_t NameKey(uint32_t seed, const std::string& name) {
    uint64_t key = seed;
    for (unsigned char c : AsciiLower(name)) key = SplitMix(key ^ c);
    return key;
}

uint64_t AlignUp(uint64_t value) { return (value + 511) / 512 * 512; }

// Data bytes of an entry as stored in the image (parameter: with its checksum).
uint64_t StoredSize(const FImageLayout& layout, const FPartLayout& part) {
    return IsParameter(part) ? layout.parameterText.size() + 12 : part.size;
}

std::vector<uint8_t> ParameterBytes(const FImageLayout& layout) {
    std::vector<uint8_t> data = MakeParameterData(layout.parameterText);
    if (layout.badParameterChecksum) data.back() ^= 0x5A;
    return data;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

FImageLayout StandardLayout(uint32_t systemSize, uint32_t seed) {
    FImageLayout layout;
    layout.seed = seed;
    layout.parts = {
        {"parameter", 0, 0, {}, {}},          {"misc", 0x2000, 0, {}, {}},
        {"kernel", 0x4000, 40000, {}, {}},    {"boot", 0x8000, 65536, {}, {}},
        {"recovery", 0xC000, 16385, {}, {}},  {"system", 0x10000, systemSize, {}, {}},
        {"userdata", 0x200000, 8192, {}, {}},
    };
    return layout;
}

void FillPartData(uint32_t seed, const std::string& name, uint64_t offset, uint8_t* out,
                  size_t size) {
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

bool WriteImageFile(const std::string& path, const FImageLayout& layout, std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = what;
        return false;
    };
    if (layout.parts.size() > kPartitionEntryCount) return fail("more than 16 partitions");
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) return fail("cannot create " + path);

    // Header and table.
    std::vector<uint8_t> head(kTablePosition + kTableHeaderSize, 0);
    WriteLe32(head.data(), layout.magic);
    WriteLe32(head.data() + 33, layout.declaredTablePosition.value_or(kTablePosition));
    uint8_t* table = head.data() + kTablePosition;
    WriteLe32(table, layout.tableTag);
    std::vector<uint64_t> positions;
    uint64_t position = AlignUp(kTableHeaderSize);  // relative to the table
    for (size_t i = 0; i < layout.parts.size(); ++i) {
        const FPartLayout& part = layout.parts[i];
        uint8_t* entry = table + kFirstEntryOffset + i * kPartitionEntrySize;
        std::memcpy(entry, part.name.data(),
                    std::min<size_t>(part.name.size(), kPartitionNameSize));
        uint64_t stored = StoredSize(layout, part);
        uint32_t size = IsParameter(part) ? uint32_t(stored - 4) : part.size;
        WriteLe32(entry + 96, part.declaredPosition.value_or(uint32_t(position)));
        WriteLe32(entry + 100, part.lba);
        WriteLe32(entry + 108, part.declaredSize.value_or(size));
        positions.push_back(position);
        position = AlignUp(position + stored);
    }
    if (std::fwrite(head.data(), 1, head.size(), file.get()) != head.size())
        return fail("write failed");

    // Data, streamed in 1 MiB chunks.
    std::vector<uint8_t> chunk(1 << 20);
    uint64_t filePos = head.size();
    for (size_t i = 0; i < layout.parts.size(); ++i) {
        const FPartLayout& part = layout.parts[i];
        uint64_t start = kTablePosition + positions[i];
        std::fill(chunk.begin(), chunk.end(), 0);
        while (filePos < start) {  // alignment gap
            size_t n = size_t(std::min<uint64_t>(chunk.size(), start - filePos));
            if (std::fwrite(chunk.data(), 1, n, file.get()) != n) return fail("write failed");
            filePos += n;
        }
        if (IsParameter(part)) {
            std::vector<uint8_t> data = ParameterBytes(layout);
            if (std::fwrite(data.data(), 1, data.size(), file.get()) != data.size())
                return fail("write failed");
            filePos += data.size();
            continue;
        }
        for (uint64_t done = 0; done < part.size;) {
            size_t n = size_t(std::min<uint64_t>(chunk.size(), part.size - done));
            FillPartData(layout.seed, part.name, done, chunk.data(), n);
            if (std::fwrite(chunk.data(), 1, n, file.get()) != n) return fail("write failed");
            done += n;
            filePos += n;
        }
    }
    if (std::fflush(file.get()) != 0) return fail("write failed");
    file.reset();
    if (layout.truncateAt && std::min<uint64_t>(*layout.truncateAt, filePos) < filePos) {
        if (::truncate(path.c_str(), off_t(*layout.truncateAt)) != 0)
            return fail("truncate failed");
        filePos = *layout.truncateAt;
    }
    if (layout.md5Trailer) {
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
    for (const FPartLayout& part : layout.parts) {
        std::string name = AsciiLower(part.name);
        if (!IsWrittenPartition(name)) continue;
        FExpectedWrite write;
        write.name = name;
        if (name == "parameter") {
            write.lbas.assign(kParameterLbas.begin(), kParameterLbas.end());
            write.bytes = ParameterBytes(layout);
            write.bytes.resize(kBlockSize, 0);
        } else {
            if (part.size == 0) continue;
            write.lbas = {part.lba};
            uint64_t padded = (uint64_t(part.size) + kBlockSize - 1) / kBlockSize * kBlockSize;
            write.bytes.assign(padded, 0xFF);
            FillPartData(layout.seed, part.name, 0, write.bytes.data(), part.size);
        }
        writes.push_back(std::move(write));
    }
    return writes;
}

}  // namespace slabkit::firmware
