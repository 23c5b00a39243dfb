// The connection monitor's real device access against the simulated tablet: the
// scan after a device change, the connection check and the property reads, in every
// mode of the simulator's state folder.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>

#include "device/connection_check.h"
#include "device/connection_monitor.h"
#include "device/monitor/tablet_access.h"
#include "foundation/executor.h"
#include "sim_folder.h"

namespace slabkit {
namespace {

using testing::CountingSleeper;
using testing::SimFolder;

// A state folder in SLABKIT_SIMULATOR, so bare "adb" is the fake adb and the current
// USB bus is the simulated one: the same road the program takes. Each adb run is
// given until it ends: a loaded test machine must not turn a slow fake adb into a
// missing tablet (the 500 ms limit is the runner's own business).
class MonitorOnSimulator : public ::testing::Test {
  protected:
    MonitorOnSimulator() {
        folder.Write("serial", "SIM0042RK29\n");
        folder.Write("props",
                     "ro.product.model=晴川 T9\n"
                     "ro.build.version.release=4.0.3\n"
                     "ro.build.display.id=rk29sdk-eng 4.0.3\n"
                     "ro.build.date.utc=1339383960\n");
        folder.Write("cpuinfo",
                     "Processor\t: ARMv7 Processor rev 2 (v7l)\nBogoMIPS\t: 1199.30\n\nHardware\t: "
                     "RK29board\n");
        folder.Write("version", "Linux version 2.6.32.27 (build@rk29) #1 PREEMPT\n");
        setenv("SLABKIT_SIMULATOR", folder.Path().c_str(), 1);
    }
    ~MonitorOnSimulator() override { unsetenv("SLABKIT_SIMULATOR"); }

    struct CheckResult {
        int results = 0;
        bool found = false;
        int mode = -1;
    };
    // One connection check on a worker, as the window starts it; returns once its
    // result came (destroying the check earlier would stop it).
    CheckResult RunCheck() {
        CheckResult result;
        std::mutex mutex;
        std::condition_variable reported;
        {
            TCheckDeviceConnectThread check(
                [this] {
                    return MakeDeviceConnectionProbe(AdbRunnerWaitingForEnd(), nullptr, sleeper);
                },
                sleeper, InlineExecutor(),
                [&](bool found, int mode) {
                    std::lock_guard lock(mutex);
                    ++result.results;
                    result.found = found;
                    result.mode = mode;
                    reported.notify_all();
                });
            check.Start();
            std::unique_lock lock(mutex);
            EXPECT_TRUE(reported.wait_for(lock, std::chrono::seconds(120),
                                          [&] { return result.results > 0; }));
        }
        return result;
    }

    SimFolder folder;
    CountingSleeper sleeper;
};

TEST_F(MonitorOnSimulator, EveryModeGivesItsScanAndCheckResult) {
    struct Case {
        const char* mode;
        TScanOutcome scan;
        bool found;
        int checkMode;  // meaningful when found
        int waits;      // 500 ms waits the check made
    };
    const Case cases[] = {
        {"absent", TScanOutcome::NoTablet, false, 0, TCheckDeviceConnectThread::kPasses},
        {"normal", TScanOutcome::TabletSeen, true, 0, 0},
        {"loader", TScanOutcome::TabletSeen, true, 1, 1},
        // Attached but not openable: the drivers are to be installed; neither adb
        // ("no permissions") nor the loader answers.
        {"noaccess", TScanOutcome::DriverNeeded, false, 0, TCheckDeviceConnectThread::kPasses},
        // The boot ROM: named on the first pass, before any adb call.
        {"maskrom", TScanOutcome::TabletSeen, true, TCheckDeviceConnectThread::kModeMaskRom, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        folder.SetMode(c.mode);
        folder.Write("adb.log", "");
        sleeper.count = 0;
        const TScanResult scan = ScanForTablet(PresentUsbDevices());
        EXPECT_EQ(scan.outcome, c.scan);
        if (c.scan != TScanOutcome::NoTablet) {
            EXPECT_EQ(scan.lastVendorId, "2207");
        }

        const CheckResult result = RunCheck();
        EXPECT_EQ(result.results, 1);
        EXPECT_EQ(result.found, c.found);
        if (c.found) {
            EXPECT_EQ(result.mode, c.checkMode);
        }
        EXPECT_EQ(sleeper.count, c.waits);
        if (c.mode == std::string("maskrom")) {
            EXPECT_EQ(folder.Read("adb.log"), "");
        }
    }
}

// A phone adb lists beside the tablet: the property rows are the tablet's.
TEST_F(MonitorOnSimulator, APhoneBesideTheTabletDoesNotPassForIt) {
    folder.SetMode("normal");
    folder.Write("usb", "phone=18d1:4ee2 PHONE0001\n");
    const CheckResult result = RunCheck();
    EXPECT_TRUE(result.found);
    EXPECT_EQ(result.mode, TCheckDeviceConnectThread::kModeNormal);
    EXPECT_EQ(ReadDeviceProperties(AdbRunnerWaitingForEnd()).model, "晴川 T9");
}

TEST_F(MonitorOnSimulator, ATabletThatComesUpDuringTheCheckIsFoundOnThatPass) {
    // Android with USB debugging comes up while the fourth wait runs.
    folder.SetMode("absent");
    sleeper.onSleep = [&](int count) {
        if (count == 4) folder.SetMode("normal");
    };
    CheckResult result = RunCheck();
    EXPECT_TRUE(result.found);
    EXPECT_EQ(result.mode, 0);
    EXPECT_EQ(sleeper.count, 4);

    // The loader shows up during a wait: found on the same pass, after the wait.
    folder.SetMode("absent");
    sleeper.count = 0;
    sleeper.onSleep = [&](int count) {
        if (count == 6) folder.SetMode("loader");
    };
    result = RunCheck();
    EXPECT_TRUE(result.found);
    EXPECT_EQ(result.mode, 1);
    EXPECT_EQ(sleeper.count, 6);
}

TEST_F(MonitorOnSimulator, PropertiesOfANormalModeTablet) {
    folder.SetMode("normal");
    const TDeviceProperties p = ReadDeviceProperties(AdbRunnerWaitingForEnd());
    EXPECT_EQ(p.model, "晴川 T9");
    EXPECT_EQ(p.androidVersion, "4.0.3");
    EXPECT_EQ(p.romVersion, "rk29sdk-eng 4.0.3");  // no ro.product.version: the display id
    EXPECT_EQ(p.displayId, "rk29sdk-eng 4.0.3");
    EXPECT_EQ(p.cpuBoard, "RK29board");
    EXPECT_EQ(p.bogoMips, "1199.30");
    EXPECT_EQ(p.buildDate, "2012/6/11 3:06:00");
    EXPECT_EQ(p.kernel, "Linux version 2.6.32.27 (build@rk29) #1 PREEMPT");

    // The tablet left before the reads: every row empty, the date unknown.
    folder.SetMode("absent");
    const TDeviceProperties gone = ReadDeviceProperties(AdbRunnerWaitingForEnd());
    EXPECT_EQ(gone.model, "");
    EXPECT_EQ(gone.romVersion, "");
    EXPECT_EQ(gone.cpuBoard, "");
    EXPECT_EQ(gone.buildDate, "未知");
}

TEST_F(MonitorOnSimulator, AProbeAsksAdbAndTheLoaderOfTheCurrentBus) {
    folder.SetMode("normal");
    EXPECT_TRUE(MakeDeviceConnectionProbe(AdbRunnerWaitingForEnd())->IsDeviceConnected());

    folder.SetMode("loader");
    auto probe = MakeDeviceConnectionProbe(AdbRunnerWaitingForEnd());
    EXPECT_FALSE(probe->IsDeviceConnected());
    const std::string path = probe->GetDevicePath();
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(probe->TestUnitReady(path));

    folder.SetMode("normal");  // Android has no loader path, and its adb interface no loader
    EXPECT_EQ(probe->GetDevicePath(), "");
    EXPECT_FALSE(probe->TestUnitReady("sim:1-1"));
    EXPECT_FALSE(probe->MaskRomTabletPresent());
    folder.SetMode("maskrom");
    EXPECT_TRUE(probe->MaskRomTabletPresent());
}

TEST(MonitorBuildDate, OnlyDatesOfTheCalendarAreShown) {
    struct Case {
        const char* utc;
        const char* text;
    };
    const Case cases[] = {
        {"-1", "1969/12/31 23:59:59"},    {"253402300799", "9999/12/31 23:59:59"},
        {"253402300800", "未知"},          // year 10000
        {"-62135596801", "未知"},          // before year 1
        {"99999999999999999", "未知"},     // the system's conversion gives up
        {"99999999999999999999", "未知"},  // not even a 64-bit number
    };
    for (const Case& c : cases) EXPECT_EQ(FormatBuildDate(c.utc), c.text) << c.utc;
}

}  // namespace
}  // namespace slabkit
