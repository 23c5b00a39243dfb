// End to end through the simulated tablet: packages of every kind flashed by the real
// loader transport into the simulator's storage file, and slabkit-cli doing the same.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>

#include "archive_support.h"
#include "broken_images.h"
#include "device/loader/usb_lib.h"
#include "flash/flash_rom_thread.h"
#include "flash/flash_session.h"
#include "flash/flash_texts.h"
#include "flash/scratch_folder.h"
#include "flash_test_support.h"

extern char** environ;

namespace slabkit {
namespace {

namespace texts = flash_texts;
using testing::CountingSleeper;
using testing::TempDir;

// A simulated tablet in its loader; SLABKIT_SIMULATOR points at it while it lives.
class SimulatedTablet {
  public:
    SimulatedTablet() {
        testing::WriteBytes(dir_ / "mode", "loader\n");
        testing::WriteBytes(dir_ / "usb", "format_polls=2\n");
        setenv("SLABKIT_SIMULATOR", dir_.Path().c_str(), 1);
        setenv("TMPDIR", dir_.Path().c_str(), 1);
    }
    ~SimulatedTablet() {
        unsetenv("SLABKIT_SIMULATOR");
        unsetenv("TMPDIR");
    }
    // A portable copy of slabkit-cli in a program folder of its own (its fake adb beside
    // it), so that what it keeps in its data folder (the flash log) stays with the test.
    std::string Cli() const {
        const std::string program = dir_ / "program";
        if (!std::filesystem::exists(program + "/slabkit-cli")) {
            std::filesystem::create_directories(program);
            std::filesystem::copy_file(SLABKIT_BIN_DIR "/slabkit-cli", program + "/slabkit-cli");
            std::filesystem::create_directory_symlink(SLABKIT_BIN_DIR "/simulator",
                                                      program + "/simulator");
        }
        return program + "/slabkit-cli";
    }
    // The flash log of that program (and of the sessions given it as their LogPath).
    std::string LogPath() const { return dir_ / "program/flash.log"; }
    std::string FlashLog() const { return testing::ReadText(LogPath()); }
    const TempDir& Dir() const { return dir_; }
    // The loader's command log, one command per line.
    std::string LoaderLog() const {
        std::vector<uint8_t> bytes = testing::ReadBytes(dir_ / "loader.log");
        return std::string(bytes.begin(), bytes.end());
    }
    bool Formatted() const { return LoaderLog().find("FORMAT") != std::string::npos; }
    bool Written() const { return LoaderLog().find("WRITE_LBA") != std::string::npos; }
    std::string Mode() const {
        std::vector<uint8_t> bytes = testing::ReadBytes(dir_ / "mode");
        return std::string(bytes.begin(), bytes.end());
    }
    std::string Storage(uint64_t lba, size_t size) const {
        std::ifstream in(dir_ / "storage.img", std::ios::binary);
        in.seekg(std::streamoff(lba * kSectorSize));
        std::string bytes(size, '\0');
        in.read(bytes.data(), std::streamsize(size));
        bytes.resize(size_t(in.gcount()));
        return bytes;
    }
    // Every expected write of `layout` is in the storage file, byte for byte.
    void ExpectFlashed(const firmware::FImageLayout& layout) const {
        for (const firmware::FExpectedWrite& write : firmware::ExpectedWrites(layout)) {
            for (uint32_t lba : write.lbas) {
                EXPECT_TRUE(Storage(lba, write.bytes.size()) ==
                            std::string(write.bytes.begin(), write.bytes.end()))
                    << write.name << " at LBA " << lba;
            }
        }
    }

  private:
    TempDir dir_;
};

struct SessionLog {
    std::vector<std::string> texts;
    std::vector<std::string> errors;
    std::vector<std::string> details;
    std::vector<FFlashResult> done;
    std::vector<int> revivePercents;
};

SessionLog Flash(const std::string& package, Sleeper& sleeper, const std::string& logPath = "",
                 bool revive = false) {
    SessionLog log;
    TUSBLib usb(sleeper);
    TFlashSession session(usb, InlineExecutor(), sleeper);
    if (!logPath.empty()) session.LogPath = logPath;
    session.Revive = revive;
    session.OnReviveProgress = [&](int percent, const std::string&) {
        log.revivePercents.push_back(percent);
    };
    session.OnStatusText = [&](const std::string& t) { log.texts.push_back(t); };
    session.OnCheckError = [&](const std::string& t, const std::string& detail) {
        log.errors.push_back(t);
        log.details.push_back(detail);
    };
    session.OnFlashProgress = [&](int, const std::string& t) {
        if (log.texts.empty() || log.texts.back() != t) log.texts.push_back(t);
    };
    session.OnFlashDone = [&](const FFlashResult& r) { log.done.push_back(r); };
    session.Start(package);
    session.Join();
    return log;
}

std::string Writing(const char* name) {
    return std::string(texts::kWritingPrefix) + name + texts::kWritingSuffix;
}

std::string FileBytes(const std::string& path) {
    std::vector<uint8_t> bytes = testing::ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

TEST(FlashThroughSimulator, EveryPackageKindLeavesExactlyTheImageOnTheTablet) {
    const firmware::FImageLayout standard = firmware::StandardLayout(200000, 3);
    const firmware::FImageLayout fixture = testing::FixtureImageLayout();
    struct Case {
        const char* what;
        const firmware::FImageLayout* layout;
        std::function<std::string(const TempDir&, const std::string& image)> package;
        bool unpacks;
    };
    const Case cases[] = {
        {"bare image", &standard, [](const TempDir&, const std::string& image) { return image; },
         false},
        {"ZIP", &standard,
         [](const TempDir& d, const std::string& image) {
             EXPECT_TRUE(testing::MakeZip(d / "p.zip",
                                          {{"readme.txt", "x"}, {"update.img", FileBytes(image)}}));
             return d / "p.zip";
         },
         true},
        {"ZIP with the image in a sub-folder", &standard,
         [](const TempDir& d, const std::string& image) {
             EXPECT_TRUE(testing::MakeZip(d / "p.zip",
                                          {{"rom/", ""}, {"rom/UPDATE.IMG", FileBytes(image)}}));
             return d / "p.zip";
         },
         true},
        {"RAR 4", &fixture,
         [](const TempDir&, const std::string&) {
             return testing::FixturePath("package_rar4.rar");
         },
         true},
        {"RAR 5", &fixture,
         [](const TempDir&, const std::string&) {
             return testing::FixturePath("package_rar5.rar");
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimulatedTablet tablet;
        // Old contents must go: the format empties the storage first.
        testing::WriteBytes(tablet.Dir() / "storage.img",
                            std::string(0x3000 * kSectorSize, '\x77'));
        ASSERT_TRUE(firmware::WriteImageFile(tablet.Dir() / "rom.img", *c.layout));
        std::string package = c.package(tablet.Dir(), tablet.Dir() / "rom.img");

        CountingSleeper sleeper;
        SessionLog log = Flash(package, sleeper);
        ASSERT_EQ(log.done.size(), 1u) << (log.errors.empty() ? "" : log.errors[0]);
        EXPECT_TRUE(log.done[0].success) << log.done[0].text;
        tablet.ExpectFlashed(*c.layout);
        EXPECT_EQ(tablet.Storage(0x2000, 16), std::string(16, '\0'));  // formatted, unwritten
        EXPECT_EQ(tablet.Mode(), "normal\n");

        // The simulated loader erases in two busy answers (format_polls=2); every written
        // partition is then read back.
        const std::string formatting = std::string(texts::kFormatProgress) + " ";
        std::vector<std::string> expected;
        if (c.unpacks) expected.push_back(texts::kUnpacking);
        expected.insert(
            expected.end(),
            {texts::kScanningDevice, texts::kDeviceReady, texts::kFormatStart, formatting + "50%",
             formatting + "100%", texts::kFormatDone, texts::kDeviceReady, texts::kFlashStart});
        const std::vector<firmware::FExpectedWrite> writes = firmware::ExpectedWrites(*c.layout);
        for (const auto& write : writes) expected.push_back(Writing(write.name.c_str()));
        for (const auto& write : writes) {
            expected.push_back(std::string(texts::kVerifyingPrefix) + write.name +
                               texts::kVerifyingSuffix);
        }
        expected.push_back(texts::kFlashWrittenRestarting);
        EXPECT_EQ(log.texts, expected);
    }
}

TEST(FlashThroughSimulator, SilentLoaderEndsTheCheckWithAnError) {
    SimulatedTablet tablet;
    testing::WriteBytes(tablet.Dir() / "usb", "fault=silent\n");
    ASSERT_TRUE(
        firmware::WriteImageFile(tablet.Dir() / "rom.img", firmware::StandardLayout(20000)));
    CountingSleeper sleeper;
    SessionLog log = Flash(tablet.Dir() / "rom.img", sleeper);
    EXPECT_EQ(log.errors, std::vector<std::string>{texts::kLoaderTimeout});
    EXPECT_TRUE(log.done.empty());
    EXPECT_EQ(tablet.Storage(0, 16), "");
}

// Real but shortened waits (1/50): the fake adb is a separate process that switches the
// tablet into its loader a moment after it starts, and the check's counted tries are
// the budget it gets.
class ShortSleeper final : public Sleeper {
  public:
    bool Sleep(int ms, std::stop_token stop) override {
        ++sleeps;
        return DefaultSleeper().Sleep(std::max(1, ms / 50), stop);
    }
    std::atomic<int> sleeps{0};
};

TEST(FlashThroughSimulator, TabletInNormalModeIsRebootedIntoItsLoaderThenFlashed) {
    SimulatedTablet tablet;
    testing::WriteBytes(tablet.Dir() / "mode", "normal\n");
    testing::WriteBytes(tablet.Dir() / "serial", "SIM0001\n");
    firmware::FImageLayout layout = firmware::StandardLayout(50000, 9);
    ASSERT_TRUE(firmware::WriteImageFile(tablet.Dir() / "rom.img", layout));
    ShortSleeper sleeper;
    SessionLog log = Flash(tablet.Dir() / "rom.img", sleeper);
    ASSERT_EQ(log.done.size(), 1u) << (log.errors.empty() ? "" : log.errors[0]);
    EXPECT_TRUE(log.done[0].success) << log.done[0].text;
    tablet.ExpectFlashed(layout);
    EXPECT_EQ(tablet.Mode(), "normal\n");
    EXPECT_NE(FileBytes(tablet.Dir() / "adb.log").find("bootloader"), std::string::npos);
}

// A tablet in its boot ROM is refused by the check at once: no reboot is asked of adb
// and no command reaches the bus.
TEST(FlashThroughSimulator, MaskRomTabletIsRefusedWithoutAskingAdb) {
    SimulatedTablet tablet;
    testing::WriteBytes(tablet.Dir() / "mode", "maskrom\n");
    testing::WriteBytes(tablet.Dir() / "serial", "SIM0001\n");
    ASSERT_TRUE(
        firmware::WriteImageFile(tablet.Dir() / "rom.img", firmware::StandardLayout(20000)));
    CountingSleeper sleeper;
    SessionLog log = Flash(tablet.Dir() / "rom.img", sleeper);
    EXPECT_EQ(log.errors, std::vector<std::string>{texts::kMaskRomTablet});
    EXPECT_TRUE(log.done.empty());
    EXPECT_EQ(FileBytes(tablet.Dir() / "adb.log").find("reboot"), std::string::npos);
    EXPECT_EQ(tablet.LoaderLog(), "");
    EXPECT_EQ(tablet.Mode(), "maskrom\n");
}

// Scratch folders left in `folder`.
std::vector<std::string> ScratchFolders(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(kScratchPrefix, 0) == 0) found.push_back(name);
    }
    return found;
}

// Runs a program with `args`, its output in `out`; returns the exit status.
int RunProgram(const std::vector<std::string>& args, const std::string& out) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Revive: a tablet in mask ROM gets the package's own loader file, its loader comes up,
// and the package lands on it byte for byte, in one session.
TEST(FlashThroughSimulator, ReviveBringsAMaskRomTabletUpAndFlashesThePackage) {
    SimulatedTablet tablet;
    testing::WriteBytes(tablet.Dir() / "mode", "maskrom\n");
    const firmware::FImageLayout layout = firmware::StandardLayout(70000, 8);
    ASSERT_TRUE(firmware::WriteImageFile(tablet.Dir() / "rom.img", layout));
    ASSERT_TRUE(testing::MakeZip(tablet.Dir() / "rom.zip",
                                 {{"update.img", FileBytes(tablet.Dir() / "rom.img")}}));
    CountingSleeper sleeper;
    const SessionLog log = Flash(tablet.Dir() / "rom.zip", sleeper, tablet.LogPath(), true);
    ASSERT_TRUE(log.errors.empty()) << log.errors[0] << ": " << log.details[0];
    ASSERT_EQ(log.done.size(), 1u);
    EXPECT_TRUE(log.done[0].success) << log.done[0].Describe();
    tablet.ExpectFlashed(layout);
    EXPECT_EQ(tablet.Mode(), "normal\n");
    EXPECT_EQ(FileBytes(tablet.Dir() / "bootrom.log"),
              "ENTRY 0x0471 6144 CRC_OK\nENTRY 0x0472 40960 CRC_OK\nLOADER_STARTED\n");
    // The loader file's stages come before the flash's, each entry named.
    const auto at = [&](const std::string& text) {
        return std::find(log.texts.begin(), log.texts.end(), text) - log.texts.begin();
    };
    const long ddr = at(std::string(texts::kRevivePushing) + " rk29_ddr");
    const long usb = at(std::string(texts::kRevivePushing) + " rk29_usbplug");
    const long started = at(texts::kReviveStarted);
    ASSERT_LT(started, long(log.texts.size()));
    EXPECT_LT(ddr, usb);
    EXPECT_LT(usb, started);
    EXPECT_LT(started, at(texts::kFormatStart));
    EXPECT_EQ(log.revivePercents, (std::vector<int>{0, 13, 100}));
    const std::string record = tablet.FlashLog();
    EXPECT_NE(record.find("revive: "), std::string::npos) << record;
    EXPECT_NE(record.find(texts::kReviveStarted), std::string::npos) << record;
}

// A package whose loader file cannot revive the tablet is refused before anything is
// sent: no control transfer, the tablet still in mask ROM.
TEST(FlashThroughSimulator, ReviveRefusesAnUnusableLoaderFileBeforeSendingAnything) {
    struct Case {
        const char* what;
        std::function<void(firmware::FImageLayout&)> change;
        std::string error;
    };
    const Case cases[] = {
        {"no loader file", [](auto& l) { l.boot.reset(); }, texts::kReviveNoLoaderFile},
        {"a damaged one", [](auto& l) { l.boot->badChecksum = true; }, texts::kReviveLoaderDamaged},
        {"another chip's", [](auto& l) { l.boot->chip = 0x70; },
         std::string(texts::kReviveLoaderChipHead) + "RK31xx" + texts::kReviveLoaderChipTail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimulatedTablet tablet;
        testing::WriteBytes(tablet.Dir() / "mode", "maskrom\n");
        firmware::FImageLayout layout = firmware::StandardLayout(20000);
        c.change(layout);
        ASSERT_TRUE(firmware::WriteImageFile(tablet.Dir() / "rom.img", layout));
        CountingSleeper sleeper;
        const SessionLog log = Flash(tablet.Dir() / "rom.img", sleeper, tablet.LogPath(), true);
        EXPECT_EQ(log.errors, std::vector<std::string>{c.error});
        EXPECT_FALSE(log.details.empty() || log.details[0].empty());
        EXPECT_TRUE(log.done.empty());
        EXPECT_FALSE(std::filesystem::exists(tablet.Dir() / "control.log"));
        EXPECT_EQ(tablet.Mode(), "maskrom\n");
    }
}

// The boot ROM takes the entries but does not run the loader (a byte changed on the way):
// the session says so, and the tablet is left in mask ROM, nothing formatted or written.
TEST(FlashThroughSimulator, ALoaderThatDoesNotStartLeavesTheTabletInMaskRomWithAClearMessage) {
    SimulatedTablet tablet;
    testing::WriteBytes(tablet.Dir() / "mode", "maskrom\n");
    testing::WriteBytes(tablet.Dir() / "usb", "bootrom_corrupt=0x472\n");
    ASSERT_TRUE(
        firmware::WriteImageFile(tablet.Dir() / "rom.img", firmware::StandardLayout(20000)));
    CountingSleeper sleeper;
    const SessionLog log = Flash(tablet.Dir() / "rom.img", sleeper, tablet.LogPath(), true);
    EXPECT_EQ(log.errors, std::vector<std::string>{texts::kReviveNotStarted});
    ASSERT_EQ(log.details.size(), 1u);
    EXPECT_NE(log.details[0].find("still in mask ROM"), std::string::npos) << log.details[0];
    EXPECT_EQ(tablet.Mode(), "maskrom\n");
    EXPECT_FALSE(tablet.Formatted());
    EXPECT_FALSE(tablet.Written());
    const std::string record = tablet.FlashLog();
    EXPECT_NE(record.find(texts::kReviveNotStarted), std::string::npos) << record;
}

// slabkit-cli revive: a mask ROM tablet revived and flashed from a ZIP in one command.
TEST(FlashThroughSimulator, CliRevivesAMaskRomTablet) {
    SimulatedTablet tablet;
    const std::string cli = tablet.Cli();
    const std::string out = tablet.Dir() / "out.txt";
    testing::WriteBytes(tablet.Dir() / "mode", "maskrom\n");
    firmware::FImageLayout layout = firmware::StandardLayout(90000, 9);
    layout.boot->usb[0].delayMs = 20;
    ASSERT_TRUE(firmware::WriteImageFile(tablet.Dir() / "rom.img", layout));
    ASSERT_TRUE(testing::MakeZip(tablet.Dir() / "rom.zip",
                                 {{"rockdev/update.img", FileBytes(tablet.Dir() / "rom.img")}}));
    EXPECT_EQ(
        RunProgram({cli, "--simulator", tablet.Dir().Path(), "revive", tablet.Dir() / "rom.zip"},
                   out),
        0)
        << FileBytes(out);
    const std::string printed = FileBytes(out);
    EXPECT_NE(printed.find(std::string(texts::kRevivePushing) + " rk29_usbplug"), std::string::npos)
        << printed;
    EXPECT_NE(printed.find(texts::kFlashSucceeded), std::string::npos) << printed;
    tablet.ExpectFlashed(layout);
    EXPECT_EQ(tablet.Mode(), "normal\n");
    EXPECT_TRUE(ScratchFolders(tablet.Dir().Path()).empty());
}

TEST(FlashThroughSimulator, CliFlashesAPackageAndFailsWithTheErrorText) {
    const std::string cli = std::string(SLABKIT_BIN_DIR) + "/slabkit-cli";
    SimulatedTablet tablet;
    firmware::FImageLayout layout = firmware::StandardLayout(100000, 5);
    ASSERT_TRUE(firmware::WriteImageFile(tablet.Dir() / "rom.img", layout));
    ASSERT_TRUE(testing::MakeZip(tablet.Dir() / "p.zip",
                                 {{"rom/update.img", FileBytes(tablet.Dir() / "rom.img")}}));
    std::string out = tablet.Dir() / "out.txt";

    EXPECT_EQ(
        RunProgram({cli, "--simulator", tablet.Dir().Path(), "flash", tablet.Dir() / "p.zip"}, out),
        0)
        << FileBytes(out);
    std::string printed = FileBytes(out);
    EXPECT_NE(printed.find(texts::kFlashSucceeded), std::string::npos) << printed;
    EXPECT_NE(printed.find(Writing("system")), std::string::npos) << printed;
    tablet.ExpectFlashed(layout);
    EXPECT_EQ(tablet.Mode(), "normal\n");

    EXPECT_TRUE(ScratchFolders(tablet.Dir().Path()).empty())
        << "the unpacked image stayed after success";

    testing::WriteBytes(tablet.Dir() / "text.img", "not firmware\n");
    EXPECT_EQ(
        RunProgram({cli, "--simulator", tablet.Dir().Path(), "flash", tablet.Dir() / "text.img"},
                   out),
        1);
    EXPECT_NE(FileBytes(out).find(texts::kNotAnImage), std::string::npos) << FileBytes(out);

    // A package whose image is damaged: refused after unpacking, and its folder goes too.
    firmware::FImageLayout damaged = layout;
    damaged.badParameterChecksum = true;
    ASSERT_TRUE(firmware::WriteImageFile(tablet.Dir() / "bad.img", damaged));
    ASSERT_TRUE(testing::MakeZip(tablet.Dir() / "bad.zip",
                                 {{"update.img", FileBytes(tablet.Dir() / "bad.img")}}));
    testing::WriteBytes(tablet.Dir() / "mode", "loader\n");
    EXPECT_EQ(
        RunProgram({cli, "--simulator", tablet.Dir().Path(), "flash", tablet.Dir() / "bad.zip"},
                   out),
        1);
    EXPECT_NE(FileBytes(out).find(texts::kFlashImageDamaged), std::string::npos) << FileBytes(out);
    EXPECT_NE(FileBytes(out).find("checksum"), std::string::npos) << FileBytes(out);
    EXPECT_TRUE(ScratchFolders(tablet.Dir().Path()).empty())
        << "the unpacked image stayed after a failure";

    EXPECT_EQ(RunProgram({cli, "image", tablet.Dir() / "p.zip"}, out), 0);
    printed = FileBytes(out);
    EXPECT_NE(printed.find("userdata"), std::string::npos) << printed;
    EXPECT_NE(printed.find("matches"), std::string::npos) << printed;
}

// Every broken image is refused before the tablet is formatted or written, by the whole
// flash and by the flash job on its own; the valid image they come from, with or without
// its MD5 trailer, still lands on the tablet byte for byte.
TEST(FlashThroughSimulator, BrokenImagesNeverReachTheTablet) {
    TempDir work;
    testing::SmallImage valid(work);
    for (const testing::BrokenImage& broken : testing::BrokenImages()) {
        SCOPED_TRACE(broken.what);
        SimulatedTablet tablet;
        std::vector<uint8_t> bytes = valid.bytes;
        broken.breakIt(bytes, valid);
        testing::WriteBytes(tablet.Dir() / "rom.img", std::string(bytes.begin(), bytes.end()));

        CountingSleeper sleeper;
        SessionLog log = Flash(tablet.Dir() / "rom.img", sleeper);
        EXPECT_TRUE(log.done.empty());
        EXPECT_EQ(log.errors, std::vector<std::string>{texts::kFlashImageDamaged});
        ASSERT_EQ(log.details.size(), 1u);
        EXPECT_NE(log.details[0].find(broken.reasonPart), std::string::npos) << log.details[0];

        TUSBLib usb(sleeper);
        TFlashROMThread job(usb, InlineExecutor(), sleeper);
        job.RomFile = tablet.Dir() / "rom.img";
        std::vector<FFlashResult> done;
        job.OnFlashDone = [&](const FFlashResult& r) { done.push_back(r); };
        job.Execute({});
        ASSERT_EQ(done.size(), 1u);
        EXPECT_FALSE(done[0].success);
        EXPECT_EQ(done[0].text, texts::kFlashImageDamaged);

        EXPECT_FALSE(tablet.Formatted()) << tablet.LoaderLog();
        EXPECT_FALSE(tablet.Written()) << tablet.LoaderLog();
        EXPECT_EQ(tablet.Storage(0, 16), "");
    }
    for (bool trailer : {false, true}) {
        SCOPED_TRACE(trailer ? "with MD5 trailer" : "without MD5 trailer");
        SimulatedTablet tablet;
        std::vector<uint8_t> bytes = valid.bytes;
        if (trailer) testing::SmallImage::AppendMd5(bytes, false);
        testing::WriteBytes(tablet.Dir() / "rom.img", std::string(bytes.begin(), bytes.end()));
        CountingSleeper sleeper;
        SessionLog log = Flash(tablet.Dir() / "rom.img", sleeper);
        ASSERT_EQ(log.done.size(), 1u) << (log.errors.empty() ? "" : log.details[0]);
        EXPECT_TRUE(log.done[0].success) << log.done[0].Describe();
        tablet.ExpectFlashed(testing::SmallValidLayout());
    }
}

TEST(FlashThroughSimulator, AWriteTheLoaderRefusesFailsTheFlashWithItsLba) {
    const std::string cli = std::string(SLABKIT_BIN_DIR) + "/slabkit-cli";
    SimulatedTablet tablet;
    // The storage ends inside "system", and the loader does not tell its size, so the
    // image is not refused up front: the loader refuses the write past its end.
    testing::WriteBytes(tablet.Dir() / "usb",
                        "format_polls=2\nflash_info=0\nstorage_sectors=0x31A040\n");
    ASSERT_TRUE(
        firmware::WriteImageFile(tablet.Dir() / "rom.img", firmware::StandardLayout(100000, 4)));
    const std::string out = tablet.Dir() / "out.txt";
    EXPECT_EQ(
        RunProgram({cli, "--simulator", tablet.Dir().Path(), "flash", tablet.Dir() / "rom.img"},
                   out),
        1);
    const std::string printed = FileBytes(out);
    EXPECT_NE(printed.find(texts::kFlashWriteRefused), std::string::npos) << printed;
    EXPECT_NE(printed.find("partition 'system', LBA 0x0031A040"), std::string::npos) << printed;
    EXPECT_NE(printed.find(texts::kFirmwareErased), std::string::npos) << printed;
    EXPECT_EQ(printed.find(texts::kFlashSucceeded), std::string::npos) << printed;
    // Nothing after the refused block was sent, and the tablet was not restarted.
    const std::string log = tablet.LoaderLog();
    EXPECT_NE(log.find("WRITE_LBA 0x0031A040 32\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("WRITE_LBA 0x0031A060"), std::string::npos) << log;
    EXPECT_EQ(log.find("RESET"), std::string::npos) << log;
}

TEST(FlashThroughSimulator, AnImageLargerThanTheStorageIsRefusedBeforeTheFormat) {
    SimulatedTablet tablet;
    testing::WriteBytes(tablet.Dir() / "usb", "format_polls=2\nstorage_sectors=0x10000\n");
    ASSERT_TRUE(
        firmware::WriteImageFile(tablet.Dir() / "rom.img", firmware::StandardLayout(100000, 4)));
    CountingSleeper sleeper;
    SessionLog log = Flash(tablet.Dir() / "rom.img", sleeper);
    ASSERT_EQ(log.done.size(), 1u);
    EXPECT_FALSE(log.done[0].success);
    EXPECT_EQ(log.done[0].text, texts::kFlashImageTooLarge);
    EXPECT_NE(log.done[0].detail.find("65536 sectors"), std::string::npos) << log.done[0].detail;
    EXPECT_NE(tablet.LoaderLog().find("READ_FLASH_INFO"), std::string::npos);
    EXPECT_FALSE(tablet.Formatted()) << tablet.LoaderLog();
    EXPECT_FALSE(tablet.Written()) << tablet.LoaderLog();

    // The same image fits a tablet whose storage ends just after the system's last block.
    testing::WriteBytes(tablet.Dir() / "usb", "format_polls=2\nstorage_sectors=0x31A100\n");
    log = Flash(tablet.Dir() / "rom.img", sleeper);
    ASSERT_EQ(log.done.size(), 1u);
    EXPECT_TRUE(log.done[0].success) << log.done[0].Describe();
}

TEST(FlashThroughSimulator, CliImageShowsTheCheckAndEscapesNames) {
    const std::string cli = std::string(SLABKIT_BIN_DIR) + "/slabkit-cli";
    SimulatedTablet tablet;  // also the temporary folder
    const std::string out = tablet.Dir() / "out.txt";
    firmware::FImageLayout layout = testing::SmallValidLayout();
    layout.md5Trailer = true;
    layout.parts.push_back({"evil\x1b[2jname", 0x300000, 10, {}, {}});
    ASSERT_TRUE(firmware::WriteImageFile(tablet.Dir() / "rom.img", layout));
    ASSERT_TRUE(testing::MakeZip(tablet.Dir() / "cn.zip",
                                 {{"刷机包/固件.img", FileBytes(tablet.Dir() / "rom.img")}}));

    // Found in the C locale, shown with its MD5 trailer, the escape sequence disarmed.
    setenv("LC_ALL", "C", 1);
    const int status = RunProgram({cli, "image", tablet.Dir() / "cn.zip"}, out);
    unsetenv("LC_ALL");
    std::string printed = FileBytes(out);
    EXPECT_EQ(status, 0) << printed;
    EXPECT_NE(printed.find("/刷机包/固件.img"), std::string::npos) << printed;
    EXPECT_NE(printed.find("MD5 trailer: matches "), std::string::npos) << printed;
    EXPECT_NE(printed.find("evil\\x1B[2jname"), std::string::npos) << printed;
    EXPECT_EQ(printed.find('\x1b'), std::string::npos) << printed;
    EXPECT_NE(printed.find("check: passed"), std::string::npos) << printed;
    EXPECT_TRUE(ScratchFolders(tablet.Dir().Path()).empty());
    // The loader file and its entries, the boot ROM's first.
    EXPECT_NE(printed.find("loader file: RKBOOT 2.08, chip RK29xx (code 0x50)"), std::string::npos)
        << printed;
    const size_t ddr = printed.find("  471     rk29_ddr             6144");
    const size_t usb = printed.find("  472     rk29_usbplug         40960");
    const size_t flashBoot = printed.find("  loader  FlashBoot            40960");
    EXPECT_NE(ddr, std::string::npos) << printed;
    EXPECT_LT(ddr, usb) << printed;
    EXPECT_NE(flashBoot, std::string::npos) << printed;
    EXPECT_NE(printed.find("3000 ms"), std::string::npos) << printed;

    // A damaged loader file is named; the flash itself does not use it.
    firmware::FImageLayout brokenBoot = testing::SmallValidLayout();
    brokenBoot.boot->badChecksum = true;
    ASSERT_TRUE(firmware::WriteImageFile(tablet.Dir() / "boot.img", brokenBoot));
    EXPECT_EQ(RunProgram({cli, "image", tablet.Dir() / "boot.img"}, out), 0);
    EXPECT_NE(
        FileBytes(out).find("loader file: DAMAGED: the loader file's checksum does not match"),
        std::string::npos)
        << FileBytes(out);

    // A wrong trailer is shown and fails the command.
    std::vector<uint8_t> bytes = testing::ReadBytes(tablet.Dir() / "rom.img");
    bytes[bytes.size() - 1] = bytes.back() == '0' ? '1' : '0';
    testing::WriteBytes(tablet.Dir() / "wrong.img", std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(RunProgram({cli, "image", tablet.Dir() / "wrong.img"}, out), 1);
    printed = FileBytes(out);
    EXPECT_NE(printed.find("MD5 trailer: DOES NOT MATCH"), std::string::npos) << printed;
    EXPECT_NE(printed.find(texts::kFlashImageDamaged), std::string::npos) << printed;

    // What is not a file is refused at once, with its own reason.
    ASSERT_EQ(::mkfifo((tablet.Dir() / "fifo.img").c_str(), 0600), 0);
    for (const std::string& path : {tablet.Dir() / "fifo.img", tablet.Dir().Path()}) {
        EXPECT_EQ(RunProgram({cli, "image", path}, out), 1) << path;
        EXPECT_NE(FileBytes(out).find(texts::kNotAFile), std::string::npos) << FileBytes(out);
        EXPECT_EQ(RunProgram({cli, "--simulator", tablet.Dir().Path(), "flash", path}, out), 1)
            << path;
        EXPECT_NE(FileBytes(out).find(texts::kNotAFile), std::string::npos) << FileBytes(out);
    }
}

// Pulled out in the middle of "boot" (the 16th block of the standard image, after twelve
// parameter copies and three kernel blocks): the flash
// ends at once, naming the partition, without waiting for a status that cannot come;
// the record in the flash log says where and what the bus said.
TEST(FlashThroughSimulator, TheTabletPulledOutMidWriteEndsTheFlashAtOnceNamingThePartition) {
    SimulatedTablet tablet;
    testing::WriteBytes(tablet.Dir() / "usb", "format_polls=2\nunplug_at_write=16\n");
    ASSERT_TRUE(
        firmware::WriteImageFile(tablet.Dir() / "rom.img", firmware::StandardLayout(100000, 4)));
    CountingSleeper sleeper;
    SessionLog log = Flash(tablet.Dir() / "rom.img", sleeper, tablet.LogPath());
    ASSERT_EQ(log.done.size(), 1u);
    EXPECT_FALSE(log.done[0].success);
    EXPECT_EQ(log.done[0].text, std::string(texts::kFlashDisconnectedHead) + "boot" +
                                    texts::kFlashDisconnectedTail + "\n" + texts::kFirmwareErased);
    EXPECT_NE(log.done[0].detail.find("partition 'boot', LBA 0x00008000"), std::string::npos)
        << log.done[0].detail;
    EXPECT_EQ(sleeper.Count(3000), 0) << "waited for the status of a tablet that is gone";
    EXPECT_EQ(tablet.Mode(), "absent\n");
    const std::string record = tablet.FlashLog();
    EXPECT_NE(record.find("failure: " + log.done[0].text), std::string::npos) << record;
    EXPECT_NE(record.find("LBA 0x00008000"), std::string::npos) << record;
    EXPECT_NE(record.find("simulated tablet left the bus"), std::string::npos) << record;
    EXPECT_NE(record.find("result: failed"), std::string::npos) << record;
}

// slabkit-cli flash --verify: every block read back; a block that lands wrong once is
// written again; one that always lands wrong fails the flash naming its partition and
// LBA, and the command tells where the flash log is.
TEST(FlashThroughSimulator, CliVerifiedFlashRewritesABadBlockAndFailsOnAPersistentOne) {
    SimulatedTablet tablet;
    const std::string cli = tablet.Cli();
    firmware::FImageLayout layout = firmware::StandardLayout(100000, 6);
    ASSERT_TRUE(firmware::WriteImageFile(tablet.Dir() / "rom.img", layout));
    const std::string out = tablet.Dir() / "out.txt";
    auto count = [](const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };

    testing::WriteBytes(tablet.Dir() / "usb",
                        "format_polls=2\ncorrupt_lba=0x8020\ncorrupt_times=1\n");
    EXPECT_EQ(RunProgram({cli, "--simulator", tablet.Dir().Path(), "flash", "--verify",
                          tablet.Dir() / "rom.img"},
                         out),
              0)
        << FileBytes(out);
    tablet.ExpectFlashed(layout);
    std::string loaderLog = tablet.LoaderLog();
    EXPECT_EQ(count(loaderLog, "WRITE_LBA 0x00008020 32"), 2) << loaderLog;
    // Each block read back once, the rewritten one once more.
    EXPECT_EQ(count(loaderLog, "READ_LBA "), count(loaderLog, "WRITE_LBA ")) << loaderLog;
    EXPECT_NE(FileBytes(out).find(std::string(texts::kVerifyingPrefix) + "system"),
              std::string::npos);
    EXPECT_NE(tablet.FlashLog().find("verify: yes"), std::string::npos);

    testing::WriteBytes(tablet.Dir() / "mode", "loader\n");
    testing::WriteBytes(tablet.Dir() / "loader.log", "");
    testing::WriteBytes(tablet.Dir() / "usb",
                        "format_polls=2\ncorrupt_lba=0x8020\ncorrupt_times=0\n");
    EXPECT_EQ(RunProgram({cli, "--simulator", tablet.Dir().Path(), "flash", "--verify",
                          tablet.Dir() / "rom.img"},
                         out),
              1);
    const std::string printed = FileBytes(out);
    EXPECT_NE(
        printed.find(std::string(texts::kVerifyMismatchHead) + "boot" +
                     texts::kVerifyMismatchMiddle + "0x00008020" + texts::kVerifyMismatchTail),
        std::string::npos)
        << printed;
    EXPECT_NE(printed.find("flash log: " + tablet.LogPath()), std::string::npos) << printed;
    loaderLog = tablet.LoaderLog();
    EXPECT_EQ(count(loaderLog, "WRITE_LBA 0x00008020 32"), 1 + 3) << loaderLog;
    EXPECT_EQ(loaderLog.find("RESET"), std::string::npos) << loaderLog;
    EXPECT_EQ(count(tablet.FlashLog(), "==== flash "), 2);
}

// A block whose status does not come is waited for 3000 ms at a time; a stop (Ctrl-C,
// the window closing) ends that wait and the flash at once, and the tablet is left in
// its loader, not restarted half written.
TEST(FlashThroughSimulator, AStopDuringTheWaitForAWriteStatusEndsTheFlashAtOnce) {
    SimulatedTablet tablet;
    testing::WriteBytes(tablet.Dir() / "usb", "format_polls=2\nmute_at_write=14\n");
    ASSERT_TRUE(
        firmware::WriteImageFile(tablet.Dir() / "rom.img", firmware::StandardLayout(100000, 4)));
    std::mutex mutex;
    std::condition_variable waiting;
    int retrySleeps = 0;
    // Real waits, ended by a stop; the 3000 ms ones are the write's status retries.
    class RetrySleeper final : public Sleeper {
      public:
        std::function<void(int)> onSleep;
        bool Sleep(int ms, std::stop_token stop) override {
            if (ms != 3000) return !stop.stop_requested();
            if (onSleep) onSleep(ms);
            return DefaultSleeper().Sleep(ms, stop);
        }
    } sleeper;
    sleeper.onSleep = [&](int) {
        std::lock_guard lock(mutex);
        ++retrySleeps;
        waiting.notify_all();
    };
    TUSBLib usb(sleeper);
    std::vector<FFlashResult> done;
    TFlashSession session(usb, InlineExecutor(), sleeper);
    session.OnFlashDone = [&](const FFlashResult& r) { done.push_back(r); };
    session.Start(tablet.Dir() / "rom.img");
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(
            waiting.wait_for(lock, std::chrono::seconds(10), [&] { return retrySleeps > 0; }));
    }
    session.RequestStop();
    session.Join();  // at once: the retry wait ends with the stop
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].text, std::string(texts::kFlashStopped) + "\n" + texts::kFirmwareErased);
    EXPECT_NE(done[0].detail.find("LBA 0x00004020"), std::string::npos) << done[0].detail;
    EXPECT_EQ(retrySleeps, 1);
    EXPECT_EQ(tablet.LoaderLog().find("RESET"), std::string::npos);
    EXPECT_EQ(tablet.Mode(), "loader\n");
}

}  // namespace
}  // namespace slabkit
