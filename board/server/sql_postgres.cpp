// PostgreSQL through libpq: statements sent with their parameters apart from
// the text (PQexecParams), results in binary. A lost connection is made anew
// at the next statement, so that the board comes back by itself when the
// database does.
#include <arpa/inet.h>
#include <libpq-fe.h>

#include <cstring>

#include "board_log.h"
#include "sql.h"

namespace {

// libpq's type numbers (pg_type.h) of the columns the store reads and the
// parameters it sends.
constexpr Oid boolType = 16, byteaType = 17, int8Type = 20, int2Type = 21, int4Type = 23, textType = 25;

uint64_t BigEndian(const char *bytes, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | static_cast<uint8_t>(bytes[i]);
    return value;
}

class PostgresConnection : public SqlConnection {
public:
    explicit PostgresConnection(const std::string &uri) : uri_(uri) { Connect(); }
    ~PostgresConnection() override { PQfinish(conn_); }

    SqlDialect Dialect() const override { return SQL_POSTGRESQL; }

    std::vector<SqlRow> Run(const std::string &sql, const std::vector<SqlValue> &parameters) override {
        bool begins = sql.compare(0, 5, "BEGIN") == 0;
        bool ends = sql == "COMMIT" || sql == "ROLLBACK";
        if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
            // A transaction dies with its connection: its later statements
            // must not run on a new one, outside it.
            if (inTransaction_) {
                if (ends) inTransaction_ = false;
                if (sql == "ROLLBACK") return {};
                throw StoreError(STORE_UNAVAILABLE, "PostgreSQL: the connection was lost");
            }
            Connect();
        }
        if (ends) inTransaction_ = false;
        std::vector<Oid> types;
        std::vector<std::string> storage(parameters.size());
        std::vector<const char *> values;
        std::vector<int> lengths, formats;
        for (size_t i = 0; i < parameters.size(); ++i) {
            const SqlValue &value = parameters[i];
            if (auto *number = std::get_if<int64_t>(&value)) {
                uint64_t bits = static_cast<uint64_t>(*number);
                for (int k = 7; k >= 0; --k) storage[i] += static_cast<char>(bits >> (8 * k));
                types.push_back(int8Type);
                formats.push_back(1);
            } else if (auto *text = std::get_if<std::string>(&value)) {
                storage[i] = *text;
                types.push_back(textType);
                formats.push_back(1);
            } else if (auto *bytes = std::get_if<SqlBytes>(&value)) {
                storage[i].assign(bytes->begin(), bytes->end());
                types.push_back(byteaType);
                formats.push_back(1);
            } else {
                types.push_back(0);
                formats.push_back(0);
            }
            values.push_back(std::holds_alternative<std::monostate>(value) ? nullptr : storage[i].data());
            lengths.push_back(static_cast<int>(storage[i].size()));
        }
        PGresult *result = PQexecParams(conn_, sql.c_str(), static_cast<int>(parameters.size()), types.data(),
                                        values.data(), lengths.data(), formats.data(), 1);
        ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
        // A connection that was lost while it lay idle (the server went down
        // and came back) is found out by its next statement: outside a
        // transaction that statement is sent again on a new connection.
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && !inTransaction_ &&
            PQstatus(conn_) != CONNECTION_OK) {
            PQclear(result);
            Connect();
            result = PQexecParams(conn_, sql.c_str(), static_cast<int>(parameters.size()), types.data(), values.data(),
                                  lengths.data(), formats.data(), 1);
            status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
        }
        std::unique_ptr<PGresult, decltype(&PQclear)> owner(result, &PQclear);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) Fail(result);
        if (begins) inTransaction_ = true;
        std::vector<SqlRow> rows;
        for (int r = 0; r < PQntuples(result); ++r) {
            SqlRow row;
            for (int c = 0; c < PQnfields(result); ++c) row.push_back(Column(result, r, c));
            rows.push_back(std::move(row));
        }
        return rows;
    }

private:
    void Connect() {
        PQfinish(conn_);
        // Defaults first: the URI's own parameters, expanded after them, win.
        const char *keywords[] = {"connect_timeout", "application_name", "dbname", nullptr};
        const char *values[] = {"5", "mirukaro-board", uri_.c_str(), nullptr};
        conn_ = PQconnectdbParams(keywords, values, 1);
        if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
            std::string why = conn_ ? PQerrorMessage(conn_) : "out of memory";
            PQfinish(conn_);
            conn_ = nullptr;
            throw StoreError(STORE_UNAVAILABLE, "PostgreSQL: " + Trim(why));
        }
        PQsetNoticeProcessor(conn_, [](void *, const char *) {}, nullptr);
        // A statement never waits long for a lock or a dead peer, and a
        // commit is on the disk before it returns, whatever the server's default.
        PGresult *result = PQexec(conn_, "SET statement_timeout = '15s'; SET lock_timeout = '10s'; "
                                         "SET synchronous_commit = on");
        PQclear(result);
    }

    static std::string Trim(std::string text) {
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        return text;
    }

    static SqlValue Column(PGresult *result, int row, int column) {
        if (PQgetisnull(result, row, column)) return std::monostate{};
        const char *bytes = PQgetvalue(result, row, column);
        int length = PQgetlength(result, row, column);
        switch (PQftype(result, column)) {
        case int8Type: return static_cast<int64_t>(BigEndian(bytes, 8));
        case int4Type: return static_cast<int64_t>(static_cast<int32_t>(BigEndian(bytes, 4)));
        case int2Type: return static_cast<int64_t>(static_cast<int16_t>(BigEndian(bytes, 2)));
        case boolType: return static_cast<int64_t>(bytes[0] != 0);
        case byteaType: return SqlBytes(bytes, bytes + length);
        default: return std::string(bytes, static_cast<size_t>(length));
        }
    }

    [[noreturn]] void Fail(PGresult *result) {
        const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        std::string why = "PostgreSQL: " + Trim(result ? PQresultErrorMessage(result) : PQerrorMessage(conn_));
        std::string code = state ? state : "";
        // Disk full (53100) is told apart; a lost connection, a server going
        // down (class 08, 57P) and every other lack of resources (53) are the
        // database not answering now.
        if (code == "53100") throw StoreError(STORE_FULL, why);
        if (PQstatus(conn_) != CONNECTION_OK || code.empty() || code.compare(0, 2, "08") == 0 ||
            code.compare(0, 3, "57P") == 0 || code.compare(0, 2, "53") == 0 || code == "57014" || code == "55P03")
            throw StoreError(STORE_UNAVAILABLE, why);
        throw StoreError(STORE_FAILED, why);
    }

    std::string uri_;
    PGconn *conn_ = nullptr;
    bool inTransaction_ = false;
};

}  // namespace

std::unique_ptr<SqlConnection> OpenPostgres(const std::string &uri) { return std::make_unique<PostgresConnection>(uri); }
