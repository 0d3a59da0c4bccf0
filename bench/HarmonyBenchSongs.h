#pragma once

// The generated songs the key and chord benchmarks score: chord pads of harmonic tones in all
// twelve keys, major and minor, over progressions that lean on the relative and neighbouring
// keys, rendered once per program.

#include <dsp/harvik/HarmonyTestSongs.h>

#include <string>
#include <vector>

namespace HarmonyBench
{
struct Chord
{
    int root;   // pitch class 0 = C
    bool minor; // else major
};

struct Song
{
    int tonic; // pitch class
    bool minor;
    std::vector<float> samples;
    std::vector<Chord> chords;       // one per chord event
    std::vector<double> chordStarts; // seconds
    double seconds = 0.0;
};

constexpr double sampleRate = 44100.0;

// Degree (semitones above the tonic) and quality of each chord of a progression.
struct Step
{
    int degree;
    bool minor;
};

inline const std::vector<std::vector<Step>>& majorProgressions()
{
    static const std::vector<std::vector<Step>> progressions = {
        {{0, false}, {5, false}, {7, false}, {0, false}}, // I IV V I
        {{0, false}, {9, true}, {5, false}, {7, false}},  // I vi IV V
        {{2, true}, {7, false}, {0, false}, {0, false}},  // ii V I I
        {{0, false}, {7, false}, {9, true}, {5, false}},  // I V vi IV
    };
    return progressions;
}

inline const std::vector<std::vector<Step>>& minorProgressions()
{
    static const std::vector<std::vector<Step>> progressions = {
        {{0, true}, {5, true}, {7, false}, {0, true}},    // i iv V i
        {{0, true}, {8, false}, {3, false}, {7, false}},  // i VI III V
        {{0, true}, {10, false}, {8, false}, {7, false}}, // i VII VI V
        {{0, true}, {3, false}, {5, true}, {0, true}},    // i III iv i
    };
    return progressions;
}

// 24 songs: every tonic in major and minor, progressions taken in turn, each played twice
// with two seconds per chord and the tonic chord to end.
inline const std::vector<Song>& songs()
{
    static const std::vector<Song> all = []
    {
        std::vector<Song> result;
        for (const bool minor : {false, true})
            for (int tonic = 0; tonic < 12; ++tonic)
            {
                const auto& progression =
                    (minor ? minorProgressions() : majorProgressions())[static_cast<size_t> (tonic % 4)];
                Song song;
                song.tonic = tonic;
                song.minor = minor;
                std::vector<HarmonyTestSongs::ChordEvent> events;
                // Roots between E3 and D#4 so that every key sits in the same register.
                auto midiRoot = [] (int pitchClass) { return 52 + (pitchClass + 8) % 12; };
                double t = 0.0;
                for (int pass = 0; pass < 2; ++pass)
                    for (const Step& step : progression)
                    {
                        const int root = (tonic + step.degree) % 12;
                        events.push_back (HarmonyTestSongs::triad (midiRoot (root), step.minor, 2.0));
                        song.chords.push_back ({root, step.minor});
                        song.chordStarts.push_back (t);
                        t += 2.0;
                    }
                events.push_back (HarmonyTestSongs::triad (midiRoot (tonic), minor, 2.0));
                song.chords.push_back ({tonic, minor});
                song.chordStarts.push_back (t);
                t += 2.0;
                song.seconds = t;
                song.samples = HarmonyTestSongs::render (events, sampleRate);
                result.push_back (std::move (song));
            }
        return result;
    }();
    return all;
}

inline double totalMinutes()
{
    double seconds = 0.0;
    for (const auto& s : songs())
        seconds += s.seconds;
    return seconds / 60.0;
}

// MIREX key weighting: same key 1, a fifth away in the same mode 0.5, relative 0.3, parallel
// 0.2, anything else 0.
inline double mirexKeyScore (int refTonic, bool refMinor, int tonic, bool minor)
{
    auto wrap = [] (int i) { return ((i % 12) + 12) % 12; };
    if (tonic == refTonic && minor == refMinor)
        return 1.0;
    if (minor == refMinor && (wrap (tonic - refTonic) == 7 || wrap (tonic - refTonic) == 5))
        return 0.5;
    if (!refMinor && minor && tonic == wrap (refTonic + 9))
        return 0.3;
    if (refMinor && !minor && tonic == wrap (refTonic + 3))
        return 0.3;
    if (tonic == refTonic && minor != refMinor)
        return 0.2;
    return 0.0;
}
} // namespace HarmonyBench
