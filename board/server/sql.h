// A connection to the board's database, SQLite or PostgreSQL, as the store
// needs it: statements with parameters written $1, $2, ... in both, and rows
// of integers, texts and byte strings. A connection is used by one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

using SqlBytes = std::vector<uint8_t>;
using SqlValue = std::variant<std::monostate, int64_t, std::string, SqlBytes>;
using SqlRow = std::vector<SqlValue>;

enum SqlDialect { SQL_SQLITE, SQL_POSTGRESQL };

enum StoreErrorKind {
    STORE_UNAVAILABLE,  // the database does not answer now (down, locked, reconnecting): try later
    STORE_FULL,         // the disk is full: nothing new can be kept, what is there stays
    STORE_FAILED,       // anything else: a fault of ours
};

struct StoreError : std::runtime_error {
    StoreError(StoreErrorKind kind, const std::string &what) : std::runtime_error(what), kind(kind) {}
    StoreErrorKind kind;
};

class SqlConnection {
public:
    virtual ~SqlConnection() = default;
    virtual SqlDialect Dialect() const = 0;
    // Runs one statement; its rows (none for most). Throws StoreError.
    virtual std::vector<SqlRow> Run(const std::string &sql, const std::vector<SqlValue> &parameters = {}) = 0;
};

// "sqlite:PATH" (the file made on first use, readable by this user alone)
// or a libpq URI "postgresql://..." / "postgres://...". Throws StoreError.
std::unique_ptr<SqlConnection> OpenSqlConnection(const std::string &database);
// The database named without a password, for the log.
std::string DescribeDatabase(const std::string &database);

std::unique_ptr<SqlConnection> OpenSqlite(const std::string &path);
std::unique_ptr<SqlConnection> OpenPostgres(const std::string &uri);

// Typed reads of a row's columns.
int64_t SqlInteger(const SqlValue &value);
std::string SqlText(const SqlValue &value);
SqlBytes SqlBlob(const SqlValue &value);
