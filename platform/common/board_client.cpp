/*
 * Runs the game's side of an online board from one shared state, client, by polling: requests are
 * started here and their answers looked for at each UpdateBoardClient. A challenge is kept ready
 * for each difficulty; TakeBoardChallenge gives its seed to an attempt, and SubmitToBoard turns
 * that attempt's replay into an outbox entry, saved to disk before it is sent. Entries go one at a
 * time from the front, and one whose answer does not come is sent again later. StartBoardClient
 * comes first: it sets the clock by which deadlines, retries and the shown line are reckoned.
 */
#include "board_client.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "json.h"
#include "language.h"
#include "platform.h"
#include "system.h"

namespace {

// ---- What the client says, in one table ------------------------------------------

enum BoardText {
    // The values index boardTexts, so a new text needs its row at the same place there. The
    // compiler does not check the order, and a row left out at the end would hold null pointers.
    TEXT_FIRST,          // the board turned on: what is sent, and where
    TEXT_SENDING,
    TEXT_RANK,           // 12th of 340 on Hard
    TEXT_PERSONAL_BEST,
    TEXT_KEPT_WENT_UP,   // a kept submission went up: its rank follows
    TEXT_NOT_TAKEN,      // the board refused it: its words follow
    TEXT_TAKEN_UNREAD,   // the board took it, but its answer cannot be read
    TEXT_ALREADY,        // sent before, its answer lost: already on the board
    TEXT_NOT_SENT,       // why follows; kept
    TEXT_NOT_FOR_BOARD,  // no challenge at hand: why follows
    TEXT_NO_CHALLENGE,   // why, when nothing went wrong: none came yet
    TEXT_TOO_LONG,
    TEXT_KEPT_DROPPED,   // a kept one's challenge no longer allows it
    TEXT_BAD_ADDRESS,    // why follows
    TEXT_NO_TOKEN,       // why follows
    TEXT_FORGETTING,
    TEXT_FORGOTTEN,
    TEXT_NOTHING_TO_FORGET,
    TEXT_FORGET_FAILED,  // why follows
    TEXT_OFF,
    // Why, in short: the log has the whole of it.
    TEXT_UNREACHABLE,
    TEXT_SLOW,
    TEXT_CERTIFICATE,
    TEXT_TOO_LARGE,
    TEXT_REDIRECTS,
    TEXT_UNREADABLE,
    TEXT_BUSY,
    TEXT_ANSWERED,       // the status follows
    boardTextCount
};

struct BoardTextRow {
    // The two languages may take their values in a different order, as TEXT_RANK does; such a
    // format needs its own snprintf call for each language.
    const char *japanese, *english;
};

// Every text the client draws (for the page's baked glyphs too): the board's
// own words (English) and the numbers are the only other characters.
const BoardTextRow boardTexts[boardTextCount] = {
    {"ボードがオンです。リプレイ、名前、ここで作った乱数の\nトークンを次のアドレスに送ります (F1: 設定):\n%s",
     "The board is on: your replays, your name and a random\ntoken made here are sent to (F1: settings):\n%s"},
    {"ボードに送っています…", "Sending to the board..."},
    {"%s: %d人中 %d位", "%s of %d on %s"},
    {"自己ベスト", "a personal best"},
    {"保存していた記録を送りました: ", "A kept attempt went up: "},
    {"ボードが受け付けませんでした:\n", "Not taken by the board:\n"},
    {"ボードは受け付けましたが、答えが読めません", "The board took it, but its answer cannot be read"},
    {"もうボードにあります", "It is on the board already"},
    {"送れませんでした。保存して、また送ります:\n", "Not sent; kept, to be sent again:\n"},
    {"ボードの記録にはなりません:\n", "Not for the board:\n"},
    {"チャレンジがまだ届いていません", "no challenge was at hand yet"},
    {"長すぎてボードに送れません", "Too long for the board: not sent"},
    {"保存していた記録は期限が過ぎ、送れませんでした", "A kept attempt could not be sent in time and is dropped"},
    {"ボードのアドレスが使えません:\n", "The board's address cannot be used:\n"},
    {"ボードのトークンを保存できません:\n", "The board's token cannot be kept:\n"},
    {"ボードから消しています…", "Asking the board to forget you..."},
    {"ボードから消しました。ボードはオフです", "The board forgot you; the board is off"},
    {"ボードには何もありません。ボードはオフです", "Nothing of yours was on the board; the board is off"},
    {"消せませんでした:\n", "Not forgotten:\n"},
    {"ボードはオフです (F1 でアドレスを設定)", "The board is off (F1 sets its address)"},
    {"ボードにつながりません", "the board cannot be reached"},
    {"ボードから時間内に返事がありません", "the board did not answer in time"},
    {"ボードの証明書を確かめられません", "the board's certificate does not verify"},
    {"ボードの返事が大きすぎます", "the board's answer is too large"},
    {"ボードが別のアドレスへ送ろうとします (従いません)", "the board redirects elsewhere (not followed)"},
    {"ボードの返事が読めません", "the board's answer cannot be read"},
    {"ボードが混んでいます", "the board is busy"},
    {"ボードの返事: ", "the board answered "},
};

// The language is picked at the call: a line already stored in client.line keeps the one it was
// made in.
const char *Say(BoardText text) { return Pick(boardTexts[text].japanese, boardTexts[text].english); }

// Why something failed: all of it for the log, and in short for the screen.
struct Why {
    // Compared by log alone. Callers use this to log a failure once while it repeats, and said may
    // differ for the same failure when the player changes language.
    std::string log, said;
    bool operator==(const Why &other) const { return log == other.log; }
    bool operator!=(const Why &other) const { return log != other.log; }
    bool empty() const { return log.empty(); }
};

// ---- Limits and times ---------------------------------------------------------------

constexpr int maxDifficulties = 8;
// Checked both when a challenge arrives and when the outbox is read back, so an entry that could
// be taken can also be reloaded.
constexpr size_t maxChallengeBytes = 1024;
// Handed to the network layer as the cap on each answer's body.
constexpr size_t maxAnswerBytes = 64 * 1024;
// The board takes a body of 64 KiB: the replay in base64url and the rest.
constexpr size_t maxSubmissionBytes = 64 * 1024;
// Bounds the list in memory and, through LoadOutbox, the number of bytes read from disk.
constexpr size_t maxOutboxEntries = 32;
// Times in this client are in milliseconds, so a span in seconds is multiplied by this.
constexpr int64_t second = 1000;
constexpr int requestTimeoutMs = 20000;
constexpr int64_t lineShown = 12 * second;
constexpr int64_t firstRetry = 5 * second, lastRetry = 30 * second;
constexpr int64_t defaultLifetime = 5 * 60 * second;  // a board that does not say

// One difficulty's challenge and the asking for it. usableUntil says whether one is held, request
// is 0 while no ask runs, and nextTry holds back the next ask after a failure. A fresh Held{}
// therefore means: ask at the next update.
struct Held {
    std::string challenge;
    uint32_t seed = 0;
    int64_t usableUntil = 0;  // 0: none held
    // Kept with receivedAt so that the full expiry can be worked out later; usableUntil already
    // has the margin taken off.
    int64_t lifetime = 0;
    int64_t receivedAt = 0;
    int request = 0;
    int64_t nextTry = 0;
    int failures = 0;
    Why why;  // why the last ask failed, for the log and the next attempt's line
};

// The challenge the attempt in play took.
struct Taken {
    // False when the attempt began with no usable challenge. The difficulty is filled in even
    // then, so that SubmitToBoard can look up why there was none.
    bool active = false;
    int difficulty = 0;
    std::string board, challenge;
    int64_t expiresAt = 0;  // by our clock
};

// A submission in the outbox.
struct Kept {
    // The board goes with the entry: a challenge is good only where it was given, so the entry is
    // sent there even if the player has since set another address.
    std::string board, challenge, replay;  // replay in base64url
    int difficulty = 0;
    int64_t until = 0;  // by our clock: after it the board would refuse it
    int tries = 0;      // sends whose answer never came
    // Not written to disk, so an entry read back at the next start is an older one by default.
    bool current = false;  // the attempt just played (its line says more)
};

// All the client knows between calls. A request id of 0 means that no such request runs.
struct Client {
    bool on = false;
    BoardSetup setup;
    std::string board;  // the address without a final '/'
    std::string token;
    std::vector<std::string> labels = {"Normal", "Hard", "Extreme"};
    Held held[maxDifficulties];
    Taken taken;
    std::vector<Kept> outbox;
    // While this is not 0, outbox.front() is the entry being sent. Inserting and dropping must
    // leave the front alone until the answer is taken, or the answer would be credited to another
    // entry.
    int sending = 0;  // the submission's request
    int64_t nextSend = 0;
    int sendFailures = 0;
    Why sendWhy;
    int forgetting = 0;
    // Raised when the board has forgotten the player, and lowered by TakeBoardForgotten, which
    // hands it over once.
    bool forgotten = false;
    bool toldHeld = false;  // the log says once that a challenge is at hand for each difficulty
    bool playing = false;  // a played attempt that asked for a challenge is in play: nothing shown
    std::string line;
    int64_t lineUntil = 0;  // 0: until replaced
    bool lineChanged = false;
    // The time given to the latest call that had one. Calls without a time, such as
    // TakeBoardChallenge and SubmitToBoard, reckon from it, so updates must keep coming.
    int64_t now = 0;
};
Client client;

int DifficultyCount() { return static_cast<int>(client.labels.size()); }

// A saved entry may have any difficulty from 0 to 7 while the game names fewer, so one without a
// label gives "?" instead of reading past the list.
std::string Label(int difficulty) {
    return difficulty >= 0 && difficulty < DifficultyCount() ? client.labels[difficulty] : "?";
}

// Replaces the one line shown and marks it changed. It goes after 12 seconds, reckoned from
// client.now, unless untilReplaced keeps it for work whose end will bring a line of its own.
void ShowLine(const std::string &text, bool untilReplaced = false) {
    client.line = text;
    client.lineUntil = untilReplaced ? 0 : client.now + lineShown;
    client.lineChanged = true;
}

std::string Format(const char *format, const std::string &a) {
    // The format must take exactly one string. Text past 1023 bytes is cut off by snprintf.
    char text[1024];
    std::snprintf(text, sizeof text, format, a.c_str());
    return text;
}

std::string Ordinal(int64_t n) {
    // The teens keep "th" whatever their last digit: 22 gives 22nd, but 12 gives 12th, and 111
    // gives 111th because 111 % 100 is 11.
    const char *suffix = "th";
    if (n % 100 < 11 || n % 100 > 13) {
        if (n % 10 == 1) suffix = "st";
        if (n % 10 == 2) suffix = "nd";
        if (n % 10 == 3) suffix = "rd";
    }
    return std::to_string(n) + suffix;
}

std::string RankText(int difficulty, int64_t rank, int64_t players, bool personalBest) {
    char text[256];
    // English names the rank first ("12th of 340 on Hard"), Japanese the difficulty, the players
    // and then the rank, so the arguments are passed in two orders.
    if (CurrentLanguage() == LANGUAGE_ENGLISH)
        std::snprintf(text, sizeof text, boardTexts[TEXT_RANK].english, Ordinal(rank).c_str(), static_cast<int>(players),
                      Label(difficulty).c_str());
    else
        std::snprintf(text, sizeof text, boardTexts[TEXT_RANK].japanese, Label(difficulty).c_str(),
                      static_cast<int>(players), static_cast<int>(rank));
    std::string said = text;
    if (personalBest) said += Pick("・", ", ") + std::string(Say(TEXT_PERSONAL_BEST));
    return said;
}

// ---- Encoding ------------------------------------------------------------------------

std::string Base64Url(const uint8_t *bytes, size_t size) {
    // The URL alphabet has '-' and '_' in place of '+' and '/', and no '=' is added at the end:
    // the single byte 0xFF becomes "_w".
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string text;
    text.reserve((size + 2) / 3 * 4);
    for (size_t i = 0; i < size; i += 3) {
        // Three bytes make 24 bits, cut into four digits of six. Bytes past the end count as zero,
        // and the digits that would hold only such bits are left out: one byte left gives two
        // digits, two bytes give three.
        uint32_t group = uint32_t(bytes[i]) << 16 | (i + 1 < size ? uint32_t(bytes[i + 1]) << 8 : 0) |
                         (i + 2 < size ? bytes[i + 2] : 0);
        text += digits[group >> 18 & 63];
        text += digits[group >> 12 & 63];
        if (i + 1 < size) text += digits[group >> 6 & 63];
        if (i + 2 < size) text += digits[group & 63];
    }
    return text;
}

bool IsToken(const std::string &text) {
    // Exactly what ReadOrMakeToken writes: 32 bytes as 64 hex digits. Capitals are refused.
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// A challenge as the board writes it: printable ASCII without quotes or backslashes.
bool IsChallenge(const std::string &text) {
    // A byte above 127 fails whether char is signed or not: it is either negative, and so below
    // the space, or above '~'.
    if (text.empty() || text.size() > maxChallengeBytes) return false;
    for (char c : text)
        if (c <= ' ' || c > '~' || c == '"' || c == '\\') return false;
    return true;
}

// ---- The token ------------------------------------------------------------------------

// Reads the player's token, or makes one; false (said) when neither can be.
bool ReadOrMakeToken(bool &made) {
    // Tries the file first. A missing file goes on quietly to a new token, while an unreadable or
    // malformed one is logged before it is replaced.
    made = false;
    char bytes[80] = {};
    size_t got = 0;
    std::string why;
    // 79 bytes leave room for the 64 digits and a line end. A file with more digits still fails
    // IsToken, as what is read is then longer than 64.
    SysReadResult read = SysReadFileStart(client.setup.tokenFile.c_str(), bytes, sizeof bytes - 1, got, why);
    if (read == SYS_READ_OK) {
        std::string text(bytes, got);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
        if (IsToken(text)) {
            client.token = text;
            return true;
        }
        LogError("board: %s is not a token (64 small hex digits); a new one is made", client.setup.tokenFile.c_str());
    } else if (read == SYS_READ_UNREADABLE) {
        LogError("board: %s cannot be read (%s); a new token is made", client.setup.tokenFile.c_str(), why.c_str());
    }
    // 32 bytes at two hex digits each give the 64 that IsToken asks for.
    unsigned char noise[32];
    if (!SysRandomBytes(noise, sizeof noise, why)) {
        LogError("board: no token can be made: %s; the board is off", why.c_str());
        ShowLine(Say(TEXT_NO_TOKEN) + why);
        return false;
    }
    std::string token;
    for (unsigned char byte : noise) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", byte);
        token += hex;
    }
    // Stored before it is used. With a token that could not be kept, the next start would make
    // another, and the entries sent under this one could no longer be claimed or forgotten.
    if (SysReplacePrivateFile(client.setup.tokenFile.c_str(), token.data(), token.size(), why) != SYS_WRITE_OK) {
        LogError("board: the token cannot be kept in %s: %s; the board is off", client.setup.tokenFile.c_str(), why.c_str());
        ShowLine(Say(TEXT_NO_TOKEN) + why);
        return false;
    }
    client.token = token;
    made = true;
    return true;
}

// ---- The outbox on disk ------------------------------------------------------------

void SaveOutbox() {
    // Rewrites the whole file, one JSON object a line, in the order of sending. Call it after each
    // change to an entry's place or tries, so that a restart goes on from the same state.
    std::string text;
    for (const Kept &kept : client.outbox)
        text += "{\"board\":" + JsonQuote(kept.board) + ",\"challenge\":" + JsonQuote(kept.challenge) +
                ",\"difficulty\":" + std::to_string(kept.difficulty) + ",\"until\":" + std::to_string(kept.until) +
                ",\"tries\":" + std::to_string(kept.tries) + ",\"replay\":" + JsonQuote(kept.replay) + "}\n";
    std::string why;
    // An empty outbox is kept as no file, which LoadOutbox reads as nothing to send.
    if (text.empty()) {
        if (!SysRemoveFile(boardOutboxFile, why)) LogError("board: %s cannot be removed: %s", boardOutboxFile, why.c_str());
        return;
    }
    // The result is not looked at: if the folder cannot be had, the write below fails and logs its
    // reason.
    SysMakeFolder("replays", why);
    if (SysReplaceFile(boardOutboxFile, text.data(), text.size(), why) != SYS_WRITE_OK)
        LogError("board: %s cannot be written (%s); what it holds is sent while the game runs", boardOutboxFile,
                 why.c_str());
}

void LoadOutbox() {
    client.outbox.clear();
    std::vector<unsigned char> bytes;
    std::string why;
    // Reading one byte first tells a missing file, which is normal and passed over silently, from
    // one that is there but cannot be read, which is logged.
    char first = 0;
    size_t got = 0;
    if (SysReadFileStart(boardOutboxFile, &first, 1, got, why) == SYS_READ_MISSING) return;
    // The limit is 32 entries of 65536 + 4096 bytes, 2,228,224 in all; the 4096 leaves room for
    // the fields beside the replay.
    if (!SysReadWholeFile(boardOutboxFile, maxOutboxEntries * (maxSubmissionBytes + 4096), bytes, why)) {
        LogError("board: %s cannot be read (%s); what it kept is not sent", boardOutboxFile, why.c_str());
        return;
    }
    std::string text(bytes.begin(), bytes.end());
    size_t start = 0, skipped = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without its newline is still read.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        JsonValue entry;
        Kept kept;
        int64_t difficulty = 0, tries = 0;
        // Each line stands alone: a damaged one is counted and passed over, and the others are
        // still sent. The ranges also make the casts to int below fit, and a difficulty here stays
        // a valid index into client.held.
        if (!ReadJson(line, entry, why) || !JsonString(entry, "board", 2048, kept.board) ||
            !JsonString(entry, "challenge", maxChallengeBytes, kept.challenge) || !IsChallenge(kept.challenge) ||
            !JsonInteger(entry, "difficulty", 0, maxDifficulties - 1, difficulty) ||
            !JsonInteger(entry, "until", 0, INT64_MAX, kept.until) || !JsonInteger(entry, "tries", 0, 1000, tries) ||
            !JsonString(entry, "replay", maxSubmissionBytes, kept.replay) || client.outbox.size() >= maxOutboxEntries) {
            ++skipped;
            continue;
        }
        kept.difficulty = static_cast<int>(difficulty);
        kept.tries = static_cast<int>(tries);
        client.outbox.push_back(kept);
    }
    if (skipped)
        LogError("board: %llu lines of %s are no kept submission; left out", static_cast<unsigned long long>(skipped),
                 boardOutboxFile);
    if (!client.outbox.empty())
        LogMessage("board: %llu kept submissions to send", static_cast<unsigned long long>(client.outbox.size()));
}

// ---- Requests ------------------------------------------------------------------------

int Start(const std::string &board, const char *method, const char *path, const std::string &body, bool withToken,
          int timeoutMs, std::string &why) {
    // Returns the request's id, or 0 with why filled in when nothing could start. The board has no
    // final '/' and each path begins with one, so the two join to one address.
    SysRequest request;
    request.method = method;
    request.url = board + path;
    request.body = body;
    request.timeoutMs = timeoutMs;
    request.maxAnswerBytes = maxAnswerBytes;
    request.headers.push_back("Accept: application/json");
    if (!body.empty()) request.headers.push_back("Content-Type: application/json");
    // Only submissions and forgetting carry the player's token; a challenge is asked for without
    // it.
    if (withToken) request.headers.push_back("Authorization: Bearer " + client.token);
    return SysStartRequest(request, why);
}

// Why an answer is no success. A refusal's words are the board's own; a busy
// or failing board, and what went wrong on the way, are said in short.
Why WhyNot(SysRequestState state, const SysAnswer &answer) {
    // Sorts a failure into the log's full reason and a short text for the screen. Call it only
    // when the answer does not count as a success, as it gives a reason for every status.
    if (state == SYS_REQUEST_FAILED) {
        BoardText said = answer.failure == SYS_FAILED_TIMEOUT       ? TEXT_SLOW
                         : answer.failure == SYS_FAILED_CERTIFICATE ? TEXT_CERTIFICATE
                         : answer.failure == SYS_FAILED_TOO_LARGE   ? TEXT_TOO_LARGE
                         : answer.failure == SYS_FAILED_REDIRECT    ? TEXT_REDIRECTS
                                                                    : TEXT_UNREACHABLE;
        return {answer.why, Say(said)};
    }
    std::string status = std::to_string(answer.status);
    if (answer.status >= 300 && answer.status < 400)
        return {"the board answered with a redirect (" + status + "), which is not followed", Say(TEXT_REDIRECTS)};
    // Server errors, 429 (too many requests) and 408 (request timeout) say something of the
    // board's state, not of what was sent, so they are shown as busy.
    bool busy = answer.status >= 500 || answer.status == 429 || answer.status == 408;
    JsonValue body;
    std::string why, words;
    // When the board is busy its own words go to the log only; for a refusal they are what the
    // player reads.
    if (ReadJson(answer.body, body, why) && JsonString(body, "error", 300, words) && !words.empty())
        return {words, busy ? Say(TEXT_BUSY) : words};
    return {"the board answered " + status, busy ? Say(TEXT_BUSY) : Say(TEXT_ANSWERED) + status};
}

// A failure before any request could start.
Why NotStarted(const std::string &why) { return {why, Say(TEXT_UNREACHABLE)}; }

// When to try again after failures tries, or as Retry-After asks (within limits).
int64_t RetryAt(int failures, const SysAnswer &answer) {
    // The wait doubles with each failure up to a limit: 5, 10 and 20 seconds after the first
    // three, then 30, since the 40 that would follow is cut down.
    int64_t wait = firstRetry;
    for (int i = 1; i < failures && wait < lastRetry; ++i) wait *= 2;
    if (wait > lastRetry) wait = lastRetry;
    if (!answer.retryAfter.empty()) {
        char *end = nullptr;
        // Only a whole number of seconds from 1 to 300 is followed, and it may pass the 30-second
        // limit: "120" waits two minutes. The date form of Retry-After does not end at the number
        // and leaves the wait as reckoned above.
        long asked = std::strtol(answer.retryAfter.c_str(), &end, 10);
        if (end && *end == '\0' && asked >= 1 && asked <= 300) wait = asked * second;
    }
    return client.now + wait;
}

// ---- Challenges -----------------------------------------------------------------------

int64_t Margin(int64_t lifetime) { return lifetime / 4 < 30 * second ? lifetime / 4 : 30 * second; }

void AskChallenge(int difficulty) {
    Held &held = client.held[difficulty];
    std::string why;
    // The board numbers difficulties from 1, the client from 0; TakeChallenge checks the answer
    // against the same number.
    held.request = Start(client.board, "POST", "/api/v1/challenges", "{\"difficulty\":" + std::to_string(difficulty + 1) + "}",
                         false, requestTimeoutMs, why);
    if (held.request == 0) {
        ++held.failures;
        held.nextTry = RetryAt(held.failures, SysAnswer{});
        // The reason is logged only when it differs from the last one, or a lasting fault would
        // add a line at each retry.
        if (why != held.why.log) LogError("board: cannot ask for a challenge: %s", why.c_str());
        held.why = NotStarted(why);
    }
}

void TakeChallenge(int difficulty) {
    // Stores the challenge on a good 201 answer; whatever else comes ends at the bottom, where the
    // failure is counted and the next try set. A challenge held earlier is left as it is by a
    // failure.
    Held &held = client.held[difficulty];
    SysAnswer answer;
    SysRequestState state = SysTakeAnswer(held.request, answer);
    if (state == SYS_REQUEST_RUNNING) return;
    held.request = 0;
    JsonValue body;
    std::string unread, challenge;
    Why why;
    int64_t seed = 0, number = 0, lifetime = 0;
    if (state == SYS_REQUEST_ANSWERED && answer.status == 201) {
        // Nothing is written to held until every field has passed, so a half-good answer cannot
        // leave a challenge with another one's seed. The difficulty must be the one asked for,
        // hence a range of a single number.
        if (!ReadJson(answer.body, body, unread)) {
            why = {"the board's answer is not JSON (" + unread + ")", Say(TEXT_UNREADABLE)};
        } else if (!JsonString(body, "challenge", maxChallengeBytes, challenge) || !IsChallenge(challenge) ||
                   !JsonInteger(body, "seed", 0, UINT32_MAX, seed) ||
                   !JsonInteger(body, "difficulty", difficulty + 1, difficulty + 1, number)) {
            why = {"the board's answer is not a challenge for " + Label(difficulty), Say(TEXT_UNREADABLE)};
        } else {
            // A lifetime that is missing or outside 1 second to 24 hours is taken as 300 seconds.
            if (!JsonInteger(body, "expires_in", 1, 24 * 3600, lifetime)) lifetime = defaultLifetime / second;
            held.challenge = challenge;
            held.seed = static_cast<uint32_t>(seed);
            held.lifetime = lifetime * second;
            // Counted from when the answer was taken, by our own clock, so the board's clock need
            // not agree with it.
            held.receivedAt = client.now;
            held.usableUntil = client.now + held.lifetime - Margin(held.lifetime);
            if (held.failures) LogMessage("board: challenges for %s come again", Label(difficulty).c_str());
            held.failures = 0;
            held.why = Why{};
            // Said once for each start of the client: later challenges replace used ones all the
            // time and would fill the log.
            if (!client.toldHeld) {
                bool all = true;
                for (int each = 0; each < DifficultyCount(); ++each) all = all && client.held[each].usableUntil > 0;
                if (all) LogMessage("board: a challenge at hand for each difficulty");
                client.toldHeld = all;
            }
            return;
        }
    } else {
        why = WhyNot(state, answer);
    }
    ++held.failures;
    held.nextTry = RetryAt(held.failures, answer);
    if (why != held.why) LogError("board: no challenge for %s: %s", Label(difficulty).c_str(), why.log.c_str());
    held.why = why;
}

// ---- Submissions ------------------------------------------------------------------------

void SendKept() {
    // Sends the front entry, so the outbox must not be empty and no other submission may be
    // running. The entry stays in the list until TakeSubmission has its answer.
    Kept &kept = client.outbox.front();
    // The name is the one set now, not the one at the time of play: an entry kept from before a
    // change goes up under the new name.
    std::string body = "{\"challenge\":" + JsonQuote(kept.challenge) + ",\"name\":" + JsonQuote(client.setup.name) +
                       ",\"replay\":" + JsonQuote(kept.replay) + "}";
    std::string why;
    // The board answers once it has played the replay again: a long one takes longer.
    int timeout = requestTimeoutMs + static_cast<int>(kept.replay.size() / 4);
    // The timeout grows by a millisecond for every four characters of the replay: 40,000
    // characters make it 30 seconds instead of 20.
    client.sending = Start(kept.board, "POST", "/api/v1/submissions", body, true, timeout, why);
    if (client.sending == 0) {
        ++client.sendFailures;
        client.nextSend = RetryAt(client.sendFailures, SysAnswer{});
        if (why != client.sendWhy.log) LogError("board: cannot send: %s", why.c_str());
        client.sendWhy = NotStarted(why);
    }
}

// The answer to a submission: a rank, a refusal, or nothing yet (kept).
void TakeSubmission() {
    SysAnswer answer;
    SysRequestState state = SysTakeAnswer(client.sending, answer);
    if (state == SYS_REQUEST_RUNNING) return;
    client.sending = 0;
    // A copy, because the entry may be erased from the outbox below while its fields are still
    // needed.
    Kept kept = client.outbox.front();
    // Judged by the status alone: if the answer's body was lost or too large after a 2xx, the
    // board has the entry all the same, and sending it again would be pointless.
    bool success = answer.status >= 200 && answer.status < 300;
    // A 4xx is final, as the same body would be refused again. 408 and 429 are the exceptions:
    // they pass with time.
    bool refused = state == SYS_REQUEST_ANSWERED && answer.status >= 400 && answer.status < 500 &&
                   answer.status != 408 && answer.status != 429;
    if (success || refused) {
        // Answered: never sent again, whatever the answer says.
        client.outbox.erase(client.outbox.begin());
        // Saved before the answer is read, so a game closed from here on does not send the entry
        // again.
        SaveOutbox();
        client.sendFailures = 0;
        client.sendWhy = Why{};
    }
    if (success) {
        // The attempt just played needs no introduction; an older one does, or the player would
        // take its rank for the latest attempt's.
        std::string prefix = kept.current ? "" : Say(TEXT_KEPT_WENT_UP);
        JsonValue body;
        std::string why;
        int64_t rank = 0, players = 0, frames = 0, id = 0;
        bool best = false;
        if (state == SYS_REQUEST_ANSWERED && ReadJson(answer.body, body, why) &&
            JsonInteger(body, "rank", 1, INT64_MAX, rank) && JsonInteger(body, "frames", 1, INT32_MAX, frames) &&
            JsonInteger(body, "id", 1, INT64_MAX, id)) {
            // There cannot be fewer players than the rank, so a count that is missing or too small
            // becomes the rank itself: 12th of 12.
            if (!JsonInteger(body, "players", rank, INT64_MAX, players)) players = rank;
            JsonBoolean(body, "personal_best", best);
            LogMessage("board: entry %lld on %s, %lld passes: %s of %lld%s", static_cast<long long>(id),
                       Label(kept.difficulty).c_str(), static_cast<long long>(frames), Ordinal(rank).c_str(),
                       static_cast<long long>(players), best ? ", a personal best" : "");
            ShowLine(prefix + RankText(kept.difficulty, rank, players, best));
        } else {
            // why is empty when the JSON was sound but lacked a field, or when the request failed
            // after the status came.
            if (why.empty()) why = state == SYS_REQUEST_FAILED ? answer.why : "not the board's kind of answer";
            LogError("board: the submission was taken (%d), but its answer cannot be read: %s", answer.status, why.c_str());
            ShowLine(Say(TEXT_TAKEN_UNREAD));
        }
        return;
    }
    Why why = WhyNot(state, answer);
    if (refused) {
        JsonValue body;
        std::string code, unused;
        // The board had stored an earlier send whose answer was lost, so its refusal now means
        // success. Without an earlier try, a used challenge is a true refusal and is shown as one.
        if (answer.status == 409 && kept.tries > 0 && ReadJson(answer.body, body, unused) &&
            JsonString(body, "code", 64, code) && code == "challenge_used") {
            LogMessage("board: a submission sent before, whose answer never came, is on the board already");
            ShowLine(Say(TEXT_ALREADY));
            return;
        }
        LogError("board: the submission on %s was not taken (%d): %s", Label(kept.difficulty).c_str(), answer.status,
                 why.log.c_str());
        ShowLine(Say(TEXT_NOT_TAKEN) + why.said);
        return;
    }
    // No answer of the board's (or a busy one): kept, and sent again.
    if (state == SYS_REQUEST_FAILED || answer.status >= 500) {
        // Counts only sends the board may have acted on without our knowing, which is what the
        // challenge_used case above relies on. A 408 or 429 leaves the count alone.
        client.outbox.front().tries = kept.tries + 1;
        SaveOutbox();
    }
    ++client.sendFailures;
    client.nextSend = RetryAt(client.sendFailures, answer);
    if (why != client.sendWhy) LogError("board: not sent (%s); kept, to be sent again", why.log.c_str());
    client.sendWhy = why;
    // Said only at the first failure of the attempt just played; the retries after it go on
    // silently.
    if (kept.current) ShowLine(Say(TEXT_NOT_SENT) + why.said);
    // From here on the entry counts as an older one, so when it does go up its line says that it
    // was kept.
    client.outbox.front().current = false;
}

// Drops what its challenge no longer allows, saying so.
void DropExpired() {
    size_t before = client.outbox.size();
    // Goes from the back, so erasing an entry does not shift the places still to be looked at.
    for (size_t i = client.outbox.size(); i-- > 0;) {
        // The entry being sent is spared even when its time has passed: its answer may be on the
        // way, and TakeSubmission expects it at the front.
        if (client.sending && i == 0) continue;
        if (client.outbox[i].until >= client.now) continue;
        LogError("board: a kept submission on %s could not be sent in time (%s); dropped",
                 Label(client.outbox[i].difficulty).c_str(),
                 client.sendWhy.empty() ? "the board did not answer" : client.sendWhy.log.c_str());
        client.outbox.erase(client.outbox.begin() + static_cast<long>(i));
    }
    // One save and one line for the whole round, however many entries were dropped.
    if (client.outbox.size() != before) {
        SaveOutbox();
        ShowLine(Say(TEXT_KEPT_DROPPED));
    }
}

void CancelAll();

// ---- Forgetting -------------------------------------------------------------------------

void TakeForget() {
    // Once the board confirms, all local traces go: the token file, the outbox and its file, and
    // the requests under way. On a failure nothing local is touched, so the player can ask again
    // with the same token.
    SysAnswer answer;
    SysRequestState state = SysTakeAnswer(client.forgetting, answer);
    if (state == SYS_REQUEST_RUNNING) return;
    client.forgetting = 0;
    bool removed = state == SYS_REQUEST_ANSWERED && (answer.status == 204 || answer.status == 200);
    // 404 means that the board knows no such player, so there is nothing to remove and the local
    // side is cleared just the same.
    bool none = state == SYS_REQUEST_ANSWERED && answer.status == 404;
    if (!removed && !none) {
        Why why = WhyNot(state, answer);
        LogError("board: not forgotten: %s", why.log.c_str());
        ShowLine(Say(TEXT_FORGET_FAILED) + why.said);
        return;
    }
    std::string why;
    if (!SysRemoveFile(client.setup.tokenFile.c_str(), why))
        LogError("board: %s cannot be removed: %s", client.setup.tokenFile.c_str(), why.c_str());
    // Saving the emptied list removes the outbox file, so these entries cannot come back at the
    // next start.
    client.outbox.clear();
    SaveOutbox();
    LogMessage("board: %s; the token is forgotten and the board off",
               removed ? "the board removed the player and every entry" : "the board had nothing of the player's");
    ShowLine(Say(removed ? TEXT_FORGOTTEN : TEXT_NOTHING_TO_FORGET));
    client.forgotten = true;
    // Also drops the submission under way, whose entry has just left the outbox; without this, its
    // answer would be looked up in an empty list.
    CancelAll();
    client.on = false;
    // With no token left, ForgetBoardPlayer answers that there is nothing to forget instead of
    // asking the board.
    client.token.clear();
}

// ---- Turning it on and off ------------------------------------------------------------

void CancelAll() {
    // Stops every request and drops the held and taken challenges, as they belong to the board
    // they came from. The outbox stays: an entry whose send is cut short here is still at its
    // front.
    for (Held &held : client.held) {
        if (held.request) SysCancelRequest(held.request);
        held = Held{};
    }
    if (client.sending) SysCancelRequest(client.sending);
    client.sending = 0;
    if (client.forgetting) SysCancelRequest(client.forgetting);
    client.forgetting = 0;
    client.taken = Taken{};
}

void TurnOn(const BoardSetup &setup, bool tellWhatIsSent) {
    // Moves the client to another setup. It stays off until both the address and the token have
    // proved usable, and each early return leaves it off with the reason logged.
    CancelAll();
    client.setup = setup;
    client.on = false;
    client.board = setup.address;
    while (!client.board.empty() && client.board.back() == '/') client.board.pop_back();
    if (setup.address.empty()) {
        LogMessage("board: off");
        return;
    }
    std::string why;
    if (!SysCheckNetworkAddress(client.board + "/", why)) {
        LogError("board: the address %s cannot be used: %s; the board is off", client.board.c_str(), why.c_str());
        ShowLine(Say(TEXT_BAD_ADDRESS) + why);
        return;
    }
    bool made = false;
    if (!ReadOrMakeToken(made)) return;
    client.on = true;
    LogMessage("board: on, at %s (the name %s)", client.board.c_str(),
               setup.name.empty() ? "not given" : ("\"" + setup.name + "\"").c_str());
    // The player is told what is sent whenever a token was just made or the setup was changed in
    // play; an ordinary start with a known token says nothing.
    if (made || tellWhatIsSent) {
        LogMessage("board: each played attempt's replay, the name and a random token made here (%s) are sent to %s",
                   setup.tokenFile.c_str(), client.board.c_str());
        ShowLine(Format(Say(TEXT_FIRST), client.board));
    }
}

}  // namespace

// ---- The calls ------------------------------------------------------------------------

void SetBoardDifficulties(const char *const *labels, int count) {
    // Labels past the eighth are dropped, since client.held has room for that many. The count of
    // labels is also the number of difficulties that challenges are asked for.
    client.labels.clear();
    for (int i = 0; i < count && i < maxDifficulties; ++i) client.labels.push_back(labels[i]);
}

void StartBoardClient(const BoardSetup &setup, int64_t nowMs) {
    // Must come before the state is replaced: the request ids would be lost with it, and the
    // requests would go on with nobody to take their answers.
    CancelAll();
    // The labels outlive the reset, so SetBoardDifficulties may be called before the start.
    std::vector<std::string> labels = client.labels;
    client = Client{};
    client.labels = labels;
    // Set before TurnOn, which may show a line whose end is reckoned from it.
    client.now = nowMs;
    TurnOn(setup, false);
    if (!client.on) return;
    LoadOutbox();
    // What ran out while the game was closed goes before the first update, so no request is spent
    // on it.
    DropExpired();
    UpdateBoardClient(nowMs);
}

void ChangeBoardSetup(const BoardSetup &setup, int64_t nowMs) {
    client.now = nowMs;
    // A new name alone needs no restart: the challenges and a running request stay, and the next
    // send takes the new name.
    if (setup.address == client.setup.address && setup.tokenFile == client.setup.tokenFile) {
        client.setup.name = setup.name;
        return;
    }
    bool wasOn = client.on;
    TurnOn(setup, true);
    // Read from disk only when the client was off. If it was on, the outbox in memory is already
    // the newer one and keeps its entries for the earlier board.
    if (client.on && !wasOn) LoadOutbox();
    // Turned off by the player; turned off by forgetting says so itself.
    if (wasOn && !client.on && setup.address.empty()) ShowLine(Say(TEXT_OFF));
    UpdateBoardClient(nowMs);
}

// Call it regularly, as answers are taken, retries made and old lines removed only here.
void UpdateBoardClient(int64_t nowMs) {
    client.now = nowMs;
    // Comes first because a confirmed forgetting turns the client off, and the rest must then not
    // run.
    if (client.forgetting) TakeForget();
    if (client.lineUntil && client.now >= client.lineUntil) {
        client.line.clear();
        client.lineUntil = 0;
        client.lineChanged = true;
    }
    if (!client.on) return;
    for (int difficulty = 0; difficulty < DifficultyCount(); ++difficulty) {
        Held &held = client.held[difficulty];
        if (held.request) TakeChallenge(difficulty);
        // Both a challenge never held (usableUntil 0) and one past its use lead to a new ask. No
        // ask or send starts while the board is being told to forget the player.
        if (!held.request && client.now >= held.usableUntil && client.now >= held.nextTry && !client.forgetting)
            AskChallenge(difficulty);
    }
    if (client.sending) TakeSubmission();
    // After the answer has been taken, so that an entry which just went up is not dropped as late,
    // and before the next send, so that an expired one is not sent.
    DropExpired();
    if (!client.sending && !client.outbox.empty() && client.now >= client.nextSend && !client.forgetting) SendKept();
}

void EndBoardClient() {
    // The outbox needs no saving here: it was written at each change, and an entry cut off in
    // sending is still in the file.
    CancelAll();
    SysEndNetwork();
}

bool BoardClientOn() { return client.on; }

std::string BoardPageAddress() { return client.on ? client.board + "/board/" : ""; }

void SayBoardIsOff() { ShowLine(Say(TEXT_OFF)); }

void ForgetBoardPlayer() {
    if (client.forgetting) return;
    // Without an address there is no board to ask, and without a token no player to name.
    if (client.setup.address.empty() || client.token.empty()) {
        ShowLine(Say(TEXT_NOTHING_TO_FORGET));
        return;
    }
    std::string why;
    client.forgetting = Start(client.board, "DELETE", "/api/v1/players/me", "", true, requestTimeoutMs, why);
    if (client.forgetting == 0) {
        LogError("board: not forgotten: %s", why.c_str());
        ShowLine(std::string(Say(TEXT_FORGET_FAILED)) + Say(TEXT_UNREACHABLE));
        return;
    }
    // Stays until TakeForget replaces it, however long the board takes to answer.
    ShowLine(Say(TEXT_FORGETTING), true);
}

bool TakeBoardForgotten() {
    bool was = client.forgotten;
    client.forgotten = false;
    return was;
}

// Nothing is shown while an attempt is in play; the line itself is kept and can be read once
// SubmitToBoard ends the attempt.
std::string BoardLine() { return client.playing ? "" : client.line; }

bool TakeBoardLineChange() {
    // Reports a change once, then lowers the flag, so there should be a single reader.
    bool was = client.lineChanged;
    client.lineChanged = false;
    return was;
}

bool TakeBoardChallenge(int32_t difficulty, uint32_t &seed) {
    // Called when an attempt starts. True hands over a seed that the attempt must then be played
    // with; on false, seed is left as it was and the attempt cannot go to the board.
    client.taken = Taken{};
    if (!client.on || difficulty < 0 || difficulty >= DifficultyCount()) return false;
    // The last attempt's words go, and none are shown until this one ends.
    if (!client.line.empty() && !client.forgetting) ShowLine("");
    client.playing = true;
    // Noted before the check for a usable challenge, so that an attempt without one can still be
    // explained under the right difficulty.
    client.taken.difficulty = difficulty;
    Held &held = client.held[difficulty];
    if (held.usableUntil == 0 || client.now >= held.usableUntil) return false;
    client.taken.active = true;
    client.taken.difficulty = difficulty;
    client.taken.board = client.board;
    client.taken.challenge = held.challenge;
    // The real expiry, without the margin: the margin only decides whether an attempt may begin.
    client.taken.expiresAt = held.receivedAt + held.lifetime;
    seed = held.seed;
    // A challenge serves one attempt, so it is given up here even if the attempt is later
    // abandoned.
    held = Held{};  // asked for again at the next update
    return true;
}

void SubmitToBoard(const uint8_t *replay, size_t size, int32_t passes) {
    // Called when the attempt ends, with its replay and its length in passes, at 60 to the second.
    client.playing = false;
    // BoardLine gives its text again from now on, so the reader must be told even if no new line
    // follows.
    client.lineChanged = true;
    if (!client.on) return;
    // Moved out and cleared, so a second call cannot submit the same challenge again.
    Taken taken = client.taken;
    client.taken = Taken{};
    if (!taken.active) {
        const Held &held = client.held[taken.difficulty];
        LogMessage("board: the attempt was not for the board: %s",
                   held.why.empty() ? "no challenge was at hand yet" : held.why.log.c_str());
        ShowLine(Say(TEXT_NOT_FOR_BOARD) + (held.why.empty() ? std::string(Say(TEXT_NO_CHALLENGE)) : held.why.said));
        return;
    }
    std::string encoded = size ? Base64Url(replay, size) : "";
    if (size == 0 || encoded.size() + taken.challenge.size() + client.setup.name.size() * 6 + 64 > maxSubmissionBytes) {
        LogError("board: the attempt is too long for the board (%llu bytes); not sent", static_cast<unsigned long long>(size));
        ShowLine(Say(TEXT_TOO_LONG));
        return;
    }
    // For 3600 passes the entry may go up until 55 seconds after the challenge expires: 60 for the
    // length of play, less 5.
    Kept kept;
    kept.board = taken.board;
    kept.challenge = taken.challenge;
    kept.difficulty = taken.difficulty;
    kept.replay = encoded;
    // The board takes an attempt that began before the challenge expired, up
    // to the attempt's own length later; a few seconds are left for clocks.
    kept.until = taken.expiresAt + int64_t(passes) * second / 60 - 5 * second;
    kept.current = true;
    if (client.outbox.size() >= maxOutboxEntries) {
        LogError("board: the outbox is full; the oldest kept submission is dropped");
        client.outbox.erase(client.outbox.begin() + (client.sending ? 1 : 0));
    }
    // The attempt just played goes first, after whatever is being sent.
    client.outbox.insert(client.outbox.begin() + (client.sending ? 1 : 0), kept);
    // Saved before sending, so the attempt is not lost if the game closes while the board is still
    // checking it.
    SaveOutbox();
    LogMessage("board: sending the attempt on %s (%d passes)", Label(kept.difficulty).c_str(), passes);
    ShowLine(Say(TEXT_SENDING), true);
    // A new attempt clears the wait left by earlier failures, so the player hears about it at once
    // and not after up to 30 seconds or a longer Retry-After.
    client.sendFailures = 0;
    client.nextSend = client.now;
    // If another entry is on its way, this one waits in second place and goes at an update after
    // that answer.
    if (!client.sending) SendKept();
}
