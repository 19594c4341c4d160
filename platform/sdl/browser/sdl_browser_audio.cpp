// Sound in the browser: SDL's Web Audio output. Browsers let a page make sound
// only after a key press or click, so the device opens at the first one
// (sdl_browser_sound.js calls StartWebAudio); until then the game runs silent and waits for
// nothing. There are no threads: the browser calls the audio callback on the
// main thread between passes, and it decodes ahead, then mixes.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform.h"
#include "sdl_sound.h"
#include "sound_mixer.h"

namespace {

AudioDeviceOpener openDevice = nullptr;  // the backend's, from InitAudio
SDL_AudioDeviceID device = 0;
bool running = false;  // between InitAudio and EndAudio
bool allowed = false;  // the page has had its first key press or click
bool paused = false;

// The tracks the page sends after its first picture (web/index.html), by
// the name the game loads them by: onTrackWanted, then PageTrackArrived or
// PageTrackMissing.
struct AwaitedTrack {
    char path[256];
    int sound;
};
AwaitedTrack awaited[maxSounds];
int awaitedCount = 0;

// Whether the page has the track and will send it (it starts with the first asked for).
EM_JS(int, PageSendsTrack, (const char *path), { return TellPage('onTrackWanted', UTF8ToString(path)) ? 1 : 0; });

// The awaited track of that name, taken off the list; -1 for none.
int TakeAwaitedSound(const char *path) {
    for (int i = 0; i < awaitedCount; ++i) {
        if (std::strcmp(awaited[i].path, path) != 0) continue;
        int sound = awaited[i].sound;
        awaited[i] = awaited[--awaitedCount];
        return sound;
    }
    return -1;
}

void AudioCallback(void *, Uint8 *stream, int bytes) {
    MixerFeed();
    MixerRender(reinterpret_cast<float *>(stream), bytes / static_cast<int>(2 * sizeof(float)));
}

// The page's audio context, made here where a refusal can be caught: SDL makes
// one only when it finds none, and lets the constructor's exception run out
// through the game. A malloc'd reason when the browser refuses, else null.
EM_JS(char *, MakeAudioContext, (), {
    try {
        const sdl2 = Module['SDL2'] = Module['SDL2'] || {};
        if (!sdl2.audioContext) {
            const Context = typeof AudioContext !== 'undefined' ? AudioContext :
                typeof webkitAudioContext !== 'undefined' ? webkitAudioContext : undefined;
            if (!Context) throw new Error('this browser has no Web Audio');
            sdl2.audioContext = new Context();
            autoResumeAudioContext(sdl2.audioContext);
        }
        return 0;
    } catch (error) {
        const why = error && error.name && error.message ? error.name + ': ' + error.message : String(error);
        const length = lengthBytesUTF8(why) + 1;
        const text = _malloc(length);
        stringToUTF8(why, text, length);
        return text;
    }
});

void OpenDevice() {
    if (char *refused = MakeAudioContext()) {
        LogError("audio: the browser refused Web Audio (%s); the game plays on without sound", refused);
        std::free(refused);
        return;
    }
    // 2048 frames: the main thread also runs the game, so leave it room.
    device = openDevice(2048, AudioCallback, 0);
    if (device != 0) SDL_PauseAudioDevice(device, paused ? 1 : 0);
}

}  // namespace

// Called by sdl_browser_sound.js at the page's first key press or click,
// inside that event.
extern "C" EMSCRIPTEN_KEEPALIVE void StartWebAudio() {
    allowed = true;
    if (running && device == 0) OpenDevice();
}

bool AwaitSound(const char *path, int voices, int &sound) {
    if (awaitedCount == maxSounds || std::strlen(path) >= sizeof awaited[0].path || !PageSendsTrack(path))
        return false;
    std::string why;
    sound = MixerAddAwaitedSound(voices, why);
    if (sound < 0) {
        LogError("sound %s: %s", path, why.c_str());
        return true;
    }
    std::snprintf(awaited[awaitedCount].path, sizeof awaited[0].path, "%s", path);
    awaited[awaitedCount++].sound = sound;
    return true;
}

// The page's call (sdl_browser_bridge.js) with an awaited track's bytes, by
// the name the game loads it by.
extern "C" EMSCRIPTEN_KEEPALIVE void PageTrackArrived(const char *path, const unsigned char *bytes, int size) {
    int sound = TakeAwaitedSound(path);
    if (sound < 0) return;
    std::string why;
    CheckedSound checked;
    if (size < 0 || static_cast<size_t>(size) > maxSoundFileBytes)
        why = "file too large (" + std::to_string(size) + " bytes)";
    else if (MixerCheckSound(std::vector<unsigned char>(bytes, bytes + size), checked, why) &&
             MixerFillSound(sound, std::move(checked), why)) {
        LogMessage("sound %s: arrived", path);
        return;
    }
    LogError("sound %s: %s; it stays silent", path, why.c_str());
}

// The page's call when an awaited track could not be fetched.
extern "C" EMSCRIPTEN_KEEPALIVE void PageTrackMissing(const char *path, const char *why) {
    if (TakeAwaitedSound(path) >= 0) LogError("sound %s: did not arrive (%s); it stays silent", path, why);
}

// No thread to start: always true.
bool InitAudio(AudioDeviceOpener open) {
    openDevice = open;
    running = true;
    if (allowed) OpenDevice();
    return true;
}

void EndAudio() {
    if (device != 0) SDL_CloseAudioDevice(device);
    device = 0;
    running = false;
    MixerFreeAll();
    awaitedCount = 0;
}

void SetAudioPaused(bool pause) {
    paused = pause;
    MixerSetPaused(pause);
    if (device != 0) SDL_PauseAudioDevice(device, pause ? 1 : 0);
}
