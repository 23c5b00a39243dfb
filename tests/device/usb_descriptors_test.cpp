// The loader interface choice both buses make, and the ids that tell loader, boot ROM
// and Android tablet apart.
#include "device/usb_descriptors.h"

#include <gtest/gtest.h>

namespace slabkit {
namespace {

// Transfer-type values of an endpoint's bmAttributes, as USB defines them: 2 is bulk, 3 is
// interrupt.
constexpr uint8_t kBulk = 0x02;
constexpr uint8_t kInterrupt = 0x03;

// Interfaces as devices describe them: number, class/subclass/protocol, endpoints
// (address, bmAttributes).
const UsbInterfaceDescriptor kLoader{0, 0xff, 0x06, 0x05, {{0x81, kBulk}, {0x02, kBulk}}};
// Shares vendor class 0xff with the loader, so the choice below has to compare subclass and
// protocol as well to reject it.
const UsbInterfaceDescriptor kAdb{1, 0xff, 0x42, 0x01, {{0x83, kBulk}, {0x02, kBulk}}};
// MTP as many tablets of the time offer it: vendor class, bulk pair and an event endpoint.
const UsbInterfaceDescriptor kVendorMtp{
    0, 0xff, 0xff, 0x00, {{0x81, kBulk}, {0x01, kBulk}, {0x82, kInterrupt}}};
const UsbInterfaceDescriptor kStillImageMtp{
    0, 0x06, 0x01, 0x01, {{0x81, kBulk}, {0x01, kBulk}, {0x82, kInterrupt}}};
// Mass storage has a plain bulk pair, so only its class codes keep it from being chosen.
const UsbInterfaceDescriptor kMassStorage{0, 0x08, 0x06, 0x50, {{0x81, kBulk}, {0x01, kBulk}}};

// An interface is chosen only with the loader's class, subclass and protocol and exactly one bulk
// IN and one bulk OUT. Interrupt endpoints are passed over. Direction comes from bit 7 of the
// address: 0x81 is IN and 0x02 is OUT.
TEST(LoaderInterfaceChoice, OnlyTheLoadersInterfaceWithOneBulkPair) {
    struct Case {
        const char* name;
        std::vector<UsbInterfaceDescriptor> interfaces;
        // nullopt means no interface may be chosen; `out` and `in` are compared only when one is.
        std::optional<uint8_t> number;  // the chosen interface
        uint8_t out = 0, in = 0;
    };
    UsbInterfaceDescriptor loaderSecond = kLoader;
    loaderSecond.number = 1;
    // The interrupt endpoint comes first so the choice has to skip it and pick 0x03 as OUT and
    // 0x85 as IN.
    loaderSecond.endpoints = {{0x84, kInterrupt}, {0x03, kBulk}, {0x85, kBulk}};
    UsbInterfaceDescriptor inOnly = kLoader;
    inOnly.endpoints = {{0x81, kBulk}};
    UsbInterfaceDescriptor twoIns = kLoader;
    // Two bulk INs make the pair ambiguous, so this interface is rejected even though it has a
    // bulk OUT.
    twoIns.endpoints = {{0x81, kBulk}, {0x82, kBulk}, {0x02, kBulk}};
    UsbInterfaceDescriptor interruptPair = kLoader;
    interruptPair.endpoints = {{0x81, kInterrupt}, {0x02, kInterrupt}};
    UsbInterfaceDescriptor otherProtocol = kLoader;
    otherProtocol.protocol = 0x06;
    UsbInterfaceDescriptor otherSubClass = kLoader;
    otherSubClass.subClass = 0x07;
    // In the last case a loader-class interface with bad endpoints does not end the search; the
    // next interface, number 1, is taken.
    const Case cases[] = {
        {"the loader alone", {kLoader}, 0, 0x02, 0x81},
        {"vendor MTP listed first, then adb", {kVendorMtp, kAdb}, std::nullopt},
        {"still-image MTP, then adb", {kStillImageMtp, kAdb}, std::nullopt},
        {"adb alone", {kAdb}, std::nullopt},
        {"mass storage", {kMassStorage}, std::nullopt},
        {"nothing", {}, std::nullopt},
        {"MTP, then the loader with an event endpoint", {kVendorMtp, loaderSecond}, 1, 0x03, 0x85},
        {"loader class without a bulk OUT", {inOnly}, std::nullopt},
        {"loader class with two bulk INs", {twoIns}, std::nullopt},
        {"loader class with interrupt endpoints", {interruptPair}, std::nullopt},
        {"another protocol", {otherProtocol}, std::nullopt},
        {"another subclass", {otherSubClass}, std::nullopt},
        {"a broken loader interface, then a good one", {inOnly, loaderSecond}, 1, 0x03, 0x85},
    };
    for (const Case& c : cases) {
        const std::optional<LoaderInterface> chosen = ChooseLoaderInterface(c.interfaces);
        ASSERT_EQ(chosen.has_value(), c.number.has_value()) << c.name;
        // A rejected case has no endpoints to compare, so the loop moves on once the presence
        // check has passed.
        if (!chosen) continue;
        EXPECT_EQ(chosen->number, *c.number) << c.name;
        EXPECT_EQ(chosen->bulkOut, c.out) << c.name;
        EXPECT_EQ(chosen->bulkIn, c.in) << c.name;
    }
}

TEST(TabletIds, LoaderBootRomAndAndroid) {
    // bcdUSB's low bit: set by a running loader, clear in the boot ROM.
    EXPECT_FALSE(IsMaskRomDescriptor(0x2207, 0x290a, 0x0201));
    EXPECT_TRUE(IsMaskRomDescriptor(0x2207, 0x290a, 0x0200));
    // The boot ROM check accepts pid 0x300a, which IsServedLoaderId rejects below. 0x0110 has its
    // low bit clear, so it counts as a boot ROM.
    EXPECT_TRUE(IsMaskRomDescriptor(0x2207, 0x300a, 0x0110));   // another family's boot ROM
    EXPECT_FALSE(IsMaskRomDescriptor(0x2207, 0x0010, 0x0200));  // Android
    EXPECT_FALSE(IsMaskRomDescriptor(0x18d1, 0x290a, 0x0200));

    // Of the ids shown, only 0x2207:0x290a is a served loader. A known pid under another vendor
    // does not count.
    EXPECT_TRUE(IsServedLoaderId(0x2207, 0x290a));
    EXPECT_FALSE(IsServedLoaderId(0x2207, 0x300a));
    EXPECT_FALSE(IsServedLoaderId(0x2207, 0x292a));
    EXPECT_FALSE(IsServedLoaderId(0x0bb4, 0x290a));

    for (const auto& [vid, pid] : {std::pair{0x2207, 0x0010},
                                   {0x2207, 0x0000},
                                   {0x0bb4, 0x2910},
                                   {0x0bb4, 0x0c02},
                                   {0x0bb4, 0x4e11},
                                   {0x2207, 0x4e14}})
        EXPECT_TRUE(IsAndroidTabletId(uint16_t(vid), uint16_t(pid)))
            << std::hex << vid << ":" << pid;
    // 0x2207:0x290a is the loader's id, so it is no Android tablet. Pid 0x4e11 passes under 0x0bb4
    // but fails under 0x18d1, so the vendor id counts as well as the pid.
    for (const auto& [vid, pid] : {std::pair{0x18d1, 0x4ee2},
                                   {0x18d1, 0x4e11},
                                   {0x2207, 0x290a},
                                   {0x2207, 0x2810},
                                   {0x046d, 0xc52b}})
        EXPECT_FALSE(IsAndroidTabletId(uint16_t(vid), uint16_t(pid)))
            << std::hex << vid << ":" << pid;
}

}  // namespace
}  // namespace slabkit
