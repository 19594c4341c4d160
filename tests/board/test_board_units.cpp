// Unit tests of the board's parts: what its text forms accept, the
// challenges' signatures, the settings, the verifiers' messages, and the
// store's ranking on a database (SQLite; PostgreSQL too when
// BOARD_TEST_POSTGRES_URI names one).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "board_options.h"
#include "board_store.h"
#include "challenges.h"
#include "encoding.h"
#include "player_names.h"
#include "sql.h"
#include "verifier_protocol.h"

namespace {

std::string TemporaryFolder() {
    char name[] = "/tmp/mirukaro-board-unit-XXXXXX";
    return mkdtemp(name);
}

TEST(Base64Url, TakesItsOwnAlphabetAloneAndOneTextForOneValue) {
    for (size_t size = 0; size < 12; ++size) {
        std::vector<uint8_t> bytes(size), back;
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(0xF0 + 7 * i);
        std::string text = EncodeBase64Url(bytes.data(), bytes.size());
        EXPECT_EQ(text.find_first_of("+/="), std::string::npos);
        ASSERT_TRUE(DecodeBase64Url(text, back));
        EXPECT_EQ(back, bytes);
    }
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(DecodeBase64Url("AQI=", bytes));  // padding may be there
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2}));
    for (const char *bad : {"a+b/", "A", "AQJ", "AQI==", "A Q I", "AQ\nI", "AQ=I"})
        EXPECT_FALSE(DecodeBase64Url(bad, bytes)) << bad;
}

TEST(Hex, ExactlyTheLengthInLowerCase) {
    uint8_t bytes[2];
    EXPECT_TRUE(DecodeLowerHex("0aff", bytes, 2));
    EXPECT_EQ(bytes[1], 0xFF);
    for (const char *bad : {"0AFF", "0af", "0aff0", "0agg", ""}) EXPECT_FALSE(DecodeLowerHex(bad, bytes, 2)) << bad;
}

TEST(Challenges, OnlyTheBoardsOwnSignatureReads) {
    BoardSecret secret, other;
    RandomBytes(secret.key, sizeof secret.key);
    RandomBytes(other.key, sizeof other.key);
    Challenge challenge = NewChallenge(3, 1, 1700000000000, 600000);
    std::string token = SignChallenge(challenge, secret);
    Challenge read;
    ASSERT_TRUE(ReadChallenge(token, secret, read));
    EXPECT_EQ(read.seed, challenge.seed);
    EXPECT_EQ(read.difficulty, 3);
    EXPECT_EQ(read.expiresAt, 1700000600000);
    EXPECT_EQ(ChallengeId(read), ChallengeId(challenge));
    EXPECT_FALSE(ReadChallenge(token, other, read));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(DecodeBase64Url(token, bytes));
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::vector<uint8_t> changed = bytes;
        changed[i] ^= 0x01;
        EXPECT_FALSE(ReadChallenge(EncodeBase64Url(changed.data(), changed.size()), secret, read)) << i;
    }
    EXPECT_FALSE(ReadChallenge(token + "AA", secret, read));
    EXPECT_NE(SecretFingerprint(secret), SecretFingerprint(other));
}

TEST(Challenges, TheSecretFileIsMadeOnceAndOursAlone) {
    std::string folder = TemporaryFolder(), path = folder + "/board.secret", why;
    BoardSecret first, again;
    ASSERT_TRUE(LoadOrCreateSecret(path, first, why)) << why;
    ASSERT_TRUE(LoadOrCreateSecret(path, again, why)) << why;
    EXPECT_EQ(SecretFingerprint(first), SecretFingerprint(again));
    EXPECT_EQ(access((path + ".new").c_str(), F_OK), -1);
    chmod(path.c_str(), 0640);
    EXPECT_FALSE(LoadOrCreateSecret(path, again, why));
    EXPECT_NE(why.find("read by others"), std::string::npos) << why;
    std::string link = folder + "/link.secret";
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    chmod(path.c_str(), 0600);
    EXPECT_FALSE(LoadOrCreateSecret(link, again, why));
    std::ofstream(folder + "/short.secret") << "abc\n";
    chmod((folder + "/short.secret").c_str(), 0600);
    EXPECT_FALSE(LoadOrCreateSecret(folder + "/short.secret", again, why));
}

TEST(PlayerNames, NormalisedAndCounted) {
    struct Case {
        const char *input;
        const char *name;  // null: refused
    };
    const Case cases[] = {
        {"Ada", "Ada"},
        {" ｱﾀﾞ ", "アダ"},
        {"ＡＢＣ１２３", "ABC123"},
        {"ﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟﾊﾟ", "パパパパパパパパパパパパパパパパ"},
        {"Zoë", "Zoë"},
        {"e\xCC\x81", "\xC3\xA9"},           // e and a combining acute: one character
        {"ﬁ", "fi"},                          // a ligature unfolded
        {"a\xE3\x80\x80" "b", "a b"},         // an ideographic space
        {"12345678901234567", nullptr},
        {"\xFF", nullptr},                    // not UTF-8
        {"\xED\xA0\x80", nullptr},            // a surrogate in UTF-8
        {"a\xE2\x80\xAE" "b", nullptr},       // U+202E right-to-left override
        {"a\xE2\x81\xA6" "b", nullptr},       // U+2066 left-to-right isolate
        {"a\xEF\xBB\xBF", nullptr},           // U+FEFF
        {"a\xE2\x80\xA8", nullptr},           // U+2028 line separator
        {"\xF3\xB0\x80\x80", nullptr},        // plane 15 private use
        {"\xEF\xB7\x90", nullptr},            // U+FDD0, a noncharacter
        {"tab\there", nullptr},
        {"", nullptr},
    };
    for (const Case &c : cases) {
        std::string name, why;
        bool ok = NormalisePlayerName(c.input, name, why);
        EXPECT_EQ(ok, c.name != nullptr) << c.input << ": " << why;
        if (ok && c.name) {
            EXPECT_EQ(name, c.name);
        }
        if (!ok) {
            EXPECT_FALSE(why.empty());
        }
    }
}

TEST(Options, TheConfigFileAndTheCommandLine) {
    std::string folder = TemporaryFolder(), config = folder + "/board.conf";
    std::ofstream(config) << "# a comment\n"
                             "listen = 127.0.0.1:9000\n"
                             "verifiers = 3\n"
                             "cors-origin = https://a.example, https://b.example\n"
                             "cors-origin = https://c.example\n";
    const char *argv[] = {"mirukaro-board", "--config", config.c_str(), "--verifiers", "4", "--site", "site"};
    BoardOptions options;
    BoardCommand command;
    std::string why;
    ASSERT_TRUE(ParseBoardCommandLine(7, const_cast<char **>(argv), options, command, why)) << why;
    EXPECT_EQ(options.listen, "127.0.0.1:9000");
    EXPECT_EQ(options.verifiers, 4);
    EXPECT_EQ(options.site, "site");
    EXPECT_EQ(options.corsOrigins, (std::vector<std::string>{"https://a.example", "https://b.example", "https://c.example"}));
    EXPECT_EQ(options.database, "sqlite:board.sqlite");

    const char *listed[] = {"mirukaro-board", "--config", config.c_str(), "--cors-origin", "https://d.example"};
    BoardOptions replaced;
    ASSERT_TRUE(ParseBoardCommandLine(5, const_cast<char **>(listed), replaced, command, why));
    EXPECT_EQ(replaced.corsOrigins, std::vector<std::string>{"https://d.example"});

    std::ofstream(config) << "verifiers = 1000\n";
    EXPECT_FALSE(ParseBoardCommandLine(3, const_cast<char **>(argv), options, command, why));
    EXPECT_NE(why.find("board.conf:1"), std::string::npos) << why;
    std::ofstream(config) << "colour = blue\n";
    EXPECT_FALSE(ParseBoardCommandLine(3, const_cast<char **>(argv), options, command, why));
    const char *unknown[] = {"mirukaro-board", "--colour", "blue"};
    EXPECT_FALSE(ParseBoardCommandLine(3, const_cast<char **>(unknown), options, command, why));
    const char *remove[] = {"mirukaro-board", "--remove", "12"};
    BoardCommand removal;
    ASSERT_TRUE(ParseBoardCommandLine(3, const_cast<char **>(remove), options, removal, why));
    EXPECT_EQ(removal.action, BoardCommand::REMOVE_ENTRY);
    EXPECT_EQ(removal.removeId, 12);
    // --help names every setting, each with a line of the config file.
    std::string usage = BoardUsage();
    for (const char *name : {"--listen", "--database", "--site", "--secret-file", "--sandbox", "--cors-origin",
                             "--trusted-proxy", "--test-clock-file", "--max-connections-per-address"})
        EXPECT_NE(usage.find(name), std::string::npos) << name;
}

TEST(Database, ItsDescriptionHasNoPassword) {
    EXPECT_EQ(DescribeDatabase("postgresql://board:s3cret@db.example:5432/board"), "postgresql://board@db.example:5432/board");
    EXPECT_EQ(DescribeDatabase("postgresql://db.example/board?sslmode=require&password=s3cret"),
              "postgresql://db.example/board?sslmode=require&password=…");
    EXPECT_EQ(DescribeDatabase("sqlite:board.sqlite"), "sqlite:board.sqlite");
}

TEST(VerifierProtocol, MessagesRoundTripAndTruncationsAreRefused) {
    VerifierResult result;
    result.outcome = VERIFY_MISMATCHED;
    result.headerSeed = 0xDEADBEEF;
    result.headerDraws = 1ull << 40;
    result.failedPass = 600;
    result.why = "why";
    std::vector<uint8_t> bytes = EncodeVerifierResult(result);
    VerifierResult back;
    ASSERT_TRUE(DecodeVerifierResult(bytes.data(), bytes.size(), back));
    EXPECT_EQ(back.headerSeed, result.headerSeed);
    EXPECT_EQ(back.headerDraws, result.headerDraws);
    EXPECT_EQ(back.why, "why");
    for (size_t cut = 0; cut < bytes.size(); ++cut) EXPECT_FALSE(DecodeVerifierResult(bytes.data(), cut, back)) << cut;
    VerifierHello hello;
    hello.rulesVersion = 1;
    hello.difficultyLabels = {"Normal", "Hard", "Extreme"};
    bytes = EncodeVerifierHello(hello);
    VerifierHello heard;
    ASSERT_TRUE(DecodeVerifierHello(bytes.data(), bytes.size(), heard));
    EXPECT_EQ(heard.difficultyCount, 3u);
    EXPECT_EQ(heard.difficultyLabels[2], "Extreme");
    for (size_t cut = 0; cut < bytes.size(); ++cut) EXPECT_FALSE(DecodeVerifierHello(bytes.data(), cut, heard)) << cut;
}

// ---- The store, on each database there is ---------------------------------------

class StoreTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        std::string kind = GetParam();
        if (kind == "sqlite") {
            database_ = "sqlite:" + TemporaryFolder() + "/board.sqlite";
        } else {
            database_ = std::getenv("BOARD_TEST_POSTGRES_URI");
            auto sql = OpenSqlConnection(database_);
            sql->Run("DROP SCHEMA public CASCADE", {});
            sql->Run("CREATE SCHEMA public", {});
        }
        store_ = std::make_unique<Store>(OpenSqlConnection(database_));
        store_->Migrate();
    }

    NewEntry Entry(uint8_t player, int32_t frames, int64_t at) {
        NewEntry entry;
        entry.tokenHash.assign(tokenHashBytes, player);
        entry.name = "player " + std::to_string(player);
        entry.difficulty = 1;
        entry.frames = frames;
        entry.createdAt = at;
        entry.challenge = "challenge-" + std::to_string(++challenges_);
        entry.replay = {1, 2, 3};
        return entry;
    }

    std::string database_;
    std::unique_ptr<Store> store_;
    int challenges_ = 0;
};

TEST_P(StoreTest, TiesRankByTheEarlierTime) {
    store_->AddEntry(Entry(1, 600, 3000));
    AcceptedEntry second = store_->AddEntry(Entry(2, 600, 2000));  // the same time, set earlier
    AcceptedEntry third = store_->AddEntry(Entry(3, 900, 4000));
    EXPECT_EQ(second.rank, 1);
    EXPECT_EQ(third.rank, 1);
    BoardPage page = store_->ListBoard(1, 0, 10);
    ASSERT_EQ(page.rows.size(), 3u);
    EXPECT_EQ(page.rows[0].name, "player 3");
    EXPECT_EQ(page.rows[1].name, "player 2");
    EXPECT_EQ(page.rows[2].name, "player 1");
    // A tie does not replace a best: the earlier stands.
    AcceptedEntry tie = store_->AddEntry(Entry(2, 600, 5000));
    EXPECT_FALSE(tie.personalBest);
    EXPECT_EQ(tie.rank, 3);  // behind the two set before it
    EXPECT_EQ(store_->ListBoard(1, 0, 10).rows[1].achievedAt, 2000);
    EXPECT_EQ(store_->ListBoard(1, 1, 1).rows[0].rank, 2);
    EXPECT_EQ(store_->ListBoard(1, 0, 10).total, 3);
}

TEST_P(StoreTest, RemovalsGiveTheNextBestAndAreAudited) {
    AcceptedEntry low = store_->AddEntry(Entry(1, 300, 1000));
    AcceptedEntry high = store_->AddEntry(Entry(1, 900, 2000));
    EXPECT_TRUE(high.personalBest);
    ASSERT_TRUE(store_->RemoveEntry(high.id, "cheating", 3000));
    BoardPage page = store_->ListBoard(1, 0, 10);
    ASSERT_EQ(page.rows.size(), 1u);
    EXPECT_EQ(page.rows[0].entryId, low.id);
    EXPECT_FALSE(store_->ReadReplay(high.id));
    EXPECT_FALSE(store_->RemoveEntry(high.id, "again", 3000));
    ASSERT_TRUE(store_->RemoveEntry(low.id, "cheating", 3000));
    EXPECT_EQ(store_->ListBoard(1, 0, 10).total, 0);
    // A new entry gets a new id, never a removed one's.
    EXPECT_GT(store_->AddEntry(Entry(1, 100, 4000)).id, high.id);
    EXPECT_TRUE(store_->DeletePlayer(SqlBytes(tokenHashBytes, 1)));
    EXPECT_FALSE(store_->DeletePlayer(SqlBytes(tokenHashBytes, 1)));
    auto sql = OpenSqlConnection(database_);
    EXPECT_EQ(SqlInteger(sql->Run("SELECT COUNT(*) FROM audit WHERE name = '' AND player_id IS NULL", {}).at(0).at(0)), 2);
}

TEST_P(StoreTest, AChallengeIsClaimedOnceAndGivenBack) {
    EXPECT_TRUE(store_->ClaimChallenge("c", 1000, 10));
    EXPECT_FALSE(store_->ClaimChallenge("c", 1000, 20));
    store_->ReleaseChallenge("c");
    EXPECT_TRUE(store_->ClaimChallenge("c", 1000, 30));
    EXPECT_TRUE(store_->ClaimChallenge("d", 5000, 30));
    EXPECT_EQ(store_->PurgeChallenges(2000), 1);
    EXPECT_FALSE(store_->ClaimChallenge("d", 5000, 40));
}

TEST_P(StoreTest, TheSchemaIsMadeOnceAndANewerOneRefused) {
    store_->Migrate();  // again: nothing to do
    EXPECT_TRUE(store_->CheckSecretFingerprint("aa"));
    EXPECT_TRUE(store_->CheckSecretFingerprint("aa"));
    EXPECT_FALSE(store_->CheckSecretFingerprint("bb"));
    OpenSqlConnection(database_)->Run("UPDATE board_meta SET value = '99' WHERE key = 'schema_version'", {});
    try {
        store_->Migrate();
        FAIL() << "a newer schema was taken";
    } catch (const StoreError &error) {
        EXPECT_NE(std::string(error.what()).find("newer"), std::string::npos);
    }
}

// PostgreSQL where the environment names a database of it (run_with_postgres.py).
std::vector<std::string> DatabaseKinds() {
    std::vector<std::string> kinds = {"sqlite"};
    if (std::getenv("BOARD_TEST_POSTGRES_URI")) kinds.push_back("postgresql");
    return kinds;
}

INSTANTIATE_TEST_SUITE_P(Databases, StoreTest, ::testing::ValuesIn(DatabaseKinds()));

}  // namespace
