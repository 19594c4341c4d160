// Ogg Vorbis tracks and their voices, shared by the backends. Tracks stay
// compressed in memory and are decoded as they play: a feeder (the SDL
// backend's audio callback before it mixes, the test itself on the headless
// one) decodes ahead into a ring per voice, and the render step only
// resamples and adds up those rings, so it never allocates, blocks on I/O or
// decodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int maxSounds = 32;
constexpr int maxVoicesPerSound = 3;
constexpr double streamedTrackSeconds = 180.0;  // a longer track gets a single voice
constexpr size_t maxSoundFileBytes = 64u << 20;
constexpr int minSoundRate = 8000;
constexpr int maxSoundRate = 192000;
constexpr int maxSoundChannels = 8;
constexpr double maxSoundSeconds = 3.0 * 3600.0;

struct SoundInfo {
    int channels = 0;
    int rate = 0;
    int64_t frames = 0;
    int voices = 0;
};

// A track whose file has been read and checked, not yet added to the mixer.
struct CheckedSound {
    std::vector<unsigned char> bytes;
    int channels = 0;
    int rate = 0;
    int64_t frames = 0;
};

// Loads a track from its file; a sound handle, or -1 with the reason in why.
int MixerLoadSound(const char *path, int voices, std::string &why);
// Loads a track from bytes already in memory; as MixerLoadSound.
int MixerLoadSoundBytes(std::vector<unsigned char> bytes, int voices, std::string &why);
// The two halves of a load. Reading and checking touch no mixer state, so any
// thread may run them while the window opens; false with the reason in why.
bool MixerReadSound(const char *path, CheckedSound &sound, std::string &why);
bool MixerCheckSound(std::vector<unsigned char> bytes, CheckedSound &sound, std::string &why);
// Adds a checked track with the given number of voices; a sound handle, or -1.
int MixerAddSound(CheckedSound sound, int voices, std::string &why);
// A track whose file is still on its way (the page fetches the music after its
// first picture): a handle now, silent until MixerFillSound gives it its
// file. A play asked for meanwhile starts it from the top once it is filled,
// unless it was stopped since. A handle, or -1 with the reason in why.
int MixerAddAwaitedSound(int voices, std::string &why);
// Gives an awaited track its file; false (the track stays silent) for a
// handle that awaits nothing. Called where nothing feeds or renders at the
// same time: on the page, whose one thread also runs the audio callback.
bool MixerFillSound(int sound, CheckedSound checked, std::string &why);
// Describes a loaded track; false for an unknown handle.
bool MixerGetSoundInfo(int sound, SoundInfo &info);
// Starts the track from the top on its next voice; other voices keep sounding.
void MixerPlay(int sound);
// Silences every voice of the track.
void MixerStop(int sound);
// Pauses or resumes all output; a paused mixer renders silence and keeps its place.
void MixerSetPaused(bool paused);
// Scales all output by gain, 0 to 1 (the player's music volume); 1 at first.
void MixerSetGain(float gain);
// Number of voices of the track that are sounding (or about to).
int MixerCountSounding(int sound);
// Decodes ahead for every sounding voice; true if it decoded anything. Feeder only.
bool MixerFeed();
// Sets the output rate in frames per second; called once the device is open.
void MixerSetOutputRate(int rate);
// Mixes frames of interleaved stereo float into out. Called from the audio callback.
void MixerRender(float *out, int frames);
// Times a sounding voice ran dry before its track ended.
uint64_t MixerUnderruns();
// Frees every track; called once nothing feeds or renders any more.
void MixerFreeAll();
