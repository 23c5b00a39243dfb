/*
 * Runs the flash job: the chip and storage checks, the format, the wait for the loader, the write
 * and the restart, all from the checked image. Flash returns at its first failure, and every
 * failure from the format on is marked erased and carries kFirmwareErased. Report copies the
 * handler, Percent and the text into an executor task, and ReportBlock holds back repeated block
 * reports. Execute clears the block state, runs Flash, traces its result and posts OnFlashDone
 * once.
 */
#include "flash/flash_rom_thread.h"

#include <cstdio>

#include "device/loader/rk_chip.h"
#include "device/loader/usb_lib.h"
#include "flash/flash_texts.h"
#include "flash/image_check.h"
#include "flash/image_writer.h"
#include "foundation/percent.h"
#include "foundation/trace.h"

namespace slabkit {

namespace {

FFlashResult Failure(const std::string& text, const std::string& detail = "") {
    return {false, text, detail};
}

// Only unopenable, not-a-file and stopped have their own texts; every other check status is shown
// as a damaged image.
const char* CheckFailureText(ImageCheckStatus status) {
    switch (status) {
        case ImageCheckStatus::CannotOpen:
            return flash_texts::kFlashImageUnreadable;
        case ImageCheckStatus::NotAFile:
            return flash_texts::kNotAFile;
        case ImageCheckStatus::Stopped:
            return flash_texts::kFlashStopped;
        default:
            return flash_texts::kFlashImageDamaged;
    }
}

// Ten characters plus the NUL: 0x1C00 becomes "0x00001C00".
std::string Hex32(uint32_t value) {
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

}  // namespace

// A package chip this program does not flash is refused without naming the tablet; an unknown
// package code appears as its hex value inside the text.
std::string ChipMismatchText(uint32_t packageCode, RkChipFamily tablet) {
    namespace t = flash_texts;
    const RkChipFamily package = ChipFamilyOfFirmwareCode(packageCode);
    const std::string packageName = package == RkChipFamily::Unknown
                                        ? "未知芯片(" + Hex32(packageCode) + ")"
                                        : std::string(RkChipFamilyName(package));
    if (!IsServedChipFamily(package))
        return std::string(t::kChipUnsupportedHead) + packageName + t::kChipUnsupportedTail;
    const std::string tabletName =
        tablet == RkChipFamily::Unknown ? "未知" : std::string(RkChipFamilyName(tablet));
    return std::string(t::kChipMismatchHead) + packageName + t::kChipMismatchMiddle + tabletName +
           t::kChipMismatchTail;
}

namespace {

std::string WriteFailureText(const FWriteResult& result) {
    namespace t = flash_texts;
    switch (result.code) {
        case WriteImageResult::CannotOpen:
            return t::kFlashImageUnreadable;
        case WriteImageResult::NotAFile:
            return t::kNotAFile;
        case WriteImageResult::ReadFailed:
            // rfind at position 0 is a prefix test: only a detail starting with "the image
            // changed" gets the changed-image text.
            return result.detail.rfind("the image changed", 0) == 0 ? t::kFlashImageChanged
                                                                    : t::kFlashImageReadFailed;
        case WriteImageResult::WriteRefused:
            return t::kFlashWriteRefused;
        case WriteImageResult::WriteFailed:
            return t::kFlashWriteFailed;
        case WriteImageResult::Stopped:
            return t::kFlashStopped;
        case WriteImageResult::Disconnected:
            // The disconnect text names the partition, with the verify wording when the tablet
            // left during the read-back pass.
            return result.verifying ? std::string(t::kVerifyDisconnectedHead) + result.partition +
                                          t::kVerifyDisconnectedTail
                                    : std::string(t::kFlashDisconnectedHead) + result.partition +
                                          t::kFlashDisconnectedTail;
        case WriteImageResult::ReadBackFailed:
            return t::kVerifyReadFailed;
        case WriteImageResult::VerifyMismatch:
            // A mismatch without an LBA shows 0x00000000.
            return std::string(t::kVerifyMismatchHead) + result.partition +
                   t::kVerifyMismatchMiddle + Hex32(result.lba.value_or(0)) +
                   t::kVerifyMismatchTail;
        default:
            return t::kFlashImageDamaged;
    }
}

}  // namespace

TFlashROMThread::TFlashROMThread(TUSBLib& usb, Executor executor, Sleeper& sleeper)
    : usb_(usb), executor_(std::move(executor)), sleeper_(sleeper) {}

TFlashROMThread::~TFlashROMThread() {
    // Stopping and joining here keeps the thread from running after the members it uses are gone.
    RequestStop();
    Join();
}

void TFlashROMThread::Start() {
    // Assigning to a joinable jthread first requests stop on the old thread and joins it, so a
    // second Start waits for the first job to end.
    thread_ = std::jthread([this](std::stop_token stop) { Execute(stop); });
}

void TFlashROMThread::RequestStop() { thread_.request_stop(); }

void TFlashROMThread::Join() {
    if (thread_.joinable()) thread_.join();
}

void TFlashROMThread::Report(const std::string& text) {
    if (!OnFlashProgress) return;
    // The handler and Percent are copied into the task, so it shows this moment's values even if
    // the executor runs it later.
    executor_([handler = OnFlashProgress, percent = Percent, text] { handler(percent, text); });
}

void TFlashROMThread::ReportBlock(const char* prefix, const std::string& partition,
                                  const char* suffix) {
    // The prefix is compared by pointer, so callers must pass the same flash_texts constant each
    // time. For example, blocks of system at 41, 41 and 42 percent give two reports.
    if (prefix != blockPrefix_ || partition != blockPartition_) {
        blockPrefix_ = prefix;
        blockPartition_ = partition;
        blockText_ = prefix + partition + suffix;
    } else if (Percent == blockPercent_) {
        return;  // the block before said the same
    }
    blockPercent_ = Percent;
    Report(blockText_);
}

void TFlashROMThread::Execute(std::stop_token stop) {
    Percent = 0;
    // Clearing the prefix makes the first block of this run build its text, even if an earlier run
    // ended on the same partition.
    blockPrefix_ = nullptr;
    FFlashResult result = Flash(stop);
    Trace("flash job: " + result.Describe());
    if (OnFlashDone) executor_([handler = OnFlashDone, result] { handler(result); });
}

FFlashResult TFlashROMThread::Flash(std::stop_token stop) {
    std::string path = usb_.GetDevicePath();
    // Nothing has been touched yet, so this failure is not marked erased.
    if (path.empty()) return Failure(flash_texts::kFlashNoDevice);
    // Formatting wipes the tablet: refuse an image that could not be written whole
    // before it, one built for another chip, and one that does not fit the storage.
    std::shared_ptr<const FCheckedImage> image = Image ? Image : OpenCheckedImage(RomFile, stop);
    const FImageCheck& check = image->check;
    // A check that passed but left no descriptor is refused too, because the writer reads only
    // from that descriptor.
    if (!check.Ok() || !image->file)
        return Failure(CheckFailureText(check.status), check.Describe());
    const RkChipFamily packageChip = ChipFamilyOfFirmwareCode(check.header.chip);
    const RkChipFamily tabletChip = usb_.ReadLoaderChip(path);
    // Both tests must pass: equal families alone are not enough.
    if (packageChip != tabletChip || !IsServedChipFamily(tabletChip)) {
        return Failure(ChipMismatchText(check.header.chip, tabletChip),
                       "package chip code " + Hex32(check.header.chip) + " (" +
                           RkChipFamilyName(packageChip) + "), tablet " +
                           RkChipFamilyName(tabletChip));
    }
    // The plan's end is one past its last sector, so an end of 0x200000 passes against 0x200000
    // sectors and 0x200001 fails. If the loader gives no count, the flash goes on without this
    // test.
    if (const std::optional<uint32_t> sectors = usb_.ReadStorageSectors(path)) {
        const uint64_t end = PlanEndSector(check.plan);
        if (end > *sectors) {
            return Failure(flash_texts::kFlashImageTooLarge,
                           "the image writes up to sector " + std::to_string(end - 1) +
                               ", the tablet's storage has " + std::to_string(*sectors) +
                               " sectors");
        }
    } else {
        Trace("flash job: the loader did not tell its storage size; not checked");
    }

    // From here on the tablet's firmware is gone until the flash succeeds.
    auto erasedFailure = [](const std::string& text, const std::string& detail = "") {
        FFlashResult result = Failure(text + "\n" + flash_texts::kFirmwareErased, detail);
        result.erased = true;
        return result;
    };
    Report(flash_texts::kFormatStart);
    int lastFormatPercent = -1;
    const LoaderReply formatted =
        usb_.FormatDevice(path, stop, [this, &lastFormatPercent](uint16_t total, uint16_t done) {
            const int percent = PercentHalfToEven(done, total);
            // Consecutive polls that give the same rounded percentage report only once.
            if (percent == lastFormatPercent) return;
            lastFormatPercent = percent;
            Percent = percent;
            Report(std::string(flash_texts::kFormatProgress) + " " + std::to_string(percent) + "%");
        });
    // Reset so the write stage counts up from 0, not from the format's last value.
    Percent = 0;
    // After a stop request, any reply other than Passed counts as stopped, and the tablet is
    // already erased.
    if (formatted != LoaderReply::Passed && stop.stop_requested()) {
        return erasedFailure(flash_texts::kFlashStopped, "stopped during the format");
    }
    // The library's last transfer error is read once, right after the format, and added to each
    // format failure's detail.
    const std::string transferError = " [" + TUSBLib::LastTransferError() + "]";
    switch (formatted) {
        case LoaderReply::Passed:
            break;
        case LoaderReply::Failed:
            return erasedFailure(flash_texts::kFlashFormatFailed,
                                 "the loader's format stopped making progress" + transferError);
        case LoaderReply::NoAnswer:
            return erasedFailure(flash_texts::kFlashFormatFailed,
                                 "the loader did not answer the format" + transferError);
        case LoaderReply::Disconnected:
            return erasedFailure(flash_texts::kFlashFormatDisconnected,
                                 "the tablet went away during the format" + transferError);
    }
    Report(flash_texts::kFormatDone);

    bool ready = false;
    // Up to 181 tries, 1000 ms apart: about three minutes. The device path is looked up again on
    // each try, so a tablet that reappears under a new path is still found. A stop or an
    // interrupted sleep ends the job as stopped.
    for (int i = 0; i < kLoaderTries && !ready; ++i) {
        path = usb_.GetDevicePath();
        if (!path.empty() && usb_.TestUnitReady(path)) {
            Report(flash_texts::kDeviceReady);
            ready = true;
        } else if (stop.stop_requested() || !sleeper_.Sleep(kTryPauseMs, stop)) {
            return erasedFailure(flash_texts::kFlashStopped);
        }
    }
    if (!ready) return erasedFailure(flash_texts::kFlashLoaderLost);

    Report(flash_texts::kFlashStart);
    TImageWriter writer;
    writer.Verify = Verify;
    writer.OnWriteProgress = [this](uint32_t total, const std::string& partition,
                                    uint32_t written) {
        // ReportBlock runs before Percent is updated, so each block's report shows the percentage
        // of the block before.
        ReportBlock(flash_texts::kWritingPrefix, partition, flash_texts::kWritingSuffix);
        Percent = PercentHalfToEven(written, total);
    };
    bool verifying = false;
    writer.OnVerifyProgress = [this, &verifying](uint32_t total, const std::string& partition,
                                                 uint32_t verified) {
        // Only the first verify callback resets Percent, so the read-back pass counts from 0 once.
        if (!verifying) Percent = 0;  // the verify pass counts from 0 again
        verifying = true;
        ReportBlock(flash_texts::kVerifyingPrefix, partition, flash_texts::kVerifyingSuffix);
        Percent = PercentHalfToEven(verified, total);
    };
    const FWriteResult written = writer.WriteImage(usb_, path, *image->file, check, stop);
    // Any write failure leaves the tablet erased, in its loader.
    if (!written.Ok()) return erasedFailure(WriteFailureText(written), written.Describe());
    if (writer.BlocksRewritten() > 0) {
        Trace("flash job: " + std::to_string(writer.BlocksRewritten()) +
              " blocks differed when read back and were written again");
    }
    Report(flash_texts::kFlashWrittenRestarting);
    // An unconfirmed restart is only traced: the image is already written, so the job still
    // succeeds.
    if (usb_.ResetDevice(path) != LoaderReply::Passed) {
        Trace("flash job: the loader did not confirm the restart");
    }
    return {true, flash_texts::kFlashSucceeded, ""};
}

}  // namespace slabkit
