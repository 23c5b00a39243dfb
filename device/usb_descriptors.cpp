#include "device/usb_descriptors.h"

#include "device/loader/rk_chip.h"

namespace slabkit {

namespace {

struct UsbIds {
    uint16_t vendorId;
    uint16_t productId;
};

// RK29xx tablets in Android. 2207:0010 and 2207:0000 are the Rockchip ids tablets ship
// with; the rest are the product ids of the RK29 SDK kernels' USB gadget table (mass
// storage, with adb, with RNDIS, with both, with diag), which those kernels give under
// 2207 or under the borrowed vendor id 0bb4.
constexpr UsbIds kAndroidTabletIds[] = {
    {0x2207, 0x0010}, {0x2207, 0x0000}, {0x2207, 0x2910}, {0x2207, 0x0c02},
    {0x2207, 0x4e11}, {0x2207, 0x4e12}, {0x2207, 0x4e13}, {0x2207, 0x4e14},
    {0x2207, 0x4e17}, {0x0bb4, 0x2910}, {0x0bb4, 0x0c02}, {0x0bb4, 0x4e11},
    {0x0bb4, 0x4e12}, {0x0bb4, 0x4e13}, {0x0bb4, 0x4e14}, {0x0bb4, 0x4e17},
};

}  // namespace

std::optional<LoaderInterface> ChooseLoaderInterface(
    const std::vector<UsbInterfaceDescriptor>& interfaces) {
    for (const UsbInterfaceDescriptor& candidate : interfaces) {
        if (candidate.interfaceClass != kLoaderInterfaceClass ||
            candidate.subClass != kLoaderInterfaceSubClass ||
            candidate.protocol != kLoaderInterfaceProtocol) {
            continue;
        }
        LoaderInterface found{candidate.number, 0, 0};
        int ins = 0, outs = 0;
        for (const UsbEndpointDescriptor& endpoint : candidate.endpoints) {
            if ((endpoint.attributes & kUsbTransferTypeMask) != kUsbTransferBulk) continue;
            if ((endpoint.address & kUsbEndpointIn) != 0) {
                ++ins;
                found.bulkIn = endpoint.address;
            } else {
                ++outs;
                found.bulkOut = endpoint.address;
            }
        }
        if (ins == 1 && outs == 1) return found;
    }
    return std::nullopt;
}

bool IsServedLoaderId(uint16_t vendorId, uint16_t productId) {
    return vendorId == kRockchipVendorId && IsServedChipFamily(ChipFamilyOfLoaderPid(productId));
}

bool IsMaskRomDescriptor(uint16_t vendorId, uint16_t productId, uint16_t bcdUSB) {
    return vendorId == kRockchipVendorId &&
           ChipFamilyOfLoaderPid(productId) != RkChipFamily::Unknown && (bcdUSB & 1) == 0;
}

bool IsAndroidTabletId(uint16_t vendorId, uint16_t productId) {
    for (const UsbIds& ids : kAndroidTabletIds) {
        if (ids.vendorId == vendorId && ids.productId == productId) return true;
    }
    return false;
}

}  // namespace slabkit
