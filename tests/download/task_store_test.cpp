// TFileDownLoadHelper on a real download.db in a fresh folder.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <thread>

#include "download/file_download_helper.h"
#include "support/temp_folder.h"

namespace slabkit {
namespace {

std::string SchemaOf(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    std::string sql;
    sqlite3_exec(
        db, "select sql from sqlite_master where name='Task'",
        [](void* out, int, char** values, char**) {
            *static_cast<std::string*>(out) = values[0];
            return 0;
        },
        &sql, nullptr);
    sqlite3_close(db);
    return sql;
}

TEST(TaskStore, CreatesTheTableOnceWithTheExactStatement) {
    testing::TempFolder folder;
    std::string path = folder.Path() + "download.db";
    {
        TFileDownLoadHelper store(path);
        store.AddTask("t", "c", 1, "ROM/1-5_a.zip.td", "http://h/a.zip", 1000005);
    }
    EXPECT_EQ(SchemaOf(path),
              "CREATE TABLE Task(ID INTEGER,Title TEXT,CompatibleInfo TEXT,URL TEXT,LocalFile "
              "TEXT,FileSize INTEGER DEFAULT 0,StartRange INTEGER DEFAULT 0,DownLoadStatus "
              "INTEGER DEFAULT 0,Category INTEGER DEFAULT 0,PRIMARY KEY (ID ASC))");
    TFileDownLoadHelper again(path);  // finds the table and keeps its rows
    std::vector<TFileDownLoadData> tasks;
    again.LoadTasks(tasks);
    ASSERT_EQ(tasks.size(), 1u);
}

TEST(TaskStore, OpeningAnUnusablePathRaisesTheWrappersError) {
    try {
        TFileDownLoadHelper store("/nonexistent-folder/download.db");
        FAIL() << "opened";
    } catch (const TSqliteError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Failed to open database \"/nonexistent-folder/download.db\" : ", 0), 0u);
    }
}

TEST(TaskStore, RoundTripsTasksAndKeepsTheFirstAdd) {
    testing::TempFolder folder;
    TFileDownLoadHelper store(folder.Path() + "download.db");
    store.AddTask("固件 一", "适用于 RK2918", 1, "ROM/1-7_fw.zip.td", "http://h/fw.zip", 1000007);
    store.AddTask("second title", "x", 1, "other.td", "http://other", 1000007);  // ignored
    store.AddTask("无类别", "", 0, "APK/0-9_a.apk.td", "http://h/a.apk", 9);
    store.SetFileSize(6442450944, 1000007);  // beyond 32 bits
    store.SetStartRange(5368709120, 1000007);
    store.SetDownLoadStatus(2, 9);
    store.SetLocalFile("APK/0-9_a.apk", 9);

    std::vector<TFileDownLoadData> tasks;
    store.LoadTasks(tasks);
    ASSERT_EQ(tasks.size(), 2u);
    const TFileDownLoadData& fw = tasks[0].ID == 1000007 ? tasks[0] : tasks[1];
    const TFileDownLoadData& apk = tasks[0].ID == 9 ? tasks[0] : tasks[1];
    EXPECT_EQ(fw.Title, "固件 一");
    EXPECT_EQ(fw.CompatibleInfo, "适用于 RK2918");
    EXPECT_EQ(fw.URL, "http://h/fw.zip");
    EXPECT_EQ(fw.LocalFile, "ROM/1-7_fw.zip.td");
    EXPECT_EQ(fw.Category, 1);
    EXPECT_EQ(fw.FileSize, 6442450944);
    EXPECT_EQ(fw.StartRange, 5368709120);
    EXPECT_EQ(fw.DownLoadStatus, 0);
    EXPECT_EQ(apk.Category, 0);
    EXPECT_EQ(apk.DownLoadStatus, 2);
    EXPECT_EQ(apk.LocalFile, "APK/0-9_a.apk");

    std::string url = "keep", local = "keep";
    int32_t category = -1;
    int64_t size = -1, start = -1;
    store.GetTask(12345, url, local, category, size, start);  // no such row
    EXPECT_EQ(url, "keep");
    EXPECT_EQ(category, -1);
    EXPECT_EQ(size, -1);
    store.GetTask(1000007, url, local, category, size, start);
    EXPECT_EQ(url, "http://h/fw.zip");
    EXPECT_EQ(start, 5368709120);

    store.SetValidator("\"etag-1\"", 1000007);
    EXPECT_EQ(store.GetValidator(1000007), "\"etag-1\"");
    store.DeleteTask(1000007);
    EXPECT_EQ(store.GetValidator(1000007), "");
    tasks.clear();
    store.LoadTasks(tasks);
    EXPECT_EQ(tasks.size(), 1u);
}

TEST(TaskStore, TextsReachTheStatementsOnlyAsParameters) {
    testing::TempFolder folder;
    TFileDownLoadHelper store(folder.Path() + "download.db");
    const std::string hostile = "x'); DROP TABLE Task; --";
    store.AddTask(hostile, hostile, 2, hostile, hostile, 1);
    store.SetLocalFile(hostile, 1);
    std::vector<TFileDownLoadData> tasks;
    store.LoadTasks(tasks);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].Title, hostile);
}

TEST(TaskStore, ConcurrentWorkersNeverMixTheirValues) {
    testing::TempFolder folder;
    TFileDownLoadHelper store(folder.Path() + "download.db");
    constexpr int kWorkers = 8, kRounds = 150;
    for (int w = 0; w < kWorkers; ++w) store.AddTask("t", "", 2, "f.td", "u", w);
    std::vector<std::jthread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&store, w] {
            for (int r = 0; r < kRounds; ++r) {
                store.SetStartRange(w * 1000000 + r, w);
                store.SetFileSize(w * 1000000 + 999999, w);
                std::string url, local;
                int32_t category = 0;
                int64_t size = 0, start = 0;
                store.GetTask(w, url, local, category, size, start);
                ASSERT_EQ(start / 1000000, w);
                ASSERT_EQ(size, w * 1000000 + 999999);
            }
        });
    }
    workers.clear();
    std::vector<TFileDownLoadData> tasks;
    store.LoadTasks(tasks);
    for (const TFileDownLoadData& task : tasks) {
        EXPECT_EQ(task.StartRange, task.ID * 1000000 + kRounds - 1);
        EXPECT_EQ(task.FileSize, task.ID * 1000000 + 999999);
    }
}

}  // namespace
}  // namespace slabkit
