// Bringing the loader up from the boot ROM with a package's own loader file, on the
// in-process simulated tablet: what is sent and waited for, what a boot ROM that does not
// run the loader leaves, and which loader files are refused before anything is sent.
#include "flash/loader_push.h"

#include <gtest/gtest.h>

#include <stop_token>

#include "device/loader/usb_lib.h"
#include "device/usb_bus.h"
#include "flash/flash_texts.h"
#include "flash/image_file.h"
#include "flash_test_support.h"
#include "tools/firmware/firmware_builder.h"

namespace slabkit {
namespace {

using testing::CountingSleeper;
using testing::TempDir;
namespace texts = flash_texts;

// The loader file of a package built from `layout`.
FBootFile LoaderFileOf(const firmware::FImageLayout& layout, const TempDir& dir) {
    // Writes a whole package image to the temporary folder and reads back only its fixed-size
    // header. The parsed header goes with the image to ReadImageBootFile, so the loader file comes
    // out of a written package. The EXPECTs record a failed write or read, but the function still
    // returns, and callers must check Ok() or the outcome.
    const std::string path = dir / "update.img";
    EXPECT_TRUE(firmware::WriteImageFile(path, layout));
    const TImageFile image(path);
    std::vector<uint8_t> head(kImageHeaderSize);
    EXPECT_TRUE(image.ReadExactly(0, head.data(), head.size()));
    return ReadImageBootFile(image, ParseImageHeader(head.data()));
}

// Each test gets a fresh folder. The simulated bus takes its state from files there, such as
// "mode" and "usb", and writes logs there (bootrom.log, loader.log, control.log) that the tests
// read back.
class LoaderPushOnSimulator : public ::testing::Test {
  protected:
    // Every test starts with the tablet in its boot ROM; a test needing another state overwrites
    // "mode" before pushing.
    LoaderPushOnSimulator() { testing::WriteBytes(dir / "mode", "maskrom\n"); }

    std::string Read(const std::string& name) const { return testing::ReadText(dir / name); }

    TempDir dir;
    std::unique_ptr<UsbBus> bus = MakeSimulatedUsbBus(dir.Path());
    CountingSleeper sleeper;
    // Members start in the order they are declared. dir must exist before the bus is made from its
    // path, and bus and sleeper must exist before usb is built on them.
    TUSBLib usb{*bus, sleeper};
    const firmware::FImageLayout layout = firmware::StandardLayout(20000);
};

TEST_F(LoaderPushOnSimulator, SendsBothEntriesKeepsTheirDelaysAndFindsTheLoader) {
    const FBootFile boot = LoaderFileOf(layout, dir);
    ASSERT_TRUE(boot.Ok()) << boot.detail;
    std::vector<std::pair<int, std::string>> progress;
    // The callback records each percent with the name of the entry it was reported for, so the
    // order of reports can be compared whole.
    const FLoaderPushResult result = PushLoader(
        usb, boot, sleeper, {},
        [&](int percent, const FBootEntry& entry) { progress.emplace_back(percent, entry.name); });
    ASSERT_TRUE(result.Ok()) << result.detail;
    EXPECT_EQ(Read("bootrom.log"),
              "ENTRY 0x0471 6144 CRC_OK\nENTRY 0x0472 40960 CRC_OK\nLOADER_STARTED\n");
    EXPECT_EQ(Read("mode"), "loader\n");
    // Each entry's delay, then no wait: the loader answered at the first look.
    EXPECT_EQ(sleeper.Count(1), 1);
    EXPECT_EQ(sleeper.Count(3000), 1);
    EXPECT_EQ(sleeper.Count(kLoaderStartPollMs), 0);
    const std::vector<std::pair<int, std::string>> expected = {
        {0, "rk29_ddr"}, {13, "rk29_usbplug"}, {100, "rk29_usbplug"}};
    EXPECT_EQ(progress, expected);
    // The loader's first command was the test unit ready that found it.
    EXPECT_EQ(Read("loader.log"), "TEST_UNIT_READY\n");
}

TEST_F(LoaderPushOnSimulator, ALoaderThatDoesNotStartLeavesTheTabletInMaskRomAndSaysSo) {
    // The "usb" file makes the simulator damage entry 0x472 in transit. The boot ROM logs CRC_BAD
    // for it and never starts the loader.
    testing::WriteBytes(dir / "usb", "bootrom_corrupt=0x472\n");
    const FLoaderPushResult result = PushLoader(usb, LoaderFileOf(layout, dir), sleeper);
    EXPECT_EQ(result.outcome, LoaderPushOutcome::NotStarted);
    EXPECT_NE(result.detail.find("still in mask ROM"), std::string::npos) << result.detail;
    // With no loader answering, the push uses its whole poll budget: one kLoaderStartPollMs sleep
    // per try, kLoaderStartTries in all, before it reports NotStarted.
    EXPECT_EQ(sleeper.Count(kLoaderStartPollMs), kLoaderStartTries);
    EXPECT_EQ(Read("mode"), "maskrom\n");
    EXPECT_NE(Read("bootrom.log").find("ENTRY 0x0472 40960 CRC_BAD"), std::string::npos);
}

TEST_F(LoaderPushOnSimulator, NothingIsSentWithoutATabletInMaskRom) {
    // The tablet already reports the loader, not the boot ROM. An empty control.log shows that
    // nothing reached the bus before the refusal.
    testing::WriteBytes(dir / "mode", "loader\n");
    const FLoaderPushResult result = PushLoader(usb, LoaderFileOf(layout, dir), sleeper);
    EXPECT_EQ(result.outcome, LoaderPushOutcome::NoMaskRom);
    EXPECT_EQ(Read("control.log"), "");
}

TEST_F(LoaderPushOnSimulator, AStopDuringAnEntrysDelayEndsThePush) {
    std::stop_source stop;
    // The stop is requested inside the 3000 ms entry delay. The push must notice it after that
    // sleep and end as Stopped, before any loader poll.
    sleeper.onSleep = [&](int ms) {
        if (ms == 3000) stop.request_stop();
    };
    const FLoaderPushResult result =
        PushLoader(usb, LoaderFileOf(layout, dir), sleeper, stop.get_token());
    EXPECT_EQ(result.outcome, LoaderPushOutcome::Stopped);
    EXPECT_EQ(sleeper.Count(kLoaderStartPollMs), 0);
}

TEST_F(LoaderPushOnSimulator, ATabletPulledOutWhileAnEntryGoesIsDisconnected) {
    sleeper.onSleep = [&](int ms) {
        // The tablet vanishes during the 1 ms entry delay, so the next transfer fails. The detail
        // must name rk29_usbplug, the entry being sent.
        if (ms == 1) testing::WriteBytes(dir / "mode", "absent\n");
    };
    const FLoaderPushResult result = PushLoader(usb, LoaderFileOf(layout, dir), sleeper);
    EXPECT_EQ(result.outcome, LoaderPushOutcome::Disconnected);
    EXPECT_NE(result.detail.find("rk29_usbplug"), std::string::npos) << result.detail;
}

TEST(ReviveRefusal, ALoaderFileThatCannotReviveIsRefusedWithItsReason) {
    struct Case {
        const char* what;
        std::function<void(firmware::FImageLayout&)> change;
        std::string text;  // empty: accepted
        const char* detailPart;
    };
    // Each case changes one thing in a standard layout, builds its loader file, and names the
    // refusal text and a fragment expected in the detail.
    const Case cases[] = {
        {"the standard one", [](auto&) {}, "", ""},
        {"none", [](auto& l) { l.boot.reset(); }, texts::kReviveNoLoaderFile, "length 0"},
        {"a bad checksum", [](auto& l) { l.boot->badChecksum = true; }, texts::kReviveLoaderDamaged,
         "checksum"},
        {"an entry past the end", [](auto& l) { l.boot->declaredUsbSize = 1 << 20; },
         texts::kReviveLoaderDamaged, "rk29_usbplug"},
        {"no 0x471 entry", [](auto& l) { l.boot->ddr.clear(); }, texts::kReviveLoaderIncomplete,
         "0 0x471"},
        {"no 0x472 entry", [](auto& l) { l.boot->usb.clear(); }, texts::kReviveLoaderIncomplete,
         "0x471 and 0 0x472"},
        {"an RK30xx loader", [](auto& l) { l.boot->chip = 0x60; },
         std::string(texts::kReviveLoaderChipHead) + "RK30xx" + texts::kReviveLoaderChipTail,
         "0x60"},
        {"an unknown chip's loader", [](auto& l) { l.boot->chip = 0x33333252; },
         std::string(texts::kReviveLoaderChipHead) + "未知芯片(0x33333252)" +
             texts::kReviveLoaderChipTail,
         "0x33333252"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        firmware::FImageLayout layout = firmware::StandardLayout(20000);
        c.change(layout);
        const std::optional<FReviveRefusal> refusal =
            ReviveRefusal(LoaderFileOf(layout, dir), layout.chip);
        if (c.text.empty()) {
            // gtest evaluates the streamed detail only when the expectation fails, which is when a
            // refusal exists, so the dereference always has a value.
            EXPECT_FALSE(refusal) << refusal->detail;
            continue;
        }
        // ASSERT returns from the whole test, so a missing refusal also skips the cases after it.
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->text, c.text);
        EXPECT_NE(refusal->detail.find(c.detailPart), std::string::npos) << refusal->detail;
    }
}

}  // namespace
}  // namespace slabkit
