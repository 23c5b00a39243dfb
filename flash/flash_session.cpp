#include "flash/flash_session.h"

#include "flash/check_device_status_thread.h"
#include "flash/flash_texts.h"
#include "flash/loader/usb_lib.h"

namespace slabkit {

TFlashSession::TFlashSession(TUSBLib& usb, Executor executor, Sleeper& sleeper)
    : usb_(usb), executor_(std::move(executor)), sleeper_(sleeper) {}

TFlashSession::~TFlashSession() {
    RequestStop();
    Join();
}

void TFlashSession::Start(const std::string& romFile) {
    Join();
    checkStop_ = std::stop_source();
    thread_ = std::jthread([this, romFile, checkStop = checkStop_](std::stop_token stop) {
        Run(romFile, checkStop, stop);
    });
}

void TFlashSession::StopCheck() {
    checkStop_.request_stop();
}

void TFlashSession::RequestStop() {
    checkStop_.request_stop();
    thread_.request_stop();
}

void TFlashSession::Join() {
    if (thread_.joinable()) thread_.join();
}

void TFlashSession::Run(const std::string& romFile, std::stop_source checkStop, std::stop_token stop) {
    std::stop_callback forward(stop, [checkStop]() mutable { checkStop.request_stop(); });

    // The workers' handlers run here, on the session's thread; only Post reaches the owner.
    TCheckDeviceStatusThread check(usb_, InlineExecutor(), sleeper_);
    check.RomFile = romFile;
    bool ready = false;
    std::string imagePath;
    check.OnCheckStatus = [&](int code, const std::string& text, const std::string& detail) {
        Post(OnStatusText, text);
        if (code == TCheckDeviceStatusThread::kStatusError) Post(OnCheckError, text, detail);
        if (code == TCheckDeviceStatusThread::kStatusReady) ready = true;
    };
    check.OnImageReady = [&](const std::string& path) {
        imagePath = path;
        Post(OnImageReady, path);
    };
    check.Execute(checkStop.get_token());
    if (!ready) return;

    usb_.EnterLoaderMode(stop);
    if (!sleeper_.Sleep(kLoaderPauseMs, stop)) {
        Post(OnCheckError, std::string(flash_texts::kCheckStopped), std::string());
        return;
    }
    TFlashROMThread job(usb_, InlineExecutor(), sleeper_);
    job.RomFile = imagePath;
    job.OnFlashProgress = [this](int percent, const std::string& text) { Post(OnFlashProgress, percent, text); };
    job.OnFlashDone = [this](const FFlashResult& result) { Post(OnFlashDone, result); };
    job.Execute(stop);
    // `check` still holds the scratch folder of an unpacked image; it goes now.
}

}  // namespace slabkit
