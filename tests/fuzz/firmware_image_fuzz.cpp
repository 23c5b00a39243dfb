// A firmware image file as the flash job meets it: the check every image passes
// (header, update image, plan, parameter block and mtdparts, MD5 trailer and checksum), then the
// writer on a passed image. The writer must send exactly the blocks the plan promises and no sector
// outside them, whatever the table says.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "flash/crc32.h"
#include "flash/firmware_image.h"
#include "flash/image_check.h"
#include "flash/image_writer.h"
#include "foundation/byte_order.h"
#include "fuzz/fuzz_support.h"

using namespace slabkit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A hostile image carries an update image checksum that matches what it says, so the
    // layout checks and the writer behind them are reached.
    std::string bytes(reinterpret_cast<const char*>(data), size);
    auto* at = reinterpret_cast<uint8_t*>(bytes.data());
    if (size >= kImageHeaderSize) {
        const uint64_t table = ReadLe32(at + 0x21);
        if (table + 8 <= size) {
            const uint64_t length = ReadLe32(at + table + 4);
            if (table + length + 4 <= size)
                WriteLe32(at + table + length, Crc32(at + table, size_t(length)));
        }
    }
    const std::string path = fuzz::ScratchSpace::Get().Write("image.img", bytes);

    const FImageCheck full = CheckImage(path);
    const FImageCheck check = CheckImage(path, {.verifyDigests = false});
    FUZZ_CHECK(!full.Ok() || check.Ok());
    (void)full.Describe();

    TImageWriter writer;
    std::map<uint32_t, uint64_t> written;  // first sector -> one past the last, of data blocks
    uint64_t blocks = 0;
    const uint64_t endSector = check.Ok() ? PlanEndSector(check.plan) : 0;
    const FWriteResult result = writer.WriteImage(path, [&](uint32_t lba, const uint8_t* block) {
        FUZZ_CHECK(check.Ok());
        FUZZ_CHECK(uint64_t(lba) + kSectorsPerBlock <= endSector);
        if (writer.CurrentPartition == "parameter") {
            const std::vector<uint32_t>& copies = check.plan.parameterLbas;
            FUZZ_CHECK(std::find(copies.begin(), copies.end(), lba) != copies.end());
        } else {
            // Partitions stay clear of the parameter copies and of each other.
            FUZZ_CHECK(lba >= check.plan.parameterLbas.back() + kSectorsPerBlock);
            const uint64_t end = uint64_t(lba) + kSectorsPerBlock;
            const auto next = written.lower_bound(lba);
            FUZZ_CHECK(next == written.end() || next->first >= end);
            FUZZ_CHECK(next == written.begin() || std::prev(next)->second <= lba);
            written.emplace(lba, end);
        }
        ++blocks;
        return LoaderReply::Passed;
    });
    (void)result.Describe();
    FUZZ_CHECK(result.Ok() == full.Ok());
    if (result.Ok()) {
        FUZZ_CHECK(blocks == check.plan.BlockCount());
        FUZZ_CHECK(writer.Written == writer.Total);
        FUZZ_CHECK(writer.Total == check.plan.total);
    }
    return 0;
}
