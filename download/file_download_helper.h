// TFileDownLoadHelper: the download task store, table "Task" of download.db.
//
// Every statement runs, with its parameters bound by name, under the store's lock;
// AddTask holds it across its lookup and insert. The main thread and every download
// worker share one store. Texts are UTF-8 in and out.
//
// Beside "Task" the store keeps "TaskResource": the ETag and Last-Modified of the
// resource a partial download started from, so a resume never splices two versions.
// Both tables are created in one transaction, so programs that open a new file at
// the same moment all succeed.
//
// Failures: construction throws TSqliteError when the file cannot be opened or the
// tables cannot be tested for or created. Updates and deletes swallow their errors
// (traced); a failing query in GetTask/LoadTasks behaves as "no row". AddTask and
// ReadTask report theirs, naming the file and giving SQLite's message: a locked
// (after the busy time-out) or unreadable download.db is then said to be one. A
// Category that is not a decimal number makes LoadTasks/GetTask/ReadTask throw
// std::invalid_argument.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "download/http/resource_validators.h"
#include "download/sqlite_db.h"

namespace slabkit {

// One download task. DownLoadStatus: 0 not running, 1 downloading (memory only),
// 2 completed. Category: 1 firmware, 2 software, 3 game (other values kept).
struct TFileDownLoadData {
    int64_t ID = 0;
    std::string Title;
    std::string CompatibleInfo;
    std::string URL;
    int32_t Category = 0;
    std::string LocalFile;
    int64_t FileSize = 0;
    int64_t StartRange = 0;
    int32_t DownLoadStatus = 0;
};

class TFileDownLoadHelper {
  public:
    // Opens `databasePath` (usually DefaultDatabasePath()), creating the tables when
    // absent. A statement waits up to `busyTimeoutMs` for another program's lock.
    explicit TFileDownLoadHelper(const std::string& databasePath,
                                 int busyTimeoutMs = TSqliteDb::kDefaultBusyTimeoutMs);
    // download.db in the program's data folder: next to the executable for a portable
    // build, $XDG_DATA_HOME/slabkit/ for an installed one (created when missing).
    static std::string DefaultDatabasePath();
    const std::string& DatabasePath() const { return db_->Path(); }

    // Inserts the task unless a row with this ID exists (which stays untouched).
    // True when the row exists afterwards; false when the lookup or the insert
    // failed, with the reason in LastError().
    bool AddTask(const std::string& title, const std::string& compatibleInfo, uint8_t category,
                 const std::string& localFile, const std::string& url, int64_t id);
    // The row of `id`, or nothing when there is none. Throws TSqliteError (the file
    // and SQLite's message) when the database cannot be read.
    std::optional<TFileDownLoadData> ReadTask(int64_t id);
    // The file and SQLite's message of the latest statement that failed.
    std::string LastError() const;
    void DeleteTask(int64_t id);
    // Appends one record per row, in the order SQLite returns them.
    void LoadTasks(std::vector<TFileDownLoadData>& list);
    // Sets the outputs from the row when it exists; otherwise leaves them unchanged.
    void GetTask(int64_t id, std::string& url, std::string& localFile, int32_t& category,
                 int64_t& fileSize, int64_t& startRange);
    void SetDownLoadStatus(int64_t status, int64_t id);
    void SetFileSize(int64_t size, int64_t id);
    void SetLocalFile(const std::string& localFile, int64_t id);
    void SetStartRange(int64_t startRange, int64_t id);

    // Validators of the resource the task's partial file holds; empty when unknown.
    TResourceValidators GetValidators(int64_t id);
    void SetValidators(const TResourceValidators& validators, int64_t id);

  private:
    void CreateTables();
    TFileDownLoadData ReadRow(const TSqliteResult& result) const;
    void ExecuteQuietly(const std::string& sql);

    mutable std::mutex lock_;
    std::unique_ptr<TSqliteDb> db_;
    std::string lastError_;
};

}  // namespace slabkit
