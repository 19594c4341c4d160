/*
 * Composes and renders a looping stereo track from a MusicStyle, the same one for the same style
 * and rate. SynthesizeMusic draws two melody phrases, then walks the bars and calls Tone for bass,
 * harmony, melody and drums, which adds samples into a shared Loop; a last pass scales the mix and
 * interleaves it. One Random runs through phrases, plucks and noise, so an added or moved call can
 * change what later calls draw. Pitches are MIDI note numbers, and ScaleNote turns scale degrees
 * into them.
 */
#include "music_synth.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double pi = 3.14159265358979323846;

// A 32-bit xorshift generator. A state of zero would stay zero for good, so SynthesizeMusic sets
// the lowest bit of the seed.
struct Random {
    uint32_t state;
    uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    double Unit() { return (Next() >> 8) / 16777216.0; }
    // Both ends are included: Range(-2, 2) takes Next() % 5 and gives -2 to 2.
    int Range(int low, int high) { return low + static_cast<int>(Next() % (high - low + 1)); }
};

// A stereo loop: whatever rings past the end wraps to the start, so the
// restart is seamless.
struct Loop {
    std::vector<float> left, right;
    long frames;
    int rate;
    void Add(long at, float value, float pan) {
        // The second modulo brings negative positions into range as well: with 100 frames, 105
        // lands on 5 and -3 on 97.
        long i = ((at % frames) + frames) % frames;
        left[i] += value * (1.0f - pan) ;
        right[i] += value * (1.0f + pan);
    }
};

double Frequency(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

enum Instrument { PLUCK, PULSE, SAW, BASS_SOFT, BASS_HARD, PAD, KICK, SNARE, HAT };

// Attack-decay-sustain-release, times in seconds.
double Envelope(double t, double length, double attack, double decay, double sustain, double release) {
    double level;
    if (t < attack) level = t / attack;
    else if (t < attack + decay) level = 1.0 - (1.0 - sustain) * (t - attack) / decay;
    else level = sustain;
    // Release scales whatever level the note has then, so a note that ends during its attack fades
    // from there without a jump.
    if (t > length) level *= std::max(0.0, 1.0 - (t - length) / release);
    return level;
}

// A Karplus-Strong string: one period of noise circulates and is averaged with its neighbour on
// each pass, so high harmonics die first and a pitched tone remains. The pitch comes from the
// line's length, for instance 200 samples for 220 Hz at a rate of 44100.
void Pluck(Loop &loop, long start, int midi, double seconds, float volume, float pan, Random &random) {
    int period = std::max(2, static_cast<int>(loop.rate / Frequency(midi) + 0.5));
    std::vector<float> line(period);
    for (float &sample : line) sample = static_cast<float>(random.Unit() * 2.0 - 1.0);
    long length = static_cast<long>(seconds * loop.rate);
    float previous = 0;
    for (long n = 0; n < length; ++n) {
        int i = static_cast<int>(n % period);
        float current = line[i];
        float next = line[(i + 1) % period];
        // The two weights add up to 0.997, below 1, so the string loses energy on each pass.
        line[i] = 0.4985f * (current + next);
        float out = 0.6f * current + 0.4f * previous;  // a little body
        previous = current;
        // The last 2000 samples fade out, since the string may still be ringing when the note is
        // cut.
        float fade = n > length - 2000 ? (length - n) / 2000.0f : 1.0f;
        loop.Add(start + n, out * volume * fade, pan);
    }
}

// Renders one note or drum hit and mixes it into the loop. Drums ignore midi, which is why callers
// pass 0, and shape themselves with exponential decays instead of Envelope.
void Tone(Loop &loop, Instrument instrument, long start, int midi, double seconds, float volume,
          float pan, Random &random) {
    if (instrument == PLUCK) {
        Pluck(loop, start, midi, seconds + 0.8, volume, pan, random);
        return;
    }
    const double rate = loop.rate;
    double frequency = Frequency(midi);
    double release = instrument == PAD ? 0.6 : instrument == BASS_SOFT ? 0.08 : 0.05;
    long length = static_cast<long>((seconds + release) * rate);
    // phase counts cycles and its fraction picks the point in the wave; adding to it sample by
    // sample lets the frequency change without a jump. filtered is the memory of a one-pole
    // low-pass filter.
    double phase = 0, phase2 = 0, filtered = 0;
    for (long n = 0; n < length; ++n) {
        double t = n / rate;
        double value = 0;
        switch (instrument) {
        case PULSE: {
            double vibrato = 1.0 + 0.004 * std::sin(2 * pi * 5.5 * t) * std::min(1.0, t * 3);
            phase += frequency * vibrato / rate;
            value = (phase - std::floor(phase) < 0.25 ? 1.0 : -0.33);
            filtered += 0.35 * (value - filtered);
            value = filtered * Envelope(t, seconds, 0.01, 0.12, 0.6, release);
            break;
        }
        case SAW: {
            phase += frequency / rate;
            // The second saw is 0.6 percent sharp, so at 440 Hz the pair beats about 2.6 times a
            // second.
            phase2 += frequency * 1.006 / rate;
            value = (phase - std::floor(phase)) * 2 - 1 + (phase2 - std::floor(phase2)) * 2 - 1;
            filtered += 0.22 * (value - filtered);
            value = 0.5 * filtered * Envelope(t, seconds, 0.005, 0.15, 0.55, release);
            break;
        }
        case BASS_SOFT: {
            phase += frequency / rate;
            double p = phase - std::floor(phase);
            value = (p < 0.5 ? 4 * p - 1 : 3 - 4 * p) * Envelope(t, seconds, 0.01, 0.2, 0.7, release);
            break;
        }
        case BASS_HARD: {
            phase += frequency / rate;
            value = (phase - std::floor(phase)) * 2 - 1;
            // The filter starts at 0.3 and closes towards 0.05, for a bright attack and a dull
            // tail.
            double cutoff = 0.05 + 0.25 * std::exp(-t * 18);
            filtered += cutoff * (value - filtered);
            value = 1.6 * filtered * Envelope(t, seconds, 0.003, 0.1, 0.75, release);
            break;
        }
        case PAD: {
            phase += frequency / rate;
            value = (std::sin(2 * pi * phase) + 0.3 * std::sin(4 * pi * phase)) *
                    Envelope(t, seconds, 0.4, 0.5, 0.8, release);
            break;
        }
        case KICK: {
            double sweep = 48 + 110 * std::exp(-t * 28);
            phase += sweep / rate;
            value = std::sin(2 * pi * phase) * std::exp(-t * 9);
            break;
        }
        case SNARE: {
            phase += 185 / rate;
            double noise = random.Unit() * 2 - 1;
            // Subtracting this low-passed copy from the noise leaves its high frequencies; HAT
            // does the same.
            filtered += 0.6 * (noise - filtered);
            value = (0.5 * std::sin(2 * pi * phase) * std::exp(-t * 30) +
                     (noise - filtered) * 0.8 * std::exp(-t * 16));
            break;
        }
        case HAT: {
            double noise = random.Unit() * 2 - 1;
            filtered += 0.5 * (noise - filtered);
            value = (noise - filtered) * std::exp(-t * 55);
            break;
        }
        default: break;
        }
        loop.Add(start + n, static_cast<float>(value * volume), pan);
    }
}

// Scale degrees (semitones above the root) of the key.
const int majorScale[7] = {0, 2, 4, 5, 7, 9, 11};
const int minorScale[7] = {0, 2, 3, 5, 7, 8, 10};

struct Chord {
    int root;   // semitones above the key's root
    bool minor;
};

// Turns a scale degree into a MIDI note, 0 being the root and 7 the root an octave up. Negative
// degrees round the octave down: -1 gives octave -1 and index 6, the seventh just below the root.
int ScaleNote(const MusicStyle &style, int degree) {
    const int *scale = style.minor ? minorScale : majorScale;
    int octave = degree >= 0 ? degree / 7 : -((6 - degree) / 7);
    int index = degree - octave * 7;
    return style.root + octave * 12 + scale[index];
}

// Compares modulo 12, so octaves do not matter. In a major key, over a chord on 7, degree 1 lies 2
// - 7 = -5 semitones away, which becomes 7, the fifth.
bool InChord(const MusicStyle &style, const Chord &chord, int degree) {
    int note = ((ScaleNote(style, degree) - style.root - chord.root) % 12 + 12) % 12;
    return note == 0 || note == 7 || note == (chord.minor ? 3 : 4);
}

struct MelodyNote {
    int step;    // in the phrase, on the grid
    int length;  // in grid steps
    int degree;
};

// A four-bar phrase over the progression: a random walk on the scale that
// lands on chord tones on the strong beats.
std::vector<MelodyNote> MakePhrase(const MusicStyle &style, const Chord *chords, int stepsPerBar,
                                   Random &random) {
    std::vector<MelodyNote> notes;
    int degree = random.Range(2, 5);
    double density = 0.45 + 0.1 * style.energy;
    for (int step = 0; step < stepsPerBar * 4; ++step) {
        int inBar = step % stepsPerBar;
        bool strong = inBar % (stepsPerBar / 2) == 0;
        bool onBeat = inBar % (stepsPerBar / 4) == 0;
        double chance = strong ? 0.95 : onBeat ? density + 0.2 : density - 0.15;
        // The last step of the phrase stays empty, a breath before the next one.
        if (step == stepsPerBar * 4 - 1 || random.Unit() > chance) continue;
        degree += random.Range(-2, 2);
        degree = std::clamp(degree, 0, 9);
        const Chord &chord = chords[step / stepsPerBar];
        if (strong)
            for (int tries = 0; tries < 3 && !InChord(style, chord, degree); ++tries)
                degree += degree > 5 ? -1 : 1;
        if (!notes.empty()) notes.back().length = step - notes.back().step;
        notes.push_back(MelodyNote{step, 1, degree});
    }
    if (!notes.empty()) notes.back().length = std::max(1, stepsPerBar * 4 - 1 - notes.back().step);
    // No note outlasts half a bar: on a grid of 8, a gap of 6 steps becomes a note of 4 and a
    // rest.
    for (MelodyNote &note : notes) note.length = std::min(note.length, stepsPerBar / 2);
    return notes;
}

}  // namespace

std::vector<float> SynthesizeMusic(const MusicStyle &style, int rate) {
    Loop loop;
    loop.rate = rate;
    loop.frames = static_cast<long>(std::llround(style.seconds * rate));
    loop.left.assign(loop.frames, 0.0f);
    loop.right.assign(loop.frames, 0.0f);
    Random random{style.seed | 1u};

    static const Chord progressions[4][4] = {
        {{0, false}, {9, true}, {5, false}, {7, false}},   // title: I vi IV V
        {{0, false}, {7, false}, {9, true}, {5, false}},   // normal: I V vi IV
        {{0, true}, {8, false}, {3, false}, {10, false}},  // hard: i VI III VII
        {{0, true}, {10, false}, {8, false}, {7, false}},  // extreme: i VII VI V
    };
    const Chord *chords = progressions[std::clamp(style.energy, 0, 3)];
    const int stepsPerBar = style.energy >= 2 ? 16 : 8;
    // The bar length stays fractional, and at() works from the bar number each time, so rounding
    // does not build up and the bars fill the loop: 98 seconds in 66 bars at 44100 make 65481.8
    // frames a bar.
    const double barFrames = static_cast<double>(loop.frames) / style.bars;
    const double stepFrames = barFrames / stepsPerBar;
    const double stepSeconds = stepFrames / rate;
    auto at = [&](int bar, double step) { return static_cast<long>(bar * barFrames + step * stepFrames); };

    std::vector<MelodyNote> phraseA = MakePhrase(style, chords, stepsPerBar, random);
    std::vector<MelodyNote> phraseB = MakePhrase(style, chords, stepsPerBar, random);
    Instrument lead = style.energy == 0 ? PLUCK : style.energy == 1 ? PULSE : SAW;
    Instrument bass = style.energy <= 1 ? BASS_SOFT : BASS_HARD;

    for (int bar = 0; bar < style.bars; ++bar) {
        const Chord &chord = chords[bar % 4];
        int chordRoot = style.root + chord.root;
        int third = chord.minor ? 3 : 4;
        // Counts 0 to 3 in groups of four bars: 1 gets a changed ending, 2 plays phraseB and 3 is
        // lifted by a scale degree.
        int section = (bar / 4) % 4;  // A A B A, then again
        bool intro = bar < 4 && style.energy == 0;

        // Bass: roots and fifths, busier as the energy rises.
        int bassSteps = style.energy == 0 ? 2 : style.energy == 1 ? 4 : 8;
        for (int i = 0; i < bassSteps; ++i) {
            // Two octaves below the chord, with a fifth on the third note of four below energy 3.
            // At energy 0 a bar has just two notes, so only roots sound.
            int note = chordRoot - 24 + ((i % 4 == 2 && style.energy < 3) ? 7 : 0);
            double step = i * static_cast<double>(stepsPerBar) / bassSteps;
            Tone(loop, bass, at(bar, step), note, stepSeconds * stepsPerBar / bassSteps * 0.85,
                 0.23f, 0.0f, random);
        }

        // Harmony: pads on the title, arpeggios everywhere.
        if (style.energy == 0) {
            for (int interval : {0, third, 7})
                Tone(loop, PAD, at(bar, 0), chordRoot - 12 + interval, stepSeconds * stepsPerBar * 0.95,
                     0.045f, 0.0f, random);
        }
        int arpeggio[4] = {0, third, 7, 12};
        int arpSteps = style.energy >= 2 ? 16 : 8;
        for (int i = 0; i < arpSteps; ++i) {
            // Leaves i = 0, 2, 4 and 6, so the third drops out and root and fifth alternate.
            if (style.energy == 1 && i % 2 == 1) continue;
            int note = chordRoot + arpeggio[i % 4] - (style.energy == 0 ? 12 : 0);
            Instrument arp = style.energy == 0 ? PLUCK : PULSE;
            Tone(loop, arp, at(bar, i * static_cast<double>(stepsPerBar) / arpSteps), note,
                 stepSeconds * 0.7, style.energy == 0 ? 0.11f : 0.05f, i % 2 ? 0.4f : -0.4f, random);
        }

        // Melody: A A' B A over each sixteen bars.
        if (!intro) {
            const std::vector<MelodyNote> &phrase = section == 2 ? phraseB : phraseA;
            int barInPhrase = bar % 4;
            int lift = section == 3 ? 1 : 0;
            for (const MelodyNote &note : phrase) {
                if (note.step / stepsPerBar != barInPhrase) continue;
                int degree = note.degree + lift;
                // The last bar of the second section is folded into degrees 4 to 7: degree 5
                // becomes 6, for instance.
                if (section == 1 && barInPhrase == 3) degree = 7 - (note.degree % 4);
                Tone(loop, lead, at(bar, note.step % stepsPerBar), ScaleNote(style, degree) + 12,
                     note.length * stepSeconds * 0.9, lead == PLUCK ? 0.2f : 0.16f, 0.1f, random);
            }
        }

        // Drums.
        if (style.energy >= 1) {
            int beats = 4;
            for (int beat = 0; beat < beats; ++beat) {
                double step = beat * stepsPerBar / 4.0;
                bool kick = beat % 2 == 0 || style.energy == 3;
                if (kick) Tone(loop, KICK, at(bar, step), 0, 0.25, 0.5f, 0.0f, random);
                if (style.energy >= 2 && beat == 3)
                    Tone(loop, KICK, at(bar, step + stepsPerBar / 8.0), 0, 0.2, 0.4f, 0.0f, random);
                if (beat % 2 == 1) Tone(loop, SNARE, at(bar, step), 0, 0.2, 0.28f, -0.05f, random);
            }
            int hats = style.energy == 1 ? 8 : 16;
            for (int i = 0; i < hats; ++i)
                Tone(loop, HAT, at(bar, i * static_cast<double>(stepsPerBar) / hats), 0, 0.06,
                     i % 2 ? 0.05f : 0.09f, 0.3f, random);
        } else if (bar >= 4) {
            // The grid has 8 steps a bar at this energy, so the odd steps are the off-beats.
            for (int beat = 0; beat < 4; ++beat)  // a soft shaker
                Tone(loop, HAT, at(bar, beat * 2 + 1), 0, 0.05, 0.035f, 0.3f, random);
        }
    }

    // Starting above zero keeps a silent loop from dividing by zero.
    float peak = 1e-6f;
    for (long i = 0; i < loop.frames; ++i)
        peak = std::max({peak, std::fabs(loop.left[i]), std::fabs(loop.right[i])});
    // The loudest sample lands at 0.5, which leaves headroom for a lossy encoder to overshoot.
    float gain = 0.5f / peak;
    std::vector<float> samples(loop.frames * 2);
    for (long i = 0; i < loop.frames; ++i) {
        samples[i * 2] = loop.left[i] * gain;
        samples[i * 2 + 1] = loop.right[i] * gain;
    }
    return samples;
}
