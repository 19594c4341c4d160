// Sound: the tracks and the audio device. Not part of the platform API.
#pragma once

#include <SDL.h>

// Opens the default output (sdl_sound.cpp), stereo float at 44.1 kHz (or
// what the device allows), with a buffer of frames, and sets the mixer's
// rate; 0 (logged) when there is none.
SDL_AudioDeviceID OpenAudioDevice(int frames, SDL_AudioCallback callback, int allowedChanges);
using AudioDeviceOpener = SDL_AudioDeviceID (*)(int frames, SDL_AudioCallback callback, int allowedChanges);

// Where there are threads, or not (sdl/desktop/, or sdl/browser/): InitAudio
// has the device opened through open (OpenAudioDevice) without holding up
// start-up; its callback then decodes ahead and mixes. False (logged) when
// that cannot start.
bool InitAudio(AudioDeviceOpener open);
void EndAudio();
void SetAudioPaused(bool paused);
// Where a track's file comes later (the page fetches the music after its
// first picture): sound is then a handle that sounds once the file has
// arrived, and the answer true. False where every file is there already.
bool AwaitSound(const char *path, int voices, int &sound);
