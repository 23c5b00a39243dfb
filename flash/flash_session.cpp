/*
 * Runs one flash session on its own thread: the device check, then, once the check reports ready,
 * the switch into the loader and the flash job, while it fills a TFlashLog. Both workers run on
 * the session thread with inline executors, so their handlers write the log directly, and only
 * Post forwards events to the owner. StopCheck reaches the running check through check_, which is
 * set, under checkMutex_, only while check.Execute runs.
 */
#include "flash/flash_session.h"

#include "device/loader/rk_chip.h"
#include "device/loader/usb_lib.h"
#include "flash/flash_texts.h"

namespace slabkit {

std::vector<std::string> ImageNotes(const FImageCheck& check) {
    std::vector<std::string> notes;
    const FParameterInfo& info = check.parameterInfo;
    // The table's model is used unless empty, else the parameter's.
    notes.push_back("package: chip " +
                    std::string(RkChipFamilyName(ChipFamilyOfFirmwareCode(check.header.chip))) +
                    ", model " + (check.table.model.empty() ? info.model : check.table.model) +
                    ", manufacturer " + check.table.manufacturer);
    for (const FSkippedEntry& skipped : check.plan.skipped) {
        // One line per skipped entry, with its file name in brackets only when it has one.
        notes.push_back("not written: " + skipped.name +
                        (skipped.fileName.empty() ? "" : " (" + skipped.fileName + ")") + ": " +
                        skipped.reason);
    }
    return notes;
}

TFlashSession::TFlashSession(TUSBLib& usb, Executor executor, Sleeper& sleeper)
    : usb_(usb), executor_(std::move(executor)), sleeper_(sleeper) {}

TFlashSession::~TFlashSession() {
    RequestStop();
    Join();
}

void TFlashSession::Start(const std::string& romFile) {
    // Joining first ensures the previous session has ended. The options are copied into the
    // lambda, so changing Verify, Revive or LogPath later does not touch a running session.
    Join();
    thread_ =
        std::jthread([this, romFile, verify = Verify, revive = Revive, logPath = LogPath](
                         std::stop_token stop) { Run(romFile, verify, revive, logPath, stop); });
}

void TFlashSession::StopCheck() {
    // The lock keeps Run from clearing check_, and the check from being destroyed, between the
    // null test and the call.
    std::lock_guard lock(checkMutex_);
    if (check_ != nullptr) check_->StopWaiting();
}

void TFlashSession::RequestStop() { thread_.request_stop(); }

void TFlashSession::Join() {
    if (thread_.joinable()) thread_.join();
}

void TFlashSession::Run(const std::string& romFile, bool verify, bool revive, std::string logPath,
                        std::stop_token stop) {
    TFlashLog log(std::move(logPath));
    log.Begin(romFile, verify);
    if (revive) log.Note("revive: a tablet in mask ROM gets the package's loader file first");
    // The record is appended however the session ends.
    struct AppendAtEnd {
        TFlashLog& log;
        ~AppendAtEnd() { log.Append(); }
    } append{log};

    // The workers' handlers run here, on the session's thread; only Post reaches the owner.
    TCheckDeviceStatusThread check(usb_, InlineExecutor(), sleeper_);
    check.RomFile = romFile;
    check.Revive = revive;
    check.OnReviveProgress = [this](int percent, const std::string& text) {
        Post(OnReviveProgress, percent, text);
    };
    bool ready = false;
    std::string imagePath;
    // The handler runs on this thread inside check.Execute, so ready and imagePath are set by the
    // time Execute returns.
    check.OnCheckStatus = [&](int code, const std::string& text, const std::string& detail) {
        log.Stage(text);
        Post(OnStatusText, text);
        // An error status closes the record with a failed result here; the session then stops at
        // the ready test unless a ready status also came.
        if (code == TCheckDeviceStatusThread::kStatusError) {
            log.Failure(text, detail);
            log.Result(false);
            Post(OnCheckError, text, detail);
        }
        if (code == TCheckDeviceStatusThread::kStatusReady) ready = true;
    };
    check.OnImageReady = [&](const std::string& path) {
        imagePath = path;
        log.ImageReady(path);
        if (const std::shared_ptr<const FCheckedImage> image = check.CheckedImage) {
            for (const std::string& note : ImageNotes(image->check)) log.Note(note);
            Post(OnImageChecked, image);
        }
        Post(OnImageReady, path);
    };
    {
        std::lock_guard lock(checkMutex_);
        check_ = &check;
    }
    check.Execute(stop);
    {
        std::lock_guard lock(checkMutex_);
        check_ = nullptr;
    }
    // Without a ready status nothing is written, and the record holds only what the check left in
    // it.
    if (!ready) return;

    usb_.EnterLoaderMode(stop);
    // A stop during this pause ends the session before the job begins, and the record closes as
    // stopped.
    if (!sleeper_.Sleep(kLoaderPauseMs, stop)) {
        log.Failure(flash_texts::kCheckStopped, "stopped before the flash job began");
        log.Result(false);
        Post(OnCheckError, std::string(flash_texts::kCheckStopped), std::string());
        return;
    }
    TFlashROMThread job(usb_, InlineExecutor(), sleeper_);
    job.RomFile = imagePath;
    // The job reuses the check's opened image, so the file is not checked twice; if it is null,
    // the job opens imagePath itself.
    job.Image = check.CheckedImage;
    job.Verify = verify;
    job.OnFlashProgress = [this, &log](int percent, const std::string& text) {
        log.Stage(text);
        Post(OnFlashProgress, percent, text);
    };
    job.OnFlashDone = [this, &log](const FFlashResult& result) {
        // Only a failed result adds a failure line; the result line is always written.
        if (!result.success) log.Failure(result.text, result.detail);
        log.Result(result.success);
        Post(OnFlashDone, result);
    };
    job.Execute(stop);
    // `check` still holds the scratch folder of an unpacked image; it goes now.
}

}  // namespace slabkit
