// A whole flash session on its worker thread: events reach the owner only through its
// executor, in order, and every session ends with exactly one final event.
#include "flash/flash_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <optional>

#include "archive_support.h"
#include "flash/check_device_status_thread.h"
#include "flash/flash_texts.h"
#include "flash/scratch_folder.h"
#include "flash_test_support.h"
#include "foundation/percent.h"
#include "tools/firmware/firmware_builder.h"

namespace slabkit {
namespace {

namespace texts = flash_texts;
using testing::CountingSleeper;
using testing::RecordingUSBLib;
using testing::TempDir;

// Queues events for the test thread, as the window's executor queues onto the UI thread.
class QueueExecutor {
  public:
    Executor Get() {
        return [this](Task task) {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
            wake_.notify_all();
        };
    }
    // Runs queued events until `done` holds; false when 10 s pass first.
    bool RunUntil(const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            std::unique_lock lock(mutex_);
            if (!wake_.wait_until(lock, deadline, [&] { return !tasks_.empty(); })) return false;
            Task task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            task();
        }
        return true;
    }
    size_t Pending() {
        std::lock_guard lock(mutex_);
        return tasks_.size();
    }

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> tasks_;
};

// Every wait lasts until a stop is requested (or 10 s): a tablet that never answers.
class StuckSleeper final : public Sleeper {
  public:
    bool Sleep(int, std::stop_token stop) override {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        wake.wait_for(lock, stop, std::chrono::seconds(10), [] { return false; });
        ++sleeps;
        return !stop.stop_requested();
    }
    std::atomic<int> sleeps{0};
};

struct Events {
    std::vector<std::string> log;  // "status:TEXT", "image", "error:TEXT", "N%:TEXT", "done:TEXT"
    std::thread::id thread;
    bool ended = false;

    void Attach(TFlashSession& session) {
        session.OnStatusText = [this](const std::string& t) { Add("status:" + t); };
        session.OnImageReady = [this](const std::string&) { Add("image"); };
        session.OnCheckError = [this](const std::string& t, const std::string&) {
            Add("error:" + t);
            ended = true;
        };
        session.OnFlashProgress = [this](int p, const std::string& t) {
            Add(std::to_string(p) + "%:" + t);
        };
        session.OnFlashDone = [this](const FFlashResult& r) {
            Add(std::string("done:") + (r.success ? "ok:" : "failed:") + r.text);
            ended = true;
        };
    }
    void Add(const std::string& line) {
        log.push_back(line);
        thread = std::this_thread::get_id();
    }
};

TEST(FlashSession, RunsCheckThenJobAndDeliversEventsThroughTheExecutorInOrder) {
    TempDir dir;
    firmware::FImageLayout layout;
    layout.parts = {{"parameter", 0, 0, {}, {}}, {"boot", 0x8000, 16384, {}, {}}};
    ASSERT_TRUE(firmware::WriteImageFile(dir / "rom.img", layout));
    // The parameter block's share of what is written, shown with the boot block's text.
    const uint32_t parameter = uint32_t(firmware::ParameterTextOf(layout).size() + 12);
    const std::string afterParameter =
        std::to_string(PercentHalfToEven(parameter, parameter + 16384)) + "%:";
    CountingSleeper sleeper;
    RecordingUSBLib usb(sleeper);
    QueueExecutor queue;
    Events events;
    {
        TFlashSession session(usb, queue.Get(), sleeper);
        events.Attach(session);
        session.Start(dir / "rom.img");
        session.Join();
        EXPECT_TRUE(events.log.empty());  // nothing ran on the worker
        ASSERT_TRUE(queue.RunUntil([&] { return events.ended; }));
    }
    EXPECT_EQ(events.thread, std::this_thread::get_id());
    const std::vector<std::string> expected = {
        "image",
        std::string("status:") + texts::kScanningDevice,
        std::string("status:") + texts::kDeviceReady,
        std::string("0%:") + texts::kFormatStart,
        std::string("0%:") + texts::kFormatDone,
        std::string("0%:") + texts::kDeviceReady,
        std::string("0%:") + texts::kFlashStart,
        std::string("0%:") + texts::kWritingPrefix + "parameter" + texts::kWritingSuffix,
        afterParameter + texts::kWritingPrefix + "boot" + texts::kWritingSuffix,
        // Every block is read back by default: the loader confirms writes before it
        // programs them.
        std::string("0%:") + texts::kVerifyingPrefix + "parameter" + texts::kVerifyingSuffix,
        afterParameter + texts::kVerifyingPrefix + "boot" + texts::kVerifyingSuffix,
        std::string("100%:") + texts::kFlashWrittenRestarting,
        std::string("done:ok:") + texts::kFlashSucceeded,
    };
    EXPECT_EQ(events.log, expected);
    EXPECT_EQ(usb.Count("enter"), 1);  // once more after the loader answered
    EXPECT_EQ(sleeper.Count(TFlashSession::kLoaderPauseMs), 1);
    EXPECT_EQ(queue.Pending(), 0u);
}

TEST(FlashSession, CheckErrorEndsTheSessionWithoutFlashing) {
    TempDir dir;
    testing::WriteBytes(dir / "text.img", "hello");
    CountingSleeper sleeper;
    RecordingUSBLib usb(sleeper);
    Events events;
    TFlashSession session(usb, InlineExecutor(), sleeper);
    events.Attach(session);
    session.Start(dir / "text.img");
    session.Join();
    EXPECT_EQ(events.log, (std::vector<std::string>{std::string("status:") + texts::kNotAnImage,
                                                    std::string("error:") + texts::kNotAnImage}));
    EXPECT_EQ(usb.Count("format"), 0);
}

TEST(FlashSession, StoppingTheCheckReportsAnErrorAndStartsNoJob) {
    TempDir dir;
    ASSERT_TRUE(firmware::WriteImageFile(dir / "rom.img", firmware::StandardLayout(20000)));
    StuckSleeper sleeper;
    RecordingUSBLib usb(sleeper);
    usb.loaderReady = [] { return false; };  // normal mode, the loader never comes
    QueueExecutor queue;
    Events events;
    TFlashSession session(usb, queue.Get(), sleeper);
    events.Attach(session);
    session.Start(dir / "rom.img");
    ASSERT_TRUE(queue.RunUntil([&] { return events.log.size() >= 2; }));  // scanning, image
    session.StopCheck();
    ASSERT_TRUE(queue.RunUntil([&] { return events.ended; }));
    session.Join();
    EXPECT_EQ(events.log.back(), std::string("error:") + texts::kCheckStopped);
    EXPECT_EQ(usb.Count("format"), 0);
    EXPECT_LT(sleeper.sleeps.load(), 5);
}

// The unpacked image lives in a scratch folder for the session only: gone after a flash
// and after a stop (what the command line's Ctrl-C and the window's shutdown ask for).
TEST(FlashSession, TheUnpackedImageGoesWhenTheSessionEnds) {
    TempDir dir;
    const char* old = std::getenv("TMPDIR");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("TMPDIR", dir.Path().c_str(), 1);
    ASSERT_TRUE(firmware::WriteImageFile(dir / "rom.img", firmware::StandardLayout(20000)));
    ASSERT_TRUE(
        testing::MakeZip(dir / "p.zip", {{"update.img", testing::ReadText(dir / "rom.img")}}));
    auto scratchFolders = [&] {
        int count = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
            count += e.path().filename().string().rfind(kScratchPrefix, 0) == 0;
        }
        return count;
    };
    for (bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped" : "flashed");
        StuckSleeper stuck;
        CountingSleeper counting;
        Sleeper& sleeper = stopped ? static_cast<Sleeper&>(stuck) : counting;
        RecordingUSBLib usb(sleeper);
        if (stopped) usb.loaderReady = [] { return false; };
        QueueExecutor queue;
        // Counted on the worker while the session runs, handed over through the queue so
        // that waiting for it wakes the test.
        std::atomic<int> foldersDuring{-1};
        usb.onEnterLoader = [&] {
            const int count = scratchFolders();
            queue.Get()([&foldersDuring, count] { foldersDuring = count; });
        };
        Events events;
        std::string image;
        TFlashSession session(usb, queue.Get(), sleeper);
        events.Attach(session);
        session.OnImageReady = [&](const std::string& path) {
            image = path;
            events.Add("image");
        };
        session.Start(dir / "p.zip");
        ASSERT_TRUE(queue.RunUntil([&] { return !image.empty() && foldersDuring >= 0; }));
        EXPECT_EQ(foldersDuring.load(), 1);
        if (stopped) session.RequestStop();
        ASSERT_TRUE(queue.RunUntil([&] { return events.ended; }));
        session.Join();
        EXPECT_FALSE(std::filesystem::exists(image));
        EXPECT_EQ(scratchFolders(), 0);
    }
    if (saved)
        setenv("TMPDIR", saved->c_str(), 1);
    else
        unsetenv("TMPDIR");
}

// Each session leaves one record in the flash log: what was flashed, the stages with
// their times (one line per partition, not per block), the first failure, the result.
TEST(FlashSession, EverySessionAppendsItsRecordToTheFlashLog) {
    TempDir dir;
    firmware::FImageLayout layout;
    layout.parts = {{"parameter", 0, 0, {}, {}}, {"boot", 0x8000, 3 * 16384, {}, {}}};
    ASSERT_TRUE(firmware::WriteImageFile(dir / "rom.img", layout));
    testing::WriteBytes(dir / "text.img", "hello");
    const std::string logPath = dir / "logs/flash.log";  // the folder is made on demand
    for (const char* image : {"rom.img", "text.img"}) {
        CountingSleeper sleeper;
        RecordingUSBLib usb(sleeper);
        TFlashSession session(usb, InlineExecutor(), sleeper);
        session.LogPath = logPath;
        session.Verify = std::string(image) == "rom.img";
        session.Start(dir / image);
        session.Join();
    }
    const std::string log = testing::ReadText(logPath);
    const size_t second = log.find("==== flash ", 1);
    ASSERT_NE(second, std::string::npos) << log;
    const std::string flashed = log.substr(0, second), refused = log.substr(second);
    for (const std::string& line :
         {"package: " + (dir / "rom.img"), std::string("verify: yes"),
          "image: " + (dir / "rom.img") + " (", std::string("s  ") + texts::kFormatStart + "\n",
          std::string("s  ") + texts::kWritingPrefix + "boot" + texts::kWritingSuffix + "\n",
          std::string("s  ") + texts::kVerifyingPrefix + "boot" + texts::kVerifyingSuffix + "\n",
          std::string("result: succeeded after ")}) {
        EXPECT_NE(flashed.find(line), std::string::npos) << line << "\n" << flashed;
    }
    const std::string writingBoot =
        std::string(texts::kWritingPrefix) + "boot" + texts::kWritingSuffix;
    EXPECT_EQ(flashed.find(writingBoot), flashed.rfind(writingBoot)) << "one line per partition";
    EXPECT_EQ(flashed.find("failure:"), std::string::npos);
    EXPECT_NE(refused.find(std::string("failure: ") + texts::kNotAnImage), std::string::npos)
        << refused;
    EXPECT_NE(refused.find("result: failed after "), std::string::npos) << refused;
}

// The connection counter's time-out ends the wait for the tablet only: asked for while
// a package is still being unpacked, it is not remembered for later.
TEST(FlashSession, StopWaitingOutsideTheWaitForTheTabletIsNotRemembered) {
    TempDir dir;
    ASSERT_TRUE(firmware::WriteImageFile(dir / "rom.img", firmware::StandardLayout(20000)));
    CountingSleeper sleeper;
    RecordingUSBLib usb(sleeper);
    TCheckDeviceStatusThread check(usb, InlineExecutor(), sleeper);
    check.RomFile = dir / "rom.img";
    std::vector<int> codes;
    check.OnCheckStatus = [&](int code, const std::string&, const std::string&) {
        codes.push_back(code);
    };
    check.OnImageReady = [&](const std::string&) {
        check.StopWaiting();
    };  // before the device phase
    check.Execute({});
    EXPECT_EQ(codes.back(), TCheckDeviceStatusThread::kStatusReady);
}

}  // namespace
}  // namespace slabkit
