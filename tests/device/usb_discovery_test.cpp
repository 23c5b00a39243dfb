#include <gtest/gtest.h>

#include <cstdlib>

#include "device/loader/usb_lib.h"
#include "device/sim_state.h"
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

// The tablet in each mode as the bus lists it; only the loader is ever chosen for
// loader commands. Mask ROM has the loader's ids and the boot ROM's bcdUSB.
TEST_F(Discovery, TheTabletInEachMode) {
    struct Case {
        const char* mode;
        const char* hardwareId;
        const char* pid;
        bool needsDriver;
        uint16_t bcdUsb;
        bool maskRom;
        const char* serial;
        const char* devicePath;
    };
    const Case cases[] = {
        {"normal", "USB\\VID_2207&PID_0010&REV_0100", "0010", false, 0x0200, false, "SIM42", ""},
        {"loader", "USB\\VID_2207&PID_290A&REV_0100", "290A", false, 0x0201, false, "", "sim:1-1"},
        {"noaccess", "USB\\VID_2207&PID_0010&REV_0100", "0010", true, 0x0200, false, "SIM42", ""},
        {"maskrom", "USB\\VID_2207&PID_290A&REV_0100", "290A", false, 0x0200, true, "", ""},
    };
    folder.Write("serial", "SIM42\n");
    for (const Case& c : cases) {
        folder.SetMode(c.mode);
        const TUSBDeviceList list = List();
        ASSERT_EQ(list.size(), 1u) << c.mode;
        EXPECT_EQ(list[0].HardwareId, c.hardwareId) << c.mode;
        EXPECT_EQ(list[0].VID, "2207") << c.mode;
        EXPECT_EQ(list[0].PID, c.pid) << c.mode;
        EXPECT_EQ(list[0].NeedsDriver, c.needsDriver) << c.mode;
        EXPECT_EQ(list[0].BcdUsb, c.bcdUsb) << c.mode;
        EXPECT_EQ(list[0].MaskRom, c.maskRom) << c.mode;
        EXPECT_EQ(list[0].SerialNumber, c.serial) << c.mode;
        EXPECT_EQ(list[0].Enumerator, "USB");
        EXPECT_EQ(list[0].DevicePath, "sim:1-1");
        EXPECT_TRUE(IsKnownTablet(list[0])) << c.mode;
        EXPECT_EQ(FindMaskRomTablet(list) != nullptr, c.maskRom) << c.mode;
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

// Ids are read in any letter case; a device of a tablet vendor is not a loader for that.
TEST_F(Discovery, LowerCaseHardwareIdAndUpperCaseVendor) {
    folder.SetMode("absent");
    folder.Write("usb", "device=usb\\vid_0bb4&pid_0c02&rev_0100\n");
    TUSBDeviceList list = List();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].VID, "0bb4");
    EXPECT_EQ(list[0].PID, "0c02");
    EXPECT_TRUE(IsAndroidTablet(list[0]));
    EXPECT_EQ(DevicePath(), "");

    folder.SetMode("loader");
    folder.Write("usb", "loader=2207:290a\ndevice=USB\\VID_0BB4&PID_0C03&REV_0100\n");
    list = List();
    EXPECT_EQ(list[0].VID, "0BB4");
    EXPECT_FALSE(IsKnownTablet(list[0]));
    EXPECT_EQ(list[1].PID, "290A");
    EXPECT_EQ(DevicePath(), "sim:1-2");
}

// A phone of a tablet vendor on the bus after the tablet: the old rule (the last
// tablet-vendor device) chose it. Loader commands go to the tablet's loader alone, and
// the phone cannot even be opened for them.
TEST_F(Discovery, APhoneBesideTheLoaderGetsNoLoaderCommand) {
    folder.SetMode("loader");
    folder.Write("usb", "device=USB\\VID_046D&PID_C52B&REV_1201\nphone=18d1:4ee2 PHONE0001\n");
    const TUSBDeviceList list = List();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2].VID, "18D1");
    EXPECT_EQ(list[2].SerialNumber, "PHONE0001");
    EXPECT_FALSE(IsKnownTablet(list[2]));
    const std::string path = DevicePath();
    EXPECT_EQ(path, "sim:1-2");
    testing::CountingSleeper sleeper;
    TUSBLib usb(*bus, sleeper);
    EXPECT_TRUE(usb.TestUnitReady(path));
    EXPECT_EQ(bus->Open("sim:1-3"), nullptr);
    EXPECT_FALSE(usb.TestUnitReady("sim:1-3"));
    EXPECT_EQ(folder.Read("loader.log"), "TEST_UNIT_READY\n");

    folder.SetMode("absent");  // the phone alone
    EXPECT_EQ(DevicePath(), "");
}

// A tablet in Android that lists its MTP interface (vendor class, bulk endpoints) before
// adb's: neither carries the loader protocol, so nothing on the bus can be opened for
// loader commands and none reaches any interface.
TEST_F(Discovery, MtpListedFirstInAndroidOpensNothing) {
    folder.SetMode("normal");
    folder.Write("usb", "mtp=1\nphone=0bb4:0c03 PHONE0001\n");
    const std::vector<sim::SimUsbDevice> devices = sim::SimBusDevices(folder.Path());
    ASSERT_EQ(devices.size(), 2u);
    ASSERT_EQ(devices[0].interfaces.size(), 2u);
    EXPECT_EQ(devices[0].interfaces[0].interfaceClass, 0xff);
    EXPECT_EQ(devices[0].interfaces[0].subClass, 0xff);
    EXPECT_EQ(devices[0].interfaces[1].subClass, 0x42);
    EXPECT_EQ(DevicePath(), "");
    testing::CountingSleeper sleeper;
    TUSBLib usb(*bus, sleeper);
    for (const char* path : {"sim:1-1", "sim:1-2"}) {
        EXPECT_EQ(bus->Open(path), nullptr) << path;
        EXPECT_FALSE(usb.TestUnitReady(path)) << path;
    }
    EXPECT_EQ(folder.Read("loader.log"), "");
}

// The boot ROM is named and never chosen; a connection forced on it gets no answer.
TEST_F(Discovery, MaskRomIsNamedNeverCommanded) {
    folder.SetMode("maskrom");
    testing::CountingSleeper sleeper;
    TUSBLib usb(*bus, sleeper);
    EXPECT_TRUE(usb.MaskRomTabletPresent());
    EXPECT_FALSE(usb.AndroidTabletPresent());
    EXPECT_EQ(usb.GetDevicePath(), "");
    EXPECT_FALSE(usb.TestUnitReady("sim:1-1"));
    EXPECT_EQ(folder.Read("loader.log"), "");
    folder.SetMode("loader");
    EXPECT_FALSE(usb.MaskRomTabletPresent());
    EXPECT_TRUE(usb.TestUnitReady(usb.GetDevicePath()));
}

// Which records lead to a loader path: loaders of the served family alone, with access
// and a path; the last of them.
TEST(DevicePathChoice, OnlyAServedLoaderWithAccess) {
    auto record = [](const char* vid, const char* pid, uint16_t bcd, const char* path,
                     bool needsDriver = false) {
        TUSBDeviceInfoData r;
        r.VID = vid;
        r.PID = pid;
        r.BcdUsb = bcd;
        r.MaskRom = (bcd & 1) == 0 && std::string(vid) == "2207" && std::string(pid) == "290a";
        r.DevicePath = path;
        r.NeedsDriver = needsDriver;
        return r;
    };
    struct Case {
        const char* name;
        TUSBDeviceList list;
        std::string path;
    };
    const Case cases[] = {
        {"loader", {record("2207", "290a", 0x0201, "usb:1-1")}, "usb:1-1"},
        {"upper-case ids", {record("2207", "290A", 0x0201, "usb:1-1")}, "usb:1-1"},
        {"mask ROM", {record("2207", "290a", 0x0200, "usb:1-1")}, ""},
        {"loader without access", {record("2207", "290a", 0x0201, "usb:1-1", true)}, ""},
        {"another family's loader", {record("2207", "300a", 0x0201, "usb:1-1")}, ""},
        {"another vendor, same product", {record("0bb4", "290a", 0x0201, "usb:1-1")}, ""},
        {"tablet in Android", {record("2207", "0010", 0x0200, "usb:1-1")}, ""},
        {"phone after the loader",
         {record("2207", "290a", 0x0201, "usb:1-1"), record("18d1", "4ee2", 0x0200, "usb:1-2")},
         "usb:1-1"},
        {"a tablet-vendor device without access beside the loader",
         {record("071b", "3203", 0x0200, "usb:1-1", true),
          record("2207", "290a", 0x0201, "usb:1-2")},
         "usb:1-2"},
        {"blank path", {record("2207", "290a", 0x0201, "  \r\n")}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(SelectDevicePath(c.list), c.path) << c.name;
}

TEST(DevicePathChoice, HardwareIdsWithoutIds) {
    EXPECT_EQ(VidOfHardwareId("USB\\ROOT_HUB20"), "");
    EXPECT_EQ(PidOfHardwareId("USB\\VID_2207"), "");
    EXPECT_EQ(VidOfHardwareId("USB\\Vid_2207&Pid_0010"), "2207");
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
