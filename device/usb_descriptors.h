// What the program reads from a USB device's descriptors to decide what it is, as plain
// data, and the decisions made from them:
//   - which interface carries the loader's bulk protocol (ChooseLoaderInterface): the
//     one interface of class 0xff, subclass 0x06, protocol 0x05 with one bulk IN and one
//     bulk OUT endpoint. Nothing else is ever claimed for loader commands: not adb's
//     interface (ff/42/01), not MTP's (class 6, or ff/ff/00 on many tablets), not a
//     vendor interface that merely has bulk endpoints.
//   - whether a device is the served tablet's loader, its boot ROM (mask ROM), or the
//     tablet in Android, by vendor and product id and bcdUSB (IsServedLoaderId,
//     IsMaskRomDescriptor, IsAndroidTabletId).
//
// Both buses fill these structures from their own source (libusb's descriptors, the
// simulator state folder's description of its devices, see device/sim_state.h) and ask
// the same functions, so the simulated bus opens exactly what libusb would. The
// structures have no code behind them; the functions are pure. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace slabkit {

// One endpoint of an interface's first alternate setting.
struct UsbEndpointDescriptor {
    uint8_t address = 0;     // bEndpointAddress: bit 7 set for IN
    uint8_t attributes = 0;  // bmAttributes: bits 0-1 the transfer type (2 = bulk)
};

// One interface of the active configuration (its first alternate setting).
struct UsbInterfaceDescriptor {
    uint8_t number = 0;  // bInterfaceNumber
    uint8_t interfaceClass = 0;
    uint8_t subClass = 0;
    uint8_t protocol = 0;
    std::vector<UsbEndpointDescriptor> endpoints;
};

inline constexpr uint8_t kUsbTransferTypeMask = 0x03;
inline constexpr uint8_t kUsbTransferBulk = 0x02;
inline constexpr uint8_t kUsbTransferInterrupt = 0x03;
inline constexpr uint8_t kUsbEndpointIn = 0x80;

// The loader's interface: class, subclass, protocol.
inline constexpr uint8_t kLoaderInterfaceClass = 0xff;
inline constexpr uint8_t kLoaderInterfaceSubClass = 0x06;
inline constexpr uint8_t kLoaderInterfaceProtocol = 0x05;

// The interface loader commands go to, with its two bulk endpoints.
struct LoaderInterface {
    uint8_t number = 0;
    uint8_t bulkOut = 0;
    uint8_t bulkIn = 0;
};

// The first interface of class ff, subclass 06, protocol 05 that has exactly one bulk
// IN and exactly one bulk OUT endpoint (other endpoint types do not count); nothing when
// there is none, whatever else the device offers.
std::optional<LoaderInterface> ChooseLoaderInterface(
    const std::vector<UsbInterfaceDescriptor>& interfaces);

// True for vendor 2207 with a product id of the served chip family's loader and boot
// ROM (RK29xx: 2207:290a; see device/loader/rk_chip.h). The same ids serve both.
bool IsServedLoaderId(uint16_t vendorId, uint16_t productId);

// True for a Rockchip boot ROM waiting for a loader (mask ROM mode): a loader id of any
// chip family under vendor 2207 with the low bit of bcdUSB clear. A running loader
// reports bcdUSB with that bit set (the rule Rockchip's own tools use).
bool IsMaskRomDescriptor(uint16_t vendorId, uint16_t productId, uint16_t bcdUSB);

// True for the ids an RK29xx tablet shows in Android: 2207:0010 and 2207:0000, and the
// ids the RK29 SDK kernels give their USB gadget, under 2207 and under the 0bb4 vendor id
// those kernels borrow (2910, 0c02, 4e11, 4e12, 4e13, 4e14, 4e17). A phone of a vendor
// that uses one of these pairs cannot be told from a tablet by its ids alone.
bool IsAndroidTabletId(uint16_t vendorId, uint16_t productId);

}  // namespace slabkit
