// Tracks and the audio device, the same for every SDL build. The system's
// units open the device through OpenAudioDevice when they may (on a thread at
// start-up in sdl/desktop/sdl_desktop_threads.cpp, at the page's first key in
// sdl/browser/sdl_browser_audio.cpp) and feed it in their callbacks.
#include "sdl_sound.h"

#include <string>
#include <utility>

#include "file_preload.h"
#include "platform.h"
#include "sdl_state.h"
#include "sound_mixer.h"

SDL_AudioDeviceID OpenAudioDevice(int frames, SDL_AudioCallback callback, int allowedChanges) {
    if (StartSdlSubsystem(SDL_INIT_AUDIO) != 0) {
        LogError("no audio: %s; the game plays silently", SDL_GetError());
        return 0;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = 44100;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(frames);
    want.callback = callback;
    SDL_AudioDeviceID device =
        SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | allowedChanges);
    if (device == 0) {
        LogError("no audio device: %s; the game plays silently", SDL_GetError());
        return 0;
    }
    MixerSetOutputRate(have.freq);
    LogMessage("audio: %s driver, %d Hz, %d frames a buffer", SDL_GetCurrentAudioDriver(), have.freq,
               have.samples);
    return device;
}

void PreloadSound(const char *path) { AddSoundPreload(path); }

int LoadSound(const char *path, int voices) {
    std::string why;
    CheckedSound checked;
    bool ok = false;
    int sound = -1;
    if (AwaitSound(path, voices, sound)) return sound;
    if (TakePreloadedSound(path, ok, checked, why))
        sound = ok ? MixerAddSound(std::move(checked), voices, why) : -1;
    else
        sound = MixerLoadSound(path, voices, why);
    if (sound < 0) LogError("sound %s: %s", path, why.c_str());
    return sound;
}

void PlaySoundBackground(int sound) { MixerPlay(sound); }
void StopSound(int sound) { MixerStop(sound); }
