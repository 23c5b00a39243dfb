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
//   OnImageChecked   the image as checked (chip, model, what will and will not be
//                    written), once, before the tablet is looked for,
//   OnCheckError     the check failed with this message (and detail); the session ends,
//   OnReviveProgress with Revive: the loader file's way to the boot ROM (percent, text),
//   OnFlashProgress  the job's (percent, text),
//   OnFlashDone      the job's result; the session ends.
// Exactly one of OnCheckError and OnFlashDone ends every started session.
//
// Every session appends its record to the flash log (flash_log.h) when it ends: start
// time, package, image, each stage with its time, the first failure and the result.
//
// Revive: the tablet is in mask ROM, so the check sends the package's own loader file to
// its boot ROM (refusing a package whose loader file cannot do it, before anything is
// sent) and the flash then goes on as usual from the loader that came up.
//
// Stopping: StopCheck (the connection counter's time-out) ends the check's wait for the
// tablet; RequestStop ends whatever runs, within the longest single transfer (a few
// seconds), and leaves a tablet that was being written in its loader.
//
// Thread rules: Start, StopCheck, RequestStop and Join from the owner's thread; one
// session at a time per object. Destruction stops and joins.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "flash/check_device_status_thread.h"
#include "flash/flash_log.h"
#include "flash/flash_rom_thread.h"
#include "foundation/executor.h"
#include "foundation/sleeper.h"

namespace slabkit {

class TUSBLib;

// Lines for the flash log and the command line about a checked image: its chip, model
// and manufacturer, and every entry the writer leaves out, with why.
std::vector<std::string> ImageNotes(const FImageCheck& check);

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
    std::function<void(std::shared_ptr<const FCheckedImage> image)> OnImageChecked;
    std::function<void(const std::string& message, const std::string& detail)> OnCheckError;
    std::function<void(int percent, const std::string& text)> OnReviveProgress;
    std::function<void(int percent, const std::string& text)> OnFlashProgress;
    std::function<void(const FFlashResult& result)> OnFlashDone;

    // Read every written block back and compare it (set before Start): a loader confirms
    // a write before it programs the storage and never reports a failed program, so only
    // reading back proves the bytes are there.
    bool Verify = true;
    // Revive a tablet in mask ROM with the package's loader file first (set before Start).
    bool Revive = false;
    // Where the record of each session goes; the user's flash log by default.
    std::string LogPath = FlashLogPath();

    // Starts a session on `romFile` (a package or an image), after waiting for the
    // previous session to end; the owner starts one only when none runs.
    void Start(const std::string& romFile);
    // Ends the pre-flash check's wait for the tablet (the connection counter's
    // time-out); an unpacking check and a running flash job go on.
    void StopCheck();
    // Stops whatever runs (shutdown).
    void RequestStop();
    void Join();

  private:
    void Run(const std::string& romFile, bool verify, bool revive, std::string logPath,
             std::stop_token stop);
    template <typename Handler, typename... Args>
    void Post(const Handler& handler, Args... args) {
        if (handler) executor_([handler, args...] { handler(args...); });
    }

    TUSBLib& usb_;
    Executor executor_;
    Sleeper& sleeper_;
    std::mutex checkMutex_;
    TCheckDeviceStatusThread* check_ = nullptr;  // the running check
    std::jthread thread_;
};

}  // namespace slabkit
