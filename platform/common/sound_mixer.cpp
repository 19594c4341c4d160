#include "sound_mixer.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "sound_ogg_check.h"
#include "system.h"

namespace {

constexpr size_t ringFrames = 8192;  // about 0.19 s at 44.1 kHz; a power of two
constexpr int decodeChunkFrames = 2048;
constexpr int stopFadeMilliseconds = 5;  // long enough to hide the cut, short enough to sound instant

struct MemoryReader {
    const unsigned char *data = nullptr;
    size_t size = 0;
    size_t position = 0;
};

size_t ReadMemory(void *out, size_t size, size_t count, void *source) {
    MemoryReader &reader = *static_cast<MemoryReader *>(source);
    if (size == 0) return 0;
    size_t items = std::min(count, (reader.size - reader.position) / size);
    if (items == 0) return 0;  // an empty file has no bytes to copy from at all
    std::memcpy(out, reader.data + reader.position, items * size);
    reader.position += items * size;
    return items;
}

int SeekMemory(void *source, ogg_int64_t offset, int whence) {
    MemoryReader &reader = *static_cast<MemoryReader *>(source);
    ogg_int64_t base = whence == SEEK_SET ? 0
                       : whence == SEEK_CUR ? static_cast<ogg_int64_t>(reader.position)
                                            : static_cast<ogg_int64_t>(reader.size);
    ogg_int64_t target = base + offset;
    if (target < 0 || target > static_cast<ogg_int64_t>(reader.size)) return -1;
    reader.position = static_cast<size_t>(target);
    return 0;
}

long TellMemory(void *source) {
    return static_cast<long>(static_cast<MemoryReader *>(source)->position);
}

const ov_callbacks memoryCallbacks = {ReadMemory, SeekMemory, nullptr, TellMemory};

struct Voice {
    // Touched by the feeder only (and by the load, before any feeding).
    OggVorbis_File decoder;
    MemoryReader reader;
    bool decoderOpen = false;
    // Guarded by mixerMutex.
    bool playing = false;
    bool seekPending = false;
    bool decodeEnded = false;
    bool primed = false;
    bool everPrimed = false;
    int fadeLeft = 0;  // output frames of the stop's fade still to render; 0 while not stopping
    int fadeLength = 1;
    uint32_t epoch = 0;
    uint64_t writePos = 0;
    uint64_t readPos = 0;
    double phase = 0.0;
    float current[2] = {0, 0};
    float next[2] = {0, 0};
    float ring[ringFrames * 2];
};

struct Track {
    bool loaded = false;
    bool awaited = false;     // its file is yet to come (MixerAddAwaitedSound)
    bool playAsked = false;   // while awaited: played and not stopped since
    int voicesAsked = 1;      // while awaited
    std::vector<unsigned char> bytes;
    SoundInfo info;
    int nextVoice = 0;
    Voice voices[maxVoicesPerSound];
};

Track tracks[maxSounds];
std::atomic<int> trackCount{0};  // published after a track is filled in
int outputRate = 44100;
bool mixerPaused = false;
float mixerGain = 1.0f;  // the player's volume
uint64_t underrunCount = 0;
std::mutex mixerMutex;

bool OpenDecoder(Track &track, Voice &voice) {
    voice.reader = MemoryReader{track.bytes.data(), track.bytes.size(), 0};
    if (ov_open_callbacks(&voice.reader, &voice.decoder, nullptr, 0, memoryCallbacks) != 0)
        return false;
    voice.decoderOpen = true;
    return true;
}

void ResetVoice(Voice &voice) {
    ++voice.epoch;
    voice.writePos = voice.readPos = 0;
    voice.decodeEnded = false;
    voice.primed = false;
    voice.everPrimed = false;
    voice.phase = 0.0;
    voice.fadeLeft = 0;
}

void SilenceVoice(Voice &voice) {
    ResetVoice(voice);
    voice.playing = false;
    voice.seekPending = false;
}

bool PopFrame(Voice &voice, float frame[2]) {
    if (voice.readPos == voice.writePos) return false;
    size_t slot = (voice.readPos++ & (ringFrames - 1)) * 2;
    frame[0] = voice.ring[slot];
    frame[1] = voice.ring[slot + 1];
    return true;
}

// Decodes up to one chunk for a voice straight into its ring, from writePos on
// (room frames are free there: only the renderer frees more, and it reads
// none of them until the feeder publishes them); the number of frames, 0 at the end.
int DecodeChunk(Voice &voice, uint64_t writePos, int wanted) {
    for (;;) {
        float **pcm = nullptr;
        int section = 0;
        long got = ov_read_float(&voice.decoder, &pcm, wanted, &section);
        if (got == OV_HOLE) continue;
        if (got <= 0) return 0;
        vorbis_info *layout = ov_info(&voice.decoder, section);
        const float *left = pcm[0];
        const float *right = layout && layout->channels > 1 ? pcm[1] : pcm[0];
        for (long i = 0; i < got;) {
            size_t first = (writePos + static_cast<uint64_t>(i)) & (ringFrames - 1);
            long run = std::min<long>(got - i, static_cast<long>(ringFrames - first));
            float *slot = voice.ring + first * 2;
            for (long k = 0; k < run; ++k) {
                slot[k * 2] = left[i + k];
                slot[k * 2 + 1] = right[i + k];
            }
            i += run;
        }
        return static_cast<int>(got);
    }
}

void FeedVoice(Track &track, Voice &voice, bool &didWork) {
    std::unique_lock<std::mutex> lock(mixerMutex);
    if (!voice.playing || voice.decodeEnded) return;
    uint32_t epoch = voice.epoch;
    bool seek = voice.seekPending;
    voice.seekPending = false;
    uint64_t writePos = voice.writePos;
    size_t room = ringFrames - static_cast<size_t>(voice.writePos - voice.readPos);
    lock.unlock();

    bool ok = voice.decoderOpen || OpenDecoder(track, voice);
    if (ok && seek) ok = ov_raw_seek(&voice.decoder, 0) == 0;
    while (ok && room >= decodeChunkFrames) {
        int got = DecodeChunk(voice, writePos, decodeChunkFrames);
        lock.lock();
        if (voice.epoch != epoch) return;  // restarted or stopped meanwhile
        voice.writePos += static_cast<uint64_t>(got);
        writePos = voice.writePos;
        if (got == 0) voice.decodeEnded = true;
        room = ringFrames - static_cast<size_t>(voice.writePos - voice.readPos);
        lock.unlock();
        didWork = true;
        if (got == 0) return;
    }
    if (!ok) {
        lock.lock();
        if (voice.epoch == epoch) voice.decodeEnded = true;
    }
}

// What RenderVoice does for a track at the output's rate and not fading: the
// phase stays 0, so each output frame is the current one as it stands.
void RenderVoiceAtRate(Voice &voice, float *out, int frames) {
    // Held in locals: out might alias the voice as far as the compiler knows.
    float current0 = voice.current[0], current1 = voice.current[1];
    float next0 = voice.next[0], next1 = voice.next[1];
    uint64_t readPos = voice.readPos;
    const float *ring = voice.ring;
    int available = static_cast<int>(std::min<uint64_t>(voice.writePos - readPos, static_cast<uint64_t>(frames)));
    for (int i = 0; i < available; ++i) {
        out[i * 2] += current0;
        out[i * 2 + 1] += current1;
        current0 = next0;
        current1 = next1;
        size_t slot = (readPos++ & (ringFrames - 1)) * 2;
        next0 = ring[slot];
        next1 = ring[slot + 1];
    }
    if (available < frames) {
        // The ring ran dry: this frame still sounds, then the voice waits or ends.
        out[available * 2] += current0;
        out[available * 2 + 1] += current1;
        current0 = next0;
        current1 = next1;
        if (voice.decodeEnded) {
            voice.playing = false;
        } else {
            ++underrunCount;
            voice.primed = false;  // resume once the feeder refills the ring
        }
    }
    voice.current[0] = current0;
    voice.current[1] = current1;
    voice.next[0] = next0;
    voice.next[1] = next1;
    voice.readPos = readPos;
}

void RenderVoice(Voice &voice, double step, float *out, int frames) {
    if (!voice.primed) {
        if (voice.writePos - voice.readPos < 2) {
            if (voice.decodeEnded) voice.playing = false;
            return;  // still starting: the feeder has not caught up yet
        }
        PopFrame(voice, voice.current);
        PopFrame(voice, voice.next);
        voice.primed = voice.everPrimed = true;
        voice.phase = 0.0;
    }
    if (step == 1.0 && voice.phase == 0.0 && voice.fadeLeft == 0) {
        RenderVoiceAtRate(voice, out, frames);
        return;
    }
    for (int i = 0; i < frames; ++i) {
        float t = static_cast<float>(voice.phase);
        float gain = voice.fadeLeft > 0 ? static_cast<float>(voice.fadeLeft) / voice.fadeLength : 1.0f;
        out[i * 2] += (voice.current[0] + (voice.next[0] - voice.current[0]) * t) * gain;
        out[i * 2 + 1] += (voice.current[1] + (voice.next[1] - voice.current[1]) * t) * gain;
        if (voice.fadeLeft > 0 && --voice.fadeLeft == 0) {
            SilenceVoice(voice);  // faded out: the track falls silent
            return;
        }
        voice.phase += step;
        while (voice.phase >= 1.0) {
            voice.phase -= 1.0;
            voice.current[0] = voice.next[0];
            voice.current[1] = voice.next[1];
            if (!PopFrame(voice, voice.next)) {
                if (voice.fadeLeft > 0) {
                    SilenceVoice(voice);  // ran dry while fading out: near silence already
                } else if (voice.decodeEnded) {
                    voice.playing = false;
                } else {
                    ++underrunCount;
                    voice.primed = false;  // resume once the feeder refills the ring
                }
                return;
            }
        }
    }
}

}  // namespace

namespace {

// False, with the reason, when every track's place is taken; the loads ask
// first, so that a file is not read and checked for nothing.
bool HaveRoomForTrack(std::string &why) {
    if (trackCount < maxSounds) return true;
    why = "too many sounds";
    return false;
}

}  // namespace

bool MixerCheckSound(std::vector<unsigned char> bytes, CheckedSound &sound, std::string &why) {
    OggLayout checked;
    if (!CheckOggVorbis(bytes.data(), bytes.size(), checked, why)) return false;
    // A decoder of its own, closed again: the voices open theirs when they first play.
    MemoryReader reader{bytes.data(), bytes.size(), 0};
    OggVorbis_File probe;
    if (ov_open_callbacks(&reader, &probe, nullptr, 0, memoryCallbacks) != 0) {
        why = "not an Ogg Vorbis stream";
        return false;
    }
    vorbis_info *layout = ov_info(&probe, -1);
    ogg_int64_t frames = ov_pcm_total(&probe, -1);
    const char *problem = nullptr;
    if (!layout || layout->channels < 1 || layout->channels > maxSoundChannels)
        problem = "unsupported channel count";
    else if (layout->rate < minSoundRate || layout->rate > maxSoundRate)
        problem = "unsupported sample rate";
    else if (frames <= 0 || static_cast<double>(frames) / layout->rate > maxSoundSeconds)
        problem = "unsupported length";
    if (!problem) {
        sound.channels = layout->channels;
        sound.rate = static_cast<int>(layout->rate);
        sound.frames = frames;
        sound.bytes = std::move(bytes);
    }
    ov_clear(&probe);
    if (problem) why = problem;
    return !problem;
}

namespace {

void FillTrack(Track &track, CheckedSound sound, int voices) {
    track.bytes = std::move(sound.bytes);
    track.info.channels = sound.channels;
    track.info.rate = sound.rate;
    track.info.frames = sound.frames;
    double seconds = static_cast<double>(sound.frames) / sound.rate;
    track.info.voices = seconds > streamedTrackSeconds ? 1 : std::clamp(voices, 1, maxVoicesPerSound);
    track.nextVoice = 0;
    track.loaded = true;
}

}  // namespace

int MixerAddSound(CheckedSound sound, int voices, std::string &why) {
    if (!HaveRoomForTrack(why)) return -1;
    FillTrack(tracks[trackCount.load()], std::move(sound), voices);
    return trackCount.fetch_add(1);
}

int MixerAddAwaitedSound(int voices, std::string &why) {
    if (!HaveRoomForTrack(why)) return -1;
    Track &track = tracks[trackCount.load()];
    track.loaded = false;
    track.awaited = true;
    track.playAsked = false;
    track.voicesAsked = voices;
    return trackCount.fetch_add(1);
}

bool MixerFillSound(int sound, CheckedSound checked, std::string &why) {
    if (sound < 0 || sound >= trackCount || !tracks[sound].awaited) {
        why = "no track awaits it";
        return false;
    }
    Track &track = tracks[sound];
    track.awaited = false;
    FillTrack(track, std::move(checked), track.voicesAsked);
    if (track.playAsked) MixerPlay(sound);
    track.playAsked = false;
    return true;
}

int MixerLoadSoundBytes(std::vector<unsigned char> bytes, int voices, std::string &why) {
    if (!HaveRoomForTrack(why)) return -1;
    CheckedSound sound;
    if (!MixerCheckSound(std::move(bytes), sound, why)) return -1;
    return MixerAddSound(std::move(sound), voices, why);
}

bool MixerReadSound(const char *path, CheckedSound &sound, std::string &why) {
    // A track that cannot be allocated is one that cannot be loaded.
    try {
        std::vector<unsigned char> bytes;
        return SysReadWholeFile(path, maxSoundFileBytes, bytes, why) &&
               MixerCheckSound(std::move(bytes), sound, why);
    } catch (const std::bad_alloc &) {
        why = "out of memory";
        sound = CheckedSound{};
        return false;
    }
}

int MixerLoadSound(const char *path, int voices, std::string &why) {
    if (!HaveRoomForTrack(why)) return -1;
    CheckedSound sound;
    if (!MixerReadSound(path, sound, why)) return -1;
    return MixerAddSound(std::move(sound), voices, why);
}

bool MixerGetSoundInfo(int sound, SoundInfo &info) {
    if (sound < 0 || sound >= trackCount || !tracks[sound].loaded) return false;
    info = tracks[sound].info;
    return true;
}

void MixerPlay(int sound) {
    if (sound < 0 || sound >= trackCount) return;
    Track &track = tracks[sound];
    if (track.awaited) track.playAsked = true;
    if (!track.loaded) return;
    std::lock_guard<std::mutex> lock(mixerMutex);
    // A restart takes over at once: fades of this track's stopped voices end here.
    for (Voice &other : track.voices)
        if (other.fadeLeft > 0) SilenceVoice(other);
    Voice &voice = track.voices[track.nextVoice];
    track.nextVoice = (track.nextVoice + 1) % track.info.voices;
    ResetVoice(voice);
    voice.playing = true;
    voice.seekPending = true;
}

void MixerStop(int sound) {
    if (sound < 0 || sound >= trackCount) return;
    if (tracks[sound].awaited) tracks[sound].playAsked = false;
    if (!tracks[sound].loaded) return;
    std::lock_guard<std::mutex> lock(mixerMutex);
    // A cut mid-cycle clicks: a voice already sounding fades out over a few
    // milliseconds in the render step instead, and counts as silent from now.
    int fadeFrames = std::max(1, outputRate * stopFadeMilliseconds / 1000);
    for (Voice &voice : tracks[sound].voices) {
        if (voice.playing && voice.primed && voice.fadeLeft == 0) {
            voice.fadeLeft = voice.fadeLength = fadeFrames;
            voice.seekPending = false;
        } else if (voice.fadeLeft == 0) {
            SilenceVoice(voice);
        }
    }
}

void MixerSetPaused(bool paused) {
    std::lock_guard<std::mutex> lock(mixerMutex);
    mixerPaused = paused;
}

int MixerCountSounding(int sound) {
    if (sound < 0 || sound >= trackCount) return 0;
    std::lock_guard<std::mutex> lock(mixerMutex);
    int count = 0;
    for (const Voice &voice : tracks[sound].voices) count += voice.playing && voice.fadeLeft == 0 ? 1 : 0;
    return count;
}

bool MixerFeed() {
    bool didWork = false;
    for (int s = 0; s < trackCount; ++s) {
        Track &track = tracks[s];
        if (!track.loaded) continue;
        for (int v = 0; v < track.info.voices; ++v) FeedVoice(track, track.voices[v], didWork);
    }
    return didWork;
}

void MixerSetOutputRate(int rate) {
    std::lock_guard<std::mutex> lock(mixerMutex);
    if (rate > 0) outputRate = rate;
}

void MixerSetGain(float gain) {
    std::lock_guard<std::mutex> lock(mixerMutex);
    mixerGain = std::clamp(gain, 0.0f, 1.0f);
}

void MixerRender(float *out, int frames) {
    std::fill(out, out + static_cast<size_t>(frames) * 2, 0.0f);
    std::lock_guard<std::mutex> lock(mixerMutex);
    if (mixerPaused) return;
    for (int s = 0; s < trackCount; ++s) {
        Track &track = tracks[s];
        if (!track.loaded) continue;
        double step = static_cast<double>(track.info.rate) / outputRate;
        for (int v = 0; v < track.info.voices; ++v)
            if (track.voices[v].playing) RenderVoice(track.voices[v], step, out, frames);
    }
    for (int i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i] * mixerGain, -1.0f, 1.0f);
}

uint64_t MixerUnderruns() {
    std::lock_guard<std::mutex> lock(mixerMutex);
    return underrunCount;
}

void MixerFreeAll() {
    std::lock_guard<std::mutex> lock(mixerMutex);
    for (int s = 0; s < trackCount; ++s) {
        for (Voice &voice : tracks[s].voices) {
            if (voice.decoderOpen) ov_clear(&voice.decoder);
            voice.decoderOpen = false;
            ResetVoice(voice);
            voice.playing = false;
        }
        tracks[s].loaded = false;
        tracks[s].awaited = false;
        tracks[s].playAsked = false;
        tracks[s].bytes.clear();
        tracks[s].bytes.shrink_to_fit();
    }
    trackCount = 0;
    underrunCount = 0;
    mixerPaused = false;
}
