/*
 * Wraps one SQLite connection. The constructor opens the file read-write, creating it if needed,
 * in SQLite's serialized mode, then sets the busy time-out, a WAL journal and NORMAL sync.
 * AddParamInt and AddParamText queue named values that the next Execute or Query passes to Run.
 * Run takes the queue away, prepares the SQL, binds each value whose name the SQL uses and steps
 * to the end; for queries it copies every row as text. Any SQLite failure finalizes the statement
 * and throws TSqliteError.
 */
#include "download/sqlite_db.h"

#include <sqlite3.h>
#include <strings.h>

namespace slabkit {

// Scans the column names with strcasecmp, so the first column whose name matches in any case wins.
// The row is the one row_ points at, which Next advances from 0.
std::string TSqliteResult::FieldAsText(const std::string& column) const {
    if (Eof()) return {};
    for (size_t i = 0; i < Columns.size(); ++i) {
        if (strcasecmp(Columns[i].c_str(), column.c_str()) == 0) return Rows[row_][i];
    }
    return {};
}

TSqliteDb::TSqliteDb(const std::string& path, int busyTimeoutMs) : path_(path) {
    int rc = sqlite3_open_v2(path.c_str(), &db_,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        // A failed sqlite3_open_v2 can still return a handle that holds the error text, so the
        // text is read before the close; a null handle falls back to a fixed message.
        std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : "unknown error";
        sqlite3_close(db_);
        db_ = nullptr;
        throw TSqliteError("Failed to open database \"" + path + "\" : " + message);
    }
    // The program and slabkit-cli may use the same file; wait for the other's lock.
    sqlite3_busy_timeout(db_, busyTimeoutMs);
    // Workers store their progress after every attempt: a write-ahead log keeps
    // those commits cheap and the file consistent after a crash.
    sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
}

TSqliteDb::~TSqliteDb() { sqlite3_close(db_); }

bool TSqliteDb::TableExists(const std::string& name) {
    AddParamText(":name", name);
    return Query("select name from sqlite_master where type='table' and lower(name)=lower(:name)")
               .RowCount() > 0;
}

void TSqliteDb::AddParamInt(const std::string& name, int64_t value) {
    pending_.push_back({name, value});
}

void TSqliteDb::AddParamText(const std::string& name, const std::string& value) {
    pending_.push_back({name, value});
}

void TSqliteDb::Execute(const std::string& sql) { Run(sql, false); }

TSqliteResult TSqliteDb::Query(const std::string& sql) { return Run(sql, true); }

TSqliteResult TSqliteDb::Run(const std::string& sql, bool collect) {
    std::vector<Param> params;
    // Swapping first leaves pending_ empty even when the prepare or a bind throws, so old values
    // never reach the next statement.
    params.swap(pending_);  // consumed by this statement whatever happens
    sqlite3_stmt* stmt = nullptr;
    auto fail = [&]() {
        std::string message = path_ + ": " + sqlite3_errmsg(db_);
        sqlite3_finalize(stmt);
        throw TSqliteError(message);
    };
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) fail();
    for (const Param& param : params) {
        int index = sqlite3_bind_parameter_index(stmt, param.name.c_str());
        // A queued name the SQL does not use is skipped without error; the name must carry its
        // prefix, as in ":name", to match.
        if (index == 0) continue;
        // SQLITE_TRANSIENT makes SQLite copy the text, so the binding does not depend on how long
        // the params vector lives.
        int rc = std::holds_alternative<int64_t>(param.value)
                     ? sqlite3_bind_int64(stmt, index, std::get<int64_t>(param.value))
                     : sqlite3_bind_text(stmt, index, std::get<std::string>(param.value).c_str(),
                                         -1, SQLITE_TRANSIENT);
        if (rc != SQLITE_OK) fail();
    }
    TSqliteResult result;
    int columns = sqlite3_column_count(stmt);
    for (int i = 0; i < columns; ++i) result.Columns.emplace_back(sqlite3_column_name(stmt, i));
    for (;;) {
        int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) fail();
        // Execute still steps through every row so the statement runs to its end; it just keeps
        // none of them.
        if (!collect) continue;
        std::vector<std::string> row;
        for (int i = 0; i < columns; ++i) {
            const unsigned char* text = sqlite3_column_text(stmt, i);
            // A NULL field comes back as a null pointer and is stored as "", so NULL and an empty
            // text look the same in the result.
            row.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "");
        }
        result.Rows.push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
    return result;
}

}  // namespace slabkit
