// Work the desktop systems start on threads of their own, so that the first
// frame waits for none of it: the font search (fontconfig's start takes about
// as long as SDL's video), the audio device (a sound server may be slow to
// answer) and the controller subsystem (seconds on some systems). The backend
// hands each its work. SDL's audio thread then calls the callback, which
// decodes ahead for the sounding voices and mixes, once a buffer.
#include <algorithm>
#include <exception>
#include <thread>

#include "platform.h"
#include "sdl_gamepad.h"
#include "sdl_pacing.h"
#include "sdl_sound.h"
#include "sdl_text.h"
#include "sound_mixer.h"

namespace {

// About 11 callbacks a second at 44.1 kHz. Every sound is a track of music,
// started on the frame loop's grid, so the latency only shifts them all.
constexpr int deviceFrames = 4096;
// MixerFeed leaves every sounding voice's ring at least three quarters full
// (6,144 of its 8,192 frames): mixed a piece this long at a time, a track of
// up to six times the device's rate never runs its ring dry, whatever buffer
// the device took.
constexpr int renderPieceFrames = 1024;

std::thread fontSearch;
std::thread audioOpener;
std::thread gamepadStarter;
AudioDeviceOpener openDevice = nullptr;
SDL_AudioDeviceID device = 0;

// Starts run on thread; false, with "cannot start the <what> thread" logged,
// when the system gives no thread.
bool StartThread(std::thread &thread, void (*run)(), const char *what) {
    try {
        thread = std::thread(run);
    } catch (const std::exception &error) {  // no thread to be had: the system's limit
        LogError("cannot start the %s thread: %s", what, error.what());
        return false;
    }
    return true;
}

void Join(std::thread &thread) {
    if (thread.joinable()) thread.join();
}

void AudioCallback(void *, Uint8 *stream, int bytes) {
    float *out = reinterpret_cast<float *>(stream);
    int frames = bytes / static_cast<int>(2 * sizeof(float));
    while (frames > 0) {
        int piece = std::min(frames, renderPieceFrames);
        MixerFeed();
        MixerRender(out, piece);
        out += static_cast<size_t>(piece) * 2;
        frames -= piece;
    }
}

void OpenDevice() {
    device = openDevice(deviceFrames, AudioCallback, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (device != 0) SDL_PauseAudioDevice(device, 0);
}

}  // namespace

bool InitFonts(void (*search)()) {
    Join(fontSearch);
    return StartThread(fontSearch, search, "font");
}

void WaitForFontSearch() { Join(fontSearch); }

bool InitAudio(AudioDeviceOpener open) {
    openDevice = open;
    return StartThread(audioOpener, OpenDevice, "sound");
}

void EndAudio() {
    Join(audioOpener);  // the device, if any, is open from here on
    if (device != 0) SDL_CloseAudioDevice(device);
    device = 0;
    MixerFreeAll();
}

void SetAudioPaused(bool paused) { MixerSetPaused(paused); }

// The tracks are files beside the game.
bool AwaitSound(const char *, int, int &) { return false; }

bool InitGamepads(void (*start)()) { return StartThread(gamepadStarter, start, "game controllers'"); }

void WaitForGamepadStart() { Join(gamepadStarter); }

int WaitForEvent(SDL_Event *event, int timeout) { return SDL_WaitEventTimeout(event, timeout); }
