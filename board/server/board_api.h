// The board's API, JSON over HTTP under /api/v1/ (docs/board-api.md), the
// board's page at /board/, and the site at / when there is one. Runs on the event loop: the database's work
// goes to its threads, replays to the verifiers, and each answer comes back
// to the loop.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "board_options.h"
#include "board_web_page.h"
#include "challenges.h"
#include "http_types.h"
#include "rate_limits.h"

class DatabasePool;
class SiteFiles;
class VerifierPool;

class BoardApi {
public:
    BoardApi(const BoardOptions &options, const BoardSecret &secret, DatabasePool &database, VerifierPool &verifiers,
             const SiteFiles *site);
    void Handle(HttpRequest &&request, HttpResponder respond);
    // Forgets what the rate limits no longer need; called now and then.
    void Sweep(int64_t now);
    // Submissions between their request and their answer.
    size_t SubmissionsInFlight() const { return inFlight_.size(); }

    struct Submission;

private:
    void Challenges(const HttpRequest &request, const HttpResponder &respond);
    void Submit(HttpRequest &&request, const HttpResponder &respond);
    void DeletePlayer(const HttpRequest &request, const HttpResponder &respond);
    void Player(const HttpRequest &request, const HttpResponder &respond);
    void Board(const HttpRequest &request, const std::string &which, const HttpResponder &respond);
    void Replay(const std::string &which, const HttpResponder &respond);
    void Health(const HttpResponder &respond);

    void Reused(std::shared_ptr<Submission> submission);
    void Claimed(std::shared_ptr<Submission> submission);
    void Verified(std::shared_ptr<Submission> submission, struct VerifyAnswer answer);
    void Finish(const std::shared_ptr<Submission> &submission, HttpResponse response, bool releaseChallenge);

    BoardOptions options_;
    BoardSecret secret_;
    DatabasePool &database_;
    VerifierPool &verifiers_;
    const SiteFiles *site_;
    BoardWebPage page_;
    RateLimit addressChallenges_, addressSubmissions_, playerChallenges_, playerSubmissions_;
    std::set<std::string> inFlight_;  // players' token hashes, in hex

    // A board's first page as last read, and the requests waiting for the
    // read under way; by difficulty and limit.
    struct CachedBoard {
        HttpResponse response;
        bool ready = false, loading = false;
        uint64_t generation = 0;
        int64_t fetchedAt = 0;  // steady milliseconds
        std::vector<HttpResponder> waiting;
    };
    std::map<std::pair<int64_t, int64_t>, CachedBoard> cachedBoards_;
    // Counts the entries accepted and the players removed here: a board kept
    // from before one of them is read again.
    uint64_t boardsGeneration_ = 0;
};
