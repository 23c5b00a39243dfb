/*
 * Supplies device services that see no device: an empty USB list, a probe that never finds a
 * tablet, empty properties and an empty serial.
 */
#include "device/connection_services.h"

namespace slabkit {

namespace {
// MaskRomTabletPresent keeps the base's false, so a check with this probe runs through every pass.
class NoDeviceProbe : public TConnectionProbe {
public:
    bool IsDeviceConnected() override { return false; }
    std::string GetDevicePath() override { return {}; }
    bool TestUnitReady(const std::string&) override { return false; }
};
}  // namespace

TDeviceServices DefaultDeviceServices() {
    TDeviceServices services;
    services.enumerateUsb = [] { return std::vector<TUsbPresence>{}; };
    services.probeFactory = [] { return std::make_unique<NoDeviceProbe>(); };
    services.readProperties = [] { return TDeviceProperties{}; };
    services.getDeviceSerial = [] { return std::string(); };
    return services;
}

}  // namespace slabkit
