// The pre-flash check and the flash job against a recording loader transport.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "archive_support.h"
#include "flash/check_device_status_thread.h"
#include "flash/flash_rom_thread.h"
#include "flash/flash_texts.h"
#include "flash/scratch_folder.h"
#include "flash_test_support.h"
#include "foundation/percent.h"

namespace slabkit {
namespace {

namespace texts = flash_texts;
using testing::CountingSleeper;
using testing::RecordingUSBLib;
using testing::TempDir;

// Collects what one run of the pre-flash check reported, in the order it was reported, plus the
// check's RomFile and ScratchFolder as they stood after Execute returned.
struct CheckRun {
    std::vector<std::pair<int, std::string>> statuses;
    std::vector<std::string> details;  // of the code-99 reports
    std::vector<std::string> imagesReady;
    std::string romFile;
    // Holding this pointer keeps the unpacked package on disk; the zip test shows the folder is
    // removed once the last holder resets it.
    std::shared_ptr<TScratchFolder> scratch;
};

// Runs one check synchronously and returns everything it reported; the default stop token is never
// signalled, so only a test that passes its own token can cut the check short.
CheckRun RunCheck(RecordingUSBLib& usb, Sleeper& sleeper, const std::string& romFile,
                  std::stop_token stop = {}) {
    CheckRun run;
    TCheckDeviceStatusThread check(usb, InlineExecutor(), sleeper);
    check.RomFile = romFile;
    // Every status is recorded, but a detail is kept only for code 99, so details[i] is the detail
    // of the i-th error rather than of the i-th status.
    check.OnCheckStatus = [&](int code, const std::string& text, const std::string& detail) {
        run.statuses.emplace_back(code, text);
        if (code == TCheckDeviceStatusThread::kStatusError) run.details.push_back(detail);
    };
    check.OnImageReady = [&](const std::string& path) { run.imagesReady.push_back(path); };
    check.Execute(stop);
    // Read back after Execute because the check may replace RomFile: for a zip it becomes the
    // image path inside the scratch folder.
    run.romFile = check.RomFile;
    run.scratch = check.ScratchFolder;
    return run;
}

using Statuses = std::vector<std::pair<int, std::string>>;

// Each test starts with a standard rom.img in its own temporary directory, and with TMPDIR
// pointing at that same directory.
class FlashCheck : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(firmware::WriteImageFile(dir_ / "rom.img", firmware::StandardLayout(50000)));
        // The old TMPDIR is saved and TearDown puts it back, so the override made for one test
        // does not leak into later tests in the same process.
        const char* old = std::getenv("TMPDIR");
        oldTmp_ = old ? std::optional<std::string>(old) : std::nullopt;
        // The packages test later scans this directory for names starting with kScratchPrefix, so
        // pointing TMPDIR here is what lets that test see any scratch folder left behind.
        setenv("TMPDIR", dir_.Path().c_str(), 1);
    }
    void TearDown() override {
        if (oldTmp_)
            setenv("TMPDIR", oldTmp_->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    TempDir dir_;
    std::optional<std::string> oldTmp_;
    CountingSleeper sleeper_;
    // The transport keeps a reference to sleeper_, so sleeper_ must be declared above it; members
    // are built in declaration order.
    RecordingUSBLib usb_{sleeper_};
};

// The default transport already answers as a loader, so the check reports ready without one enter
// call and hands on the image path unchanged.
TEST_F(FlashCheck, TabletAlreadyInItsLoaderIsReadyWithoutAdb) {
    CheckRun run = RunCheck(usb_, sleeper_, dir_ / "rom.img");
    EXPECT_EQ(run.statuses, (Statuses{{0, texts::kScanningDevice}, {100, texts::kDeviceReady}}));
    EXPECT_EQ(run.imagesReady, std::vector<std::string>{dir_ / "rom.img"});
    EXPECT_EQ(usb_.Count("enter"), 0);
}

TEST_F(FlashCheck, ZipPackageIsUnpackedAndItsImagePathReplacesTheRomFile) {
    std::vector<uint8_t> image = testing::ReadBytes(dir_ / "rom.img");
    ASSERT_TRUE(testing::MakeZip(dir_ / "pkg.zip",
                                 {{"rom/update.img", std::string(image.begin(), image.end())}}));
    // Unpacking comes first and is reported as its own status before the device scan; the image is
    // found at rom/update.img, below the folder's top level.
    CheckRun run = RunCheck(usb_, sleeper_, dir_ / "pkg.zip");
    EXPECT_EQ(run.statuses, (Statuses{{0, texts::kUnpacking},
                                      {0, texts::kScanningDevice},
                                      {100, texts::kDeviceReady}}));
    ASSERT_EQ(run.imagesReady.size(), 1u);
    EXPECT_EQ(run.imagesReady[0], run.romFile);
    ASSERT_TRUE(run.scratch);
    EXPECT_EQ(run.romFile, run.scratch->Path() + "/rom/update.img");
    EXPECT_EQ(testing::ReadBytes(run.romFile), image);
    // The image lives as long as its scratch folder is held.
    const std::string folder = run.scratch->Path();
    run.scratch.reset();
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(FlashCheck, PackagesThatHoldNoImageEndWithTheirError) {
    testing::WriteBytes(dir_ / "text.img", "just a text file\n");
    ASSERT_TRUE(testing::MakeZip(dir_ / "noimg.zip", {{"readme.txt", "x"}}));
    ASSERT_TRUE(testing::MakeZip(dir_ / "fake.zip", {{"update.img", "not an image"}}));
    // The entry is stored rather than deflated and starts with RKFW; cutting the archive at 60000
    // of its bytes leaves the entry incomplete, so the expected error is an unpack failure, not a
    // non-image.
    std::string big(100000, 'R');
    big.replace(0, 4, "RKFW");
    ASSERT_TRUE(testing::MakeZip(dir_ / "full.zip", {{"update.img", big}}, /*deflate=*/false));
    std::vector<uint8_t> bytes = testing::ReadBytes(dir_ / "full.zip");
    testing::WriteBytes(dir_ / "cut.zip", std::string(bytes.begin(), bytes.begin() + 60000));
    // A named pipe is not a regular file; the test expects kNotAFile for it, with a detail that
    // mentions FIFO.
    ASSERT_EQ(::mkfifo((dir_ / "fifo.img").c_str(), 0600), 0);
    firmware::FImageLayout damaged = firmware::StandardLayout(50000);
    // The image is otherwise standard; only its parameter checksum is wrong, so the refusal comes
    // from checking the image, not from its layout.
    damaged.badParameterChecksum = true;
    ASSERT_TRUE(firmware::WriteImageFile(dir_ / "damaged.img", damaged));

    struct Case {
        std::string file;
        Statuses expected;
    };
    const Case cases[] = {
        {"text.img", {{99, texts::kNotAnImage}}},
        {"missing.img", {{99, texts::kNotAnImage}}},
        {"noimg.zip", {{0, texts::kUnpacking}, {99, texts::kNotAnImage}}},
        {"fake.zip", {{0, texts::kUnpacking}, {99, texts::kNotAnImage}}},
        {"cut.zip", {{0, texts::kUnpacking}, {99, texts::kUnpackFailed}}},
        {"fifo.img", {{99, texts::kNotAFile}}},
        {"damaged.img", {{99, texts::kFlashImageDamaged}}},
    };
    for (const Case& c : cases) {
        CheckRun run = RunCheck(usb_, sleeper_, dir_ / c.file);
        EXPECT_EQ(run.statuses, c.expected) << c.file;
        // Each failure, zip or not, must leave no scratch folder in the returned run.
        EXPECT_FALSE(run.scratch) << c.file;
        if (c.file == "damaged.img") {
            EXPECT_NE(run.details.at(0).find("checksum"), std::string::npos);
        }
        if (c.file == "fifo.img") {
            EXPECT_NE(run.details.at(0).find("FIFO"), std::string::npos);
        }
    }
    // Nothing reached for the tablet, and no scratch folder stayed behind.
    EXPECT_EQ(usb_.Count("path"), 0);
    // rfind(prefix, 0) returning 0 means the name starts with the prefix; no entry in the
    // directory may start with it.
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
        EXPECT_NE(entry.path().filename().string().rfind(kScratchPrefix, 0), 0u) << entry.path();
    }
}

TEST_F(FlashCheck, APackageForAnotherChipIsRefusedBeforeTheTabletIsAsked) {
    firmware::FImageLayout rk30 = firmware::StandardLayout(50000);
    // This chip value is one the check will not flash; the refusal text names RK30xx for it.
    rk30.chip = 0x60;
    ASSERT_TRUE(firmware::WriteImageFile(dir_ / "rk30.img", rk30));
    CheckRun run = RunCheck(usb_, sleeper_, dir_ / "rk30.img");
    ASSERT_FALSE(run.statuses.empty());
    EXPECT_EQ(run.statuses.back(), std::make_pair(99, std::string(texts::kChipUnsupportedHead) +
                                                          "RK30xx" + texts::kChipUnsupportedTail));
    // No call at all reaches the transport, not even the path lookup, so the chip test comes
    // before any contact with the tablet.
    EXPECT_TRUE(usb_.calls.empty());
}

TEST_F(FlashCheck, NoTabletPathIsAnError) {
    // An empty path means no tablet was found; the check stops at kDeviceNotReady after the scan
    // status.
    usb_.devicePath = [] { return std::string(); };
    CheckRun run = RunCheck(usb_, sleeper_, dir_ / "rom.img");
    EXPECT_EQ(run.statuses, (Statuses{{0, texts::kScanningDevice}, {99, texts::kDeviceNotReady}}));
}

// A tablet in its boot ROM has no loader to answer and adb cannot reach it: refused at
// once, before any entry into the loader is asked for.
TEST_F(FlashCheck, MaskRomTabletIsRefusedBeforeAnyLoaderEntry) {
    usb_.maskRom = [] { return true; };
    usb_.devicePath = [] { return std::string(); };
    CheckRun run = RunCheck(usb_, sleeper_, dir_ / "rom.img");
    EXPECT_EQ(run.statuses, (Statuses{{0, texts::kScanningDevice}, {99, texts::kMaskRomTablet}}));
    EXPECT_EQ(usb_.Count("enter"), 0);
    EXPECT_EQ(usb_.Count("tur"), 0);
    // Neither a loader entry, nor a ready probe, nor the one-second wait used between tries
    // happens.
    EXPECT_EQ(sleeper_.Count(1000), 0);
}

// In Android the tablet has no loader path; a tablet-vendor device on the bus is asked
// for its loader.
TEST_F(FlashCheck, AndroidTabletWithoutALoaderPathIsBroughtIntoItsLoader) {
    bool entered = false;
    // The path stays empty until the first enter call, so the only way to a path is the Android
    // branch asking for the loader.
    usb_.devicePath = [&] { return entered ? std::string("sim:1-1") : std::string(); };
    usb_.androidTablet = [] { return true; };
    usb_.onEnterLoader = [&] { entered = true; };
    CheckRun run = RunCheck(usb_, sleeper_, dir_ / "rom.img");
    EXPECT_EQ(run.statuses, (Statuses{{0, texts::kScanningDevice}, {100, texts::kDeviceReady}}));
    // Three enter calls even though the first one already made a path appear, matching the fixed
    // count of three seen in the normal-mode test.
    EXPECT_EQ(usb_.Count("enter"), 3);
}

TEST_F(FlashCheck, NormalModeTabletIsBroughtIntoItsLoader) {
    int entered = 0;
    // The loader answers ready only after the second entry, yet the test expects the full three
    // entries and three one-second sleeps.
    usb_.loaderReady = [&] { return entered >= 2; };
    usb_.onEnterLoader = [&] { ++entered; };
    CheckRun run = RunCheck(usb_, sleeper_, dir_ / "rom.img");
    EXPECT_EQ(run.statuses, (Statuses{{0, texts::kScanningDevice}, {100, texts::kDeviceReady}}));
    EXPECT_EQ(usb_.Count("enter"), 3);  // always three entries, then the tries
    EXPECT_EQ(sleeper_.Count(1000), 3);
}

TEST_F(FlashCheck, OutOfTriesOrStoppedReportsAnError) {
    usb_.loaderReady = [] { return false; };
    CheckRun run = RunCheck(usb_, sleeper_, dir_ / "rom.img");
    EXPECT_EQ(run.statuses.back(), std::make_pair(99, std::string(texts::kLoaderTimeout)));
    // With a loader that never answers: one probe before the tries plus 181 tries, and three
    // sleeps from the entries plus 180 between tries.
    EXPECT_EQ(usb_.Count("tur"), 1 + 181);
    EXPECT_EQ(sleeper_.Count(1000), 3 + 180);

    std::stop_source stop;
    CountingSleeper stopping;
    RecordingUSBLib usb(stopping);
    usb.loaderReady = [] { return false; };
    int sleeps = 0;
    // The stop is requested on the tenth sleep; the check must notice it and end with
    // kCheckStopped well before its 181 tries, here under 20 probes.
    stopping.onSleep = [&](int) {
        if (++sleeps == 10) stop.request_stop();
    };
    CheckRun stopped = RunCheck(usb, stopping, dir_ / "rom.img", stop.get_token());
    EXPECT_EQ(stopped.statuses.back(), std::make_pair(99, std::string(texts::kCheckStopped)));
    EXPECT_LT(usb.Count("tur"), 20);
}

// ---- Flash job -----------------------------------------------------------------

struct JobRun {
    // Progress pairs of percentage and text in order, and every result handed to OnFlashDone; each
    // test expects exactly one.
    std::vector<std::pair<int, std::string>> progress;
    std::vector<FFlashResult> done;
};

// Runs one flash job synchronously; verify defaults to off, so the read-back pass runs only when a
// test asks for it.
JobRun RunJob(RecordingUSBLib& usb, Sleeper& sleeper, const std::string& image,
              std::stop_token stop = {}, bool verify = false) {
    JobRun run;
    TFlashROMThread job(usb, InlineExecutor(), sleeper);
    job.RomFile = image;
    job.Verify = verify;
    job.OnFlashProgress = [&](int percent, const std::string& text) {
        run.progress.emplace_back(percent, text);
    };
    job.OnFlashDone = [&](const FFlashResult& result) { run.done.push_back(result); };
    job.Execute(stop);
    return run;
}

// The expected text for a block of the named partition being written, built from the same prefix
// and suffix the job uses.
std::string Writing(const std::string& name) {
    return std::string(texts::kWritingPrefix) + name + texts::kWritingSuffix;
}

// What a failure after the format began says: its own text, then that the tablet's
// firmware is erased.
std::string Erased(const std::string& text) { return text + "\n" + texts::kFirmwareErased; }

TEST_F(FlashCheck, JobFormatsWritesAndRestartsWithLaggingPercentages) {
    firmware::FImageLayout layout;
    layout.parts = {{"parameter", 0, 0, {}, {}}, {"system", 0x10000, 3 * 16384, {}, {}}};
    ASSERT_TRUE(firmware::WriteImageFile(dir_ / "s.img", layout));
    JobRun run = RunJob(usb_, sleeper_, dir_ / "s.img");

    // The parameter block (its text and 12 bytes of framing), then the system's three
    // blocks; each block's text comes with the percentage of the block before.
    const uint32_t parameter = uint32_t(firmware::ParameterTextOf(layout).size() + 12);
    // total counts the parameter block with its 12 framing bytes plus 49152 system bytes; each
    // system line carries the percentage of what was written before it, so 100 appears only with
    // the restart text.
    const uint32_t total = parameter + 3 * 16384;
    const std::vector<std::pair<int, std::string>> expected = {
        {0, texts::kFormatStart},
        {0, texts::kFormatDone},
        {0, texts::kDeviceReady},
        {0, texts::kFlashStart},
        {0, Writing("parameter")},
        {PercentHalfToEven(parameter, total), Writing("system")},
        {PercentHalfToEven(parameter + 16384, total), Writing("system")},
        {PercentHalfToEven(parameter + 32768, total), Writing("system")},
        {100, texts::kFlashWrittenRestarting},
    };
    EXPECT_EQ(run.progress, expected);
    ASSERT_EQ(run.done.size(), 1u);
    EXPECT_TRUE(run.done[0].success);
    EXPECT_EQ(run.done[0].text, texts::kFlashSucceeded);
    // Twelve block writes for the parameter copies plus one per 16384-byte system block.
    EXPECT_EQ(usb_.blocks.size(), 12u + 3u);
    // The tablet's chip and storage size are asked before anything is wiped.
    const std::vector<std::string> first(usb_.calls.begin(), usb_.calls.begin() + 4);
    EXPECT_EQ(first, (std::vector<std::string>{"path", "chip", "info", "format"}));
    // A job that succeeds ends by resetting the tablet; the failure cases below expect no reset.
    EXPECT_EQ(usb_.calls.back(), "reset");
}

TEST_F(FlashCheck, JobRefusesAPackageForAnotherChipBeforeTheFormat) {
    firmware::FImageLayout rk31 = firmware::StandardLayout(50000);
    rk31.chip = 0x70;
    ASSERT_TRUE(firmware::WriteImageFile(dir_ / "rk31.img", rk31));
    struct Case {
        const char* what;
        std::string image;
        RkChipFamily tablet;
        std::string expected;
    };
    // Three ways to refuse: a package chip the job does not support, a package chip unlike the
    // loader's, and a loader whose chip cannot be told; the last two share the mismatch text.
    const Case cases[] = {
        {"a package for RK31xx", "rk31.img", RkChipFamily::RK29,
         std::string(texts::kChipUnsupportedHead) + "RK31xx" + texts::kChipUnsupportedTail},
        {"an RK29xx package on a tablet whose loader says RK30xx", "rom.img", RkChipFamily::RK30,
         std::string(texts::kChipMismatchHead) + "RK29xx" + texts::kChipMismatchMiddle + "RK30xx" +
             texts::kChipMismatchTail},
        {"a loader whose chip is not known", "rom.img", RkChipFamily::Unknown,
         std::string(texts::kChipMismatchHead) + "RK29xx" + texts::kChipMismatchMiddle + "未知" +
             texts::kChipMismatchTail},
    };
    for (const Case& c : cases) {
        CountingSleeper sleeper;
        RecordingUSBLib usb(sleeper);
        // Each case gets its own sleeper and transport so that call counts and written blocks
        // start from zero.
        usb.loaderChip = c.tablet;
        JobRun run = RunJob(usb, sleeper, dir_ / c.image);
        ASSERT_EQ(run.done.size(), 1u) << c.what;
        EXPECT_FALSE(run.done[0].success) << c.what;
        EXPECT_EQ(run.done[0].text, c.expected) << c.what;
        // Refused before the format, so erased stays false, no format call is made and no block is
        // written.
        EXPECT_FALSE(run.done[0].erased) << c.what;
        EXPECT_EQ(usb.Count("format"), 0) << c.what;
        EXPECT_TRUE(usb.blocks.empty()) << c.what;
    }
}

TEST_F(FlashCheck, JobShowsTheFormatsProgressAsTheLoaderReportsIt) {
    usb_.formatTotal = 0x400;
    // With a total of 1024, the answers give 0, 25, 25.1, 50 and 100 percent; 0x101 rounds to 25
    // again and adds no line, so five answers make four lines.
    usb_.formatProgress = {0, 0x100, 0x101, 0x200, 0x400};
    JobRun run = RunJob(usb_, sleeper_, dir_ / "rom.img");
    const auto start = std::find(run.progress.begin(), run.progress.end(),
                                 std::make_pair(0, std::string(texts::kFormatStart)));
    ASSERT_NE(start, run.progress.end());
    const std::string formatting = std::string(texts::kFormatProgress) + " ";
    // One line per percentage the loader's answers make, then done from 0 again.
    const std::vector<std::pair<int, std::string>> expected = {
        {0, texts::kFormatStart}, {0, formatting + "0%"},     {25, formatting + "25%"},
        {50, formatting + "50%"}, {100, formatting + "100%"}, {0, texts::kFormatDone},
    };
    // The six lines are taken from kFormatStart on, since the lines before it are not under test
    // here.
    EXPECT_EQ((std::vector<std::pair<int, std::string>>(start, start + 6)), expected);
}

TEST_F(FlashCheck, JobThatCannotWriteReportsFailureNotSuccess) {
    firmware::FImageLayout broken = firmware::StandardLayout(50000);
    for (firmware::FPartLayout& part : broken.parts) {
        // A parameter whose declared size does not match its content makes the image damaged; the
        // detail names the parameter.
        if (part.name == "parameter") part.declaredSize = 20000;
    }
    ASSERT_TRUE(firmware::WriteImageFile(dir_ / "broken.img", broken));

    struct Case {
        const char* what;
        std::function<void(RecordingUSBLib&)> setUp;
        std::string image;
        std::string expected;
        bool formats;
        // An empty detail is found at position 0 of any string, so cases that leave it out accept
        // any detail.
        const char* detail = "";  // a piece of the failure's detail
    };
    const Case cases[] = {
        {"no device path", [](RecordingUSBLib& u) { u.devicePath = [] { return std::string(); }; },
         "rom.img", texts::kFlashNoDevice, false},
        // From the format on, every failure says the tablet's firmware is erased. The
        // 14th block is the kernel's second (12 parameter copies before it).
        {"loader gone after formatting",
         [](RecordingUSBLib& u) { u.loaderReady = [] { return false; }; }, "rom.img",
         Erased(texts::kFlashLoaderLost), true},
        {"a block without status", [](RecordingUSBLib& u) { u.failWriteAt = 14; }, "rom.img",
         Erased(texts::kFlashWriteFailed), true, "LBA 0x00004020"},
        {"a block the loader answers as failed", [](RecordingUSBLib& u) { u.refuseWriteAt = 14; },
         "rom.img", Erased(texts::kFlashWriteRefused), true, "partition 'kernel', LBA 0x00004020"},
        {"a format that stops making progress",
         [](RecordingUSBLib& u) { u.formatReply = LoaderReply::Failed; }, "rom.img",
         Erased(texts::kFlashFormatFailed), true},
        {"a format without any answer",
         [](RecordingUSBLib& u) { u.formatReply = LoaderReply::NoAnswer; }, "rom.img",
         Erased(texts::kFlashFormatFailed), true},
        {"the tablet pulled out mid-write", [](RecordingUSBLib& u) { u.goneAtWrite = 14; },
         "rom.img",
         Erased(std::string(texts::kFlashDisconnectedHead) + "kernel" +
                texts::kFlashDisconnectedTail),
         true, "partition 'kernel', LBA 0x00004020"},
        {"the tablet pulled out during the format",
         [](RecordingUSBLib& u) { u.formatReply = LoaderReply::Disconnected; }, "rom.img",
         Erased(texts::kFlashFormatDisconnected), true},
        {"an image larger than the storage", [](RecordingUSBLib& u) { u.storageSectors = 0x10000; },
         "rom.img", texts::kFlashImageTooLarge, false, "65536 sectors"},
        {"damaged image refused before formatting", [](RecordingUSBLib&) {}, "broken.img",
         texts::kFlashImageDamaged, false, "parameter"},
        {"image gone", [](RecordingUSBLib&) {}, "gone.img", texts::kFlashImageUnreadable, false},
    };
    // Fresh sleeper and transport per case, with setUp changing only the one behaviour under test.
    for (const Case& c : cases) {
        CountingSleeper sleeper;
        RecordingUSBLib usb(sleeper);
        c.setUp(usb);
        JobRun run = RunJob(usb, sleeper, dir_ / c.image);
        ASSERT_EQ(run.done.size(), 1u) << c.what;
        EXPECT_FALSE(run.done[0].success) << c.what;
        EXPECT_EQ(run.done[0].text, c.expected) << c.what;
        EXPECT_NE(run.done[0].detail.find(c.detail), std::string::npos)
            << c.what << ": " << run.done[0].detail;
        EXPECT_EQ(usb.Count("format"), c.formats ? 1 : 0) << c.what;
        // erased must match whether the format was sent: every case that formats reports its
        // firmware as erased, and no other case does.
        EXPECT_EQ(run.done[0].erased, c.formats) << c.what;
        EXPECT_EQ(usb.Count("reset"), 0) << c.what;
        EXPECT_EQ(sleeper.Count(3000), 0) << c.what;  // no retry loop for any of these
        // The restart text marks a finished write, so it must not appear in any failed run.
        for (const auto& [percent, text] : run.progress)
            EXPECT_NE(text, texts::kFlashWrittenRestarting) << c.what;
    }
    CountingSleeper sleeper;
    RecordingUSBLib usb(sleeper);
    usb.loaderReady = [] { return false; };
    RunJob(usb, sleeper, dir_ / "rom.img");
    // A job that waits for a loader that never answers makes 181 probes and 181 one-second sleeps,
    // unlike the check's extra probe and three entry sleeps.
    EXPECT_EQ(usb.Count("tur"), 181);
    EXPECT_EQ(sleeper.Count(1000), 181);
}

std::string Verifying(const std::string& name) {
    return std::string(texts::kVerifyingPrefix) + name + texts::kVerifyingSuffix;
}

// With verify, every written block is read back after the write pass; the percentage
// counts again from 0 for the verify pass.
TEST_F(FlashCheck, VerifiedJobReadsEveryBlockBackAfterWriting) {
    firmware::FImageLayout layout;
    // 32778 bytes of system make two full 16384-byte blocks and a third of 10 bytes, so three
    // system blocks are written and read back.
    layout.parts = {{"parameter", 0, 0, {}, {}}, {"system", 0x10000, 2 * 16384 + 10, {}, {}}};
    ASSERT_TRUE(firmware::WriteImageFile(dir_ / "s.img", layout));
    JobRun run = RunJob(usb_, sleeper_, dir_ / "s.img", {}, true);
    ASSERT_EQ(run.done.size(), 1u);
    EXPECT_TRUE(run.done[0].success) << run.done[0].Describe();
    // The parameter block and 32778 bytes of system: the verify pass counts from 0 again.
    const uint32_t parameter = uint32_t(firmware::ParameterTextOf(layout).size() + 12);
    const uint32_t total = parameter + 32778;
    ASSERT_GE(run.progress.size(), 6u);
    // Only the last six lines matter: the final write line at 100, then the verify pass starting
    // again from 0 with the parameter.
    std::vector<std::pair<int, std::string>> tail(run.progress.end() - 6, run.progress.end());
    const std::vector<std::pair<int, std::string>> expected = {
        {100, Writing("system")},
        {0, Verifying("parameter")},
        {PercentHalfToEven(parameter, total), Verifying("system")},
        {PercentHalfToEven(parameter + 16384, total), Verifying("system")},
        {PercentHalfToEven(parameter + 32768, total), Verifying("system")},
        {100, texts::kFlashWrittenRestarting},
    };
    EXPECT_EQ(tail, expected);
    EXPECT_EQ(usb_.Count("write"), 12 + 3);
    EXPECT_EQ(usb_.Count("read"), 12 + 3);
    // Every read comes after the last write.
    const auto lastWrite = std::find(usb_.calls.rbegin(), usb_.calls.rend(), "write");
    const auto firstRead = std::find(usb_.calls.begin(), usb_.calls.end(), "read");
    // rend() - lastWrite - 1 turns the reverse iterator into the forward index of the last write,
    // which must come before the index of the first read.
    EXPECT_LT(usb_.calls.rend() - lastWrite - 1, firstRead - usb_.calls.begin());
}

TEST_F(FlashCheck, VerifyRewritesABlockThatReadsBackWrongAndFailsWhenItStaysWrong) {
    const uint32_t kernelSecond = 0x4020;  // the kernel's second block in the standard image
    struct Case {
        const char* what;
        int corruptTimes;  // 0: every write of the block lands wrong
        LoaderReply readReply;
        bool success;
        std::string text;
        int rewrites;
    };
    // A block that reads back wrong is written again up to three times; only when all three
    // rewrites read back wrong does the job fail, and a refused or lost read is never rewritten.
    const Case cases[] = {
        {"wrong once", 1, LoaderReply::Passed, true, texts::kFlashSucceeded, 1},
        {"wrong three times", 3, LoaderReply::Passed, true, texts::kFlashSucceeded, 3},
        {"wrong every time", 0, LoaderReply::Passed, false,
         Erased(std::string(texts::kVerifyMismatchHead) + "kernel" + texts::kVerifyMismatchMiddle +
                "0x00004020" + texts::kVerifyMismatchTail),
         3},
        {"reads refused", 1, LoaderReply::Failed, false, Erased(texts::kVerifyReadFailed), 0},
        {"tablet gone while reading back", 1, LoaderReply::Disconnected, false,
         Erased(std::string(texts::kVerifyDisconnectedHead) + "parameter" +
                texts::kVerifyDisconnectedTail),
         0},
    };
    for (const Case& c : cases) {
        CountingSleeper sleeper;
        RecordingUSBLib usb(sleeper);
        usb.corruptLba = kernelSecond;
        usb.corruptTimes = c.corruptTimes;
        usb.readReply = c.readReply;
        JobRun run = RunJob(usb, sleeper, dir_ / "rom.img", {}, true);
        ASSERT_EQ(run.done.size(), 1u) << c.what;
        EXPECT_EQ(run.done[0].success, c.success) << c.what << ": " << run.done[0].Describe();
        EXPECT_EQ(run.done[0].text, c.text) << c.what;
        EXPECT_EQ(usb.Count("reset"), c.success ? 1 : 0) << c.what;
        int written = 0;
        for (const auto& block : usb.blocks) written += block.lba == kernelSecond;
        // Written once in the write pass, plus once more for each rewrite the case expects.
        EXPECT_EQ(written, 1 + c.rewrites) << c.what;
        if (!c.success && c.rewrites > 0) {
            EXPECT_NE(run.done[0].detail.find("partition 'kernel', LBA 0x00004020"),
                      std::string::npos)
                << run.done[0].detail;
        }
    }
}

TEST_F(FlashCheck, JobGoesOnWhenTheLoaderDoesNotTellItsStorageSize) {
    // With no storage size from the loader, the image cannot be compared against it, yet the job
    // still succeeds.
    usb_.storageSectors = std::nullopt;
    JobRun run = RunJob(usb_, sleeper_, dir_ / "rom.img");
    ASSERT_EQ(run.done.size(), 1u);
    EXPECT_TRUE(run.done[0].success) << run.done[0].Describe();
}

TEST_F(FlashCheck, JobStoppedWhileWaitingForTheLoaderFails) {
    std::stop_source stop;
    int sleeps = 0;
    // The stop is requested on the fifth sleep of the wait for a loader that never answers.
    sleeper_.onSleep = [&](int) {
        if (++sleeps == 5) stop.request_stop();
    };
    usb_.loaderReady = [] { return false; };
    JobRun run = RunJob(usb_, sleeper_, dir_ / "rom.img", stop.get_token());
    ASSERT_EQ(run.done.size(), 1u);
    // A stop during this wait comes after the format, so its text also says the firmware is
    // erased.
    EXPECT_EQ(run.done[0].text, Erased(texts::kFlashStopped));
    // The job gives up within one probe of the stop, at most six probes in all.
    EXPECT_LE(usb_.Count("tur"), 6);
}

TEST(FlashPercent, RoundsToNearestWithHalvesToEven) {
    struct Case {
        uint32_t written, total;
        int expected;
    };
    // A total of 0 gives 0. Halves go to the even neighbour: 1/200 is 0.5 and gives 0, 5/200 is
    // 2.5 and gives 2, 7/200 is 3.5 and gives 4. The last two cases would overflow 32 bits if
    // multiplied by 100 first.
    const Case cases[] = {{0, 0, 0},
                          {5, 0, 0},
                          {1, 200, 0},
                          {3, 200, 2},
                          {5, 200, 2},
                          {7, 200, 4},
                          {1, 3, 33},
                          {2, 3, 67},
                          {9, 9, 100},
                          {0, 9, 0},
                          {4294967295u, 4294967295u, 100},
                          {2147483648u, 4294967295u, 50}};
    for (const Case& c : cases)
        EXPECT_EQ(PercentHalfToEven(c.written, c.total), c.expected) << c.written << "/" << c.total;
}

}  // namespace
}  // namespace slabkit
