// The device access the window's monitor and tools use, as replaceable functions.
// DefaultDeviceServices() wires the real ones: USB discovery on the current bus
// (libusb, or the simulated tablet's bus when SLABKIT_SIMULATOR names a state
// folder), TADBLib through the real adb client (or the simulator's fake adb), and
// the loader's TestUnitReady through TUSBLib. Tests substitute their own.
//
// This sits above both the device queries and the loader transport, so it is its
// own library (slabkit_monitor).
//
// Thread rules: enumerateUsb, readProperties and getDeviceSerial run on the calling
// thread (the window's); probeFactory is called on the connection check's worker and
// its probe is used there only. Nothing is shared between calls.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/adb_lib.h"
#include "device/connection_check.h"
#include "device/connection_monitor.h"
#include "device/usb_bus.h"
#include "foundation/sleeper.h"

namespace slabkit {

struct TDeviceServices {
    std::function<std::vector<TUsbPresence>()> enumerateUsb;
    TConnectionProbeFactory probeFactory;
    std::function<TDeviceProperties()> readProperties;
    std::function<std::string()> getDeviceSerial;
};

TDeviceServices DefaultDeviceServices();

// The pieces of DefaultDeviceServices, with their parts injectable.
// `bus` null means the current bus, looked up at every call.
std::vector<TUsbPresence> PresentUsbDevices(UsbBus* bus = nullptr);
// A probe asking adb through `runner` and the loader on `bus` (null: current bus);
// `sleeper` paces nothing in a probe but TUSBLib wants one. The bus and the sleeper
// must outlive the probe.
std::unique_ptr<TConnectionProbe> MakeDeviceConnectionProbe(AdbCommandRunner runner, UsbBus* bus,
                                                            Sleeper& sleeper);
// The property rows of a normal-mode tablet through one TADBLib.
TDeviceProperties ReadDeviceProperties(AdbCommandRunner runner = DefaultAdbRunner());

}  // namespace slabkit
