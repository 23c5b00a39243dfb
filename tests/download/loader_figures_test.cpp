// Speed and progress figures of a loader, fed chunks with chosen ticks.
#include <gtest/gtest.h>

#include "download/file_downloader.h"
#include "support/temp_folder.h"

namespace slabkit {
namespace {

class LoaderFigures : public ::testing::Test {
  protected:
    // The store is built in the initializer from folder, which is declared before it, so the
    // folder already exists; reordering these members would break that.
    LoaderFigures() : store(folder.Path() + "download.db") {}
    testing::TempFolder folder;
    TFileDownLoadHelper store;
    int changes = 0;
    // Declared last because it uses both folder and store; the callback counts each change
    // notification.
    TFileDownLoader loader{
        1, 0, 0, folder.Path(), store, DefaultSleeper(), [this](TFileDownLoader&) { ++changes; }};
};

TEST_F(LoaderFigures, SpeedNeedsSixSamplesAndUsesTheWindow) {
    loader.HandleFileSize(1000000);
    // Five chunks of 1000 bytes at ticks 1000 through 1400.
    for (int i = 0; i < 5; ++i) loader.HandleData(1000, 1000 + i * 100);
    EXPECT_EQ(loader.Snapshot().Speed, 0);  // fewer than 6 samples: unchanged
    // Speed is bytes per second over the span from the oldest to the newest tick in the window:
    // 500 ms here.
    loader.HandleData(1000, 1500);
    // 6000 bytes over 500 ms.
    EXPECT_DOUBLE_EQ(loader.Snapshot().Speed, 12000);
    // Six notifications for six HandleData calls, so HandleFileSize sent none.
    EXPECT_EQ(changes, 6);
}

TEST_F(LoaderFigures, WindowKeepsTheNewest5000Samples) {
    loader.HandleFileSize(100000000);
    // 5000 later samples push this tick-0 burst out of the window, so it no longer counts toward
    // speed.
    loader.HandleData(1000000, 0);  // an old burst that must leave the window
    for (int i = 1; i <= 5000; ++i) loader.HandleData(100, 10000 + i);
    // 5000 samples of 100 bytes over 4999 ms.
    EXPECT_DOUBLE_EQ(loader.Snapshot().Speed, 500000.0 / 4.999);
    // Downloaded still counts the burst even though the speed window dropped it.
    EXPECT_EQ(loader.Snapshot().Downloaded, 1000000u + 500000u);
}

TEST_F(LoaderFigures, PercentRoundsHalvesToEvenAndTextHasOneDecimal) {
    struct Case {
        uint64_t size, downloaded;
        int percent;
        const char* text;
    } cases[] = {
        {1000, 25, 2, "2.5"},  // 2.5 -> 2
        {1000, 35, 4, "3.5"},  // 3.5 -> 4
        {3, 1, 33, "33.3"},
        {6442450944, 3221225472, 50, "50.0"},  // beyond 32 bits
    };
    for (const Case& c : cases) {
        // A fresh loader per case keeps earlier samples out of the figures.
        TFileDownLoader fresh(2, 0, 0, folder.Path(), store, DefaultSleeper(), nullptr);
        fresh.HandleFileSize(c.size);
        fresh.HandleData(static_cast<size_t>(c.downloaded), 1);
        TFileDownLoadEvent event = fresh.Snapshot();
        EXPECT_EQ(event.Percent, c.percent) << c.downloaded << "/" << c.size;
        EXPECT_EQ(event.PercentText, c.text) << c.downloaded << "/" << c.size;
    }
}

TEST_F(LoaderFigures, RestartForgetsProgressAndStoredSize) {
    // The task's ID 1 is the same number the fixture's loader is built with.
    store.AddTask("t", "", 2, "x.td", "u", 1);
    loader.HandleFileSize(5000);
    loader.HandleData(100, 1);
    loader.HandleRestart();
    TFileDownLoadEvent event = loader.Snapshot();
    EXPECT_EQ(event.Downloaded, 0u);
    EXPECT_EQ(event.FileSize, 0u);
    std::vector<TFileDownLoadData> tasks;
    store.LoadTasks(tasks);
    // The stored size was reset to 0 along with the in-memory figures.
    EXPECT_EQ(tasks[0].FileSize, 0);
}

}  // namespace
}  // namespace slabkit
