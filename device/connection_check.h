// TCheckDeviceConnectThread: finds out whether the attached tablet answers over adb
// (normal mode) or in its flash loader, or sits in its boot ROM (mask ROM). Up to 21
// passes of: mask ROM look on the USB list, adb device check, 500 ms wait, loader
// TestUnitReady on the device path. A tablet in mask ROM ends the check on the first
// pass, before adb is asked anything. The result event goes through the
// injected executor (the window queues it onto its own thread).
//
// Thread rules: construct, Start and RequestStop on the owner's thread; the probe
// is created and used on the worker thread only. Destruction requests a stop and
// waits for the worker, which ends within one adb run and one wait.
#pragma once

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>

#include "foundation/executor.h"
#include "foundation/sleeper.h"

namespace slabkit {

// The questions one pass asks; the real one wraps TADBLib and TUSBLib.
class TConnectionProbe {
  public:
    virtual ~TConnectionProbe() = default;
    // The served tablet is on the bus in mask ROM (TUSBLib::MaskRomTabletPresent).
    virtual bool MaskRomTabletPresent() { return false; }
    virtual bool IsDeviceConnected() = 0;
    virtual std::string GetDevicePath() = 0;
    virtual bool TestUnitReady(const std::string& devicePath) = 0;
};

using TConnectionProbeFactory = std::function<std::unique_ptr<TConnectionProbe>()>;

class TCheckDeviceConnectThread {
  public:
    static constexpr int kPasses = 21;
    static constexpr int kPassWaitMs = 500;

    // The mode of a found tablet.
    static constexpr int kModeNormal = 0;
    static constexpr int kModeLoader = 1;
    static constexpr int kModeMaskRom = 2;

    // found, mode (kMode...; meaningless when not found)
    using ResultEvent = std::function<void(bool found, int mode)>;

    TCheckDeviceConnectThread(TConnectionProbeFactory probeFactory, Sleeper& sleeper,
                              Executor executor, ResultEvent onResult);
    ~TCheckDeviceConnectThread();
    TCheckDeviceConnectThread(const TCheckDeviceConnectThread&) = delete;
    TCheckDeviceConnectThread& operator=(const TCheckDeviceConnectThread&) = delete;

    void Start();
    // Sets the stop flag only; the worker ends after its current step.
    void RequestStop();

    // The check itself, run on the calling thread (the worker's body).
    static void RunCheck(TConnectionProbe& probe, Sleeper& sleeper, std::stop_token stop,
                         bool& found, int& mode);

  private:
    TConnectionProbeFactory probeFactory_;
    Sleeper& sleeper_;
    Executor executor_;
    ResultEvent onResult_;
    std::jthread thread_;
};

}  // namespace slabkit
