// The network in a page: the page's fetch (browser_network.js), which runs
// in the browser while the game's pass waits for its frame; its answer is
// taken from there between passes.
#include <emscripten.h>

#include <cstdlib>
#include <cstring>

#include "network_address.h"
#include "system.h"

namespace {

// The numbers browser_network.js gives a failure.
static_assert(SYS_FAILED_CONNECTION == 0 && SYS_FAILED_TIMEOUT == 1 && SYS_FAILED_TOO_LARGE == 3 &&
                  SYS_FAILED_REDIRECT == 4 && SYS_FAILED_OTHER == 5,
              "the failures as browser_network.js numbers them");

// Ids start at 1, since SysStartRequest gives 0 for a request that did not start.
int nextId = 1;
// Set by SysEndNetwork and not cleared again, so that no request can start after the end.
bool ended = false;

// UTF8ToString and HEAPU8.slice both copy, so the fetch keeps nothing of the caller's memory and
// the strings may go as soon as the call returns.
EM_JS(void, StartFetch, (int id, const char *method, const char *url, const char *headers, const char *body,
                         int bodySize, int timeoutMs, int cap), {
    gameNetwork.start(id, UTF8ToString(method), UTF8ToString(url), UTF8ToString(headers),
                      HEAPU8.slice(body, body + bodySize), timeoutMs, cap);
});

// 0 running, 1 answered, 2 failed, -1 unknown.
EM_JS(int, FetchState, (int id), {
    const entry = gameNetwork.requests.get(id);
    return entry ? entry.state : -1;
});

// This and the readers below use the entry without checking it, so FetchState must have found the
// id first: for an unknown id the property access throws.
EM_JS(int, FetchStatus, (int id), { return gameNetwork.requests.get(id).status; });

EM_JS(int, FetchFailure, (int id), { return gameNetwork.requests.get(id).failure; });

EM_JS(int, FetchBodySize, (int id), {
    const body = gameNetwork.requests.get(id).body;
    return body ? body.length : 0;
});

// The buffer must have room for FetchBodySize bytes; the copy itself checks no length.
EM_JS(void, CopyFetchBody, (int id, unsigned char *buffer), {
    const body = gameNetwork.requests.get(id).body;
    if (body) HEAPU8.set(body, buffer);
});

// 0: the Retry-After, 1: why it failed; malloc'd.
EM_JS(char *, FetchText, (int id, int which), {
    const entry = gameNetwork.requests.get(id);
    const text = which === 0 ? entry.retryAfter : entry.why;
    const length = lengthBytesUTF8(text) + 1;
    const copy = _malloc(length);
    stringToUTF8(text, copy, length);
    return copy;
});

EM_JS(void, ForgetFetch, (int id), { gameNetwork.forget(id); });

// Copies the page's malloc'd text into a string and frees it here, so that the callers own no raw
// memory.
std::string TakeText(int id, int which) {
    char *text = FetchText(id, which);
    std::string copy = text ? text : "";
    std::free(text);
    return copy;
}

}  // namespace

bool SysCheckNetworkAddress(const std::string &url, std::string &why) {
    NetworkAddress address;
    return ReadNetworkAddress(url, address, why);
}

// Returns the request's id, or 0 with the reason in why. The headers cross to the page as one
// string, a line for each.
int SysStartRequest(const SysRequest &request, std::string &why) {
    NetworkAddress address;
    if (!ReadNetworkRequest(request, address, why)) return 0;
    std::string headers;
    for (const std::string &header : request.headers) headers += header + "\n";
    if (ended) {
        why = "the network has ended";
        return 0;
    }
    int id = nextId++;
    StartFetch(id, request.method.c_str(), WriteNetworkAddress(address).c_str(), headers.c_str(), request.body.data(),
               static_cast<int>(request.body.size()), request.timeoutMs, static_cast<int>(request.maxAnswerBytes));
    return id;
}

SysRequestState SysTakeAnswer(int request, SysAnswer &answer) {
    // While the request runs, answer is left as it was. A finished one is forgotten below, so its
    // answer is to be taken once.
    int state = FetchState(request);
    if (state == 0) return SYS_REQUEST_RUNNING;
    answer = SysAnswer{};
    if (state < 0) {
        answer.why = "no such request";
        return SYS_REQUEST_FAILED;
    }
    // The status is read for failures too: a submission whose answer broke off after a 2xx status
    // still counts as taken (TakeSubmission in board_client.cpp).
    answer.status = FetchStatus(request);
    answer.retryAfter = TakeText(request, 0);
    if (state == 1) {
        answer.body.resize(static_cast<size_t>(FetchBodySize(request)));
        if (!answer.body.empty()) CopyFetchBody(request, reinterpret_cast<unsigned char *>(&answer.body[0]));
    } else {
        answer.why = TakeText(request, 1);
        answer.failure = static_cast<SysRequestFailure>(FetchFailure(request));
    }
    // Forgotten last, since the reads above need the entry.
    ForgetFetch(request);
    return state == 1 ? SYS_REQUEST_ANSWERED : SYS_REQUEST_FAILED;
}

void SysCancelRequest(int request) { ForgetFetch(request); }

void SysEndNetwork() {
    ended = true;
    // The ids are copied into an array first, so that forgetting entries cannot disturb the walk
    // over the map.
    EM_ASM({ Array.from(gameNetwork.requests.keys()).forEach(function (id) { gameNetwork.forget(id); }); });
}
