/*
 * Copies a checked image onto a block device. The path overloads open a TImageFile and run
 * CheckImage; the TUSBLib overloads also wrap the loader in an FBlockDevice and add the transport
 * error to failures. All of them end in the core WriteImage. It walks check.plan.steps once to
 * write, and a second time to verify when Verify is set and the device can read. For each block,
 * LoadBlock fills the shared block buffer from the file, then send or verifyBlock handles it, and
 * the first failure returns at once. Total, Written, CurrentPartition and the block counters live
 * on the writer and are updated as it goes.
 */
#include "flash/image_writer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "device/loader/usb_lib.h"
#include "flash/image_file.h"
#include "foundation/trace.h"

namespace slabkit {

// Held through a unique_ptr, so the two kBlockSize arrays are allocated once per writer and reused
// by every WriteImage call; block is overwritten for each block.
struct TImageWriter::Buffers {
    std::array<uint8_t, kBlockSize> block;     // the image's bytes for one block
    std::array<uint8_t, kBlockSize> readBack;  // what the tablet holds there
};

namespace {

// The image is asked for this far ahead of the block being sent.
constexpr uint64_t kPrefetchBytes = 64 * kBlockSize;

// Damaged, and any status not listed, becomes Refused.
WriteImageResult FromCheck(ImageCheckStatus status) {
    switch (status) {
        case ImageCheckStatus::Ok:
            return WriteImageResult::Done;
        case ImageCheckStatus::CannotOpen:
            return WriteImageResult::CannotOpen;
        case ImageCheckStatus::NotAFile:
            return WriteImageResult::NotAFile;
        case ImageCheckStatus::NotAnImage:
            return WriteImageResult::NotAnImage;
        case ImageCheckStatus::Stopped:
            return WriteImageResult::Stopped;
        case ImageCheckStatus::Damaged:
            break;
    }
    return WriteImageResult::Refused;
}

// Eleven chars hold "0x", eight hex digits and the terminator, so 0x10020 prints as "0x00010020".
std::string Hex32(uint32_t value) {
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// One block of a step as written: the parameter's bytes on zeros; a partition's bytes,
// with 0xFF after them only in its last, shorter block. Returns the bytes taken from
// the image.
bool LoadBlock(const TImageFile& file, const FWriteStep& step, uint64_t done, uint8_t* block,
               uint32_t& taken, std::string& error) {
    // For a parameter step `done` is ignored: byteCount bytes are read from filePosition into one
    // block and the rest of the block is zeroed.
    if (step.parameter) {
        taken = step.byteCount;
        std::fill(block + taken, block + kBlockSize, 0);
        return file.ReadExactly(step.filePosition, block, taken, &error);
    }
    // With 16 KiB blocks, a 40000-byte partition at done 32768 takes min(16384, 7232) = 7232
    // bytes, and bytes 7232 to 16383 become 0xFF.
    taken = uint32_t(std::min<uint64_t>(kBlockSize, step.byteCount - done));
    if (taken < kBlockSize) std::fill(block + taken, block + kBlockSize, 0xFF);
    return file.ReadExactly(step.filePosition + done, block, taken, &error);
}

}  // namespace

// Joins the known parts, so partition "boot", LBA 0x20 and detail "x" give "partition 'boot', LBA
// 0x00000020: x". Only a detail gives the detail alone, and only a place gives the place alone.
std::string FWriteResult::Describe() const {
    std::string where;
    if (!partition.empty()) where = "partition '" + partition + "'";
    if (lba) where += (where.empty() ? "" : ", ") + std::string("LBA ") + Hex32(*lba);
    std::string text = where.empty() ? detail : detail.empty() ? where : where + ": " + detail;
    if (!transferError.empty()) text += " [" + transferError + "]";
    return text;
}

TImageWriter::TImageWriter() : buffers_(std::make_unique<Buffers>()) {}
TImageWriter::~TImageWriter() = default;

FWriteResult TImageWriter::WriteImage(const std::string& imagePath, const SectorWriter& writeBlock,
                                      std::stop_token stop) {
    // The caller's Verify setting is saved and restored around the call, since this device has no
    // reader.
    const bool verify = Verify;
    Verify = false;
    FWriteResult result = WriteImage(imagePath, FBlockDevice{writeBlock, {}}, stop);
    Verify = verify;
    return result;
}

FWriteResult TImageWriter::WriteImage(const std::string& imagePath, const FBlockDevice& device,
                                      std::stop_token stop) {
    TImageFile file(imagePath);
    const FImageCheck check = CheckImage(file, {}, stop);
    return WriteImage(file, check, device, stop);
}

FWriteResult TImageWriter::WriteImage(const TImageFile& file, const FImageCheck& check,
                                      const FBlockDevice& device, std::stop_token stop) {
    // Reset before the check, so a refused image reports zero blocks.
    blocksWritten_ = blocksVerified_ = blocksRewritten_ = 0;
    // A failed check sends nothing; the result names check.entry as the partition and carries no
    // LBA.
    if (!check.Ok())
        return {FromCheck(check.status), check.entry, std::nullopt, check.reason, false, {}};

    Total = check.plan.total;
    Written = 0;
    bool verifying = false;
    // Picks the event by the current pass and reads Total, CurrentPartition and Written at the
    // moment it is raised.
    auto progress = [this, &verifying] {
        const WriteProgressEvent& event = verifying ? OnVerifyProgress : OnWriteProgress;
        if (event) event(Total, CurrentPartition, Written);
    };
    // Captures CurrentPartition and the pass at the time of failure and traces the description.
    auto fail = [&](WriteImageResult code, std::optional<uint32_t> lba, const std::string& detail) {
        FWriteResult result{code, CurrentPartition, lba, detail, verifying, {}};
        Trace("image write ended: " + result.Describe());
        return result;
    };
    // Sends one block; the result's code is Done when the loader confirmed it.
    auto send = [&](uint32_t lba, const uint8_t* block) -> FWriteResult {
        // Checked before sending, so no block goes out after a stop. A Passed block returns a
        // default result, whose code is Done.
        if (stop.stop_requested())
            return fail(WriteImageResult::Stopped, lba, "stopped before this block");
        switch (device.write(lba, block)) {
            case LoaderReply::Passed:
                ++blocksWritten_;
                return {};
            case LoaderReply::Failed:
                return fail(WriteImageResult::WriteRefused, lba,
                            "the loader answered that the write failed");
            case LoaderReply::Disconnected:
                return fail(WriteImageResult::Disconnected, lba,
                            "the tablet went away during the write");
            case LoaderReply::NoAnswer:
                break;
        }
        // A NoAnswer after a stop request is reported as Stopped, not WriteFailed, because the
        // wait may have been cut short by the stop.
        if (stop.stop_requested())
            return fail(WriteImageResult::Stopped, lba,
                        "stopped while the block waited for its answer");
        return fail(WriteImageResult::WriteFailed, lba, "the loader did not answer the write");
    };
    // Reads one written block back; a block that differs is written again, up to
    // kMaxRewrites times.
    auto verifyBlock = [&](uint32_t lba, const uint8_t* expected) -> FWriteResult {
        // The read-back goes into a buffer of its own, so `expected` (the block buffer) stays
        // intact for the comparison and for any rewrite.
        uint8_t* readBack = buffers_->readBack.data();
        // `rewrites` counts the rewrites already done. A mismatch fails only when it reaches
        // kMaxRewrites, so a block is read up to four times and written again up to three times.
        for (int rewrites = 0;; ++rewrites) {
            if (stop.stop_requested())
                return fail(WriteImageResult::Stopped, lba,
                            "stopped before this block was read back");
            switch (device.read(lba, readBack)) {
                case LoaderReply::Passed:
                    break;
                case LoaderReply::Disconnected:
                    return fail(WriteImageResult::Disconnected, lba,
                                "the tablet went away while the block was read back");
                case LoaderReply::Failed:
                    return fail(WriteImageResult::ReadBackFailed, lba,
                                "the loader refused to read the block back");
                case LoaderReply::NoAnswer:
                    if (stop.stop_requested())
                        return fail(WriteImageResult::Stopped, lba,
                                    "stopped while the block was read back");
                    return fail(WriteImageResult::ReadBackFailed, lba,
                                "the loader did not answer the read");
            }
            // memcmp first: most blocks match, and it compares far faster than a search
            // for the first difference.
            if (std::memcmp(readBack, expected, kBlockSize) == 0) {
                ++blocksVerified_;
                return {};
            }
            // Finds the first differing byte for the message, for example "byte 517 of the block".
            const uint8_t* differs = std::mismatch(readBack, readBack + kBlockSize, expected).first;
            const std::string where =
                "byte " + std::to_string(differs - readBack) + " of the block";
            if (rewrites == kMaxRewrites) {
                return fail(WriteImageResult::VerifyMismatch, lba,
                            "the block read back still differs from the image after " +
                                std::to_string(kMaxRewrites) + " rewrites (" + where + ")");
            }
            Trace("verify: block at LBA " + Hex32(lba) + " of '" + CurrentPartition +
                  "' differs at " + where + "; writing it again");
            // The rewrite also counts in blocksWritten_ through send.
            ++blocksRewritten_;
            // A failed rewrite (stop, refusal, no answer) ends the whole write; a confirmed one
            // loops back to read the block again.
            if (FWriteResult r = send(lba, expected); !r.Ok()) return r;
        }
    };

    std::string error;
    uint8_t* block = buffers_->block.data();
    // The verify pass replays the same plan and reads every block from the image again, so the
    // expected bytes come from the file, not from the tablet.
    const int passes = Verify && device.read ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        verifying = pass == 1;
        // Reset per pass, so verify progress climbs from zero to the same Total.
        Written = 0;
        auto handle = [&](uint32_t lba) {
            return verifying ? verifyBlock(lba, block) : send(lba, block);
        };
        for (const FWriteStep& step : check.plan.steps) {
            CurrentPartition = step.name;
            uint32_t taken = 0;
            // The parameter counts in progress once, is loaded once and is then handled at every
            // LBA in parameterLbas.
            if (step.parameter) {
                // "PARM", length, text and checksum as the check read them, on zeros; one
                // copy at each place the loader may read it from.
                Written += step.byteCount;
                progress();
                if (!LoadBlock(file, step, 0, block, taken, error)) {
                    return fail(WriteImageResult::ReadFailed, check.plan.parameterLbas.front(),
                                error);
                }
                for (uint32_t lba : check.plan.parameterLbas) {
                    if (FWriteResult r = handle(lba); !r.Ok()) return r;
                }
                continue;
            }
            uint32_t lba = step.lba;
            // Each block advances `done` by kBlockSize bytes and `lba` by kSectorsPerBlock
            // sectors.
            for (uint64_t done = 0; done < step.byteCount;
                 done += kBlockSize, lba += kSectorsPerBlock) {
                // Every 64 blocks, the next 64 blocks after the current one are requested. At done
                // 0 this covers blocks 1 to 64 of the step, and at block 64 it covers blocks 65 to
                // 128.
                if (done % kPrefetchBytes == 0)
                    file.Prefetch(step.filePosition + done + kBlockSize, kPrefetchBytes);
                if (!LoadBlock(file, step, done, block, taken, error)) {
                    return fail(WriteImageResult::ReadFailed, lba, error);
                }
                // Counts only image bytes: a short last block adds its `taken`, not the fill.
                Written += taken;
                progress();
                if (FWriteResult r = handle(lba); !r.Ok()) return r;
            }
        }
    }
    // The bytes sent must be the bytes checked: a file changed meanwhile is a failure.
    if (const std::string changed = file.ChangedSinceOpen(); !changed.empty()) {
        CurrentPartition.clear();
        return fail(WriteImageResult::ReadFailed, std::nullopt,
                    "the image changed while it was written: " + changed);
    }
    return {};
}

namespace {

FBlockDevice LoaderDevice(TUSBLib& usb, const std::string& devicePath, std::stop_token stop) {
    FBlockDevice device;
    // The lambdas hold `usb` and `devicePath` by reference, so the device must not be used after
    // those arguments are gone; `stop` is copied.
    device.write = [&usb, &devicePath, stop](uint32_t lba, const uint8_t* block) {
        return usb.WriteSectors(devicePath, lba, kBlockSize, block, kSectorsPerBlock, stop);
    };
    device.read = [&usb, &devicePath, stop](uint32_t lba, uint8_t* block) {
        return usb.ReadSectors(devicePath, lba, kBlockSize, block, kSectorsPerBlock, stop);
    };
    return device;
}

// Only codes that come from a transfer get the transport's last error; stops, read failures and
// mismatches keep it empty.
FWriteResult WithTransferError(FWriteResult result) {
    switch (result.code) {
        case WriteImageResult::WriteRefused:
        case WriteImageResult::WriteFailed:
        case WriteImageResult::Disconnected:
        case WriteImageResult::ReadBackFailed:
            result.transferError = TUSBLib::LastTransferError();
            break;
        default:
            break;
    }
    return result;
}

}  // namespace

// Opens, checks and writes the image through the loader, and verifies it when Verify is set, since
// this device can read.
FWriteResult TImageWriter::WriteImage(TUSBLib& usb, const std::string& devicePath,
                                      const std::string& imagePath, std::stop_token stop) {
    return WithTransferError(WriteImage(imagePath, LoaderDevice(usb, devicePath, stop), stop));
}

FWriteResult TImageWriter::WriteImage(TUSBLib& usb, const std::string& devicePath,
                                      const TImageFile& file, const FImageCheck& check,
                                      std::stop_token stop) {
    return WithTransferError(WriteImage(file, check, LoaderDevice(usb, devicePath, stop), stop));
}

}  // namespace slabkit
