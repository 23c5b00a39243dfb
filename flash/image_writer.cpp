#include "flash/image_writer.h"

#include <array>
#include <cstdio>

#include "flash/image_file.h"
#include "flash/loader/usb_lib.h"
#include "foundation/trace.h"

namespace slabkit {

struct TImageWriter::Buffers {
    std::array<uint8_t, kBlockSize> parameter;  // zero-filled parameter block
    std::array<uint8_t, kBlockSize> data;       // 0xFF-filled partition block
};

namespace {

WriteImageResult FromCheck(ImageCheckStatus status) {
    switch (status) {
        case ImageCheckStatus::Ok: return WriteImageResult::Done;
        case ImageCheckStatus::CannotOpen: return WriteImageResult::CannotOpen;
        case ImageCheckStatus::NotAFile: return WriteImageResult::NotAFile;
        case ImageCheckStatus::NotAnImage: return WriteImageResult::NotAnImage;
        case ImageCheckStatus::Stopped: return WriteImageResult::Stopped;
        case ImageCheckStatus::Damaged: break;
    }
    return WriteImageResult::Refused;
}

std::string Hex32(uint32_t value) {
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

}  // namespace

std::string FWriteResult::Describe() const {
    std::string where;
    if (!partition.empty()) where = "partition '" + partition + "'";
    if (lba) where += (where.empty() ? "" : ", ") + std::string("LBA ") + Hex32(*lba);
    if (where.empty()) return detail;
    return detail.empty() ? where : where + ": " + detail;
}

TImageWriter::TImageWriter() : buffers_(std::make_unique<Buffers>()) {}
TImageWriter::~TImageWriter() = default;

FWriteResult TImageWriter::WriteImage(const std::string& imagePath, const SectorWriter& writeBlock,
                                      std::stop_token stop) {
    blocksWritten_ = 0;
    TImageFile file(imagePath);
    const FImageCheck check = CheckImage(file, {.verifyMd5 = false}, stop);
    if (!check.Ok()) return {FromCheck(check.status), check.entry, std::nullopt, check.reason};

    Total = check.plan.total;
    Written = 0;
    auto progress = [this] {
        if (OnWriteProgress) OnWriteProgress(Total, CurrentPartition, Written);
    };
    auto fail = [this](WriteImageResult code, std::optional<uint32_t> lba, const std::string& detail) {
        FWriteResult result{code, CurrentPartition, lba, detail};
        Trace("image write ended: " + result.Describe());
        return result;
    };
    // Sends one block; the result's code is Done when the loader confirmed it.
    auto send = [&](uint32_t lba, const uint8_t* block) -> FWriteResult {
        if (stop.stop_requested()) return fail(WriteImageResult::Stopped, lba, "stopped before this block");
        switch (writeBlock(lba, block)) {
            case LoaderReply::Passed:
                ++blocksWritten_;
                return {};
            case LoaderReply::Failed:
                return fail(WriteImageResult::WriteRefused, lba, "the loader answered that the write failed");
            case LoaderReply::NoAnswer:
                break;
        }
        return fail(WriteImageResult::WriteFailed, lba, "the loader did not answer the write");
    };

    std::string error;
    for (const FWriteStep& step : check.plan.steps) {
        CurrentPartition = step.name;
        if (step.parameter) {
            // The entry's data already holds "PARM", length and text; the 4 checksum
            // bytes follow it in the image, hence size + 4 (checked to fit the block).
            Written += step.byteCount;
            progress();
            auto& block = buffers_->parameter;
            block.fill(0);
            if (!file.ReadExactly(step.filePosition, block.data(), step.byteCount, &error)) {
                return fail(WriteImageResult::ReadFailed, kParameterLbas[0], error);
            }
            for (uint32_t lba : kParameterLbas) {
                if (FWriteResult r = send(lba, block.data()); !r.Ok()) return r;
            }
            continue;
        }
        uint32_t lba = step.lba;
        auto& block = buffers_->data;
        for (uint64_t done = 0; done < step.byteCount; done += kBlockSize, lba += kSectorsPerBlock) {
            // Only the tail of a partition's last block is fill.
            block.fill(0xFF);
            uint32_t n = uint32_t(std::min<uint64_t>(kBlockSize, step.byteCount - done));
            if (!file.ReadExactly(step.filePosition + done, block.data(), n, &error)) {
                return fail(WriteImageResult::ReadFailed, lba, error);
            }
            Written += n;
            progress();
            if (FWriteResult r = send(lba, block.data()); !r.Ok()) return r;
        }
    }
    return {};
}

FWriteResult TImageWriter::WriteImage(TUSBLib& usb, const std::string& devicePath, const std::string& imagePath,
                                      std::stop_token stop) {
    return WriteImage(
        imagePath,
        [&usb, &devicePath](uint32_t lba, const uint8_t* block) {
            return usb.WriteSectors(devicePath, lba, kBlockSize, block, kSectorsPerBlock);
        },
        stop);
}

}  // namespace slabkit
