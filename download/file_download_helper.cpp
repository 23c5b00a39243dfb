/*
 * Keeps download tasks in a SQLite file. The Task table holds each task's URL, local file, size,
 * resume offset and status, and TaskResource holds its ETag and Last-Modified validators. The
 * constructor creates missing tables, moving a TaskValidator table into TaskResource. Every public
 * method takes lock_ and binds named parameters before each statement. Most failures are recorded
 * in lastError_ and traced rather than thrown; ReadTask and a non-numeric Category let exceptions
 * through.
 */
#include "download/file_download_helper.h"

#include "foundation/UGlobal.h"
#include "foundation/folders.h"
#include "foundation/trace.h"

namespace slabkit {
namespace {

// This statement has no IF NOT EXISTS, so CreateTables runs it only after TableExists finds no
// task table.
const char* const kCreateTask =
    "CREATE TABLE Task(ID INTEGER,Title TEXT,CompatibleInfo TEXT,URL TEXT,LocalFile TEXT,"
    "FileSize INTEGER DEFAULT 0,StartRange INTEGER DEFAULT 0,DownLoadStatus INTEGER DEFAULT 0,"
    "Category INTEGER DEFAULT 0,PRIMARY KEY (ID ASC))";
const char* const kCreateResource =
    "CREATE TABLE IF NOT EXISTS TaskResource(ID INTEGER PRIMARY KEY,ETag TEXT,LastModified TEXT)";
// AddTask, ReadTask and GetTask all use this statement, and each binds :ID just before running it.
const char* const kSelectOne = "select * from Task where ID=:ID";

// Decimal text as a number, 0 when it is not one.
int64_t DecimalOrZero(const std::string& text) {
    // The whole text must be consumed: "42" gives 42, while "42x", "" and out-of-range text all
    // give 0.
    try {
        size_t used = 0;
        long long value = std::stoll(text, &used);
        return used == text.size() ? value : 0;
    } catch (...) {
        return 0;
    }
}

// Decimal text as a number; anything else is a conversion error.
int32_t StrictDecimal(const std::string& text) {
    // Follows the same whole-text rule as DecimalOrZero, but "7x" throws std::invalid_argument
    // instead of giving 0, so a bad Category aborts ReadRow.
    size_t used = 0;
    int value = std::stoi(text, &used);  // throws std::invalid_argument / out_of_range
    if (used != text.size()) throw std::invalid_argument("not a decimal number: " + text);
    return value;
}

}  // namespace

std::string TFileDownLoadHelper::DefaultDatabasePath() {
    const FProgramFolders folders = ProgramFolders();
    if (folders.installed) EnsureUserFolder(folders.data);  // SQLite creates no folders
    return folders.data + "download.db";
}

TFileDownLoadHelper::TFileDownLoadHelper(const std::string& databasePath, int busyTimeoutMs)
    : db_(std::make_unique<TSqliteDb>(databasePath, busyTimeoutMs)) {
    // Only a file that lacks a table is written to: opening one another program has
    // locked for writing still works for reading.
    if (!db_->TableExists("task") || !db_->TableExists("taskresource") ||
        db_->TableExists("taskvalidator")) {
        // Tables are created when either current table is missing, and also when an old
        // TaskValidator table remains, so a file from earlier builds is migrated on first open.
        CreateTables();
    }
}

void TFileDownLoadHelper::CreateTables() {
    // One write transaction: a second program creating the same new file waits for
    // this one and then finds the tables.
    db_->Execute("BEGIN IMMEDIATE");
    try {
        // The check is repeated inside the transaction, because another program may have created
        // the table between the constructor's check and BEGIN IMMEDIATE.
        if (!db_->TableExists("task")) db_->Execute(kCreateTask);
        db_->Execute(kCreateResource);
        // Insert or Ignore keeps any TaskResource row already present for an ID. A Validator that
        // starts with a double quote goes to ETag; any other text goes to LastModified.
        if (db_->TableExists("taskvalidator")) {
            // Files of earlier builds kept one validator per task: a strong ETag
            // (quoted) or a Last-Modified date.
            db_->Execute(
                "Insert or Ignore Into TaskResource(ID,ETag,LastModified) "
                "select ID, case when Validator like '\"%' then Validator else '' end, "
                "case when Validator like '\"%' then '' else Validator end from TaskValidator");
            // The drop happens inside the same transaction, so a failure before COMMIT leaves
            // TaskValidator in place and the next open migrates again.
            db_->Execute("Drop Table TaskValidator");
        }
        db_->Execute("COMMIT");
    } catch (...) {
        try {
            db_->Execute("ROLLBACK");
        } catch (const TSqliteError&) {
            // Nothing was begun, or SQLite rolled back already.
        }
        // The original error is rethrown after the rollback, so construction fails instead of
        // leaving tables half made.
        throw;
    }
}

// Callers hold lock_ while calling this, and that lock is what guards lastError_.
void TFileDownLoadHelper::ExecuteQuietly(const std::string& sql) {
    try {
        db_->Execute(sql);
    } catch (const TSqliteError& error) {
        // The table is simply left unchanged.
        lastError_ = error.what();
        Trace(lastError_);
    }
}

std::string TFileDownLoadHelper::LastError() const {
    std::lock_guard lock(lock_);
    return lastError_;
}

// Every column is read as text and converted. ID, FileSize, StartRange and DownLoadStatus fall
// back to 0, but Category must be a number.
TFileDownLoadData TFileDownLoadHelper::ReadRow(const TSqliteResult& result) const {
    TFileDownLoadData data;
    data.ID = DecimalOrZero(result.FieldAsText("ID"));
    data.Title = result.FieldAsText("Title");
    data.CompatibleInfo = result.FieldAsText("CompatibleInfo");
    data.URL = result.FieldAsText("URL");
    data.Category = StrictDecimal(result.FieldAsText("Category"));
    data.LocalFile = result.FieldAsText("LocalFile");
    data.FileSize = DecimalOrZero(result.FieldAsText("FileSize"));
    data.StartRange = DecimalOrZero(result.FieldAsText("StartRange"));
    data.DownLoadStatus = static_cast<int32_t>(DecimalOrZero(result.FieldAsText("DownLoadStatus")));
    return data;
}

bool TFileDownLoadHelper::AddTask(const std::string& title, const std::string& compatibleInfo,
                                  uint8_t category, const std::string& localFile,
                                  const std::string& url, int64_t id) {
    std::lock_guard lock(lock_);
    try {
        db_->AddParamInt(":ID", id);
        // An existing task is left unchanged and counts as success, so its title, URL and other
        // fields are not updated.
        if (db_->Query(kSelectOne).RowCount() > 0) return true;
    } catch (const TSqliteError& error) {
        // Insert anyway: the primary key keeps a second row out.
        lastError_ = error.what();
        Trace(lastError_);
    }
    db_->AddParamInt(":ID", id);
    db_->AddParamText(":Title", title);
    db_->AddParamText(":CompatibleInfo", compatibleInfo);
    // Category is bound as decimal text, so 3 is stored as "3", which ReadRow's StrictDecimal
    // turns back into 3.
    db_->AddParamText(":Category", std::to_string(category));
    db_->AddParamText(":URL", url);
    db_->AddParamText(":LocalFile", localFile);
    try {
        db_->Execute(
            "Insert Into Task(ID,Title,CompatibleInfo,Category,URL,LocalFile) "
            "values(:ID,:Title,:CompatibleInfo,:Category,:URL,:LocalFile)");
        return true;
    } catch (const TSqliteError& error) {
        lastError_ = error.what();
        Trace(lastError_);
        return false;
    }
}

std::optional<TFileDownLoadData> TFileDownLoadHelper::ReadTask(int64_t id) {
    std::lock_guard lock(lock_);
    db_->AddParamInt(":ID", id);
    // A query error is not caught here and reaches the caller as an exception. No row gives
    // nothing.
    TSqliteResult result = db_->Query(kSelectOne);
    if (result.Eof()) return std::nullopt;
    return ReadRow(result);
}

void TFileDownLoadHelper::DeleteTask(int64_t id) {
    std::lock_guard lock(lock_);
    db_->AddParamInt(":ID", id);
    // The task row and its validators are deleted by separate statements, so a failure of the
    // first does not stop the second.
    ExecuteQuietly("Delete from Task where ID=:ID");
    db_->AddParamInt(":ID", id);
    ExecuteQuietly("Delete from TaskResource where ID=:ID");
}

void TFileDownLoadHelper::LoadTasks(std::vector<TFileDownLoadData>& list) {
    std::lock_guard lock(lock_);
    TSqliteResult result;
    try {
        result = db_->Query("select * from Task");
    } catch (const TSqliteError& error) {
        lastError_ = error.what();
        Trace(lastError_);
        return;
    }
    // Rows are appended to whatever the list already holds. After a failed query the list is
    // unchanged.
    for (; !result.Eof(); result.Next()) list.push_back(ReadRow(result));
}

void TFileDownLoadHelper::GetTask(int64_t id, std::string& url, std::string& localFile,
                                  int32_t& category, int64_t& fileSize, int64_t& startRange) {
    std::lock_guard lock(lock_);
    TSqliteResult result;
    try {
        db_->AddParamInt(":ID", id);
        result = db_->Query(kSelectOne);
    } catch (const TSqliteError& error) {
        lastError_ = error.what();
        Trace(lastError_);
        return;
    }
    // With no row or a failed query, the output arguments keep the values the caller passed in.
    if (result.Eof()) return;
    TFileDownLoadData data = ReadRow(result);
    url = data.URL;
    localFile = data.LocalFile;
    category = data.Category;
    fileSize = data.FileSize;
    startRange = data.StartRange;
}

// Each setter binds :ID and one value, then runs one Update. An unknown ID changes no row and
// records no error.
void TFileDownLoadHelper::SetDownLoadStatus(int64_t status, int64_t id) {
    std::lock_guard lock(lock_);
    db_->AddParamInt(":ID", id);
    db_->AddParamInt(":DownLoadStatus", status);
    ExecuteQuietly("Update Task Set DownLoadStatus=:DownLoadStatus where ID=:ID");
}

void TFileDownLoadHelper::SetFileSize(int64_t size, int64_t id) {
    std::lock_guard lock(lock_);
    db_->AddParamInt(":ID", id);
    db_->AddParamInt(":FileSize", size);
    ExecuteQuietly("Update Task Set FileSize=:FileSize where ID=:ID");
}

void TFileDownLoadHelper::SetLocalFile(const std::string& localFile, int64_t id) {
    std::lock_guard lock(lock_);
    db_->AddParamInt(":ID", id);
    db_->AddParamText(":LocalFile", localFile);
    ExecuteQuietly("Update Task Set LocalFile=:LocalFile where ID=:ID");
}

void TFileDownLoadHelper::SetStartRange(int64_t startRange, int64_t id) {
    std::lock_guard lock(lock_);
    db_->AddParamInt(":ID", id);
    db_->AddParamInt(":StartRange", startRange);
    ExecuteQuietly("Update Task Set StartRange=:StartRange where ID=:ID");
}

TResourceValidators TFileDownLoadHelper::GetValidators(int64_t id) {
    std::lock_guard lock(lock_);
    try {
        db_->AddParamInt(":ID", id);
        TSqliteResult result =
            db_->Query("select ETag, LastModified from TaskResource where ID=:ID");
        return {result.FieldAsText("ETag"), result.FieldAsText("LastModified")};
    } catch (const TSqliteError& error) {
        lastError_ = error.what();
        Trace(lastError_);
        // Any SQLite error returns empty validators.
        return {};
    }
}

void TFileDownLoadHelper::SetValidators(const TResourceValidators& validators, int64_t id) {
    std::lock_guard lock(lock_);
    db_->AddParamInt(":ID", id);
    db_->AddParamText(":ETag", validators.ETag);
    db_->AddParamText(":LastModified", validators.LastModified);
    // Insert or Replace writes both fields at once and replaces any existing row for the ID, so
    // passing an empty ETag clears a stored one.
    ExecuteQuietly(
        "Insert or Replace Into TaskResource(ID,ETag,LastModified) "
        "values(:ID,:ETag,:LastModified)");
}

}  // namespace slabkit
