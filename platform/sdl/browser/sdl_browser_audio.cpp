// Sound in the browser: SDL's Web Audio output. Browsers let a page make sound
// only after a key press or click, so the device opens at the first one (the
// page calls StartWebAudio); until then the game runs silent and waits for
// nothing. There are no threads: the browser calls the audio callback on the
// main thread between passes, and it decodes ahead, then mixes.
#include <emscripten.h>

#include <cstdlib>

#include "platform.h"
#include "sdl_internal.h"
#include "sound_mixer.h"

namespace {

SDL_AudioDeviceID device = 0;
bool running = false;  // between InitAudio and EndAudio
bool allowed = false;  // the page has had its first key press or click
bool paused = false;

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
    device = OpenAudioDevice(2048, AudioCallback, 0);
    if (device != 0) SDL_PauseAudioDevice(device, paused ? 1 : 0);
}

}  // namespace

// Called by the page at the first key press or click, inside that event.
extern "C" EMSCRIPTEN_KEEPALIVE void StartWebAudio() {
    allowed = true;
    if (running && device == 0) OpenDevice();
}

// No thread to start: always true.
bool InitAudio() {
    running = true;
    if (allowed) OpenDevice();
    return true;
}

void EndAudio() {
    if (device != 0) SDL_CloseAudioDevice(device);
    device = 0;
    running = false;
    MixerFreeAll();
}

void SetAudioPaused(bool pause) {
    paused = pause;
    MixerSetPaused(pause);
    if (device != 0) SDL_PauseAudioDevice(device, pause ? 1 : 0);
}
