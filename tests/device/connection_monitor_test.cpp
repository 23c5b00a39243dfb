// Device connection monitor: scan precedence, seconds counter, build date, the
// 21-pass connection check and the driver installation worker.
#include "device/connection_monitor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "device/connection_check.h"
#include "device/driver_install.h"
#include "foundation/UGlobal.h"
#include "support/eventually.h"
#include "support/temp_folder.h"

using namespace slabkit;

namespace {

// Only tablet vendor IDs count, in either letter case. A flagged tablet outranks an unflagged one
// wherever it sits in the list and is the one reported. Devices of other vendors are ignored even
// when flagged.
TEST(ConnectionMonitor, ScanGivesDriverNeededPrecedenceAndIgnoresOtherVendors) {
    struct Case {
        std::vector<TUsbPresence> devices;
        TScanOutcome outcome;
        std::string vid;
    };
    const Case cases[] = {
        {{}, TScanOutcome::NoTablet, ""},
        {{{"046d", true}, {"8087", false}}, TScanOutcome::NoTablet, ""},
        {{{"2207", false}}, TScanOutcome::TabletSeen, "2207"},
        {{{"18D1", false}, {"046d", true}}, TScanOutcome::TabletSeen, "18D1"},
        {{{"0bb4", true}, {"2207", false}}, TScanOutcome::DriverNeeded, "2207"},
        {{{"2207", false}, {"071b", true}}, TScanOutcome::DriverNeeded, "071b"},
    };
    for (const Case& c : cases) {
        const TScanResult result = ScanForTablet(c.devices);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.lastVendorId, c.vid);
    }
}

// OnTick returns progress text for ticks 1 to 45, the timeout text once on tick 46, and nothing
// after that. Value stays at 46 until Reset starts the count again at 1.
TEST(ConnectionMonitor, SecondsCounterCountsTo45ThenTimesOutOnce) {
    TSecondsCounter counter;
    std::string last;
    for (int i = 1; i <= 45; ++i) {
        auto tick = counter.OnTick();
        ASSERT_TRUE(tick);
        EXPECT_FALSE(tick->timedOut);
        last = tick->text;
    }
    EXPECT_EQ(last, "正在检测设备,并尝试连接！\r\n(已用时45秒)…");
    auto timeout = counter.OnTick();
    ASSERT_TRUE(timeout);
    EXPECT_TRUE(timeout->timedOut);
    EXPECT_EQ(timeout->text, "尝试连接超时!!!\r\n请确定是否已插入USB，且平板已设为“USB模式”？");
    // After the timeout, a further tick yields nothing and does not advance the counter.
    EXPECT_FALSE(counter.OnTick());
    EXPECT_EQ(counter.Value(), 46);
    counter.Reset();
    EXPECT_EQ(counter.OnTick()->text, "正在检测设备,并尝试连接！\r\n(已用时1秒)…");
}

// Text that is not all digits gives the unknown marker. Blanks and CR LF around the number are
// trimmed. Seconds are shown as a UTC date, with the time only when it is not midnight: 1325419506
// is 43506 seconds past the midnight of the line above, and 43506 seconds is 12:05:06.
TEST(ConnectionMonitor, BuildDateTexts) {
    EXPECT_EQ(FormatBuildDate(""), "未知");
    EXPECT_EQ(FormatBuildDate("abc"), "未知");
    EXPECT_EQ(FormatBuildDate("12x"), "未知");
    EXPECT_EQ(FormatBuildDate("0"), "1970/1/1");
    EXPECT_EQ(FormatBuildDate("1325376000"), "2012/1/1");
    EXPECT_EQ(FormatBuildDate(" 1325419506\r\n"), "2012/1/1 12:05:06");
}

// Stands in for TADBLib in ReadNormalModeProperties and records the order in which each read is
// made.
struct FakeAdb {
    // An empty product version makes the ROM version fall back to the display id, and a date of
    // "0" formats as the epoch.
    std::string model = "M", android = "4.0.4", product = "", display = "D1", date = "0",
                kernel = "K";
    std::vector<std::string> calls;
    std::string GetProductModel() {
        calls.push_back("model");
        return model;
    }
    std::string GetAndroidVersion() {
        calls.push_back("android");
        return android;
    }
    std::string GetProductVersion() {
        calls.push_back("product");
        return product;
    }
    void GetCpuInfo(std::string& hw, std::string& bogo) {
        calls.push_back("cpu");
        hw = "RK29board";
        bogo = "1196.85";
    }
    std::string GetBuildDisplayId() {
        calls.push_back("display");
        return display;
    }
    std::string GetBuildDateUtc() {
        calls.push_back("date");
        return date;
    }
    std::string GetKernelVersion() {
        calls.push_back("kernel");
        return kernel;
    }
};

TEST(ConnectionMonitor, PropertiesAreReadInOrderAndAnEmptyRomVersionTakesTheDisplayId) {
    FakeAdb adb;
    const TDeviceProperties p = ReadNormalModeProperties(adb);
    EXPECT_EQ(adb.calls, (std::vector<std::string>{"model", "android", "product", "cpu", "display",
                                                   "date", "kernel"}));
    EXPECT_EQ(p.romVersion, "D1");
    EXPECT_EQ(p.cpuBoard, "RK29board");
    EXPECT_EQ(p.buildDate, "1970/1/1");
}

// Checks that every wait in the check loop lasts 500 ms, and reports a stop request by returning
// false.
class CountingSleeper : public Sleeper {
  public:
    std::atomic<int> sleeps{0};
    bool Sleep(int ms, std::stop_token stop) override {
        EXPECT_EQ(ms, 500);
        ++sleeps;
        return !stop.stop_requested();
    }
};

// adbAtPass and loaderAtPass are zero-based pass numbers, with -1 for never. adb answers only on
// its pass, while the loader path appears on its pass and stays on every later pass.
class ScriptedProbe : public TConnectionProbe {
  public:
    int adbAtPass = -1, loaderAtPass = -1;
    bool maskRom = false;
    int adbCalls = 0, pathCalls = 0, maskRomCalls = 0;
    bool MaskRomTabletPresent() override {
        ++maskRomCalls;
        return maskRom;
    }
    // The pre-increment minus one turns the call count into the zero-based number of the current
    // pass.
    bool IsDeviceConnected() override { return ++adbCalls - 1 == adbAtPass; }
    std::string GetDevicePath() override {
        ++pathCalls;
        return pathCalls - 1 >= loaderAtPass && loaderAtPass >= 0 ? "usb:1-2" : "";
    }
    // Only the path the loader returns counts as ready, so an empty path never succeeds.
    bool TestUnitReady(const std::string& path) override { return path == "usb:1-2"; }
};

// With nothing answering, every one of the 21 passes asks adb, asks for a loader path and waits
// once. found ends false.
TEST(ConnectionCheck, TwentyOnePassesWhenNothingAnswers) {
    ScriptedProbe probe;
    CountingSleeper sleeper;
    bool found = true;
    int mode = 7;
    TCheckDeviceConnectThread::RunCheck(probe, sleeper, {}, found, mode);
    EXPECT_FALSE(found);
    EXPECT_EQ(probe.adbCalls, 21);
    EXPECT_EQ(probe.pathCalls, 21);
    EXPECT_EQ(sleeper.sleeps, 21);
}

TEST(ConnectionCheck, AdbFirstThenLoader) {
    CountingSleeper sleeper;
    bool found;
    int mode;
    ScriptedProbe adb;
    adb.adbAtPass = 3;
    TCheckDeviceConnectThread::RunCheck(adb, sleeper, {}, found, mode);
    EXPECT_TRUE(found);
    EXPECT_EQ(mode, 0);
    // adb answers on pass 3, so it is asked four times and the loop stops at once with mode 0.
    EXPECT_EQ(adb.adbCalls, 4);
    ScriptedProbe loader;
    loader.loaderAtPass = 2;
    TCheckDeviceConnectThread::RunCheck(loader, sleeper, {}, found, mode);
    EXPECT_TRUE(found);
    EXPECT_EQ(mode, 1);
    // The loader shows on pass 2 after adb has said no three times, because adb is asked before
    // the loader in each pass; mode 1 is the loader.
    EXPECT_EQ(loader.adbCalls, 3);
}

// A tablet in its boot ROM is named on the first pass, before adb is asked anything and
// without a wait.
TEST(ConnectionCheck, MaskRomEndsTheFirstPassBeforeAdb) {
    CountingSleeper sleeper;
    bool found = false;
    int mode = -1;
    ScriptedProbe probe;
    probe.maskRom = true;
    probe.adbAtPass = 0;
    TCheckDeviceConnectThread::RunCheck(probe, sleeper, {}, found, mode);
    EXPECT_TRUE(found);
    EXPECT_EQ(mode, TCheckDeviceConnectThread::kModeMaskRom);
    EXPECT_EQ(probe.maskRomCalls, 1);
    // No adb call, no path query and no wait: the boot ROM check ends the first pass by itself.
    EXPECT_EQ(probe.adbCalls, 0);
    EXPECT_EQ(probe.pathCalls, 0);
    EXPECT_EQ(sleeper.sleeps, 0);
}

// Blocks in its wait until the worker is told to stop.
class BlockingSleeper : public Sleeper {
  public:
    std::atomic<int> sleeps{0};
    // Waits on a local condition variable whose predicate is never true, so it returns only when
    // stop is requested. Returning false then ends the check.
    bool Sleep(int, std::stop_token stop) override {
        ++sleeps;
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        // The stop_token overload of wait wakes when a stop is requested.
        wake.wait(lock, stop, [] { return false; });
        return false;
    }
};

// The worker thread blocks in its first wait. Destroying the check requests a stop and joins,
// after which the result must have been posted through the inline executor exactly once, with
// found false.
TEST(ConnectionCheck, WorkerReportsThroughTheExecutorAndStopsEarly) {
    BlockingSleeper sleeper;
    std::atomic<int> results{0};
    std::atomic<bool> foundSeen{true};
    {
        TCheckDeviceConnectThread check([] { return std::make_unique<ScriptedProbe>(); }, sleeper,
                                        InlineExecutor(),
                                        [&](bool found, int) {
                                            foundSeen = found;
                                            ++results;
                                        });
        check.Start();
        // Polls until the worker has reached its wait, so the stop lands during the wait and not
        // before it.
        ASSERT_TRUE(slabkit::testing::Eventually([&] { return sleeper.sleeps > 0; }));
        ASSERT_EQ(sleeper.sleeps, 1);
    }  // destruction asks the worker to stop and waits for it
    EXPECT_EQ(results, 1);
    EXPECT_FALSE(foundSeen);
    EXPECT_EQ(sleeper.sleeps, 1);
}

// Each test gets a temporary folder with lib and rules.d. The destructor clears the folder
// override so that MarkersGoToSetIni does not leak into other tests.
class DriverInstall : public ::testing::Test {
  protected:
    DriverInstall() {
        std::filesystem::create_directories(Folder() + "lib");
        std::filesystem::create_directories(Folder() + "rules.d");
    }
    ~DriverInstall() override { SetProgramFolderOverride(""); }
    std::string Folder() const { return dir_.Path(); }
    FProgramFolders Installation(bool installed) const {
        FProgramFolders folders;
        folders.installed = installed;
        // Every folder points into the temporary folder, so nothing outside it is read or written.
        folders.program = folders.config = folders.data = folders.share = Folder();
        folders.library = Folder() + "lib/";
        return folders;
    }
    std::string Installer() const { return Folder() + "lib/" + kUdevInstallerName; }
    void PlaceInstaller() const {
        std::ofstream(Installer()) << "installer";
        // owner_all makes the file executable and leaves group and others without write rights,
        // which SafeToElevate requires.
        std::filesystem::permissions(Installer(), std::filesystem::perms::owner_all);
    }
    // Runs one worker to its end and returns what it launched and reported.
    std::pair<std::vector<std::string>, std::vector<TDriverOutcome>> Run(TDriverStep step,
                                                                         bool accessMissing) {
        // Run: the launcher records each program and checks that it gets no parameters;
        // accessMissing is what the access check returns.
        std::vector<std::string> launched;
        std::vector<TDriverOutcome> outcomes;
        {
            TInstallDriverThread worker(
                std::move(step),
                [&](const std::string& program, const std::vector<std::string>& params) {
                    EXPECT_TRUE(params.empty());
                    launched.push_back(program);
                },
                [accessMissing] { return accessMissing; }, InlineExecutor(),
                [&](TDriverOutcome outcome) { outcomes.push_back(outcome); });
            worker.Start();
        }  // joined
        return {launched, outcomes};
    }

  private:
    slabkit::testing::TempFolder dir_;
};

TEST_F(DriverInstall, PortableProgramStartsItsInstallerOnlyWhenShippedAndAlwaysReportsDone) {
    const std::vector<std::string> udev = {Folder() + "rules.d/"};
    // No installer present gives Nothing.
    EXPECT_EQ(DecideDriverStep(Installation(false), udev).kind, TDriverStepKind::Nothing);
    std::ofstream(Installer()) << "installer";
    EXPECT_EQ(DecideDriverStep(Installation(false), udev).kind,
              TDriverStepKind::Nothing);  // not executable
    PlaceInstaller();
    // Rules already in a udev folder do not matter to a portable program.
    std::ofstream(Folder() + "rules.d/" + kUdevRulesFileName) << "# rules\n";
    const TDriverStep step = DecideDriverStep(Installation(false), udev);
    EXPECT_EQ(step.kind, TDriverStepKind::RunInstaller);
    EXPECT_EQ(step.installer, Installer());

    // For a portable program, a RunInstaller step launches the installer and reports
    // InstallerStarted even though access is missing.
    auto [launched, outcomes] = Run(step, true);
    EXPECT_EQ(launched, std::vector<std::string>{Installer()});
    EXPECT_EQ(outcomes, std::vector<TDriverOutcome>{TDriverOutcome::InstallerStarted});

    // A default step launches nothing and still reports one outcome, NothingStarted.
    std::tie(launched, outcomes) = Run(TDriverStep{}, false);
    EXPECT_TRUE(launched.empty());
    EXPECT_EQ(outcomes, std::vector<TDriverOutcome>{TDriverOutcome::NothingStarted});
}

TEST_F(DriverInstall, InstalledPackageWithShippedRulesOnlyChecksAccess) {
    PlaceInstaller();
    const std::vector<std::string> udev = {Folder() + "etc/", Folder() + "rules.d/"};
    // Not shipped (say installed into a prefix udev does not read): the installer runs.
    EXPECT_EQ(DecideDriverStep(Installation(true), udev).kind, TDriverStepKind::RunInstaller);
    std::ofstream(Folder() + "rules.d/" + kUdevRulesFileName) << "# rules\n";
    const TDriverStep step = DecideDriverStep(Installation(true), udev);
    // With the rules in one of the udev folders, an installed package only checks access.
    ASSERT_EQ(step.kind, TDriverStepKind::CheckAccess);

    for (const bool missing : {false, true}) {
        const auto [launched, outcomes] = Run(step, missing);
        EXPECT_TRUE(launched.empty());  // never a pkexec prompt
        // The access result maps directly to the outcome, and no program is launched either way.
        EXPECT_EQ(outcomes, std::vector<TDriverOutcome>{missing ? TDriverOutcome::AccessMissing
                                                                : TDriverOutcome::AccessReady});
    }
}

TEST_F(DriverInstall, InstallerOthersMayChangeIsNeverStartedAsRoot) {
    PlaceInstaller();
    ASSERT_TRUE(SafeToElevate(Installer()));
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        std::string path;
        fs::perms add;
    };
    // Each case adds one write permission and removes it again at the end, so every case starts
    // from the one sound installer checked above.
    const Case cases[] = {
        {"group-writable installer", Installer(), fs::perms::group_write},
        {"world-writable installer", Installer(), fs::perms::others_write},
        {"world-writable folder", Folder() + "lib", fs::perms::others_write},
    };
    for (const Case& c : cases) {
        fs::permissions(c.path, c.add, fs::perm_options::add);
        EXPECT_FALSE(SafeToElevate(Installer())) << c.what;
        // An installer that SafeToElevate refuses is treated as not shipped, so the step is
        // Nothing.
        EXPECT_EQ(DecideDriverStep(Installation(false), {}).kind, TDriverStepKind::Nothing)
            << c.what;
        fs::permissions(c.path, c.add, fs::perm_options::remove);
    }
    // A link in the installer's place, even to a sound program, is refused.
    fs::rename(Installer(), Folder() + "real");
    fs::create_symlink(Folder() + "real", Installer());
    EXPECT_FALSE(SafeToElevate(Installer()));
    // A path that does not exist is refused too.
    EXPECT_FALSE(SafeToElevate(Folder() + "lib/missing"));
}

TEST_F(DriverInstall, MarkersGoToSetIni) {
    // The override sends the settings file into the temporary folder; the fixture's destructor
    // clears it.
    SetProgramFolderOverride(Folder());
    std::tm date{};
    // tm_year counts from 1900 and tm_mon from zero, so DATE adds 1900 and 1 and pads month and
    // day to two digits.
    date.tm_year = 112;
    date.tm_mon = 2;
    date.tm_mday = 7;
    WriteDriverMarkers(date);
    EXPECT_EQ(ReadSetting("Driver", "ADB", ""), "1");
    EXPECT_EQ(ReadSetting("Driver", "RK", ""), "30");
    EXPECT_EQ(ReadSetting("Driver", "DATE", ""), "20120307");
}

}  // namespace
