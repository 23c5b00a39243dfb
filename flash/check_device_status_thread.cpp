/*
 * Runs the pre-flash check on one thread, in order: it refuses a path that is not a file, unpacks
 * a ZIP or RAR package, checks the image and its chip, reads and checks the loader file when
 * reviving, pushes it to a tablet in mask ROM, then waits for the loader. Each stage goes through
 * Report, which traces it, drops the scratch folder on an error and posts the event to the
 * executor. Execute and StopWaiting share waiting_ and waitStop_ under waitMutex_, so StopWaiting
 * only reaches the device phase.
 */
#include "flash/check_device_status_thread.h"

#include <algorithm>
#include <cstdio>

#include "device/loader/rk_chip.h"
#include "device/loader/usb_lib.h"
#include "flash/decompress.h"
#include "flash/flash_rom_thread.h"
#include "flash/flash_texts.h"
#include "flash/image_check.h"
#include "flash/image_file.h"
#include "flash/loader_push.h"
#include "flash/scratch_folder.h"
#include "foundation/UGlobal.h"
#include "foundation/trace.h"

namespace slabkit {

namespace {

// The first bytes of a file in hexadecimal, for telling why it is no package.
std::string LeadingBytes(const std::string& path) {
    TImageFile file(path);
    uint8_t bytes[4] = {};
    // Reads at most 4 bytes, fewer for a shorter file: a 2-byte file gives "52 4B", a longer one
    // "52 4B 46 58".
    const size_t size = size_t(std::min<uint64_t>(file.Size(), sizeof bytes));
    if (!file.IsOpen() || !file.ReadExactly(0, bytes, size)) return "(unreadable)";
    // A read of zero bytes succeeds, so an empty file is told apart only here.
    if (size == 0) return "nothing (the file is empty)";
    std::string text;
    char hex[4];
    for (size_t i = 0; i < size; ++i) {
        // A space, two hex digits and the NUL exactly fill the 4-byte buffer.
        std::snprintf(hex, sizeof hex, "%s%02X", i == 0 ? "" : " ", bytes[i]);
        text += hex;
    }
    return text;
}

}  // namespace

TCheckDeviceStatusThread::TCheckDeviceStatusThread(TUSBLib& usb, Executor executor,
                                                   Sleeper& sleeper)
    : usb_(usb), executor_(std::move(executor)), sleeper_(sleeper) {}

TCheckDeviceStatusThread::~TCheckDeviceStatusThread() {
    // The stop must come before the join: otherwise the join waits out the whole check, which can
    // take minutes of loader tries.
    RequestStop();
    Join();
}

void TCheckDeviceStatusThread::Start() {
    // The jthread hands Execute its own stop token, which RequestStop and the destructor signal.
    thread_ = std::jthread([this](std::stop_token stop) { Execute(stop); });
}

void TCheckDeviceStatusThread::RequestStop() { thread_.request_stop(); }

void TCheckDeviceStatusThread::Join() {
    if (thread_.joinable()) thread_.join();
}

void TCheckDeviceStatusThread::Report(int code, const std::string& text,
                                      const std::string& detail) {
    Trace("pre-flash check " + std::to_string(code) + ": " + text +
          (detail.empty() ? "" : " (" + detail + ")"));
    // An error ends the check: an unpacked image will not be flashed, so it goes now.
    if (code == kStatusError) ScratchFolder.reset();
    if (!OnCheckStatus) return;
    // The lambda captures the handler, code and texts by value, so a queued event does not depend
    // on the caller's strings or on later changes to OnCheckStatus.
    executor_([handler = OnCheckStatus, code, text, detail] { handler(code, text, detail); });
}

bool TCheckDeviceStatusThread::LoaderReady() {
    std::string path = usb_.GetDevicePath();
    // A missing or silent loader is not reported here; the caller's loop retries it.
    if (path.empty() || !usb_.TestUnitReady(path)) return false;
    Report(kStatusReady, flash_texts::kDeviceReady);
    return true;
}

void TCheckDeviceStatusThread::Execute(std::stop_token stop) {
    // Reading a FIFO or a device would block or never end: refuse anything but a file.
    if (const FPathKind kind = ExaminePath(RomFile); kind.kind == PathKind::Other) {
        Report(kStatusError, flash_texts::kNotAFile, RomFile + " " + kind.reason);
        return;
    }
    std::string type = DetectPackageType(RomFile);
    std::string whyNoImage;  // what a package without an image holds instead
    if (type == ".zip" || type == ".rar") {
        Report(kStatusProgress, flash_texts::kUnpacking);
        FUnpackResult unpacked = UnpackPackage(RomFile, type, stop);
        if (!unpacked.ok) {
            Report(kStatusError,
                   stop.stop_requested() ? flash_texts::kCheckStopped : flash_texts::kUnpackFailed,
                   unpacked.reason);
            return;
        }
        // After unpacking, imagePath is empty when the package held no firmware image; the check
        // below then reports whyNoImage.
        RomFile = unpacked.imagePath;
        // Holding the folder keeps the unpacked image on disk until an error report or the last
        // owner lets it go.
        ScratchFolder = std::move(unpacked.folder);
        whyNoImage = unpacked.reason;
    }
    // A second detection also catches a file that was neither package nor image; for that case the
    // message shows its first bytes.
    if (DetectPackageType(RomFile) != ".img") {
        Report(kStatusError, flash_texts::kNotAnImage,
               !whyNoImage.empty() ? whyNoImage
               : RomFile.empty()   ? "the package holds no .img item"
                                   : "the file starts with " + LeadingBytes(RomFile) +
                                       ", not \"RKFW\" (an image), \"PK\" (a ZIP) or "
                                       "\"Rar!\" (a RAR)");
        return;
    }
    // Refused here, before the tablet is even asked for its loader. The file stays open:
    // the flash job writes from this very descriptor.
    std::shared_ptr<const FCheckedImage> checked = OpenCheckedImage(RomFile, stop);
    const FImageCheck& image = checked->check;
    if (!image.Ok()) {
        Report(kStatusError,
               image.status == ImageCheckStatus::Stopped ? flash_texts::kCheckStopped
                                                         : flash_texts::kFlashImageDamaged,
               image.Describe());
        return;
    }
    if (!IsServedChipFamily(ChipFamilyOfFirmwareCode(image.header.chip))) {
        Report(kStatusError, ChipMismatchText(image.header.chip, RkChipFamily::RK29),
               "the package's chip code is " + std::to_string(image.header.chip));
        return;
    }
    // The loader file a revive sends is checked as well before anything is sent.
    FBootFile boot;
    // Without Revive, boot keeps its default and is never used, because ReviveTablet runs only
    // when Revive is set.
    if (Revive) {
        Report(kStatusProgress, flash_texts::kReviveReading);
        boot = ReadImageBootFile(*checked->file, image.header);
        if (const std::optional<FReviveRefusal> refusal = ReviveRefusal(boot, image.header.chip)) {
            Report(kStatusError, refusal->text, refusal->detail);
            return;
        }
    }
    // CheckedImage is published only after every check above has passed.
    CheckedImage = checked;
    if (OnImageReady) executor_([handler = OnImageReady, path = RomFile] { handler(path); });
    // Short, and never left half done for the connection counter: only a full stop ends it.
    if (Revive && usb_.MaskRomTabletPresent() && !ReviveTablet(boot, stop)) return;

    // The device phase: StopWaiting ends it as well as a full stop does.
    std::stop_token wait;
    {
        // Each run gets a fresh stop_source, so an earlier StopWaiting cannot end this wait;
        // waiting_ is set under the lock, so a StopWaiting that comes before this point does
        // nothing.
        std::lock_guard lock(waitMutex_);
        waitStop_ = std::stop_source();
        wait = waitStop_.get_token();
        waiting_ = true;
    }
    // A full stop also ends the wait; if the stop was already requested, the callback runs at
    // once.
    std::stop_callback forward(stop, [this] { waitStop_.request_stop(); });
    WaitForLoader(wait);
    // Clearing waiting_ under the lock makes a later StopWaiting a no-op.
    std::lock_guard lock(waitMutex_);
    waiting_ = false;
}

bool TCheckDeviceStatusThread::ReviveTablet(const FBootFile& boot, std::stop_token stop) {
    namespace t = flash_texts;
    const FLoaderPushResult pushed =
        PushLoader(usb_, boot, sleeper_, stop, [this](int percent, const FBootEntry& entry) {
            // Below 100 percent the text names the entry being sent; at 100 it reports the wait
            // for the pushed loader to start.
            const std::string text = percent < 100
                                         ? std::string(t::kRevivePushing) + " " + entry.name
                                         : std::string(t::kReviveWaiting);
            Report(kStatusProgress, text);
            if (OnReviveProgress)
                executor_([handler = OnReviveProgress, percent, text] { handler(percent, text); });
        });
    // Only Started lets the check go on; every other outcome maps to its own error text and ends
    // the check with code 99.
    const char* failure = nullptr;
    switch (pushed.outcome) {
        case LoaderPushOutcome::Started:
            Report(kStatusProgress, t::kReviveStarted);
            return true;
        case LoaderPushOutcome::NoMaskRom:
            failure = t::kReviveNoMaskRom;
            break;
        case LoaderPushOutcome::TransferFailed:
            failure = t::kReviveTransferFailed;
            break;
        case LoaderPushOutcome::Disconnected:
            failure = t::kReviveDisconnected;
            break;
        case LoaderPushOutcome::NotStarted:
            failure = t::kReviveNotStarted;
            break;
        case LoaderPushOutcome::Lost:
            failure = t::kReviveLost;
            break;
        case LoaderPushOutcome::Stopped:
            failure = t::kReviveStopped;
            break;
    }
    Report(kStatusError, failure, pushed.detail);
    return false;
}

void TCheckDeviceStatusThread::StopWaiting() {
    std::lock_guard lock(waitMutex_);
    if (waiting_) waitStop_.request_stop();
}

void TCheckDeviceStatusThread::WaitForLoader(std::stop_token stop) {
    Report(kStatusProgress, flash_texts::kScanningDevice);
    // A boot ROM answers neither loader commands nor adb: refused before either is tried.
    if (usb_.MaskRomTabletPresent()) {
        Report(kStatusError, flash_texts::kMaskRomTablet);
        return;
    }
    std::string path = usb_.GetDevicePath();
    // Neither a loader's device path nor an adb tablet: there is nothing to ask.
    if (path.empty() && !usb_.AndroidTabletPresent()) {
        Report(kStatusError, flash_texts::kDeviceNotReady,
               "no tablet loader or tablet reachable on the USB bus");
        return;
    }
    // The tablet already answers in its loader, so it is not asked to reboot.
    if (!path.empty() && usb_.TestUnitReady(path)) {
        Report(kStatusReady, flash_texts::kDeviceReady);
        return;
    }

    // Normal mode: ask for the loader, then wait for it to answer.
    for (int i = 0; i < kLoaderEntries; ++i) {
        usb_.EnterLoaderMode(stop);
        if (!sleeper_.Sleep(kTryPauseMs, stop)) {
            Report(kStatusError, flash_texts::kCheckStopped);
            return;
        }
    }
    for (int i = 0; i < kLoaderTries; ++i) {
        if (LoaderReady()) return;
        if (stop.stop_requested()) break;
        // No pause follows the last try, so 181 tries span 180 pauses, about three minutes.
        if (i + 1 < kLoaderTries && !sleeper_.Sleep(kTryPauseMs, stop)) break;
    }
    // The loop ends here after a stop or after the last try; the stop token tells which of the two
    // texts applies.
    Report(kStatusError,
           stop.stop_requested() ? flash_texts::kCheckStopped : flash_texts::kLoaderTimeout);
}

}  // namespace slabkit
