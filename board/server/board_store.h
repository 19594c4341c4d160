// The board's data, the same on SQLite and PostgreSQL: players (a token's
// hash and a name), entries (a verified replay and its score), each player's
// best per difficulty, the challenges used, and the operators' removals.
// Times are milliseconds since 1970. One Store a thread; every call is one
// transaction and throws StoreError.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sql.h"

constexpr int64_t boardSchemaVersion = 1;
constexpr size_t tokenHashBytes = 32;

struct NewEntry {
    SqlBytes tokenHash;       // SHA-256 of the player's token
    std::string name;         // used when the player is new, or has only the default name
    std::string defaultName;  // what a player who gave no name is called
    int32_t difficulty = 0;   // 1-based, as the API numbers them
    int32_t frames = 0;       // the verifier's passes
    int64_t createdAt = 0;
    std::string challenge;    // ChallengeId
    uint32_t seed = 0;
    uint32_t rules = 0;
    SqlBytes replay;
};

struct AcceptedEntry {
    int64_t id = 0;
    std::string name;         // the player's name, as first given
    bool personalBest = false;
    int64_t rank = 0;         // the place this time holds among every player's best
    int64_t players = 0;      // players on that difficulty's board
    int32_t difficulty = 0;
    int32_t frames = 0;
};

struct BoardRow {
    int64_t rank = 0;
    int64_t entryId = 0;
    std::string name;
    int32_t frames = 0;
    int64_t achievedAt = 0;
};

struct BoardPage {
    int64_t total = 0;        // players on this difficulty's board
    std::vector<BoardRow> rows;
};

// A player's name and best on each difficulty they played, with its place.
struct PlayerBest {
    int32_t difficulty = 0;
    BoardRow row;
    int64_t total = 0;        // players on that difficulty's board
};

struct PlayerStanding {
    std::string name;
    std::vector<PlayerBest> bests;
};

struct RemovedEntry {
    int64_t id = 0;
    int32_t difficulty = 0;
    int32_t frames = 0;
    std::string name;
};

class Store {
public:
    explicit Store(std::unique_ptr<SqlConnection> connection);

    // Creates the tables on first start, brings an older schema up to this
    // one; refuses a newer one. Safe when several instances start at once.
    void Migrate();
    // Notes the secret's fingerprint on first start; false when the board
    // was started before with another secret.
    bool CheckSecretFingerprint(const std::string &fingerprint);
    void Ping();
    // Runs work, whose calls here are all one transaction, and commits it;
    // throws, with nothing kept, when any of them or the commit fails.
    void InBatch(const std::function<void()> &work);

    // Marks a challenge used; false when it was used before (by any instance).
    bool ClaimChallenge(const std::string &challenge, int64_t expiresAt, int64_t now);
    // Makes a claimed challenge usable again (its verification failed on our side).
    void ReleaseChallenge(const std::string &challenge);
    // Forgets used challenges that expired before the time given.
    int64_t PurgeChallenges(int64_t expiredBefore);

    AcceptedEntry AddEntry(const NewEntry &entry);
    // The entry a player made with a challenge, as it stands now; none when
    // the challenge went to no entry of theirs.
    std::optional<AcceptedEntry> FindOwnEntry(const std::string &challenge, const SqlBytes &tokenHash);
    BoardPage ListBoard(int32_t difficulty, int64_t offset, int64_t limit);
    // The player of a token's hash, or nothing when the token has no entries.
    std::optional<PlayerStanding> ReadPlayer(const SqlBytes &tokenHash);
    std::optional<SqlBytes> ReadReplay(int64_t id);
    // Removes a player with every entry; false when there is none.
    bool DeletePlayer(const SqlBytes &tokenHash);
    // An operator's removal of one entry, noted in the audit table.
    std::optional<RemovedEntry> RemoveEntry(int64_t id, const std::string &reason, int64_t now);

private:
    // One transaction; writes says whether it may write.
    template <class Work> auto InTransaction(Work work, bool writes = true) -> decltype(work());
    std::vector<SqlRow> Run(const std::string &sql, const std::vector<SqlValue> &parameters = {});
    void RecomputeBest(int64_t playerId, int64_t difficulty);
    // An entry's rank and personal best, and the players on its board.
    void PlaceEntry(int64_t playerId, int64_t createdAt, AcceptedEntry &entry);

    std::unique_ptr<SqlConnection> sql_;
    bool inBatch_ = false;
};
