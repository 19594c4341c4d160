// The single-copy lock in the browser: a Web Lock named after the title, held
// by this page until it closes. A second tab of the game finds it taken.
#include <emscripten.h>

#include <cstdlib>

#include "system.h"

namespace {

bool holding = false;

// 1 when taken, 0 when another page holds it, -1 when there are no Web Locks
// or the browser refuses them (a site whose data the player blocked): the
// game then runs without the check, and never says another page has it.
// A page that was just reloaded may hold it for a moment after it has gone,
// so a taken lock is asked for again a few times before it counts as held.
// The copy that runs reads the game's files from the site's storage once it
// holds the lock (browser_storage.js), and only it writes them: ownsFolder.
// A lock taken from this page by another (a steal) is told to the listener.
EM_ASYNC_JS(int, RequestWebLock, (const char *name, char **why), {
    let answer = -1;
    let refused = navigator.locks ? '' : 'this browser has no Web Locks';
    if (navigator.locks) {
        answer = 0;
        const lockName = UTF8ToString(name);
        for (let attempt = 0; attempt < 10 && answer === 0; ++attempt) {
            if (attempt > 0) await new Promise(wake => setTimeout(wake, 150));
            answer = await new Promise(reply => {
                let granted = false;
                let asked;
                try {
                    asked = navigator.locks.request(lockName, {ifAvailable: true}, lock => {
                        reply(lock !== null ? 1 : 0);
                        if (!lock) return;
                        granted = true;
                        // Held until let go or the page goes.
                        return new Promise(letGo => { gameStore.releaseLock = letGo; });
                    });
                } catch (error) {
                    asked = Promise.reject(error);
                }
                asked.catch(error => {
                    if (granted) {
                        gameStore.releaseLock = null;
                        gameStore.handOver();
                        systemListener.lockTaken();
                        return;
                    }
                    refused = 'the browser refused Web Locks (' + (error && error.name ? error.name + ': ' + error.message
                                                                                        : String(error)) + ')';
                    reply(-1);
                });
            });
        }
    }
    if (answer < 0) {
        const length = lengthBytesUTF8(refused) + 1;
        const text = _malloc(length);
        stringToUTF8(refused, text, length);
        HEAP32[why >> 2] = text;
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
    char *refused = nullptr;
    int answer = RequestWebLock(name, &refused);
    if (answer == 1) {
        holding = true;
        return SYS_LOCK_TAKEN;
    }
    if (answer == 0) {
        TellRefused();
        return SYS_LOCK_HELD;
    }
    why = refused ? refused : "no Web Locks";
    std::free(refused);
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
