/*
 * Picks the database by the prefix of its address, and reads column values whichever type they
 * arrive in. The Sql functions convert between numbers, text and bytes where they can, and give
 * zero or an empty value for the other kinds.
 */
#include "sql.h"

std::unique_ptr<SqlConnection> OpenSqlConnection(const std::string &database) {
    // "sqlite:" with no path after it falls through to the error below.
    if (database.compare(0, 7, "sqlite:") == 0 && database.size() > 7) return OpenSqlite(database.substr(7));
    if (database.compare(0, 13, "postgresql://") == 0 || database.compare(0, 11, "postgres://") == 0)
        return OpenPostgres(database);
    throw StoreError(STORE_FAILED, "the database must be sqlite:PATH or a postgresql:// URI");
}

std::string DescribeDatabase(const std::string &database) {
    size_t scheme = database.find("://");
    if (scheme == std::string::npos) return database;
    std::string described = database;
    size_t start = scheme + 3, end = described.find_first_of("/?", start);
    // Takes the last '@' before the path or query, so a password that itself holds an '@' is cut
    // whole.
    size_t at = described.rfind('@', end == std::string::npos ? described.size() : end);
    if (at != std::string::npos && at >= start) {
        size_t colon = described.find(':', start);
        if (colon != std::string::npos && colon < at) described.erase(colon, at - colon);
    }
    // The password may also be given as a parameter; its value is replaced up to the next '&' or
    // the end.
    size_t password = described.find("password=");
    if (password != std::string::npos) {
        size_t stop = described.find('&', password);
        described.replace(password, stop == std::string::npos ? std::string::npos : stop - password, "password=…");
    }
    return described;
}

int64_t SqlInteger(const SqlValue &value) {
    if (auto *number = std::get_if<int64_t>(&value)) return *number;
    // std::stoll throws when the text does not start with a number or the number does not fit.
    if (auto *text = std::get_if<std::string>(&value)) return std::stoll(*text);
    return 0;
}

std::string SqlText(const SqlValue &value) {
    if (auto *text = std::get_if<std::string>(&value)) return *text;
    if (auto *number = std::get_if<int64_t>(&value)) return std::to_string(*number);
    return {};
}

SqlBytes SqlBlob(const SqlValue &value) {
    if (auto *bytes = std::get_if<SqlBytes>(&value)) return *bytes;
    if (auto *text = std::get_if<std::string>(&value)) return SqlBytes(text->begin(), text->end());
    return {};
}
