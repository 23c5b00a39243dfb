// TCheckDeviceStatusThread: the pre-flash check. Refuses a path that is not a file,
// unpacks a ZIP/RAR package into a private scratch folder, confirms the firmware image
// and checks it whole (CheckImage; refused too when built for a chip this program does
// not flash), finds the tablet and brings it into its loader,
// reporting each stage through OnCheckStatus. A tablet in mask ROM is refused, unless
// Revive is set: then the image's loader file is checked too (ReviveRefusal, before the
// tablet is looked for), and a tablet found in mask ROM gets it (PushLoader, its progress
// through OnReviveProgress) before its loader is looked for as usual. The check's
// reports:
//   code 0   a progress text,
//   code 99  an error (the text is the message, the detail says why); the check ends,
//   code 100 "设备准备就绪": the loader answers; the check ends.
// Every run ends with exactly one code 99 or 100 report: a check that runs out of tries
// or is told to stop reports an error, so the page can always return to a usable state.
//
// Two ways to stop it: the stop token of Execute ends it wherever it is (shutdown);
// StopWaiting (the connection counter's time-out) ends only its wait for the tablet, so
// a large package being unpacked is not thrown away because the tablet was plugged in
// 45 s before the start.
//
// Thread rules: Execute runs on the check's own thread (Start) or the caller's; events
// are handed to the injected Executor in the order raised. Set fields and events before
// starting; the owner may RequestStop from any thread. Destruction stops and joins.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "flash/boot_file.h"
#include "flash/image_check.h"
#include "foundation/executor.h"
#include "foundation/sleeper.h"

namespace slabkit {

class TUSBLib;
class TScratchFolder;

class TCheckDeviceStatusThread {
  public:
    static constexpr int kStatusProgress = 0;
    static constexpr int kStatusError = 99;
    static constexpr int kStatusReady = 100;
    // Waits of the check: three loader entries 1000 ms apart, then 181 tries 1000 ms apart.
    static constexpr int kLoaderEntries = 3;
    static constexpr int kLoaderTries = 181;
    static constexpr int kTryPauseMs = 1000;

    // `usb` must outlive the check.
    TCheckDeviceStatusThread(TUSBLib& usb, Executor executor, Sleeper& sleeper = DefaultSleeper());
    ~TCheckDeviceStatusThread();
    TCheckDeviceStatusThread(const TCheckDeviceStatusThread&) = delete;
    TCheckDeviceStatusThread& operator=(const TCheckDeviceStatusThread&) = delete;

    // The package path; replaced by the image path after unpacking.
    std::string RomFile;
    // The image as checked, its file still open, for the flash job (set once the image
    // passed its check).
    std::shared_ptr<const FCheckedImage> CheckedImage;
    // The scratch folder holding an unpacked image; it and the image go when the last
    // owner lets go (the check, or whoever took it over to flash the image).
    std::shared_ptr<TScratchFolder> ScratchFolder;
    // `detail` is empty but for code 99: why the check failed (for the trace and log).
    std::function<void(int code, const std::string& text, const std::string& detail)> OnCheckStatus;
    // The image is confirmed; the argument is its path (the window's new FRomFile).
    std::function<void(const std::string& imagePath)> OnImageReady;
    // Bring a tablet in mask ROM up with the package's own loader file first.
    bool Revive = false;
    // While the loader file goes to the boot ROM: the share sent (0 to 100) and the text
    // (also reported as a progress text, once per entry).
    std::function<void(int percent, const std::string& text)> OnReviveProgress;

    void Start();
    void RequestStop();
    void Join();
    // The check itself, on the calling thread.
    void Execute(std::stop_token stop);
    // Ends the scan for the tablet and the wait for its loader; a no-op while the check
    // unpacks or checks the image, or when it has ended. Any thread.
    void StopWaiting();

  private:
    void Report(int code, const std::string& text, const std::string& detail = "");
    // True when the loader answered (reported as code 100).
    bool LoaderReady();
    // Scan for the tablet and bring it into its loader; ends with code 99 or 100.
    void WaitForLoader(std::stop_token stop);
    // A tablet in mask ROM gets the loader file; false when that failed (reported).
    bool ReviveTablet(const FBootFile& boot, std::stop_token stop);

    TUSBLib& usb_;
    Executor executor_;
    Sleeper& sleeper_;
    std::mutex waitMutex_;
    bool waiting_ = false;       // in the device phase
    std::stop_source waitStop_;  // ends the device phase
    std::jthread thread_;
};

}  // namespace slabkit
