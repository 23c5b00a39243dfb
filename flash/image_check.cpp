#include "flash/image_check.h"

#include <array>
#include <cstdio>
#include <vector>

#include "flash/file_md5.h"
#include "flash/image_file.h"
#include "foundation/ascii_text.h"
#include "foundation/trace.h"

namespace slabkit {

namespace {

std::string Hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(value));
    return text;
}

FImageCheck& Refuse(FImageCheck& check, ImageCheckStatus status, const std::string& entry,
                    const std::string& reason) {
    check.status = status;
    check.entry = entry;
    check.reason = reason;
    Trace("image refused: " + check.Describe());
    return check;
}

// The parameter block's own layout; empty when it holds.
std::string ParameterProblem(const FParameterBlock& block, uint32_t byteCount) {
    if (!block.magicOk) return "the parameter block does not start with \"PARM\"";
    if (!block.lengthOk) {
        return "the parameter length " + std::to_string(block.length) +
               " does not fit its entry (" + std::to_string(byteCount) +
               " bytes with the checksum)";
    }
    if (block.storedCrc != block.computedCrc) {
        return "the parameter checksum " + Hex(block.storedCrc) + " does not match its text (" +
               Hex(block.computedCrc) + ")";
    }
    return "";
}

}  // namespace

std::string FImageCheck::Describe() const {
    return entry.empty() ? reason : "entry '" + entry + "': " + reason;
}

FImageCheck CheckImage(const std::string& path, const FImageCheckOptions& options,
                       std::stop_token stop) {
    TImageFile file(path);
    return CheckImage(file, options, stop);
}

FImageCheck CheckImage(const TImageFile& file, const FImageCheckOptions& options,
                       std::stop_token stop) {
    FImageCheck check;
    if (!file.IsOpen()) {
        const FPathKind& why = file.OpenFailure();
        return Refuse(
            check,
            why.kind == PathKind::Other ? ImageCheckStatus::NotAFile : ImageCheckStatus::CannotOpen,
            "", why.reason);
    }
    check.fileSize = file.Size();
    std::string error;

    std::array<uint8_t, kImageHeaderSize> headerBytes{};
    if (!file.ReadExactly(0, headerBytes.data(), headerBytes.size(), &error)) {
        return Refuse(check, ImageCheckStatus::Damaged, "",
                      "the image header is cut short: " + error);
    }
    check.header = ParseImageHeader(headerBytes.data());
    if (check.header.magic == 0)
        return Refuse(check, ImageCheckStatus::NotAnImage, "", "the image header is zero");

    std::array<uint8_t, kTableHeaderSize> tableBytes{};
    if (!file.ReadExactly(check.header.tablePosition, tableBytes.data(), tableBytes.size(),
                          &error)) {
        return Refuse(check, ImageCheckStatus::Damaged, "",
                      "the partition table at " + Hex(check.header.tablePosition) +
                          " is cut short: " + error);
    }
    check.table = ParsePartitionTable(tableBytes.data());
    check.tableRead = true;
    if (check.table.tag == 0)
        return Refuse(check, ImageCheckStatus::NotAnImage, "",
                      "the partition table header is zero");

    check.plan = PlanImage(check.header, check.table);
    if (check.plan.error != FPlanError::None) {
        return Refuse(check, ImageCheckStatus::Damaged, check.plan.errorEntry,
                      PlanErrorText(check.plan.error));
    }
    const FPlanProblem problem = CheckPlan(check.plan, check.fileSize);
    if (problem.error != FPlanError::None) {
        return Refuse(check, ImageCheckStatus::Damaged, problem.entry,
                      std::string(PlanErrorText(problem.error)) + ": " + problem.detail);
    }

    for (const FWriteStep& step : check.plan.steps) {
        if (!step.parameter) continue;
        std::vector<uint8_t> block(step.byteCount);
        if (!file.ReadExactly(step.filePosition, block.data(), block.size(), &error)) {
            return Refuse(check, ImageCheckStatus::Damaged, step.name, error);
        }
        check.parameter = ParseParameterBlock(block.data(), block.size());
        check.parameterRead = true;
        const std::string wrong = ParameterProblem(check.parameter, step.byteCount);
        if (!wrong.empty()) return Refuse(check, ImageCheckStatus::Damaged, step.name, wrong);
    }

    if (check.fileSize >= kMd5TrailerSize) {
        std::string trailer(kMd5TrailerSize, '\0');
        if (!file.ReadExactly(check.fileSize - kMd5TrailerSize,
                              reinterpret_cast<uint8_t*>(trailer.data()), trailer.size(), &error)) {
            return Refuse(check, ImageCheckStatus::Damaged, "", error);
        }
        if (IsMd5Text(trailer)) {
            check.trailerText = trailer;
            check.trailer = Md5TrailerState::NotVerified;
        }
    }
    if (check.trailer == Md5TrailerState::NotVerified && options.verifyMd5) {
        const std::string md5 =
            FileMd5Hex(file.Descriptor(), check.fileSize - kMd5TrailerSize, stop, &error);
        if (md5.empty()) {
            return Refuse(
                check,
                stop.stop_requested() ? ImageCheckStatus::Stopped : ImageCheckStatus::Damaged, "",
                "MD5 not computed: " + error);
        }
        if (!EqualsIgnoringAsciiCase(md5, check.trailerText)) {
            check.trailer = Md5TrailerState::Mismatch;
            return Refuse(
                check, ImageCheckStatus::Damaged, "",
                "the MD5 trailer " + check.trailerText + " does not match the image (" + md5 + ")");
        }
        check.trailer = Md5TrailerState::Matches;
    }
    check.status = ImageCheckStatus::Ok;
    return check;
}

}  // namespace slabkit
