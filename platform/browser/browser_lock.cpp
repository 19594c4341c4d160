// The single-copy lock in the browser: a Web Lock named after the title, held
// by this page until it closes. A second tab of the game finds it taken.
#include <emscripten.h>

#include "system.h"

namespace {

bool holding = false;

// 1 when taken, 0 when another page holds it, -1 when there are no Web Locks.
// A page that was just reloaded may hold it for a moment after it has gone,
// so a taken lock is asked for again a few times before it counts as held.
// The copy that runs reads the game's files from the site's storage once it
// holds the lock (browser_storage.js), and only it writes them: ownsFolder.
EM_ASYNC_JS(int, RequestWebLock, (const char *name), {
    let answer = -1;
    if (navigator.locks) {
        answer = 0;
        const lockName = UTF8ToString(name);
        for (let attempt = 0; attempt < 10 && !answer; ++attempt) {
            if (attempt > 0) await new Promise(wake => setTimeout(wake, 150));
            const taken = await new Promise(reply => {
                navigator.locks.request(lockName, {ifAvailable: true}, lock => {
                    reply(lock !== null);
                    // Held until let go or the page goes.
                    if (lock) return new Promise(letGo => { gameStore.releaseLock = letGo; });
                }).catch(() => reply(false));
            });
            if (taken) answer = 1;
        }
    }
    gameStore.ownsFolder = answer !== 0;
    if (answer !== 0) await gameStore.load();
    return answer;
});

EM_JS(void, ReleaseWebLock, (), {
    if (gameStore.releaseLock) gameStore.releaseLock();
    gameStore.releaseLock = null;
});

// Told to the system layer's listener (browser_storage.js), for the page.
EM_JS(void, TellRefused, (), { systemListener.anotherCopy(); });

}  // namespace

SysLockResult SysTakeSingleCopyLock(const char *name, std::string &why) {
    int answer = RequestWebLock(name);
    if (answer == 1) {
        holding = true;
        return SYS_LOCK_TAKEN;
    }
    if (answer == 0) {
        TellRefused();
        return SYS_LOCK_HELD;
    }
    why = "this browser has no Web Locks";
    return SYS_LOCK_UNAVAILABLE;
}

void SysReleaseSingleCopyLock() {
    if (holding) ReleaseWebLock();
    holding = false;
}

bool SysHoldsSingleCopyLock() { return holding; }

// A second tab is refused and told (its page says so); it hands nothing over.
void SysSetFileForRunningCopy(const char *) {}

bool SysTakeSecondCopyRequest(std::string &) { return false; }
