/*
 * Runs the tablet connection check on a worker thread and hands the result to the owner through
 * the executor. Start creates the probe on the worker and runs RunCheck with the stored sleeper
 * and the thread's stop token. It then destroys the probe before posting found and mode. The
 * destructor's stop request and the jthread's join on destruction bound how long teardown waits.
 */
#include "device/connection_check.h"

#include "foundation/trace.h"

namespace slabkit {

TCheckDeviceConnectThread::TCheckDeviceConnectThread(TConnectionProbeFactory probeFactory,
                                                     Sleeper& sleeper, Executor executor,
                                                     ResultEvent onResult)
    : probeFactory_(std::move(probeFactory)),
      sleeper_(sleeper),
      executor_(std::move(executor)),
      onResult_(std::move(onResult)) {}

TCheckDeviceConnectThread::~TCheckDeviceConnectThread() { RequestStop(); }

void TCheckDeviceConnectThread::Start() {
    thread_ = std::jthread([this](std::stop_token stop) {
        bool found = false;
        int mode = 0;
        {
            std::unique_ptr<TConnectionProbe> probe = probeFactory_();
            if (probe) RunCheck(*probe, sleeper_, stop, found, mode);
        }
        Trace("connection check: found=" + std::to_string(found) + " mode=" + std::to_string(mode));
        if (onResult_) {
            // The posted closure holds its own copy of the handler rather than this, so it does
            // not depend on the object still existing when the executor runs it.
            auto event = onResult_;
            executor_([event, found, mode] { event(found, mode); });
        }
    });
}

void TCheckDeviceConnectThread::RequestStop() { thread_.request_stop(); }

void TCheckDeviceConnectThread::RunCheck(TConnectionProbe& probe, Sleeper& sleeper,
                                         std::stop_token stop, bool& found, int& mode) {
    found = false;
    mode = 0;
    for (int pass = 0; pass < kPasses && !stop.stop_requested(); ++pass) {
        if (probe.MaskRomTabletPresent()) {
            found = true;
            mode = kModeMaskRom;
            return;
        }
        if (probe.IsDeviceConnected()) {
            found = true;
            mode = kModeNormal;
            return;
        }
        // A false Sleep ends the check as not found. The loader is asked only after each pass's
        // wait, so the first loader test comes about 500 ms in.
        if (!sleeper.Sleep(kPassWaitMs, stop)) return;
        const std::string path = probe.GetDevicePath();
        if (!path.empty() && probe.TestUnitReady(path)) {
            found = true;
            mode = kModeLoader;
            return;
        }
    }
}

}  // namespace slabkit
