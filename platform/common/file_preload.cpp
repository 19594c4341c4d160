#include "file_preload.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <thread>

#include "platform.h"
#include "system.h"

namespace {

constexpr int maxWorkers = 4;

enum PreloadKind { PRELOAD_IMAGE, PRELOAD_SOUND };
enum PreloadStage { STAGE_WAITING, STAGE_RUNNING, STAGE_DONE, STAGE_TAKEN };

struct Preload {
    PreloadKind kind = PRELOAD_IMAGE;
    std::string path;
    PreloadStage stage = STAGE_WAITING;  // guarded by preloadMutex
    bool ok = false;
    DecodedImage image;
    CheckedSound sound;
    std::string why;
};

Preload preloads[maxPreloads];
int preloadCount = 0;  // fixed once the workers start
bool started = false;
std::mutex preloadMutex;
std::condition_variable preloadDone;
std::thread workers[maxWorkers];

// Marks the preload as this thread's to do; false when another has it.
bool Claim(Preload &preload) {
    std::lock_guard<std::mutex> lock(preloadMutex);
    if (preload.stage != STAGE_WAITING) return false;
    preload.stage = STAGE_RUNNING;
    return true;
}

// Does a claimed preload's work, away from the lock, and publishes it.
void Run(Preload &preload) {
    // Nothing may escape a worker (it would end the program): a failure of
    // any kind is a file that cannot be loaded.
    try {
        if (preload.kind == PRELOAD_IMAGE)
            preload.ok = LoadPngFile(preload.path.c_str(), preload.image, preload.why);
        else
            preload.ok = MixerReadSound(preload.path.c_str(), preload.sound, preload.why);
    } catch (const std::exception &error) {
        preload.ok = false;
        preload.image = DecodedImage{};
        preload.sound = CheckedSound{};
        preload.why = dynamic_cast<const std::bad_alloc *>(&error) ? "out of memory" : error.what();
    }
    {
        std::lock_guard<std::mutex> lock(preloadMutex);
        preload.stage = STAGE_DONE;
    }
    preloadDone.notify_all();
}

void RunWorker() {
    for (int i = 0; i < preloadCount; ++i)
        if (Claim(preloads[i])) Run(preloads[i]);
}

void Add(PreloadKind kind, const char *path) {
    if (started || preloadCount == maxPreloads) return;
    for (int i = 0; i < preloadCount; ++i)
        if (preloads[i].kind == kind && preloads[i].path == path) return;
    Preload &preload = preloads[preloadCount++];
    preload = Preload{};
    preload.kind = kind;
    preload.path = path;
}

// The named preload's finished result, once; null when there is none.
Preload *Take(PreloadKind kind, const char *path) {
    Preload *found = nullptr;
    for (int i = 0; i < preloadCount && !found; ++i)
        if (preloads[i].kind == kind && preloads[i].path == path) found = &preloads[i];
    if (!found) return nullptr;
    if (Claim(*found)) Run(*found);
    std::unique_lock<std::mutex> lock(preloadMutex);
    preloadDone.wait(lock, [found] { return found->stage != STAGE_RUNNING; });
    if (found->stage == STAGE_TAKEN) return nullptr;
    found->stage = STAGE_TAKEN;
    return found;
}

}  // namespace

void AddImagePreload(const char *path) { Add(PRELOAD_IMAGE, path); }
void AddSoundPreload(const char *path) { Add(PRELOAD_SOUND, path); }

void StartPreloads() {
    started = true;
    int wanted = std::min({preloadCount, maxWorkers, SysCountSpareCores()});
    for (int i = 0; i < wanted; ++i) {
        try {
            workers[i] = std::thread(RunWorker);
        } catch (const std::exception &error) {
            // Not a failure: the loads do the work themselves, as they come.
            LogMessage("reading ahead on the game's own thread (%s)", error.what());
            break;
        }
    }
}

namespace {

// Moves the named preload's result out through its member; false when there is none.
template <typename Result>
bool TakeResult(PreloadKind kind, const char *path, Result Preload::*member, bool &ok, Result &result,
                std::string &why) {
    Preload *preload = Take(kind, path);
    if (!preload) return false;
    ok = preload->ok;
    result = std::move(preload->*member);
    why = std::move(preload->why);
    return true;
}

}  // namespace

bool TakePreloadedImage(const char *path, bool &ok, DecodedImage &image, std::string &why) {
    return TakeResult(PRELOAD_IMAGE, path, &Preload::image, ok, image, why);
}

bool TakePreloadedSound(const char *path, bool &ok, CheckedSound &sound, std::string &why) {
    return TakeResult(PRELOAD_SOUND, path, &Preload::sound, ok, sound, why);
}

void EndPreloads() {
    for (std::thread &worker : workers)
        if (worker.joinable()) worker.join();
    for (int i = 0; i < preloadCount; ++i) preloads[i] = Preload{};
    preloadCount = 0;
    started = false;
}
