#include "flash/flash_rom_thread.h"

#include "flash/flash_texts.h"
#include "flash/image_writer.h"
#include "flash/loader/usb_lib.h"
#include "foundation/trace.h"

namespace slabkit {

namespace {

FFlashResult Failure(const char* text) {
    return {false, text};
}

const char* ImageFailureText(WriteImageResult result) {
    switch (result) {
        case WriteImageResult::CannotOpen: return flash_texts::kFlashImageUnreadable;
        case WriteImageResult::WriteFailed: return flash_texts::kFlashWriteFailed;
        case WriteImageResult::Stopped: return flash_texts::kFlashStopped;
        default: return flash_texts::kFlashImageDamaged;
    }
}

}  // namespace

int FlashPercent(uint32_t written, uint32_t total) {
    if (total == 0) return 0;
    uint64_t scaled = uint64_t(written) * 100;
    uint64_t quotient = scaled / total;
    uint64_t twiceRemainder = (scaled % total) * 2;
    if (twiceRemainder > total || (twiceRemainder == total && (quotient & 1))) ++quotient;
    return int(quotient);
}

TFlashROMThread::TFlashROMThread(TUSBLib& usb, Executor executor, Sleeper& sleeper)
    : usb_(usb), executor_(std::move(executor)), sleeper_(sleeper) {}

TFlashROMThread::~TFlashROMThread() {
    RequestStop();
    Join();
}

void TFlashROMThread::Start() {
    thread_ = std::jthread([this](std::stop_token stop) { Execute(stop); });
}

void TFlashROMThread::RequestStop() {
    thread_.request_stop();
}

void TFlashROMThread::Join() {
    if (thread_.joinable()) thread_.join();
}

void TFlashROMThread::Report(const std::string& text) {
    if (!OnFlashProgress) return;
    executor_([handler = OnFlashProgress, percent = Percent, text] { handler(percent, text); });
}

void TFlashROMThread::Execute(std::stop_token stop) {
    Percent = 0;
    FFlashResult result = Flash(stop);
    Trace("flash job: " + result.text);
    if (OnFlashDone) executor_([handler = OnFlashDone, result] { handler(result); });
}

FFlashResult TFlashROMThread::Flash(std::stop_token stop) {
    std::string path = usb_.GetDevicePath();
    if (path.empty()) return Failure(flash_texts::kFlashNoDevice);
    // Formatting wipes the tablet: refuse an image that could not be written before it.
    WriteImageResult inspected = InspectImage(RomFile);
    if (inspected != WriteImageResult::Done) return Failure(ImageFailureText(inspected));

    Report(flash_texts::kFormatStart);
    usb_.FormatDevice(path);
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
    writer.OnWriteProgress = [this](uint32_t total, const std::string& partition, uint32_t written) {
        Report(std::string(flash_texts::kWritingPrefix) + partition + flash_texts::kWritingSuffix);
        Percent = FlashPercent(written, total);
    };
    WriteImageResult written = writer.WriteImage(usb_, path, RomFile, stop);
    if (written != WriteImageResult::Done) return Failure(ImageFailureText(written));
    Report(flash_texts::kFlashWrittenRestarting);
    usb_.ResetDevice(path);
    return {true, flash_texts::kFlashSucceeded};
}

}  // namespace slabkit
