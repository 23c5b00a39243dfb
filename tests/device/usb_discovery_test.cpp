#include <gtest/gtest.h>

#include <cstdlib>

#include "device/loader/usb_lib.h"
#include "device/usb_device_info.h"
#include "sim_folder.h"

namespace slabkit {
namespace {

using testing::SimFolder;

class Discovery : public ::testing::Test {
  protected:
    TUSBDeviceList List() {
        TUSBDeviceList list;
        EnumerateUsbDevices(list, *bus);
        return list;
    }
    std::string DevicePath() { return TUSBLib(*bus, DefaultSleeper()).GetDevicePath(); }

    SimFolder folder;
    std::unique_ptr<UsbBus> bus = MakeSimulatedUsbBus(folder.Path());
};

TEST_F(Discovery, TheTabletInEachMode) {
    struct Case {
        const char* mode;
        const char* hardwareId;
        const char* pid;
        bool needsDriver;
        const char* devicePath;
    };
    const Case cases[] = {
        {"normal", "USB\\VID_2207&PID_0010&REV_0100", "0010", false, "sim:1-1"},
        {"loader", "USB\\VID_2207&PID_290A&REV_0100", "290A", false, "sim:1-1"},
        {"noaccess", "USB\\VID_2207&PID_0010&REV_0100", "0010", true, ""},
    };
    for (const Case& c : cases) {
        folder.SetMode(c.mode);
        const TUSBDeviceList list = List();
        ASSERT_EQ(list.size(), 1u) << c.mode;
        EXPECT_EQ(list[0].HardwareId, c.hardwareId) << c.mode;
        EXPECT_EQ(list[0].VID, "2207") << c.mode;
        EXPECT_EQ(list[0].PID, c.pid) << c.mode;
        EXPECT_EQ(list[0].NeedsDriver, c.needsDriver) << c.mode;
        EXPECT_EQ(list[0].Enumerator, "USB");
        EXPECT_EQ(list[0].DevicePath, "sim:1-1");
        EXPECT_EQ(DevicePath(), c.devicePath) << c.mode;
    }
}

TEST_F(Discovery, NothingAttached) {
    for (const char* mode : {"absent", "", "garbage"}) {
        folder.SetMode(mode);
        EXPECT_TRUE(List().empty()) << mode;
        EXPECT_EQ(DevicePath(), "") << mode;
    }
}

TEST_F(Discovery, OnlyOtherVendorsOnTheBus) {
    folder.SetMode("absent");
    folder.Write(
        "usb", "device=USB\\VID_046D&PID_C52B&REV_1201\ndevice=USB\\VID_8087&PID_0024&REV_0000\n");
    const TUSBDeviceList list = List();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].VID, "046D");
    EXPECT_EQ(list[1].PID, "0024");
    EXPECT_NE(list[0].DevInst, list[1].DevInst);
    EXPECT_EQ(DevicePath(), "");
}

TEST_F(Discovery, LowerCaseHardwareIdAndUpperCaseVendor) {
    folder.SetMode("absent");
    folder.Write("usb", "device=usb\\vid_0bb4&pid_0c02&rev_0100\n");
    TUSBDeviceList list = List();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].VID, "0bb4");
    EXPECT_EQ(list[0].PID, "0c02");
    EXPECT_EQ(DevicePath(), "sim:1-1");

    folder.Write("usb", "device=USB\\VID_0BB4&PID_0C03&REV_0100\n");
    list = List();
    EXPECT_EQ(list[0].VID, "0BB4");
    EXPECT_EQ(DevicePath(), "sim:1-1");
}

TEST_F(Discovery, LastTabletVendorDeviceWithAPathWins) {
    folder.SetMode("loader");
    folder.Write(
        "usb", "device=USB\\VID_18D1&PID_4EE2&REV_0100\ndevice=USB\\VID_046D&PID_C52B&REV_1201\n");
    EXPECT_EQ(DevicePath(), "sim:1-3");
    folder.SetMode("absent");
    EXPECT_EQ(DevicePath(), "sim:1-1");
}

TEST_F(Discovery, ATabletWithoutAccessHidesEveryPath) {
    folder.SetMode("loader");
    folder.Write("usb", "device=USB\\VID_071B&PID_3203&REV_0100 noaccess\n");
    const TUSBDeviceList list = List();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0].NeedsDriver);
    EXPECT_FALSE(list[1].NeedsDriver);
    EXPECT_EQ(DevicePath(), "");
}

TEST(DevicePathChoice, HardwareIdsWithoutIds) {
    EXPECT_EQ(VidOfHardwareId("USB\\ROOT_HUB20"), "");
    EXPECT_EQ(PidOfHardwareId("USB\\VID_2207"), "");
    EXPECT_EQ(VidOfHardwareId("USB\\Vid_2207&Pid_0010"), "2207");
    TUSBDeviceList list(1);
    list[0].VID = "2207";
    list[0].DevicePath = "  \r\n";
    EXPECT_EQ(SelectDevicePath(list), "") << "a blank path is no path";
}

TEST(CurrentBus, FollowsTheSimulatorVariable) {
    SimFolder folder;
    folder.SetMode("loader");
    setenv("SLABKIT_SIMULATOR", folder.Path().c_str(), 1);
    TUSBLib usb;
    const std::string path = usb.GetDevicePath();
    EXPECT_EQ(path, "sim:1-1");
    EXPECT_TRUE(usb.TestUnitReady(path));
    unsetenv("SLABKIT_SIMULATOR");
    for (const UsbBusDevice& device : CurrentUsbBus().Enumerate()) {
        EXPECT_EQ(device.path.rfind("sim:", 0), std::string::npos) << device.path;
    }
}

// This machine's real bus: whatever is (or is not) attached, and whether or not this
// process may use USB at all, listing and opening end quietly.
TEST(LibusbBus, ListsAndOpensWithoutCrashing) {
    std::unique_ptr<UsbBus> bus = MakeLibusbBus();
    TUSBDeviceList list;
    EnumerateUsbDevices(list, *bus);
    for (const TUSBDeviceInfoData& record : list) {
        EXPECT_EQ(record.HardwareId.rfind("USB\\VID_", 0), 0u) << record.HardwareId;
        EXPECT_EQ(record.VID.size(), 4u);
        EXPECT_EQ(record.DevicePath.rfind("usb:", 0), 0u) << record.DevicePath;
    }
    EXPECT_EQ(bus->Open("usb:250-9.9.9"), nullptr);
    EXPECT_EQ(bus->Open("sim:1-1"), nullptr);
    EXPECT_EQ(bus->Open(""), nullptr);
    testing::CountingSleeper sleeper;
    TUSBLib usb(*bus, sleeper);
    EXPECT_FALSE(usb.TestUnitReady("usb:250-9.9.9"));
}

}  // namespace
}  // namespace slabkit
