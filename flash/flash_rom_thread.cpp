#include "flash/flash_rom_thread.h"

#include <cstdio>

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

std::string Hex32(uint32_t value) {
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

std::string WriteFailureText(const FWriteResult& result) {
    namespace t = flash_texts;
    switch (result.code) {
        case WriteImageResult::CannotOpen:
            return t::kFlashImageUnreadable;
        case WriteImageResult::NotAFile:
            return t::kNotAFile;
        case WriteImageResult::ReadFailed:
            return t::kFlashImageReadFailed;
        case WriteImageResult::WriteRefused:
            return t::kFlashWriteRefused;
        case WriteImageResult::WriteFailed:
            return t::kFlashWriteFailed;
        case WriteImageResult::Stopped:
            return t::kFlashStopped;
        case WriteImageResult::Disconnected:
            return result.verifying ? std::string(t::kVerifyDisconnectedHead) + result.partition +
                                          t::kVerifyDisconnectedTail
                                    : std::string(t::kFlashDisconnectedHead) + result.partition +
                                          t::kFlashDisconnectedTail;
        case WriteImageResult::ReadBackFailed:
            return t::kVerifyReadFailed;
        case WriteImageResult::VerifyMismatch:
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
    RequestStop();
    Join();
}

void TFlashROMThread::Start() {
    thread_ = std::jthread([this](std::stop_token stop) { Execute(stop); });
}

void TFlashROMThread::RequestStop() { thread_.request_stop(); }

void TFlashROMThread::Join() {
    if (thread_.joinable()) thread_.join();
}

void TFlashROMThread::Report(const std::string& text) {
    if (!OnFlashProgress) return;
    executor_([handler = OnFlashProgress, percent = Percent, text] { handler(percent, text); });
}

void TFlashROMThread::ReportBlock(const char* prefix, const std::string& partition,
                                  const char* suffix) {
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
    blockPrefix_ = nullptr;
    FFlashResult result = Flash(stop);
    Trace("flash job: " + result.Describe());
    if (OnFlashDone) executor_([handler = OnFlashDone, result] { handler(result); });
}

FFlashResult TFlashROMThread::Flash(std::stop_token stop) {
    std::string path = usb_.GetDevicePath();
    if (path.empty()) return Failure(flash_texts::kFlashNoDevice);
    // Formatting wipes the tablet: refuse an image that could not be written whole
    // before it, and one that does not fit the tablet's storage.
    const FImageCheck check = CheckImage(RomFile, {}, stop);
    if (!check.Ok()) return Failure(CheckFailureText(check.status), check.Describe());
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

    Report(flash_texts::kFormatStart);
    const LoaderReply formatted = usb_.FormatDevice(path, stop);
    if (formatted != LoaderReply::Passed && stop.stop_requested()) {
        return Failure(flash_texts::kFlashStopped, "stopped during the format");
    }
    const std::string transferError = " [" + TUSBLib::LastTransferError() + "]";
    switch (formatted) {
        case LoaderReply::Passed:
            break;
        case LoaderReply::Failed:
            return Failure(flash_texts::kFlashFormatFailed,
                           "the loader did not report the end of the format");
        case LoaderReply::NoAnswer:
            return Failure(flash_texts::kFlashFormatFailed,
                           "the loader did not answer the format" + transferError);
        case LoaderReply::Disconnected:
            return Failure(flash_texts::kFlashFormatDisconnected,
                           "the tablet went away during the format" + transferError);
    }
    Report(flash_texts::kFormatDone);

    bool ready = false;
    for (int i = 0; i < kLoaderTries && !ready; ++i) {
        path = usb_.GetDevicePath();
        if (!path.empty() && usb_.TestUnitReady(path)) {
            Report(flash_texts::kDeviceReady);
            ready = true;
        } else if (stop.stop_requested() || !sleeper_.Sleep(kTryPauseMs, stop)) {
            return Failure(flash_texts::kFlashStopped);
        }
    }
    if (!ready) return Failure(flash_texts::kFlashLoaderLost);

    Report(flash_texts::kFlashStart);
    TImageWriter writer;
    writer.Verify = Verify;
    writer.OnWriteProgress = [this](uint32_t total, const std::string& partition,
                                    uint32_t written) {
        ReportBlock(flash_texts::kWritingPrefix, partition, flash_texts::kWritingSuffix);
        Percent = PercentHalfToEven(written, total);
    };
    bool verifying = false;
    writer.OnVerifyProgress = [this, &verifying](uint32_t total, const std::string& partition,
                                                 uint32_t verified) {
        if (!verifying) Percent = 0;  // the verify pass counts from 0 again
        verifying = true;
        ReportBlock(flash_texts::kVerifyingPrefix, partition, flash_texts::kVerifyingSuffix);
        Percent = PercentHalfToEven(verified, total);
    };
    const FWriteResult written = writer.WriteImage(usb_, path, RomFile, stop);
    if (!written.Ok()) return Failure(WriteFailureText(written), written.Describe());
    if (writer.BlocksRewritten() > 0) {
        Trace("flash job: " + std::to_string(writer.BlocksRewritten()) +
              " blocks differed when read back and were written again");
    }
    Report(flash_texts::kFlashWrittenRestarting);
    if (usb_.ResetDevice(path) != LoaderReply::Passed) {
        Trace("flash job: the loader did not confirm the restart");
    }
    return {true, flash_texts::kFlashSucceeded, ""};
}

}  // namespace slabkit
