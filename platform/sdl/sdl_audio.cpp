// Sound on one SDL audio device. A feeder thread opens the device (so that
// start-up never waits for the sound server) and then decodes ahead for the
// sounding voices; the device's callback only mixes what has been decoded.
#include <atomic>
#include <exception>
#include <string>
#include <thread>

#include "platform.h"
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
    if (StartSdlSubsystem(SDL_INIT_AUDIO) != 0) {
        LogError("no audio: %s; the game plays silently", SDL_GetError());
        return;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = 44100;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = AudioCallback;
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                 SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (device == 0) {
        LogError("no audio device: %s; the game plays silently", SDL_GetError());
        return;
    }
    MixerSetOutputRate(have.freq);
    LogMessage("audio: %s driver, %d Hz, %d frames a buffer", SDL_GetCurrentAudioDriver(), have.freq,
               have.samples);
    SDL_PauseAudioDevice(device, 0);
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
    try {
        feeder = std::thread(RunFeeder);
    } catch (const std::exception &error) {  // no thread to be had: the system's limit
        LogError("cannot start the sound thread: %s", error.what());
        return false;
    }
    return true;
}

void EndAudio() {
    if (feeder.joinable()) {
        feederStop = true;
        feeder.join();
    }
    MixerFreeAll();
}

void SetAudioPaused(bool paused) { MixerSetPaused(paused); }

int LoadSound(const char *path, int voices) {
    std::string why;
    int sound = MixerLoadSound(path, voices, why);
    if (sound < 0) LogError("sound %s: %s", path, why.c_str());
    return sound;
}

void PlaySoundBackground(int sound) { MixerPlay(sound); }
void StopSound(int sound) { MixerStop(sound); }
