// The connection monitor's real access to a tablet: the USB presence list after a
// device change, the probe of one connection-check pass, and the property reads
// after a normal-mode connection. They ask the current USB bus (libusb, or the
// simulated tablet's bus when SLABKIT_SIMULATOR names a state folder), adb through
// TADBLib (the real client, or the simulator's fake adb) and the loader through
// TUSBLib's TestUnitReady. The window's device services are these functions.
//
// This sits above both the device queries and the loader transport, so it is its
// own library (slabkit_monitor).
//
// Thread rules: no shared state. PresentUsbDevices and ReadDeviceProperties run on
// the calling thread; a probe is made and used on the connection check's worker.
#pragma once

#include <memory>
#include <vector>

#include "device/adb_lib.h"
#include "device/connection_check.h"
#include "device/connection_monitor.h"
#include "device/usb_bus.h"
#include "foundation/sleeper.h"

namespace slabkit {

// What the device-change scan needs of each present USB device. `bus` null means
// the current bus, looked up at every call.
std::vector<TUsbPresence> PresentUsbDevices(UsbBus* bus = nullptr);

// A probe asking adb through `runner` and the loader on `bus` (null: the current
// bus). A probe waits for nothing, but TUSBLib wants a sleeper. The bus and the
// sleeper must outlive the probe.
std::unique_ptr<TConnectionProbe> MakeDeviceConnectionProbe(
    AdbCommandRunner runner = DefaultAdbRunner(), UsbBus* bus = nullptr,
    Sleeper& sleeper = DefaultSleeper());

// The property rows of a normal-mode tablet, read through one TADBLib.
TDeviceProperties ReadDeviceProperties(AdbCommandRunner runner = DefaultAdbRunner());

}  // namespace slabkit
