// TFileDownLoadHelper on a real download.db in a fresh folder.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "download/file_download_helper.h"
#include "support/temp_folder.h"

namespace slabkit {
namespace {

// Opens its own connection and reads the stored CREATE text of Task from sqlite_master; if no row
// is found, the result stays empty.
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
    // The statement text is compared exactly, so any change to the creating SQL, even in spacing,
    // fails here.
    EXPECT_EQ(SchemaOf(path),
              "CREATE TABLE Task(ID INTEGER,Title TEXT,CompatibleInfo TEXT,URL TEXT,LocalFile "
              "TEXT,FileSize INTEGER DEFAULT 0,StartRange INTEGER DEFAULT 0,DownLoadStatus "
              "INTEGER DEFAULT 0,Category INTEGER DEFAULT 0,PRIMARY KEY (ID ASC))");
    // Reopening must neither recreate nor empty the table.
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
        // rfind at position 0 checks that the message starts with this prefix.
        EXPECT_EQ(std::string(error.what())
                      .rfind("Failed to open database \"/nonexistent-folder/download.db\" : ", 0),
                  0u);
    }
}

TEST(TaskStore, RoundTripsTasksAndKeepsTheFirstAdd) {
    testing::TempFolder folder;
    TFileDownLoadHelper store(folder.Path() + "download.db");
    store.AddTask("固件 一", "适用于 RK2918", 1, "ROM/1-7_fw.zip.td", "http://h/fw.zip", 1000007);
    // Same ID as the first add, so the first row's fields stay and only two tasks load.
    store.AddTask("second title", "x", 1, "other.td", "http://other", 1000007);  // ignored
    store.AddTask("无类别", "", 0, "APK/0-9_a.apk.td", "http://h/a.apk", 9);
    // 6442450944 is 6 GiB and 5368709120 is 5 GiB, both past 32 bits.
    store.SetFileSize(6442450944, 1000007);  // beyond 32 bits
    store.SetStartRange(5368709120, 1000007);
    store.SetDownLoadStatus(2, 9);
    store.SetLocalFile("APK/0-9_a.apk", 9);

    std::vector<TFileDownLoadData> tasks;
    store.LoadTasks(tasks);
    ASSERT_EQ(tasks.size(), 2u);
    // LoadTasks order is not assumed, so each row is picked by its ID.
    const TFileDownLoadData& fw = tasks[0].ID == 1000007 ? tasks[0] : tasks[1];
    const TFileDownLoadData& apk = tasks[0].ID == 9 ? tasks[0] : tasks[1];
    EXPECT_EQ(fw.Title, "固件 一");
    EXPECT_EQ(fw.CompatibleInfo, "适用于 RK2918");
    EXPECT_EQ(fw.URL, "http://h/fw.zip");
    EXPECT_EQ(fw.LocalFile, "ROM/1-7_fw.zip.td");
    EXPECT_EQ(fw.Category, 1);
    EXPECT_EQ(fw.FileSize, 6442450944);
    EXPECT_EQ(fw.StartRange, 5368709120);
    // No status was set for this task, so it keeps the column default 0.
    EXPECT_EQ(fw.DownLoadStatus, 0);
    EXPECT_EQ(apk.Category, 0);
    EXPECT_EQ(apk.DownLoadStatus, 2);
    EXPECT_EQ(apk.LocalFile, "APK/0-9_a.apk");

    std::string url = "keep", local = "keep";
    int32_t category = -1;
    int64_t size = -1, start = -1;
    // An unknown ID leaves every output as it was.
    store.GetTask(12345, url, local, category, size, start);  // no such row
    EXPECT_EQ(url, "keep");
    EXPECT_EQ(category, -1);
    EXPECT_EQ(size, -1);
    store.GetTask(1000007, url, local, category, size, start);
    EXPECT_EQ(url, "http://h/fw.zip");
    EXPECT_EQ(start, 5368709120);

    const TResourceValidators validators{"W/\"etag-1\"", "Mon, 01 Jan 2024 00:00:00 GMT"};
    store.SetValidators(validators, 1000007);
    EXPECT_EQ(store.GetValidators(1000007), validators);
    store.DeleteTask(1000007);
    // Deleting the task also drops its validators.
    EXPECT_TRUE(store.GetValidators(1000007).Empty());
    tasks.clear();
    store.LoadTasks(tasks);
    EXPECT_EQ(tasks.size(), 1u);
}

TEST(TaskStore, TextsReachTheStatementsOnlyAsParameters) {
    testing::TempFolder folder;
    TFileDownLoadHelper store(folder.Path() + "download.db");
    // The text closes a quote and appends SQL; reading it back unchanged with the table intact
    // shows it was bound as a value.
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
    // Each worker owns row w and encodes w in the millions, so a value written by another worker
    // shows up as a wrong quotient.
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
    // Clearing the vector joins every jthread before the final read.
    workers.clear();
    std::vector<TFileDownLoadData> tasks;
    store.LoadTasks(tasks);
    for (const TFileDownLoadData& task : tasks) {
        // The last round, r = 149, wrote the surviving StartRange.
        EXPECT_EQ(task.StartRange, task.ID * 1000000 + kRounds - 1);
        EXPECT_EQ(task.FileSize, task.ID * 1000000 + 999999);
    }
}

// Two programs opening a download.db that does not exist yet both get a working
// store; the tables are created once.
TEST(TaskStore, ProgramsCreatingANewFileTogetherAllSucceed) {
    // Twenty rounds, because the race being tested depends on timing.
    for (int round = 0; round < 20; ++round) {
        testing::TempFolder folder;
        const std::string path = folder.Path() + "download.db";
        std::atomic<int> ready{0};
        std::atomic<int> failures{0};
        std::string failure;
        std::mutex failureLock;
        {
            // The jthreads join at the end of this block, before the checks below.
            std::vector<std::jthread> programs;
            for (int p = 0; p < 4; ++p) {
                programs.emplace_back([&, p] {
                    ++ready;
                    while (ready.load() < 4) std::this_thread::yield();
                    try {
                        TFileDownLoadHelper store(path);
                        // A false return is turned into an exception so every failure takes the
                        // same path to be recorded.
                        if (!store.AddTask("t", "", 1, "f.td", "u", p))
                            throw TSqliteError(store.LastError());
                    } catch (const std::exception& error) {
                        ++failures;
                        std::lock_guard lock(failureLock);
                        // Only the last message is kept, under the lock, for the report.
                        failure = error.what();
                    }
                });
            }
        }
        ASSERT_EQ(failures.load(), 0) << "round " << round << ": " << failure;
        TFileDownLoadHelper store(path);
        std::vector<TFileDownLoadData> tasks;
        store.LoadTasks(tasks);
        EXPECT_EQ(tasks.size(), 4u);
    }
}

TEST(TaskStore, LockedOrUnreadableFilesAreNamedWithSQLitesMessage) {
    testing::TempFolder folder;
    const std::string path = folder.Path() + "download.db";
    TFileDownLoadHelper store(path, 100);
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock, and the open transaction keeps holding it while the
    // store tries to add.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE; INSERT INTO Task(ID) VALUES(5)", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    EXPECT_FALSE(store.AddTask("t", "", 1, "f.td", "http://h/f", 1));
    // The error text is the file path followed by SQLite's message.
    EXPECT_EQ(store.LastError(), path + ": database is locked");
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    // Once the other connection rolls back, the same add succeeds.
    EXPECT_TRUE(store.AddTask("t", "", 1, "f.td", "http://h/f", 1));
    ASSERT_TRUE(store.ReadTask(1).has_value());
    EXPECT_EQ(store.ReadTask(1)->URL, "http://h/f");
    // An absent ID gives an empty optional rather than a default row.
    EXPECT_FALSE(store.ReadTask(2).has_value());

    // 4096 bytes of 'x' carry no database header, so opening must fail.
    folder.Write("garbage.db", std::string(4096, 'x'));
    try {
        TFileDownLoadHelper unreadable(folder.Path() + "garbage.db");
        FAIL() << "opened";
    } catch (const TSqliteError& error) {
        EXPECT_EQ(std::string(error.what()), folder.Path() + "garbage.db: file is not a database");
    }
}

// Files of earlier builds kept one validator per task; opening them keeps it.
TEST(TaskStore, OneValidatorPerTaskFromEarlierFilesIsKept) {
    testing::TempFolder folder;
    const std::string path = folder.Path() + "download.db";
    sqlite3* old = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &old), SQLITE_OK);
    // The older layout: a separate TaskValidator table with one text per task.
    ASSERT_EQ(
        sqlite3_exec(
            old,
            "CREATE TABLE Task(ID INTEGER,Title TEXT,CompatibleInfo TEXT,URL TEXT,"
            "LocalFile TEXT,FileSize INTEGER DEFAULT 0,StartRange INTEGER DEFAULT 0,"
            "DownLoadStatus INTEGER DEFAULT 0,Category INTEGER DEFAULT 0,PRIMARY KEY (ID ASC));"
            "CREATE TABLE TaskValidator(ID INTEGER PRIMARY KEY,Validator TEXT);"
            "INSERT INTO TaskValidator VALUES(1,'\"strong\"'),(2,'Mon, 01 Jan 2024');",
            nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(old);
    TFileDownLoadHelper store(path);
    // The quoted value becomes the ETag and the unquoted one becomes LastModified.
    EXPECT_EQ(store.GetValidators(1), (TResourceValidators{"\"strong\"", ""}));
    EXPECT_EQ(store.GetValidators(2), (TResourceValidators{"", "Mon, 01 Jan 2024"}));
}

}  // namespace
}  // namespace slabkit
