// The device access the window's monitor and tools use, as replaceable functions:
// the real ones wrap USB discovery, TADBLib and TUSBLib; tests substitute their own.
//
// Thread rules: enumerateUsb and readProperties run on the calling thread (the
// window's); getDeviceSerial on the window's thread or an APK worker's; probeFactory's
// probe runs on the connection check's worker.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "device/connection_check.h"
#include "device/connection_monitor.h"

namespace slabkit {

struct TDeviceServices {
    std::function<std::vector<TUsbPresence>()> enumerateUsb;
    TConnectionProbeFactory probeFactory;
    std::function<TDeviceProperties()> readProperties;
    // The tablet's adb serial for commands that change it (restart, file operations):
    // empty when it is not certain which of adb's devices is the tablet.
    std::function<std::string()> getDeviceSerial;
};

// USB discovery, TADBLib and TUSBLib on the current bus (the simulated tablet's when
// SLABKIT_SIMULATOR names one).
TDeviceServices DefaultDeviceServices();

}  // namespace slabkit
