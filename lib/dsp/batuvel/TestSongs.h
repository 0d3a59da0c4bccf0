#pragma once

// Generated test songs for the rhythm analyses: clicks on every beat, an accented downbeat with a
// low kick, and optionally one held chord per bar, so that onsets, bass intensity and harmonic
// change all follow a known bar grid. Shared by the tests and the benchmark.

#include <dsp/vector/MathConstants.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace ostBatuvelTest
{
struct SongSpec
{
    int sampleRate = 44100;
    double tempo = 120.0; // quarter notes per minute
    int beatsPerBar = 4;  // beats of the beat unit
    int beatUnit = 4;     // 4: the beats are quarter notes (4/4, 3/4, 5/4); 8: eighth notes (6/8, 7/8)
    int pickupBeats = 0;  // beats of an upbeat before the first downbeat
    int bars = 16;
    double leadIn = 0.25; // seconds of silence before the first beat
    bool accentDownbeats = true;
    bool chords = false;        // one held chord per bar, changing every bar
    double chordDelay = 0.0;    // beats after its bar line that each bar's chord comes in
    double clickLevel = 0.5;    // peak of an ordinary beat's click
    double offbeatLevel = 0.0;  // peak of a softer click halfway between beats (0: none)
    double beatKickLevel = 0.0; // kick level on the beats between downbeats (downbeats: 0.8)
    std::uint32_t seed = 1;     // noise of the clicks
};

struct Song
{
    std::vector<float> samples;    // mono
    std::vector<double> beatTimes; // seconds, every beat, the upbeat's included
    std::vector<double> downbeatTimes;
    std::vector<double> clickTimes; // every click, beats and off-beats, in order
    int sampleRate = 44100;
};

inline Song makeSong (const SongSpec& spec)
{
    Song song;
    song.sampleRate = spec.sampleRate;
    const double fs = spec.sampleRate;
    const double beatSeconds = 60.0 / spec.tempo * 4.0 / spec.beatUnit;
    const int beats = spec.pickupBeats + spec.bars * spec.beatsPerBar;
    const double length = spec.leadIn + (beats + 1) * beatSeconds;
    song.samples.assign (static_cast<size_t> (length * fs), 0.0f);
    constexpr double twoPi = ostf::MathConstants<double>::twoPi;

    std::uint32_t noise = spec.seed * 2654435761u + 1u;
    auto nextNoise = [&noise]()
    {
        noise = noise * 1664525u + 1013904223u;
        return static_cast<double> (noise >> 8) / static_cast<double> (1u << 24) * 2.0 - 1.0;
    };

    // A chord per bar from a short cycle of triads (MIDI notes), so neighbouring bars differ.
    static const int kChords[4][3] = {{60, 64, 67}, {57, 60, 64}, {65, 69, 72}, {55, 59, 62}};

    for (int b = 0; b < beats; ++b)
    {
        const double t = spec.leadIn + b * beatSeconds;
        const int inBar = b - spec.pickupBeats; // beats from the first downbeat
        const bool downbeat = inBar >= 0 && inBar % spec.beatsPerBar == 0;
        song.beatTimes.push_back (t);
        song.clickTimes.push_back (t);
        if (spec.offbeatLevel > 0.0)
            song.clickTimes.push_back (t + 0.5 * beatSeconds);
        if (downbeat)
            song.downbeatTimes.push_back (t);
        const size_t start = static_cast<size_t> (std::lround (t * fs));

        // Click: 15 ms of decaying noise.
        const double level = spec.clickLevel * (downbeat && spec.accentDownbeats ? 1.6 : 1.0);
        const size_t clickLength = static_cast<size_t> (0.015 * fs);
        for (size_t i = 0; i < clickLength && start + i < song.samples.size(); ++i)
            song.samples[start + i] +=
                static_cast<float> (level * nextNoise() * std::exp (-double (i) / (0.003 * fs)));

        if (spec.offbeatLevel > 0.0)
        {
            const size_t off = static_cast<size_t> (std::lround ((t + 0.5 * beatSeconds) * fs));
            for (size_t i = 0; i < clickLength && off + i < song.samples.size(); ++i)
                song.samples[off + i] += static_cast<float> (spec.offbeatLevel * nextNoise() *
                                                             std::exp (-double (i) / (0.002 * fs)));
        }

        // Kick: 120 ms of a falling 60 Hz sine on the downbeats.
        const double kickLevel =
            downbeat && spec.accentDownbeats ? 0.8 : (downbeat ? 0.0 : spec.beatKickLevel);
        if (kickLevel > 0.0)
        {
            const size_t kickLength = static_cast<size_t> (0.12 * fs);
            for (size_t i = 0; i < kickLength && start + i < song.samples.size(); ++i)
            {
                const double s = double (i) / fs;
                song.samples[start + i] +=
                    static_cast<float> (0.8 * std::sin (twoPi * 60.0 * s) * std::exp (-s / 0.05));
            }
        }

        if (spec.chords && downbeat)
        {
            const int chord = (inBar / spec.beatsPerBar) % 4;
            const size_t barLength = static_cast<size_t> (spec.beatsPerBar * beatSeconds * fs);
            const size_t chordStart =
                static_cast<size_t> (std::lround ((t + spec.chordDelay * beatSeconds) * fs));
            for (int note = 0; note < 3; ++note)
            {
                const double f = 440.0 * std::pow (2.0, (kChords[chord][note] - 69) / 12.0);
                for (size_t i = 0; i < barLength && chordStart + i < song.samples.size(); ++i)
                {
                    const double s = double (i) / fs;
                    const double envelope =
                        std::min (1.0, s / 0.01) * std::min (1.0, (barLength - i) / (0.01 * fs));
                    song.samples[chordStart + i] +=
                        static_cast<float> (0.08 * envelope * std::sin (twoPi * f * s));
                }
            }
        }
    }
    return song;
}
} // namespace ostBatuvelTest
