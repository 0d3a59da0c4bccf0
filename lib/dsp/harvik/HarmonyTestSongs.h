#pragma once

// Generated songs for the tests and benchmarks of the chord and key analyses: chord pads of
// harmonic tones (partials falling as 1/n, a short attack and release per chord), with a bass
// note under each chord. Nothing here is used by the engines themselves.

#include <dsp/vector/MathConstants.h>
#include <dsp/vector/testing/TestSignals.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace HarmonyTestSongs
{
struct ChordEvent
{
    std::vector<int> notes; // MIDI note numbers; empty for silence
    int bassNote = -1;      // MIDI note number, -1 for none
    double seconds = 1.0;
};

struct Voice
{
    int numPartials = 6;
    double level = 0.1;      // peak amplitude of one note's fundamental
    double centsSharp = 0.0; // every note detuned by this much
    double rampSeconds = 0.02;
};

// Mono samples of the events one after the other.
inline std::vector<float> render (const std::vector<ChordEvent>& events, double sampleRate,
                                  const Voice& voice = {})
{
    constexpr double twoPi = ostf::MathConstants<double>::twoPi;
    std::vector<float> out;
    for (const auto& event : events)
    {
        const auto length = static_cast<std::int64_t> (event.seconds * sampleRate);
        std::vector<double> frequencies;
        for (const int n : event.notes)
            frequencies.push_back (ostftest::midiToHz (n, voice.centsSharp));
        if (event.bassNote >= 0)
            frequencies.push_back (ostftest::midiToHz (event.bassNote, voice.centsSharp));
        const double ramp = voice.rampSeconds * sampleRate;
        for (std::int64_t i = 0; i < length; ++i)
        {
            const double t = static_cast<double> (i) / sampleRate;
            const double fromEnd = static_cast<double> (length - 1 - i);
            const double envelope = std::min (1.0, std::min (static_cast<double> (i), fromEnd) / ramp);
            double x = 0.0;
            for (std::size_t v = 0; v < frequencies.size(); ++v)
                for (int h = 1; h <= voice.numPartials; ++h)
                {
                    const double f = frequencies[v] * h;
                    if (f < sampleRate * 0.45)
                        x += voice.level / h * std::sin (twoPi * f * t + 0.7 * static_cast<double> (v + h));
                }
            out.push_back (static_cast<float> (x * envelope));
        }
    }
    return out;
}

// Triads in close position from a root (MIDI) with the bass an octave lower.
inline ChordEvent triad (int root, bool minor, double seconds)
{
    return {{root, root + (minor ? 3 : 4), root + 7}, root - 12, seconds};
}

inline ChordEvent silence (double seconds)
{
    return {{}, -1, seconds};
}

// A thin chord part against the bass, as reggae and ska play it: a bar of four beats per chord, the
// bass holding the chord's root two octaves below the chord's for the whole bar, and the triad
// sounding only in two chops of chopSeconds, on beats 2 and 4.
inline std::vector<ChordEvent> chopsOverBass (const std::vector<ChordEvent>& chords, double barSeconds,
                                              double chopSeconds)
{
    const double beat = barSeconds / 4.0;
    std::vector<ChordEvent> events;
    for (const auto& chord : chords)
    {
        const int bassNote = chord.notes.front() - 24;
        events.push_back ({{}, bassNote, beat});
        events.push_back ({chord.notes, bassNote, chopSeconds});
        events.push_back ({{}, bassNote, 2.0 * beat - chopSeconds});
        events.push_back ({chord.notes, bassNote, chopSeconds});
        events.push_back ({{}, bassNote, beat - chopSeconds});
    }
    return events;
}
} // namespace HarmonyTestSongs
