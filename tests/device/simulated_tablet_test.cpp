// TADBLib and EnterLoaderMode against the simulated tablet: the real runner starts the
// simulator's fake adb, and the simulated USB bus answers for the loader.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "device/adb_lib.h"
#include "device/loader/usb_lib.h"
#include "device/tablet_reboot.h"
#include "foundation/command_runner.h"
#include "support/counting_sleeper.h"
#include "support/demo_tablet.h"
#include "support/eventually.h"

namespace slabkit {
namespace {

using testing::CountingSleeper;

const char kSerial[] = "20120611RK29A0B1";

class SimulatedTablet : public ::testing::Test {
  public:
    void SetUp() override { ASSERT_EQ(Mode(), "normal") << "demo state not written"; }

    std::string Mode() {
        std::string mode;
        std::ifstream(state + "/mode") >> mode;
        return mode;
    }
    std::string AdbLog() {
        std::ifstream in(state + "/adb.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

  protected:
    void SetMode(const std::string& mode) { std::ofstream(state + "/mode") << mode << "\n"; }

    testing::DemoTablet tablet;
    const std::string state = tablet.State();
    // Each adb run is given until it ends: a loaded test machine must not turn a slow
    // fake adb into a missing tablet. The 500 ms limit is the runner's own business.
    TADBLib adb{AdbRunnerWaitingForEnd()};
};

TEST_F(SimulatedTablet, PropertiesOfATabletInNormalMode) {
    EXPECT_EQ(adb.GetDeviceSerial(), kSerial);
    EXPECT_EQ(TADBLib::CountDevices(AdbRunnerWaitingForEnd()), 1);
    EXPECT_EQ(adb.GetProductModel(), "晴川 T9 平板");
    EXPECT_EQ(adb.GetAndroidVersion(), "4.0.3");
    EXPECT_EQ(adb.GetBuildDateUtc(), "1339383960");
    EXPECT_EQ(adb.GetKernelVersion().rfind("Linux version 2.6.32.27 ", 0), 0u);
    std::string hardware, bogoMips;
    adb.GetCpuInfo(hardware, bogoMips);
    EXPECT_EQ(hardware, "RK29board");
    EXPECT_EQ(bogoMips, "1199.30");
}

TEST_F(SimulatedTablet, AnUndefinedPropertyIsEmpty) {
    std::ofstream(state + "/props") << "ro.product.model=X1\n";
    EXPECT_EQ(adb.GetProductModel(), "X1");
    EXPECT_EQ(adb.GetBuildDisplayId(), "");
    EXPECT_EQ(adb.GetProductVersion(), "");
}

TEST_F(SimulatedTablet, NoSerialUnlessTheTabletIsReadyForAdb) {
    for (const char* mode : {"absent", "loader", "noaccess"}) {
        SetMode(mode);
        EXPECT_EQ(adb.GetDeviceSerial(), "") << mode;
        EXPECT_FALSE(adb.IsDeviceConnected()) << mode;
        EXPECT_EQ(TADBLib::CountDevices(AdbRunnerWaitingForEnd()), 0) << mode;
        EXPECT_EQ(adb.GetProductModel(), "") << mode;
    }
}

TEST_F(SimulatedTablet, EnterLoaderModeSendsNoAdbCommandWhenTheLoaderAnswers) {
    SetMode("loader");
    CountingSleeper sleeper;
    TUSBLib usb(sleeper);
    usb.EnterLoaderMode();
    EXPECT_EQ(AdbLog(), "");
    EXPECT_EQ(sleeper.count, 0);
}

// The five searches before the reboot request pass at once; the wait after the request
// gives the detached fake adb up to 10 s to move the tablet.
class WaitForLoader final : public Sleeper {
  public:
    explicit WaitForLoader(SimulatedTablet& test) : test_(test) {}
    bool Sleep(int, std::stop_token) override {
        if (++count_ <= 5) return true;
        testing::Eventually([this] { return test_.Mode() == "loader"; }, std::chrono::seconds(10));
        return true;
    }

  private:
    SimulatedTablet& test_;
    int count_ = 0;
};

TEST_F(SimulatedTablet, EnterLoaderModeRebootsTheTabletThroughAdb) {
    WaitForLoader sleeper(*this);
    TUSBLib usb(sleeper);
    usb.EnterLoaderMode();
    EXPECT_EQ(Mode(), "loader");
    EXPECT_EQ(AdbLog(),
              "[\"devices\"]\n"
              "[\"-s\", \"20120611RK29A0B1\", \"shell\", \"reboot\", \"bootloader\"]\n");
    EXPECT_TRUE(usb.TestUnitReady(usb.GetDevicePath()));
}

// Every adb call that is not the device list, one JSON array per line.
std::vector<std::string> TabletCommands(const std::string& log) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line != "[\"devices\"]") lines.push_back(line);
    return lines;
}

// A phone of a tablet vendor beside the tablet, which adb lists first: every command
// about the tablet names the tablet's serial, and the phone is asked nothing.
TEST_F(SimulatedTablet, APhoneBesideTheTabletIsNeverAskedForTheTablet) {
    std::ofstream(state + "/usb", std::ios::app) << "phone=18d1:4ee2 PHONE0001\n";
    EXPECT_EQ(TADBLib::CountDevices(AdbRunnerWaitingForEnd()), 2);
    EXPECT_EQ(adb.GetDeviceSerial(), kSerial);
    EXPECT_EQ(adb.GetProductModel(), "晴川 T9 平板");
    EXPECT_TRUE(RebootTablet(RebootTarget::Recovery, AdbRunnerWaitingForEnd()));
    WaitForLoader sleeper(*this);
    TUSBLib usb(sleeper);
    usb.EnterLoaderMode();
    EXPECT_EQ(Mode(), "loader");
    const std::vector<std::string> commands = TabletCommands(AdbLog());
    ASSERT_EQ(commands.size(), 3u) << AdbLog();
    for (const std::string& line : commands)
        EXPECT_EQ(line.rfind("[\"-s\", \"20120611RK29A0B1\", ", 0), 0u) << line;
    EXPECT_NE(commands.back().find("\"reboot\", \"bootloader\""), std::string::npos);
    // The fake adb refuses to guess, as adb does.
    SetMode("normal");
    EXPECT_NE(RunCommand("adb shell getprop ro.product.model", true).find("more than one device"),
              std::string::npos);
}

TEST_F(SimulatedTablet, RebootTargets) {
    EXPECT_TRUE(RebootTablet(RebootTarget::Recovery, AdbRunnerWaitingForEnd()));
    EXPECT_NE(AdbLog().find("[\"-s\", \"20120611RK29A0B1\", \"reboot\", \"recovery\"]"),
              std::string::npos)
        << AdbLog();
    SetMode("absent");
    EXPECT_FALSE(RebootTablet(RebootTarget::Normal, AdbRunnerWaitingForEnd()));
}

}  // namespace
}  // namespace slabkit
