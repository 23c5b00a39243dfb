// One small valid firmware image and a table of broken ones made from its bytes: cut
// short anywhere, entries pointing past the file, parameter blocks that break their own
// layout, partitions moved off their mtdparts place or grown past it, a wrong MD5
// trailer, a wrong update image checksum. Every one of them must be refused before
// anything reaches the tablet.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "flash/file_md5.h"
#include "flash/firmware_image.h"
#include "flash_test_support.h"
#include "tools/firmware/firmware_builder.h"

namespace slabkit::testing {

// parameter, misc (empty), kernel (2 blocks), system (3 blocks), userdata (skipped).
inline firmware::FImageLayout SmallValidLayout() {
    firmware::FImageLayout layout;
    layout.seed = 11;
    layout.parts = {{"parameter", 0, 0, {}, {}},
                    {"misc", 0x2000, 0, {}, {}},
                    {"kernel", 0x4000, 20000, {}, {}},
                    {"system", 0x10000, 40000, {}, {}},
                    {"userdata", 0x200000, 5000, {}, {}}};
    return layout;
}

// The valid image's bytes and where things lie in them.
class SmallImage {
  public:
    static constexpr size_t kParameter = 0, kKernel = 2, kSystem = 3, kUserdata = 4;

    explicit SmallImage(const TempDir& dir) {
        const std::string path = dir / "small-valid.img";
        EXPECT_TRUE(firmware::WriteImageFile(path, SmallValidLayout()));
        bytes = ReadBytes(path);
    }

    std::vector<uint8_t> bytes;

    // The update image (RKAF) follows the RKFW header and the loader.
    size_t Table() const { return Get32(0x21); }
    size_t Entry(size_t index) const {
        return Table() + kFirstEntryOffset + index * kPartitionEntrySize;
    }
    uint32_t Get32(size_t at) const {
        uint32_t value;
        std::memcpy(&value, bytes.data() + at, 4);
        return value;
    }
    // File position of an entry's data.
    uint64_t DataOf(size_t index) const { return Table() + Get32(Entry(index) + 96); }

    static void Put32(std::vector<uint8_t>& b, size_t at, uint32_t value) {
        std::memcpy(b.data() + at, &value, 4);
    }
    static void AppendMd5(std::vector<uint8_t>& b, bool wrong) {
        TempDir dir;
        WriteBytes(dir / "x", std::string(b.begin(), b.end()));
        const int fd = ::open((dir / "x").c_str(), O_RDONLY);
        std::string md5 = FileMd5Hex(fd, b.size());
        ::close(fd);
        if (wrong) md5[7] = md5[7] == '0' ? '1' : '0';
        b.insert(b.end(), md5.begin(), md5.end());
    }
};

struct BrokenImage {
    const char* what;
    std::function<void(std::vector<uint8_t>&, const SmallImage&)> breakIt;
    std::string entry;       // the entry the refusal names ("" when none)
    std::string reasonPart;  // a piece of the reason
};

inline std::vector<BrokenImage> BrokenImages() {
    using S = SmallImage;
    return {
        {"cut inside the update image's header",
         [](auto& b, const S& s) { b.resize(s.Table() + 1000); }, "", "cut short"},
        {"cut just before the parameter data",
         [](auto& b, const S& s) { b.resize(s.DataOf(S::kParameter)); }, "", "do not fit the file"},
        {"cut inside a partition",
         [](auto& b, const S& s) { b.resize(s.DataOf(S::kSystem) + 20000); }, "",
         "do not fit the file"},
        {"a data position past the end",
         [](auto& b, const S& s) { S::Put32(b, s.Entry(S::kKernel) + 96, uint32_t(b.size())); },
         "kernel", "past the end"},
        {"a 2 GiB system",
         [](auto& b, const S& s) { S::Put32(b, s.Entry(S::kSystem) + 108, 0x80000000u); }, "system",
         "past the end"},
        {"no parameter entry",
         [](auto& b, const S& s) { std::memcpy(b.data() + s.Entry(S::kParameter), "backup", 7); },
         "", "no parameter"},
        {"a second parameter entry",
         [](auto& b, const S& s) {
             std::memcpy(b.data() + s.Entry(S::kUserdata), b.data() + s.Entry(S::kParameter),
                         kPartitionEntrySize);
         },
         "parameter", "second"},
        {"more than 16 entries", [](auto& b, const S& s) { S::Put32(b, s.Table() + 0x88, 17); }, "",
         "16 entries"},
        {"a parameter without its magic",
         [](auto& b, const S& s) { b[s.DataOf(S::kParameter)] = 'X'; }, "parameter", "PARM"},
        {"a parameter with a wrong checksum",
         [](auto& b, const S& s) { b[s.DataOf(S::kParameter) + 8] ^= 0x20; }, "parameter",
         "checksum"},
        {"a parameter length of 1 GiB",
         [](auto& b, const S& s) { S::Put32(b, s.DataOf(S::kParameter) + 4, 0x40000000u); },
         "parameter", "length"},
        {"a parameter entry larger than a block",
         [](auto& b, const S& s) { S::Put32(b, s.Entry(S::kParameter) + 108, 16385); }, "parameter",
         "one block"},
        {"a partition moved over the parameter copies",
         [](auto& b, const S& s) { S::Put32(b, s.Entry(S::kKernel) + 100, 0x80); }, "kernel",
         "mtdparts at sector 0x00004000"},
        {"a partition moved into the next one",
         [](auto& b, const S& s) { S::Put32(b, s.Entry(S::kSystem) + 100, 0x4000 + 32); }, "system",
         "mtdparts"},
        {"a partition larger than its nand_size",
         [](auto& b, const S& s) { S::Put32(b, s.Entry(S::kKernel) + 92, 32); }, "kernel",
         "nand_size"},
        {"a damaged partition byte and no MD5 trailer",
         [](auto& b, const S& s) { b[s.DataOf(S::kSystem) + 12345] ^= 0x01; }, "",
         "update image's checksum"},
        {"a damaged checksum after the update image",
         [](auto& b, const S& s) { b[s.Table() + s.Get32(s.Table() + 4)] ^= 0x80; }, "",
         "update image's checksum"},
        {"a wrong MD5 trailer", [](auto& b, const S&) { S::AppendMd5(b, /*wrong=*/true); }, "",
         "MD5"},
    };
}

}  // namespace slabkit::testing
