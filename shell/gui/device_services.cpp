#include "shell/gui/device_services.h"

#include "device/adb_lib.h"
#include "device/monitor/tablet_access.h"

namespace slabkit {

// The monitor's tablet access (tested against the simulated tablet in every mode).
TDeviceServices DefaultDeviceServices() {
    TDeviceServices services;
    services.enumerateUsb = [] { return PresentUsbDevices(); };
    services.probeFactory = [] { return MakeDeviceConnectionProbe(); };
    services.readProperties = [] { return ReadDeviceProperties(); };
    services.getDeviceSerial = [] { return TADBLib().GetTabletSerial(); };
    return services;
}

}  // namespace slabkit
