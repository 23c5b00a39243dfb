// TFlashSession: one flash from package to restarted tablet, shared by the window and
// slabkit-cli. It runs the pre-flash check and, when the loader is ready, asks for the
// loader once more, pauses 2000 ms and runs the flash job, all on one worker thread, and
// forwards the workers' events to the owner through the injected Executor, in order.
//
// Events (each may be unset):
//   OnStatusText     every text of the check (the page's status label),
//   OnImageReady     the image path once confirmed; an image unpacked from a package
//                    lives in a scratch folder that goes when the session ends, so the
//                    owner keeps the package's path for the next flash,
//   OnCheckError     the check failed with this message (and detail); the session ends,
//   OnFlashProgress  the job's (percent, text),
//   OnFlashDone      the job's result; the session ends.
// Exactly one of OnCheckError and OnFlashDone ends every started session.
//
// Thread rules: Start, StopCheck, RequestStop and Join from the owner's thread; one
// session at a time per object. Destruction stops and joins.
#pragma once

#include <atomic>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>

#include "flash/flash_rom_thread.h"
#include "foundation/executor.h"
#include "foundation/sleeper.h"

namespace slabkit {

class TUSBLib;

class TFlashSession {
public:
    static constexpr int kLoaderPauseMs = 2000;

    // `usb` must outlive the session.
    TFlashSession(TUSBLib& usb, Executor executor, Sleeper& sleeper = DefaultSleeper());
    ~TFlashSession();
    TFlashSession(const TFlashSession&) = delete;
    TFlashSession& operator=(const TFlashSession&) = delete;

    std::function<void(const std::string& text)> OnStatusText;
    std::function<void(const std::string& imagePath)> OnImageReady;
    std::function<void(const std::string& message, const std::string& detail)> OnCheckError;
    std::function<void(int percent, const std::string& text)> OnFlashProgress;
    std::function<void(const FFlashResult& result)> OnFlashDone;

    // Starts a session on `romFile` (a package or an image), after waiting for the
    // previous session to end; the owner starts one only when none runs.
    void Start(const std::string& romFile);
    // Stops the pre-flash check only (the connection counter's time-out); a running
    // flash job goes on.
    void StopCheck();
    // Stops whatever runs (shutdown).
    void RequestStop();
    void Join();

private:
    void Run(const std::string& romFile, std::stop_source checkStop, std::stop_token stop);
    template <typename Handler, typename... Args>
    void Post(const Handler& handler, Args... args) {
        if (handler) executor_([handler, args...] { handler(args...); });
    }

    TUSBLib& usb_;
    Executor executor_;
    Sleeper& sleeper_;
    std::stop_source checkStop_;
    std::jthread thread_;
};

}  // namespace slabkit
