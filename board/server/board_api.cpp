/*
 * Answers the board's HTTP requests: its page, the site's files and the JSON API. Handle picks a
 * route, and most API routes check their input, queue work on the database pool and reply from its
 * completion. A submission goes further: its signed challenge is claimed in the database, the
 * replay is played by a verifier, the entry is stored, and Finish replies. Requests share the rate
 * limits, the set of players with a submission under way, and the kept board pages with their
 * generation number. No lock is taken here, so handlers and completions must not run at the same
 * time.
 */
#include "board_api.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>

#include "board_clock.h"
#include "board_log.h"
#include "content_coding.h"
#include "database_pool.h"
#include "encoding.h"
#include "player_names.h"
#include "site_files.h"
#include "verifier_pool.h"

using nlohmann::json;

namespace {

// Turns passes into seconds and back. The seconds shown and the time limits of a submission both
// rest on it.
constexpr int64_t passesPerSecond = 60;
// The largest offset has ten digits, which is also the longest number ParseQueryNumber reads.
constexpr int64_t defaultBoardLimit = 50, maxBoardLimit = 100, maxBoardOffset = 1000000000;
// The bodies read here are flat objects of depth 1, so 4 leaves room for unknown nested fields.
constexpr size_t maxJsonDepth = 4;
constexpr int busyRetrySeconds = 5;

// Answers are marked no-store unless the caller passes another caching rule, so a new route that
// may be cached has to say so.
HttpResponse Json(int status, const json &body, const char *caching = "no-store") {
    HttpResponse response;
    response.status = status;
    response.headers = {{"Content-Type", "application/json; charset=utf-8"},
                        {"Cache-Control", caching},
                        {"X-Content-Type-Options", "nosniff"}};
    // Compact output. Text that is not valid UTF-8 gets replacement characters; with the library's
    // default handler dump would throw instead.
    response.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
    return response;
}

// A refusal: the words are for the player, the code for the client's program.
HttpResponse Error(int status, const char *code, const std::string &words, int retryAfter = 0) {
    HttpResponse response = Json(status, {{"error", words}, {"code", code}});
    // A retryAfter of 0 means no header, so a limiter's wait is passed straight through and other
    // refusals leave it out.
    if (retryAfter > 0) response.headers.emplace_back("Retry-After", std::to_string(retryAfter));
    // HTTP requires a 401 to name the scheme the client should use.
    if (status == 401) response.headers.emplace_back("WWW-Authenticate", "Bearer realm=\"mirukaro-board\"");
    return response;
}

HttpResponse Unavailable(const std::string &words) { return Error(503, "unavailable", words, busyRetrySeconds); }

// Turns a store error into an answer: 507 for a full disk, 503 for a database that does not
// answer, 500 for the rest. The detail in why goes to the log alone, and the client gets general
// words.
HttpResponse StoreFailure(StoreErrorKind kind, const std::string &why) {
    BoardLog(kind == STORE_FAILED ? LOG_ERROR : LOG_WARNING, "database: %s", why.c_str());
    if (kind == STORE_FULL) return Error(507, "storage_full", "the board cannot keep new times just now (its disk is full)", 60);
    if (kind == STORE_UNAVAILABLE) return Unavailable("the board's database does not answer just now; try again shortly");
    return Error(500, "internal", "the board failed; try again later");
}

// The deepest nesting of arrays and objects in a JSON text (outside strings).
size_t JsonDepth(const std::string &text) {
    size_t depth = 0, deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            // Steps over the escaped character, so that \" does not end the string.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == '}' || c == ']') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

// The body as a JSON object, or the refusal to send.
bool ParseJsonObject(const HttpRequest &request, json &body, HttpResponse &refusal) {
    const std::string *type = FindHeader(request, "content-type");
    // Parameters, spaces and case are dropped before comparing, so "Application/JSON;
    // charset=utf-8" counts as application/json.
    std::string media = type ? type->substr(0, type->find(';')) : "";
    media.erase(std::remove(media.begin(), media.end(), ' '), media.end());
    std::transform(media.begin(), media.end(), media.begin(), [](unsigned char c) { return std::tolower(c); });
    if (media != "application/json") {
        refusal = Error(415, "bad_request", "the request's body must be JSON (Content-Type: application/json)");
        return false;
    }
    if (JsonDepth(request.body) <= maxJsonDepth) {
        // With exceptions off a syntax error comes back as a discarded value, which the next line
        // tells from an object.
        body = json::parse(request.body, nullptr, false);
        if (!body.is_discarded() && body.is_object()) return true;
    }
    refusal = Error(400, "bad_request", "the request's body is not a JSON object");
    return false;
}

// The player's token from "Authorization: Bearer HEX", as its SHA-256.
bool ReadPlayerToken(const HttpRequest &request, SqlBytes &tokenHash) {
    const std::string *header = FindHeader(request, "authorization");
    // "bearer " is seven characters, so a shorter header cannot hold the scheme.
    if (!header || header->size() < 7) return false;
    std::string scheme = header->substr(0, 7);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (scheme != "bearer ") return false;
    uint8_t token[32];
    if (!DecodeLowerHex(header->substr(7), token, sizeof token)) return false;
    tokenHash.resize(tokenHashBytes);
    Sha256(token, sizeof token, tokenHash.data());
    return true;
}

HttpResponse BadToken() {
    return Error(401, "bad_token",
                 "the player's token must be sent as 'Authorization: Bearer TOKEN', TOKEN being 64 lowercase hex digits");
}

// Looks for name=digits among the parts between ampersands. An absent name gives the fallback and
// true; an empty, non-numeric or out-of-range value gives false. When a name is repeated each
// value must pass and the last one counts. Nothing is percent-decoded.
bool ParseQueryNumber(const std::string &query, const char *name, int64_t fallback, int64_t low, int64_t high,
                      int64_t &value) {
    value = fallback;
    std::string key = std::string(name) + "=";
    for (size_t start = 0; start <= query.size();) {
        size_t end = query.find('&', start);
        std::string pair = query.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (pair.compare(0, key.size(), key) == 0) {
            std::string digits = pair.substr(key.size());
            // At most ten digits, so stoll cannot overflow before the range is checked.
            if (digits.empty() || digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos)
                return false;
            value = std::stoll(digits);
            if (value < low || value > high) return false;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return true;
}

// A positive decimal id of at most 18 digits.
bool ParseId(const std::string &text, int64_t &id) {
    // Eighteen digits always fit in int64_t. The digits-only test also keeps signs and spaces out,
    // which stoll would take.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    id = std::stoll(text);
    return id > 0;
}

// Difficulties are numbered from 1 on the board while the labels are indexed from 0. A number
// outside the verifier's list is shown as itself, since a replay's header can hold any value.
std::string DifficultyLabel(const VerifierHello &hello, int32_t difficulty) {
    return difficulty >= 1 && difficulty <= static_cast<int32_t>(hello.difficultyCount)
               ? hello.difficultyLabels[difficulty - 1]
               : std::to_string(difficulty);
}

// For the age of kept boards: this clock does not jump when the system time is set. Its values
// mean nothing beside receivedAt, so the two must not be mixed.
int64_t SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string ReplayPath(int64_t id) { return "/api/v1/replays/" + std::to_string(id); }

// An entry as a submission's answer gives it.
HttpResponse EntryAnswer(int status, const AcceptedEntry &entry) {
    return Json(status, {{"id", entry.id},
                         {"difficulty", entry.difficulty},
                         {"frames", entry.frames},
                         {"seconds", entry.frames / passesPerSecond},
                         {"rank", entry.rank},
                         {"players", entry.players},
                         {"personal_best", entry.personalBest},
                         {"name", entry.name},
                         {"replay", ReplayPath(entry.id)}});
}

// Where the board's page sends Watch: the game's page, as the config names
// it, else the site's own when this process serves one.
std::string GameAddress(const BoardOptions &options) {
    if (!options.gameUrl.empty()) return options.gameUrl;
    // Relative to /board/, this leads to the site's root. It is empty when there is neither a
    // configured address nor a site.
    return options.site.empty() ? "" : "../";
}

// One entry of a board, as the boards and a player's standing give it.
json EntryJson(const BoardRow &row) {
    return {{"rank", row.rank},
            {"id", row.entryId},
            {"name", row.name},
            {"seconds", row.frames / passesPerSecond},
            {"frames", row.frames},
            {"date", FormatIsoTime(row.achievedAt)},
            {"replay", ReplayPath(row.entryId)}};
}

}  // namespace

// What one submission carries from step to step. Submit creates it, and the completion callbacks
// hold it by shared_ptr, so it lives until the last of them is done.
struct BoardApi::Submission {
    HttpResponder respond;
    std::string playerKey;  // the token's hash in hex, for the one-at-a-time rule
    SqlBytes tokenHash;
    Challenge challenge;
    std::string challengeId;
    std::string name, defaultName;
    std::vector<uint8_t> replay;
    int64_t receivedAt = 0;
    // The number of passes the attempt may have, both ends included. The starting values form an
    // empty range until Submit works out the real one.
    int32_t minPasses = 1, maxPasses = 0;
    // Set once the database has marked the challenge as used. Finish gives a challenge back only
    // when this is true.
    bool claimed = false;
};

BoardApi::BoardApi(const BoardOptions &options, const BoardSecret &secret, DatabasePool &database,
                   VerifierPool &verifiers, const SiteFiles *site)
    : options_(options),
      secret_(secret),
      database_(database),
      verifiers_(verifiers),
      site_(site),
      page_(GameAddress(options)),
      addressChallenges_(options.challengesPerMinute),
      addressSubmissions_(options.submissionsPerMinute),
      playerChallenges_(options.playerChallengesPerMinute),
      playerSubmissions_(options.playerSubmissionsPerMinute) {}

void BoardApi::Sweep(int64_t now) {
    for (RateLimit *limit : {&addressChallenges_, &addressSubmissions_, &playerChallenges_, &playerSubmissions_})
        limit->Sweep(now);
}

// Routes are tried in order: the board's page, the site's files, then the API. Every path must
// call respond once, at once or from a later completion.
void BoardApi::Handle(HttpRequest &&request, HttpResponder respond) {
    const std::string &path = request.path;
    // Without a site the board's page is also the front page; with one, "/" belongs to the site.
    if (path == "/board/" || (path == "/" && !site_)) return respond(page_.Serve(request));
    if (path == "/board") {
        // Browsers may keep a 301 for long, so no-cache makes them ask again before reusing it.
        HttpResponse moved = Json(301, {{"error", "the board's page is at /board/"}, {"code", "moved"}}, "no-cache");
        moved.headers.emplace_back("Location", "/board/");
        return respond(std::move(moved));
    }
    // Compared with the slash, so a path such as /apix still goes to the site.
    if (path.compare(0, 5, "/api/") != 0 && path != "/api") {
        if (site_) respond(site_->Serve(request));
        else respond(Error(404, "not_found", "there is nothing here"));
        return;
    }
    // CORS: a page of an origin the config names may read the answers.
    const std::string *origin = FindHeader(request, "origin");
    bool allowed = origin && std::any_of(options_.corsOrigins.begin(), options_.corsOrigins.end(),
                                         [origin](const std::string &o) { return o == "*" || o == *origin; });
    if (allowed)
        respond = [respond, origin = *origin](HttpResponse response) {
            response.headers.emplace_back("Access-Control-Allow-Origin", origin);
            response.headers.emplace_back("Access-Control-Expose-Headers", "Retry-After");
            response.headers.emplace_back("Vary", "Origin");
            respond(std::move(response));
        };
    const std::string &method = request.method;
    if (method == "OPTIONS") {
        // An OPTIONS request with no Origin header ends here too, as allowed needs one.
        if (!allowed) return respond(Error(403, "forbidden", "pages of this origin may not use the board"));
        HttpResponse preflight;
        preflight.status = 204;
        preflight.headers = {{"Access-Control-Allow-Methods", "GET, POST, DELETE"},
                             {"Access-Control-Allow-Headers", "Authorization, Content-Type"},
                             {"Access-Control-Max-Age", "600"}};
        return respond(std::move(preflight));
    }
    // Checks the method against the list and, when it is not there, sends the 405 itself. After
    // false the caller must return without answering. Whole names are compared: for HEAD in "GET,
    // HEAD", GET fails first, then start moves past the comma and space and HEAD matches.
    auto only = [&](const char *allowedMethods) {
        std::string list = allowedMethods;
        bool ok = false;
        for (size_t start = 0; start < list.size() && !ok;) {
            size_t end = list.find(", ", start);
            ok = list.substr(start, end == std::string::npos ? std::string::npos : end - start) == method;
            start = end == std::string::npos ? list.size() : end + 2;
        }
        if (!ok) {
            HttpResponse refused = Error(405, "bad_method", method + " is not how " + path + " is used");
            refused.headers.emplace_back("Allow", list);
            respond(std::move(refused));
        }
        return ok;
    };
    // Placed before the verifier check below, so that health can report on a board that is still
    // starting.
    if (path == "/api/v1/health") {
        if (only("GET, HEAD")) Health(respond);
        return;
    }
    // The handlers below dereference Hello() without testing it. A new route that needs the
    // verifier's details must come after this line.
    if (!verifiers_.Hello()) return respond(Unavailable("the board is starting; try again in a moment"));
    if (path == "/api/v1/challenges") {
        if (only("POST")) Challenges(request, respond);
    } else if (path == "/api/v1/submissions") {
        if (only("POST")) Submit(std::move(request), respond);
    } else if (path == "/api/v1/players/me") {
        if (!only("GET, HEAD, DELETE")) return;
        if (method == "DELETE") DeletePlayer(request, respond);
        else Player(request, respond);
    } else if (path.compare(0, 15, "/api/v1/boards/") == 0) {
        if (only("GET, HEAD")) Board(request, path.substr(15), respond);
    } else if (path.compare(0, 16, "/api/v1/replays/") == 0) {
        if (only("GET, HEAD")) Replay(path.substr(16), respond);
    } else {
        respond(Error(404, "not_found", "there is no such part of the API"));
    }
}

void BoardApi::Challenges(const HttpRequest &request, const HttpResponder &respond) {
    int retryAfter = 0;
    // The address limit is taken before the token or body is looked at, so badly formed requests
    // use it up as well.
    if (!addressChallenges_.Take(AddressKey(request.clientAddress), request.receivedAt, retryAfter))
        return respond(Error(429, "rate_limited", "too many challenges asked for from this address; wait a little", retryAfter));
    SqlBytes tokenHash;
    // A token is optional for a challenge, but one that is sent must be valid, and it then counts
    // against the player's own limit too.
    if (FindHeader(request, "authorization")) {
        if (!ReadPlayerToken(request, tokenHash)) return respond(BadToken());
        if (!playerChallenges_.Take(EncodeHex(tokenHash.data(), tokenHash.size()), request.receivedAt, retryAfter))
            return respond(Error(429, "rate_limited", "too many challenges asked for by this player; wait a little", retryAfter));
    }
    json body;
    HttpResponse refusal;
    if (!ParseJsonObject(request, body, refusal)) return respond(std::move(refusal));
    const VerifierHello &hello = *verifiers_.Hello();
    // Looking up a missing key adds a null, which fails the integer test and gives the same 400 as
    // a wrong value.
    const json &difficulty = body["difficulty"];
    // Compared as 64-bit: 4294967297 cut to 32 bits first would pass as 1.
    if (!difficulty.is_number_integer() || difficulty.get<int64_t>() < 1 ||
        difficulty.get<int64_t>() > static_cast<int64_t>(hello.difficultyCount))
        return respond(Error(400, "bad_request",
                             "difficulty must be 1 to " + std::to_string(hello.difficultyCount) + " (Normal is 1)"));
    Challenge challenge = NewChallenge(difficulty.get<int32_t>(), hello.rulesVersion, request.receivedAt,
                                       int64_t(options_.challengeLifetime) * 1000);
    // Nothing is stored for a challenge given out. The signed text carries it, and Submit reads it
    // back with the same secret; the database first hears of it when it is claimed.
    respond(Json(201, {{"challenge", SignChallenge(challenge, secret_)},
                       {"seed", challenge.seed},
                       {"difficulty", challenge.difficulty},
                       {"rules", challenge.rules},
                       {"expires", FormatIsoTime(challenge.expiresAt)},
                       {"expires_in", options_.challengeLifetime}}));
}

// Checks everything that needs neither database nor verifier, then claims the challenge. Refusals
// up to the insertion into inFlight_ answer directly; from there on each way out must go through
// Finish, or the player would stay locked out.
void BoardApi::Submit(HttpRequest &&request, const HttpResponder &respond) {
    auto submission = std::make_shared<Submission>();
    submission->respond = respond;
    submission->receivedAt = request.receivedAt;
    int retryAfter = 0;
    if (!addressSubmissions_.Take(AddressKey(request.clientAddress), request.receivedAt, retryAfter))
        return respond(Error(429, "rate_limited", "too many submissions from this address; wait a little", retryAfter));
    if (!ReadPlayerToken(request, submission->tokenHash)) return respond(BadToken());
    submission->playerKey = EncodeHex(submission->tokenHash.data(), submission->tokenHash.size());
    // Taken before the check for a submission under way, so a request refused with in_flight still
    // counts against the limit.
    if (!playerSubmissions_.Take(submission->playerKey, request.receivedAt, retryAfter))
        return respond(Error(429, "rate_limited", "too many submissions from this player; wait a little", retryAfter));
    if (inFlight_.count(submission->playerKey))
        return respond(Error(429, "in_flight", "this player's last submission is still being verified", 1));

    json body;
    HttpResponse refusal;
    if (!ParseJsonObject(request, body, refusal)) return respond(std::move(refusal));
    // Missing keys become null: allowed for the name, which then gets its default, and refused for
    // the other two. The references stay valid while further keys are added because json keeps its
    // objects in a std::map.
    const json &token = body["challenge"], &name = body["name"], &replay = body["replay"];
    if (!token.is_string() || !(name.is_string() || name.is_null()) || !replay.is_string())
        return respond(Error(400, "bad_request", "a submission has a challenge, a name and a replay, each a string"));
    // A player who gives no name is called "Player-" and four hex digits of the token's hash.
    submission->defaultName = "Player-" + EncodeHex(submission->tokenHash.data(), 2);
    std::string why;
    if (name.is_null() || name.get<std::string>().empty())
        submission->name = submission->defaultName;
    else if (!NormalisePlayerName(name.get<std::string>(), submission->name, why))
        return respond(Error(422, "bad_name", why));
    if (!DecodeBase64Url(replay.get<std::string>(), submission->replay))
        return respond(Error(400, "bad_request", "the replay must be the file's bytes in base64url"));
    Challenge &challenge = submission->challenge;
    if (!ReadChallenge(token.get<std::string>(), secret_, challenge))
        return respond(Error(400, "bad_challenge", "the challenge is not one this board gave"));
    const VerifierHello &hello = *verifiers_.Hello();
    if (challenge.rules != hello.rulesVersion)
        return respond(Error(409, "old_rules", "the board plays other rules since this challenge was given; ask for a new one"));
    // The signature shows that the board issued the number, not that the present verifier has that
    // difficulty, so the range is checked again.
    if (challenge.difficulty < 1 || challenge.difficulty > static_cast<int32_t>(hello.difficultyCount))
        return respond(Error(400, "bad_challenge", "the challenge is not one this board gave"));
    const int64_t now = request.receivedAt, maxAttemptMs = int64_t(options_.maxAttempt) * 1000;
    // An attempt begun just before expiry may last maxAttempt, so nothing that arrives later than
    // this can qualify.
    if (now > challenge.expiresAt + maxAttemptMs)
        return respond(Error(410, "expired", "the challenge has expired; ask for a new one"));
    // The attempt took passes / 60 seconds after the challenge was given, and
    // began before it expired.
    int64_t elapsed = now - challenge.issuedAt + int64_t(options_.timingSlack) * 1000;
    // The longest attempt that fits since the challenge was given. Received 90 seconds after issue
    // with 5 seconds of slack, elapsed is 95000 ms and the limit 5700 passes. It is capped at
    // maxAttempt, and a negative elapsed gives 0.
    submission->maxPasses = static_cast<int32_t>(
        std::clamp<int64_t>(elapsed * passesPerSecond / 1000, 0, int64_t(options_.maxAttempt) * passesPerSecond));
    // The shortest attempt that could have begun in time. Received 30 seconds after expiry, it
    // must last at least 30000 * 60 / 1000 = 1800 passes; before expiry the sum is not positive
    // and the minimum is 1.
    submission->minPasses = static_cast<int32_t>(
        std::max<int64_t>(1, (now - challenge.expiresAt) * passesPerSecond / 1000));
    submission->challengeId = ChallengeId(challenge);

    inFlight_.insert(submission->playerKey);
    // The store's work gets its own copies and so does not touch the shared submission.
    std::string id = submission->challengeId;
    int64_t expires = challenge.expiresAt;
    bool queued = database_.Write<bool>(
        [id, expires, now](Store &store) { return store.ClaimChallenge(id, expires, now); },
        [this, submission](StoreOutcome<bool> outcome) {
            // An empty value means the store failed, while a value of false means the challenge
            // had been used. Only the second leads to Reused.
            if (!outcome.value) return Finish(submission, StoreFailure(outcome.error, outcome.why), false);
            if (!*outcome.value) return Reused(submission);
            submission->claimed = true;
            Claimed(submission);
        });
    // False from Write means the work was not queued, and the answer must come from here. Nothing
    // has been claimed yet, so there is nothing to give back.
    if (!queued) Finish(submission, Unavailable("the board is busy; try again shortly"), false);
}

// A used challenge. When this player's entry used it (the same replay sent
// again after its answer was lost), the entry as it stands is the answer.
void BoardApi::Reused(std::shared_ptr<Submission> submission) {
    std::string id = submission->challengeId;
    SqlBytes tokenHash = submission->tokenHash;
    // The lookup takes the token's hash as well as the challenge, so another player's entry is not
    // handed out. A challenge used up by a refused replay has no entry and ends in 409.
    bool queued = database_.Run<std::optional<AcceptedEntry>>(
        [id, tokenHash](Store &store) { return store.FindOwnEntry(id, tokenHash); },
        [this, submission](StoreOutcome<std::optional<AcceptedEntry>> outcome) {
            if (!outcome.value) return Finish(submission, StoreFailure(outcome.error, outcome.why), false);
            if (!*outcome.value)
                return Finish(submission, Error(409, "challenge_used", "this challenge was used already; ask for a new one"), false);
            // 200, not 201, as nothing new was made.
            Finish(submission, EntryAnswer(200, **outcome.value), false);
        });
    if (!queued) Finish(submission, Unavailable("the board is busy; try again shortly"), false);
}

void BoardApi::Claimed(std::shared_ptr<Submission> submission) {
    VerifierJob job;
    job.seed = submission->challenge.seed;
    // The board counts difficulties from 1, the verifier from 0: Normal is 1 here and 0 there.
    job.difficulty = submission->challenge.difficulty - 1;
    job.minPasses = submission->minPasses;
    job.maxPasses = submission->maxPasses;
    // Copied, not moved: Verified stores the same bytes with the entry.
    job.replay = submission->replay;
    bool queued = verifiers_.Verify(std::move(job), [this, submission](VerifyAnswer answer) {
        Verified(submission, std::move(answer));
    });
    // The challenge is claimed by now, so the board being busy has to give it back.
    if (!queued) Finish(submission, Unavailable("the board is busy verifying other replays; try again shortly"), true);
}

// Sorts the verifier's answer into three ends: a fault of the replay is refused and its challenge
// stays used, a fault of the board gives the challenge back, and a match goes on to be stored.
void BoardApi::Verified(std::shared_ptr<Submission> submission, VerifyAnswer answer) {
    if (!answer.answered)
        return Finish(submission, Unavailable("the board could not verify the replay just now; send it again"), true);
    const VerifierResult &result = answer.result;
    const Challenge &challenge = submission->challenge;
    const VerifierHello &hello = *verifiers_.Hello();
    auto refuse = [&](const char *code, const std::string &words) {
        BoardLog(LOG_INFO, "a submission refused (%s): %s", code, words.c_str());
        Finish(submission, Error(422, code, words), false);
    };
    switch (result.outcome) {
    case VERIFY_UNREADABLE: return refuse("bad_replay", "the replay cannot be read: " + result.why);
    case VERIFY_MISMATCHED:
        return refuse("mismatch", "the replay does not match the game at pass " + std::to_string(result.failedPass) +
                                      ": it is not an attempt as the game plays it");
    case VERIFY_UNFINISHED: return refuse("mismatch", "the replay does not play to its end: " + result.why);
    case VERIFY_SKIPPED: break;
    case VERIFY_MATCHED: break;
    default: return Finish(submission, Error(500, "internal", "the board failed; try again later"), true);
    }
    // For a skipped replay the header is compared with the challenge to find the reason. The order
    // of the tests decides which reason the player reads when several apply.
    if (result.outcome == VERIFY_SKIPPED) {
        const int64_t passes = result.headerPasses;
        if (result.headerDifficulty + 1 != challenge.difficulty)
            return refuse("wrong_difficulty", "the replay is of " + DifficultyLabel(hello, result.headerDifficulty + 1) +
                                                  ", but the challenge is for " + DifficultyLabel(hello, challenge.difficulty));
        if (result.headerSeed != challenge.seed)
            return refuse("wrong_seed", "the replay was not played on the challenge's seed");
        if (result.headerDraws != 0)
            return refuse("drawn_generator", "the replay's random numbers had been used before its attempt began: "
                                             "a board attempt starts from the challenge's seed");
        // Tested before maxPasses, which is capped at the same limit. With maxAttempt at 600
        // seconds, 40000 passes exceed 36000 and are called too long, not too soon.
        if (passes > int64_t(options_.maxAttempt) * passesPerSecond)
            return refuse("too_long", "the attempt is longer than this board takes (" +
                                          std::to_string(options_.maxAttempt / 60) + " minutes)");
        if (passes > submission->maxPasses)
            return refuse("too_soon", "the replay came sooner after its challenge than its attempt lasts");
        if (passes < submission->minPasses)
            return refuse("too_late", "the replay came too late: its attempt began after the challenge had expired");
        // Skipped, yet the header fits the challenge on every point: that is the board's failure,
        // so the challenge is given back.
        return Finish(submission, Error(500, "internal", "the board failed; try again later"), true);
    }
    // A match must be for the difficulty asked for and hold at least one frame. Anything else
    // contradicts the job and counts as the board's failure.
    if (result.difficulty + 1 != challenge.difficulty || result.frames < 1)
        return Finish(submission, Error(500, "internal", "the board failed; try again later"), true);

    NewEntry entry;
    entry.tokenHash = submission->tokenHash;
    entry.name = submission->name;
    entry.defaultName = submission->defaultName;
    entry.difficulty = challenge.difficulty;
    entry.frames = result.frames;  // the verifier's count, never the client's
    // The time the request arrived, so waiting for a verifier does not move the entry's date.
    entry.createdAt = submission->receivedAt;
    entry.challenge = submission->challengeId;
    entry.seed = challenge.seed;
    entry.rules = challenge.rules;
    entry.replay = std::move(submission->replay);
    // Copied out for the log line, because entry is moved into the store's work just below.
    int32_t difficulty = entry.difficulty, frames = entry.frames;
    bool queued = database_.Write<AcceptedEntry>(
        [entry = std::move(entry)](Store &store) { return store.AddEntry(entry); },
        [this, submission, difficulty, frames](StoreOutcome<AcceptedEntry> outcome) {
            if (!outcome.value) return Finish(submission, StoreFailure(outcome.error, outcome.why), true);
            const AcceptedEntry &accepted = *outcome.value;
            // Raised before the player is answered, so pages kept under the old number no longer
            // match.
            ++boardsGeneration_;  // the boards kept are older than this entry
            BoardLog(LOG_INFO, "entry %lld accepted: difficulty %d, %d passes, rank %lld",
                     static_cast<long long>(accepted.id), difficulty, frames, static_cast<long long>(accepted.rank));
            Finish(submission, EntryAnswer(201, accepted), false);
        });
    if (!queued) Finish(submission, Unavailable("the board is busy; try again shortly"), true);
}

// Answers a submission. A challenge claimed for it is given back when the
// fault was the board's, so that the player may send the replay again.
void BoardApi::Finish(const std::shared_ptr<Submission> &submission, HttpResponse response, bool releaseChallenge) {
    // Frees the player for another submission. Each submission put in inFlight_ must reach this
    // function exactly once.
    inFlight_.erase(submission->playerKey);
    if (releaseChallenge && submission->claimed) {
        std::string id = submission->challengeId;
        // The answer does not wait for this write; a failure reported by the store is only logged.
        database_.Write<bool>(
            [id](Store &store) {
                store.ReleaseChallenge(id);
                return true;
            },
            [id](StoreOutcome<bool> outcome) {
                if (!outcome.value) BoardLog(LOG_WARNING, "challenge %s could not be given back: %s", id.c_str(), outcome.why.c_str());
            });
    }
    submission->respond(std::move(response));
}

void BoardApi::DeletePlayer(const HttpRequest &request, const HttpResponder &respond) {
    SqlBytes tokenHash;
    if (!ReadPlayerToken(request, tokenHash)) return respond(BadToken());
    bool queued = database_.Write<bool>([tokenHash](Store &store) { return store.DeletePlayer(tokenHash); },
                                      [this, respond](StoreOutcome<bool> outcome) {
                                          if (!outcome.value) return respond(StoreFailure(outcome.error, outcome.why));
                                          // False from the store means the token had nothing to
                                          // delete, so no board changed and the generation stays
                                          // as it is.
                                          if (!*outcome.value)
                                              return respond(Error(404, "no_player", "this token has no entries on the board"));
                                          // The player's entries may be on kept pages, so these
                                          // must be read again.
                                          ++boardsGeneration_;
                                          HttpResponse done;
                                          done.status = 204;
                                          respond(std::move(done));
                                      });
    if (!queued) respond(Unavailable("the board is busy; try again shortly"));
}

void BoardApi::Player(const HttpRequest &request, const HttpResponder &respond) {
    SqlBytes tokenHash;
    if (!ReadPlayerToken(request, tokenHash)) return respond(BadToken());
    bool queued = database_.Run<std::optional<PlayerStanding>>(
        [tokenHash](Store &store) { return store.ReadPlayer(tokenHash); },
        [respond](StoreOutcome<std::optional<PlayerStanding>> outcome) {
            // Two levels of optional: the outer one is empty when the store failed, the inner one
            // when the token is unknown.
            if (!outcome.value) return respond(StoreFailure(outcome.error, outcome.why));
            if (!*outcome.value) return respond(Error(404, "no_player", "this token has no entries on the board"));
            json bests = json::array();
            for (const PlayerBest &best : (*outcome.value)->bests) {
                json entry = EntryJson(best.row);
                entry["difficulty"] = best.difficulty;
                entry["total"] = best.total;
                bests.push_back(std::move(entry));
            }
            respond(Json(200, {{"name", (*outcome.value)->name}, {"bests", bests}}));
        });
    if (!queued) respond(Unavailable("the board is busy; try again shortly"));
}

void BoardApi::Board(const HttpRequest &request, const std::string &which, const HttpResponder &respond) {
    const VerifierHello &hello = *verifiers_.Hello();
    int64_t difficulty = 0, offset = 0, limit = 0;
    // A board's number is its difficulty, so the verifier's count sets which boards exist.
    if (!ParseId(which, difficulty) || difficulty > static_cast<int64_t>(hello.difficultyCount))
        return respond(Error(404, "not_found", "there are boards 1 to " + std::to_string(hello.difficultyCount)));
    if (!ParseQueryNumber(request.query, "offset", 0, 0, maxBoardOffset, offset) ||
        !ParseQueryNumber(request.query, "limit", defaultBoardLimit, 1, maxBoardLimit, limit))
        return respond(Error(400, "bad_request", "offset must be 0 or more, limit 1 to 100"));
    // The first pages are kept a moment (options_.boardCacheMs): they are
    // read far more often than they change.
    CachedBoard *cached = nullptr;
    if (offset == 0 && options_.boardCacheMs > 0) {
        // One slot for each difficulty and limit, at most 100 per difficulty as limit is 1 to 100.
        // The pointer is held until the database answers, so slots must not be moved or erased
        // meanwhile.
        cached = &cachedBoards_[{difficulty, limit}];
        int64_t now = SteadyMilliseconds();
        // A kept page is used only if one was stored, no entry was added or player deleted since
        // its read began, and it is younger than boardCacheMs.
        if (cached->ready && cached->generation == boardsGeneration_ && now - cached->fetchedAt < options_.boardCacheMs)
            return respond(cached->response);
        // The request joins the slot's waiting list even when it starts the read itself. Later
        // ones find loading set and leave, so a single read answers them together.
        cached->waiting.push_back(respond);
        if (cached->loading) return;
        cached->loading = true;
    }
    // Noted before the read. If an entry raises the number from 7 to 8 meanwhile, the page is kept
    // as 7 and the next request reads again.
    uint64_t generation = boardsGeneration_;
    auto answer = [this, cached, generation, respond](HttpResponse response) {
        // Without a slot the one caller is answered directly. With one, the caller is already in
        // the waiting list and respond must not be called here as well.
        if (!cached) return respond(std::move(response));
        cached->loading = false;
        // Failures go to those waiting but are not kept, so the next request tries the database
        // again.
        if (response.status == 200) {
            // Compressed once when kept, so that later answers from the slot need not repeat it.
            response.gzipBody = GzipBytes(response.body, 6);
            cached->response = response;
            cached->ready = true;
            cached->generation = generation;
            cached->fetchedAt = SteadyMilliseconds();
        }
        std::vector<HttpResponder> waiting;
        // The list is emptied before anyone is called, so a request that comes in from a responder
        // joins a fresh list, not the one being walked.
        waiting.swap(cached->waiting);
        for (const HttpResponder &each : waiting) each(response);
    };
    bool queued = database_.Run<BoardPage>(
        [difficulty, offset, limit](Store &store) { return store.ListBoard(static_cast<int32_t>(difficulty), offset, limit); },
        [answer, difficulty, offset, limit](StoreOutcome<BoardPage> outcome) {
            if (!outcome.value) return answer(StoreFailure(outcome.error, outcome.why));
            json entries = json::array();
            for (const BoardRow &row : outcome.value->rows) entries.push_back(EntryJson(row));
            answer(Json(200, {{"difficulty", difficulty},
                              {"offset", offset},
                              {"limit", limit},
                              {"total", outcome.value->total},
                              {"entries", entries}},
                        "no-cache"));
        });
    // Goes through answer, not respond, so that loading is cleared and the waiting requests are
    // answered; otherwise the slot would stay loading for good.
    if (!queued) answer(Unavailable("the board is busy; try again shortly"));
}

// Sends the stored replay as a download without asking for a token. An id that is malformed and
// one that does not exist get the same 404.
void BoardApi::Replay(const std::string &which, const HttpResponder &respond) {
    int64_t id = 0;
    if (!ParseId(which, id)) return respond(Error(404, "not_found", "there is no such replay"));
    bool queued = database_.Run<std::optional<SqlBytes>>(
        [id](Store &store) { return store.ReadReplay(id); },
        [respond, id](StoreOutcome<std::optional<SqlBytes>> outcome) {
            if (!outcome.value) return respond(StoreFailure(outcome.error, outcome.why));
            if (!*outcome.value) return respond(Error(404, "not_found", "there is no such replay"));
            HttpResponse response;
            const SqlBytes &bytes = **outcome.value;
            response.body.assign(bytes.begin(), bytes.end());
            response.headers = {{"Content-Type", "application/octet-stream"},
                                {"Content-Disposition", "attachment; filename=\"mirukaro-" + std::to_string(id) + ".mkr\""},
                                {"Cache-Control", "public, max-age=3600"},
                                {"X-Content-Type-Options", "nosniff"}};
            respond(std::move(response));
        });
    if (!queued) respond(Unavailable("the board is busy; try again shortly"));
}

// Answers 200 when the database responds and at least one verifier is ready, else 503; the body
// says which part is lacking. The verifiers are counted before the database is asked.
void BoardApi::Health(const HttpResponder &respond) {
    int verifiers = verifiers_.Ready();
    auto answer = [respond, verifiers](bool databaseAnswers) {
        bool ok = databaseAnswers && verifiers > 0;
        respond(Json(ok ? 200 : 503, {{"status", ok ? "ok" : "unavailable"},
                                      {"database", databaseAnswers ? "ok" : "unavailable"},
                                      {"verifiers", verifiers}}));
    };
    bool queued = database_.Run<bool>(
        [](Store &store) {
            // Returning true shows that Ping came back; a failure reaches the completion as a
            // missing value.
            store.Ping();
            return true;
        },
        [answer](StoreOutcome<bool> outcome) { answer(outcome.value.has_value()); });
    // A database queue that takes no more work is reported as a database that does not answer.
    if (!queued) answer(false);
}
