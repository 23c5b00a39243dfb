// TFileDownLoadHelper: the download task store, table "Task" of download.db.
//
// Every statement runs, with its parameters bound by name, under the store's lock;
// AddTask holds it across its lookup and insert. The main thread and every download
// worker share one store. Texts are UTF-8 in and out.
//
// Beside "Task" the store keeps "TaskValidator": the ETag or Last-Modified of the
// resource a partial download started from, so a resume never splices two versions.
//
// Failures: construction throws TSqliteError when the file cannot be opened or the
// table cannot be tested for or created. Updates, inserts and deletes swallow their
// errors; a failing query behaves as "no row". A Category that is not a decimal
// number makes LoadTasks/GetTask throw std::invalid_argument.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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
    // Opens `databasePath` (usually DefaultDatabasePath()), creating the table when
    // absent.
    explicit TFileDownLoadHelper(const std::string& databasePath);
    // download.db in the program's data folder: next to the executable for a portable
    // build, $XDG_DATA_HOME/slabkit/ for an installed one (created when missing).
    static std::string DefaultDatabasePath();

    void AddTask(const std::string& title, const std::string& compatibleInfo, uint8_t category,
                 const std::string& localFile, const std::string& url, int64_t id);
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

    // Validator of the task's partial file; empty when none is known.
    std::string GetValidator(int64_t id);
    void SetValidator(const std::string& validator, int64_t id);

private:
    TFileDownLoadData ReadRow(const TSqliteResult& result) const;
    void ExecuteQuietly(const std::string& sql);

    std::mutex lock_;
    std::unique_ptr<TSqliteDb> db_;
};

}  // namespace slabkit
