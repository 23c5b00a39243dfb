// The APK workers against the simulated tablet: the real runner and interactive shell,
// the fake adb installing into and listing /data/app of a demo state folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "apk/apk_backup_thread.h"
#include "apk/apk_install_thread.h"
#include "foundation/command_runner.h"
#include "foundation/thread_owner.h"
#include "support/demo_tablet.h"
#include "support/read_file.h"

namespace slabkit {
namespace {

// The demo tablet's adb serial, which every command of the workers names.
constexpr char kSerial[] = "20120611RK29A0B1";

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testing::ReadFile;

// Events of a worker as texts, raised on its own thread.
class EventLog {
  public:
    // Locked because worker callbacks add events from the worker's thread while the test may read.
    void Add(const std::string& event) {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
    }
    // Returns a copy so the caller reads it without holding the lock.
    std::vector<std::string> Events() {
        std::lock_guard lock(mutex_);
        return events_;
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> events_;
};

class ApkSimulatorTest : public ::testing::Test {
  protected:
    // base is the demo state's parent, and "pc" under it holds the computer-side files. The demo
    // state must already have its root.
    void SetUp() override {
        fs::create_directories(base / "pc");
        ASSERT_TRUE(fs::is_directory(state / "root"));
    }

    std::string Apk(const std::string& name) {
        const fs::path path = base / "pc" / name;
        // Each file starts with the zip signature and then its own name, so contents differ and
        // can be compared after install.
        std::ofstream(path, std::ios::binary) << "PK\x03\x04 package " << name;
        return path.string();
    }

    // Sorted because directory iteration order is unspecified.
    std::vector<std::string> InstalledPackages() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(state / "root" / "data" / "app")) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Progress is logged as "percent done/total", failures as "name: reason" and the end as
    // "finish". Successful files log nothing; the wait is capped at 60 s.
    std::vector<std::string> RunInstall(TAPKInstallThread::Options options) {
        options.OnProgress = [this](int percent, int done, int total) {
            log.Add(std::to_string(percent) + " " + std::to_string(done) + "/" +
                    std::to_string(total));
        };
        options.OnFileDone = [this](const TApkFileResult& result) {
            if (!result.ok)
                log.Add(fs::path(result.file).filename().string() + ": " + result.reason);
        };
        options.OnFinish = [this] { log.Add("finish"); };
        auto worker = TAPKInstallThread::Start(std::move(options), threads);
        EXPECT_TRUE(worker->WaitFinished(60s));
        return log.Events();
    }

    testing::DemoTablet tablet;
    const fs::path state = tablet.State();
    const fs::path base = state.parent_path();
    EventLog log;
    TThreadOwner threads;
};

// Folder install takes every top-level file whatever its extension but does not descend into sub.
// The failure line is filtered out because its place among the progress events is not fixed; with
// two files the count is 2, so progress runs 1/2 then 2/2.
TEST_F(ApkSimulatorTest, FolderInstallTakesEveryFileButNoSubFolder) {
    fs::create_directories(base / "pc" / "sub");
    Apk("a.apk");
    std::ofstream(base / "pc" / "notes.txt") << "not a package";
    Apk("sub/inner.apk");
    TAPKInstallThread::Options options;
    options.serial = [] { return std::string(kSerial); };
    options.Folder = (base / "pc").string();
    const auto events = RunInstall(std::move(options));
    // notes.txt is tried, refused by the tablet, and named as failed.
    std::vector<std::string> progress;
    for (const std::string& event : events)
        if (event != "notes.txt: INSTALL_FAILED_INVALID_APK") progress.push_back(event);
    EXPECT_EQ(events.size(), 4u);
    EXPECT_EQ(progress, (std::vector<std::string>{"50 1/2", "100 2/2", "finish"}));
    const std::string adbLog = ReadFile(state / "adb.log");
    EXPECT_NE(adbLog.find("notes.txt"), std::string::npos);
    // inner.apk never reached adb, so the subfolder was never read.
    EXPECT_EQ(adbLog.find("inner.apk"), std::string::npos);
    const auto installed = InstalledPackages();
    // The fake adb installs a.apk under the name a-1.apk.
    EXPECT_NE(std::find(installed.begin(), installed.end(), "a-1.apk"), installed.end());
}

TEST_F(ApkSimulatorTest, EightFilesReportTiesToEven) {
    TAPKInstallThread::Options options;
    options.serial = [] { return std::string(kSerial); };
    for (int i = 1; i <= 8; ++i) options.Files.push_back(Apk("p" + std::to_string(i) + ".apk"));
    const std::vector<std::string> events = RunInstall(std::move(options));
    std::vector<std::string> percents;
    for (const std::string& event : events) percents.push_back(event.substr(0, event.find(' ')));
    // Halves round to even: 12.5 gives 12, 37.5 gives 38, 62.5 gives 62 and 87.5 gives 88.
    EXPECT_EQ(percents, (std::vector<std::string>{"12", "25", "38", "50", "62", "75", "88", "100",
                                                  "finish"}));
    // The demo state already holds three packages before these eight are added.
    EXPECT_EQ(InstalledPackages().size(), 3u + 8u);
}

TEST_F(ApkSimulatorTest, NonAsciiNamesAreInstalledFromTheirEscapedCopy) {
    // This tablet's adb cannot push a name with bytes >= 0x80.
    std::ofstream(state / "flags", std::ios::app) << "ascii_names_only=1\n";
    fs::create_directories(base / "tmp");
    const std::vector<std::string> files = {Apk("\xD3\xCE\xCF\xB7.apk"), Apk("game.apk")};
    TAPKInstallThread::Options direct;
    direct.serial = [] { return std::string(kSerial); };
    direct.Files = {files[0]};
    // The failure is the first event, so OnFileDone fires before that file's progress. Its reason
    // names the file's own path, since no copy was made.
    EXPECT_EQ(RunInstall(std::move(direct))[0],
              "\xD3\xCE\xCF\xB7.apk: failed to copy '" + files[0] +
                  "' to '/data/local/tmp/\xD3\xCE\xCF\xB7.apk': Invalid argument");

    TAPKInstallThread::Options options;
    options.serial = [] { return std::string(kSerial); };
    options.Files = files;
    // With CopiesParent set, a non-ASCII file is copied into a slabkit-install- folder below it,
    // in subfolder 1. Each byte of 0x80 or above becomes an underscore and two hex digits; ASCII
    // names are pushed from where they lie.
    options.CopiesParent = (base / "tmp").string() + "/";
    RunInstall(std::move(options));
    const auto installed = InstalledPackages();
    EXPECT_NE(std::find(installed.begin(), installed.end(), "_D3_CE_CF_B7-1.apk"), installed.end());
    EXPECT_NE(std::find(installed.begin(), installed.end(), "game-1.apk"), installed.end());
    // The escaped copy carries the original's bytes unchanged.
    EXPECT_EQ(ReadFile(state / "root/data/app/_D3_CE_CF_B7-1.apk"), ReadFile(files[0]));
    const std::string adbLog = ReadFile(state / "adb.log");
    EXPECT_NE(adbLog.find((base / "tmp").string() + "/slabkit-install-"), std::string::npos);
    EXPECT_NE(adbLog.find("/1/_D3_CE_CF_B7.apk\"]"), std::string::npos) << adbLog;
    EXPECT_NE(adbLog.find("\"" + files[1] + "\"]"), std::string::npos);  // from where it lies
    // The worker removes its copies, leaving the parent empty.
    EXPECT_TRUE(fs::is_empty(base / "tmp"));
}

TEST_F(ApkSimulatorTest, BackupOfFourPackagesFillsTheDatedFolder) {
    // Adds a fourth package next to the demo's three, so progress steps by 25.
    std::ofstream(state / "root" / "data" / "app" / "net.fourth-3.apk") << "PK\x03\x04 4";
    std::tm t{};
    t.tm_year = 112;
    t.tm_mon = 5;
    t.tm_mday = 11;
    t.tm_hour = 15;
    t.tm_min = 4;
    t.tm_sec = 5;
    TAPKBackupThread::Options options;
    options.serial = [] { return std::string(kSerial); };
    // The dated folder comes from the root joined with the name formed from t.
    options.Folder = BackupTargetFolder((base / "pc" / "APK").string(), t);
    options.OnProgress = [this](int percent) { log.Add(std::to_string(percent)); };
    options.OnFinish = [this] { log.Add("finish"); };
    options.OnFileDone = [this](const TApkFileResult& result) {
        if (!result.ok) log.Add(result.file + ": " + result.reason);
    };
    ASSERT_TRUE(TAPKBackupThread::Start(options, threads)->WaitFinished(60s));
    EXPECT_EQ(log.Events(), (std::vector<std::string>{"25", "50", "75", "100", "finish"}));
    const fs::path dated = base / "pc" / "APK" / "2012-06-11 15-04-05";
    for (const char* name : {"com.example.reader-1.apk", "com.tovix.market-2.apk",
                             "org.demo.game-1.apk", "net.fourth-3.apk"}) {
        EXPECT_EQ(ReadFile(dated / name), ReadFile(state / "root" / "data" / "app" / name)) << name;
    }
    // Exactly the four pulled packages and nothing else land in the dated folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dated), fs::directory_iterator()), 4);
}

TEST_F(ApkSimulatorTest, EmptyDataAppGivesAnEmptyDatedFolderAndAnImmediateFinish) {
    for (const auto& entry : fs::directory_iterator(state / "root" / "data" / "app")) {
        fs::remove(entry.path());
    }
    TAPKBackupThread::Options options;
    options.serial = [] { return std::string(kSerial); };
    options.Folder = (base / "pc" / "APK" / "2012-06-11 15-04-05").string();
    options.OnProgress = [this](int percent) { log.Add(std::to_string(percent)); };
    options.OnFinish = [this] { log.Add("finish"); };
    ASSERT_TRUE(TAPKBackupThread::Start(options, threads)->WaitFinished(60s));
    // No package means no progress event at all, only finish; the dated folder is still created,
    // and left empty.
    EXPECT_EQ(log.Events(), std::vector<std::string>{"finish"});
    EXPECT_TRUE(fs::is_directory(options.Folder));
    EXPECT_TRUE(fs::is_empty(options.Folder));
}

}  // namespace
}  // namespace slabkit
