// A firmware image file as the flash job meets it: the check every image passes
// (header, partition table, plan, parameter block, MD5 trailer), then the writer on a
// passed image. The writer must send exactly the blocks the plan promises and no
// sector outside them, whatever the table says.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <string>

#include "flash/firmware_image.h"
#include "flash/image_check.h"
#include "flash/image_writer.h"
#include "fuzz/fuzz_support.h"

using namespace slabkit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::ScratchSpace::Get().Write(
        "image.img", std::string_view(reinterpret_cast<const char*>(data), size));

    const FImageCheck full = CheckImage(path);
    const FImageCheck check = CheckImage(path, {.verifyMd5 = false});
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
            FUZZ_CHECK(std::find(kParameterLbas.begin(), kParameterLbas.end(), lba) !=
                       kParameterLbas.end());
        } else {
            // Partitions stay clear of the parameter copies and of each other.
            FUZZ_CHECK(lba >= kParameterSectorsEnd);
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
    FUZZ_CHECK(result.Ok() == check.Ok());
    if (result.Ok()) {
        FUZZ_CHECK(blocks == check.plan.BlockCount());
        FUZZ_CHECK(writer.Written == writer.Total);
        FUZZ_CHECK(writer.Total == check.plan.total);
    }
    return 0;
}
