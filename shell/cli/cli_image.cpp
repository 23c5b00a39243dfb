// slabkit-cli image PACKAGE: the partition table of a firmware image (or of the image
// inside a ZIP/RAR package), what the flash job would write, and the parameter text.
#include <fcntl.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "flash/decompress.h"
#include "flash/flash_texts.h"
#include "flash/image_writer.h"
#include "foundation/UGlobal.h"
#include "shell/cli/cli.h"

namespace slabkit::cli {

namespace {

// The parameter entry's bytes (size + 4, at most one block), zero past the file's end.
std::vector<uint8_t> ReadParameter(const std::string& path, const FWriteStep& step) {
    std::vector<uint8_t> block(step.byteCount, 0);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return block;
    size_t done = 0;
    while (done < block.size()) {
        ssize_t n = ::pread(fd, block.data() + done, block.size() - done, off_t(step.filePosition + done));
        if (n <= 0) break;
        done += size_t(n);
    }
    ::close(fd);
    return block;
}

// Removes a package's extraction folder when the command ends: only a look was asked.
class ExtractionFolder {
public:
    ~ExtractionFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

}  // namespace

int RunImage(const Args& args) {
    if (args.size() != 1) return Fail("usage: slabkit-cli image PACKAGE");
    std::string path = args[0];
    std::string type = DetectPackageType(path);
    ExtractionFolder extracted;
    if (type == ".zip" || type == ".rar") {
        TDecompress job;
        job.ArchiveFile = path;
        job.DestFolder = extracted.path = NewExtractionFolder();
        path = job.Unpack(type);
        if (job.Failed) return Fail(flash_texts::kUnpackFailed);
        type = DetectPackageType(path);
    }
    if (type != ".img") return Fail(flash_texts::kNotAnImage);

    FImageHeader header;
    FPartitionTable table;
    WriteImageResult read = ReadImageHeaders(path, header, table);
    if (read == WriteImageResult::CannotOpen) return Fail("cannot open " + path);
    std::printf("image: %s\npartition table at: 0x%08" PRIX32 "\n", path.c_str(), header.tablePosition);
    if (read != WriteImageResult::Done) return Fail("partition table header is zero: nothing would be written");

    FImagePlan plan = PlanImage(header, table);
    std::printf("%-3s %-16s %-10s %-12s %-10s %s\n", "#", "name", "LBA", "size", "position", "written");
    for (size_t i = 0; i < table.entries.size(); ++i) {
        const FPartitionEntry& e = table.entries[i];
        if (e.name.empty() && e.size == 0 && e.lba == 0 && e.position == 0) continue;
        const char* written = !IsWrittenPartition(e.name) ? "no"
                              : e.name == "parameter"      ? "yes, LBA 0 32 64 96 128"
                              : e.size == 0                ? "no (empty)"
                                                           : "yes";
        std::printf("%-3zu %-16s 0x%08" PRIX32 " %-12" PRIu32 " 0x%08" PRIX32 " %s\n", i, e.name.c_str(), e.lba,
                    e.size, e.position, written);
    }
    if (plan.error != FPlanError::None) {
        return Fail("entry '" + plan.errorEntry + "' refused: " + PlanErrorText(plan.error));
    }
    std::printf("total: %" PRIu32 " bytes read from the image, %" PRIu64 " blocks of 16 KiB sent\n", plan.total,
                plan.BlockCount());

    for (const FWriteStep& step : plan.steps) {
        if (!step.parameter) continue;
        std::vector<uint8_t> block = ReadParameter(path, step);
        FParameterBlock parameter = ParseParameterBlock(block.data(), block.size());
        std::printf("parameter text (%zu bytes):\n%s\n", parameter.text.size(), parameter.text.c_str());
        std::printf("parameter checksum: stored 0x%08" PRIX32 ", computed 0x%08" PRIX32 ": %s\n",
                    parameter.storedCrc, parameter.computedCrc,
                    parameter.ChecksumMatches() ? "matches" : "DOES NOT MATCH");
        break;
    }
    if (plan.BlockCount() == 0) return Fail("nothing would be written");
    return 0;
}

}  // namespace slabkit::cli
