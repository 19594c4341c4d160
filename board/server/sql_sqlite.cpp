// SQLite: one file in WAL mode with synchronous=FULL, so that a committed
// transaction is on the disk before the call returns.
#include <sqlite3.h>

#include "sql.h"

namespace {

// How long a statement waits for another connection's write lock.
constexpr int busyMilliseconds = 5000;

// Holds one database handle from the constructor to the destructor. Run prepares, binds, steps and
// finalizes one statement per call, and its errors leave through Fail. The handle is opened with
// NOMUTEX, so SQLite does not lock it and two threads must not use it at once.
class SqliteConnection : public SqlConnection {
public:
    explicit SqliteConnection(const std::string &path) {
        // Made under the server's umask (077: readable by this user alone);
        // SQLite gives its -wal and -shm files the database's permissions.
        // Never opened and closed here beside SQLite: closing a descriptor
        // of the file drops every POSIX lock the process holds on it.
        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
        // SQLite usually hands back a handle even when opening fails: it carries the message and
        // must still be closed. It is null only when memory ran out, and closing null does
        // nothing.
        if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw StoreError(STORE_FAILED, path + ": " + why);
        }
        sqlite3_busy_timeout(db_, busyMilliseconds);
        sqlite3_extended_result_codes(db_, 1);
        Run("PRAGMA journal_mode = WAL", {});
        Run("PRAGMA synchronous = FULL", {});
        Run("PRAGMA foreign_keys = ON", {});
        Run("PRAGMA trusted_schema = OFF", {});
    }
    ~SqliteConnection() override { sqlite3_close(db_); }

    SqlDialect Dialect() const override { return SQL_SQLITE; }

    std::vector<SqlRow> Run(const std::string &sql, const std::vector<SqlValue> &parameters) override {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK)
            Fail(sqlite3_extended_errcode(db_));
        // Finalizes the statement on every way out, the throws of Fail included. Fail reads the
        // message before the stack unwinds, so it is still that of the failed step.
        std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> owner(statement, &sqlite3_finalize);
        for (size_t i = 0; i < parameters.size(); ++i) {
            // SQLite takes $1 for a name, not a position, and numbers names as they first appear:
            // in "SET a = $2 WHERE b = $1", $2 has index 1. Looking the name up keeps
            // parameters[0] at $1, as in PostgreSQL. A parameter the statement does not name gives
            // index 0 and is skipped.
            int index = sqlite3_bind_parameter_index(statement, ("$" + std::to_string(i + 1)).c_str());
            if (index == 0) continue;
            const SqlValue &value = parameters[i];
            if (auto *number = std::get_if<int64_t>(&value)) {
                sqlite3_bind_int64(statement, index, *number);
            } else if (auto *text = std::get_if<std::string>(&value)) {
                sqlite3_bind_text(statement, index, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
            } else if (auto *bytes = std::get_if<SqlBytes>(&value)) {
                sqlite3_bind_blob(statement, index, bytes->data(), static_cast<int>(bytes->size()), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_null(statement, index);
            }
        }
        std::vector<SqlRow> rows;
        for (;;) {
            int step = sqlite3_step(statement);
            if (step == SQLITE_DONE) break;
            if (step != SQLITE_ROW) Fail(step);
            SqlRow row;
            for (int column = 0; column < sqlite3_column_count(statement); ++column) row.push_back(Column(statement, column));
            rows.push_back(std::move(row));
        }
        return rows;
    }

private:
    static SqlValue Column(sqlite3_stmt *statement, int column) {
        switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER: return static_cast<int64_t>(sqlite3_column_int64(statement, column));
        case SQLITE_TEXT:
            // The length comes from SQLite, not from a terminator, so a text with a zero byte
            // inside is kept whole.
            return std::string(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
                               sqlite3_column_bytes(statement, column));
        case SQLITE_BLOB: {
            const uint8_t *bytes = static_cast<const uint8_t *>(sqlite3_column_blob(statement, column));
            return SqlBytes(bytes, bytes + sqlite3_column_bytes(statement, column));
        }
        default: return std::monostate{};
        }
    }

    [[noreturn]] void Fail(int code) {
        std::string why = std::string("SQLite: ") + sqlite3_errmsg(db_);
        // Extended codes keep the primary code in their low byte: 517 (SQLITE_BUSY_SNAPSHOT) &
        // 0xFF is 5, SQLITE_BUSY, hence STORE_UNAVAILABLE.
        switch (code & 0xFF) {
        case SQLITE_FULL: throw StoreError(STORE_FULL, why);
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_IOERR:
        case SQLITE_CANTOPEN:
        case SQLITE_READONLY: throw StoreError(STORE_UNAVAILABLE, why);
        default: throw StoreError(STORE_FAILED, why);
        }
    }

    sqlite3 *db_ = nullptr;
};

}  // namespace

std::unique_ptr<SqlConnection> OpenSqlite(const std::string &path) { return std::make_unique<SqliteConnection>(path); }
