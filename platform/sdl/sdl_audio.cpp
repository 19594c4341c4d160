// Sound on one SDL audio device. A feeder thread opens the device (so that
// start-up never waits for the sound server) and then decodes ahead for the
// sounding voices; the device's callback only mixes what has been decoded.
#include <atomic>
#include <thread>

#include "sdl_internal.h"
#include "sound_mixer.h"

namespace {

std::thread feeder;
std::atomic<bool> feederStop{false};
SDL_AudioDeviceID device = 0;

void AudioCallback(void *, Uint8 *stream, int bytes) {
    MixerRender(reinterpret_cast<float *>(stream), bytes / static_cast<int>(2 * sizeof(float)));
}

void OpenDevice() {
    device = OpenAudioDevice(1024, AudioCallback, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (device != 0) SDL_PauseAudioDevice(device, 0);
}

void RunFeeder() {
    OpenDevice();
    while (!feederStop.load()) {
        // The rings hold a third of a second; a start wakes the feeder at once.
        if (device == 0 || !MixerFeed()) MixerWaitForWork(device ? 40 : 200);
    }
    if (device != 0) SDL_CloseAudioDevice(device);
    device = 0;
}

}  // namespace

bool InitAudio() {
    feederStop = false;
    return StartBackendThread(feeder, RunFeeder, "sound");
}

void EndAudio() {
    if (feeder.joinable()) {
        feederStop = true;
        feeder.join();
    }
    MixerFreeAll();
}

void SetAudioPaused(bool paused) { MixerSetPaused(paused); }
