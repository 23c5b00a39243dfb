// A thin wrapper over SQLite's C API: one connection, a pending list of named
// parameters consumed by the next statement, statements run to their end, queries
// fetched whole into a result table. Errors are thrown as TSqliteError whose text
// names the database file and gives SQLite's message ("<path>: database is locked").
// A statement that finds the database locked by another connection waits for it up
// to the busy time-out before it fails.
// Thread rules: not thread-safe; its owner serialises every use (including the
// filling of the pending parameters) under one lock.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;

namespace slabkit {

class TSqliteError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Rows and columns of a query, every field as text (NULL as empty).
class TSqliteResult {
  public:
    std::vector<std::string> Columns;
    std::vector<std::vector<std::string>> Rows;

    size_t RowCount() const { return Rows.size(); }
    bool Eof() const { return row_ >= Rows.size(); }
    void Next() { ++row_; }
    // Field of the current row by column name (case-insensitive); empty when absent.
    std::string FieldAsText(const std::string& column) const;

  private:
    size_t row_ = 0;
};

class TSqliteDb {
  public:
    static constexpr int kDefaultBusyTimeoutMs = 5000;

    // Opens (creating when absent) the database at the UTF-8 `path`.
    // Throws TSqliteError "Failed to open database "<path>" : <message>".
    explicit TSqliteDb(const std::string& path, int busyTimeoutMs = kDefaultBusyTimeoutMs);
    ~TSqliteDb();
    TSqliteDb(const TSqliteDb&) = delete;
    TSqliteDb& operator=(const TSqliteDb&) = delete;

    // Table names compared in lower case.
    bool TableExists(const std::string& name);

    void AddParamInt(const std::string& name, int64_t value);
    void AddParamText(const std::string& name, const std::string& value);

    // Prepares, binds the pending parameters by name, steps to the end. Throws.
    void Execute(const std::string& sql);
    // Same, collecting every row; the pending parameters are cleared. Throws.
    TSqliteResult Query(const std::string& sql);

    const std::string& Path() const { return path_; }

  private:
    using Value = std::variant<int64_t, std::string>;
    struct Param {
        std::string name;
        Value value;
    };
    TSqliteResult Run(const std::string& sql, bool collect);

    std::string path_;
    sqlite3* db_ = nullptr;
    std::vector<Param> pending_;
};

}  // namespace slabkit
