// Sound on one SDL audio device. A thread of its own opens the device, so that
// start-up never waits for the sound server, and ends. SDL's audio thread then
// calls the callback, which decodes ahead for the sounding voices and mixes
// (as the browser's unit does): one wake-up a buffer, where a feeder thread
// of our own woke as often again. Each wake-up costs about 0.1 ms of a core
// on a virtual machine, however little it does.
#include <algorithm>
#include <thread>

#include "sdl_internal.h"
#include "sound_mixer.h"

namespace {

// 93 ms at 44.1 kHz: about 11 callbacks a second. Every sound is a track of
// music, started on the frame loop's grid, so the latency only shifts them all.
constexpr int deviceFrames = 4096;
// MixerFeed leaves every sounding voice's ring at least three quarters full
// (6,144 of its 8,192 frames): mixed a piece this long at a time, a track of
// up to six times the device's rate never runs its ring dry, whatever buffer
// the device took.
constexpr int renderPieceFrames = 1024;

std::thread opener;
SDL_AudioDeviceID device = 0;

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
    device = OpenAudioDevice(deviceFrames, AudioCallback, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (device != 0) SDL_PauseAudioDevice(device, 0);
}

}  // namespace

bool InitAudio() { return StartBackendThread(opener, OpenDevice, "sound"); }

void EndAudio() {
    if (opener.joinable()) opener.join();  // the device, if any, is open from here on
    if (device != 0) SDL_CloseAudioDevice(device);
    device = 0;
    MixerFreeAll();
}

void SetAudioPaused(bool paused) { MixerSetPaused(paused); }
