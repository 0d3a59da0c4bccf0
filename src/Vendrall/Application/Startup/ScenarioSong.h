#pragma once

// The song of the scenario tests and of the user's-wait benchmark: drums, bass and chords rendered
// through the application's sequence renderer and synth, with its truth beside it. Header-only test
// support.

#include <Vendrall/Processors/GeneratedSongs.h>

namespace ostrel::Vendrall::testing
{

constexpr const char* scenarioSongTitle = "Slow Me Down";
constexpr const char* scenarioSongArtist = "The Test Band";

/** G major at 132 quarter notes per minute in 4/4 (a tempo to slow down), a four-bar intro on the verse's
    chords, then a verse and a chorus of 32 bars each: a little over two minutes at 44.1 kHz. Rendered
    once. */
inline const generatedsongs::Song& scenarioSong()
{
    namespace gs = generatedsongs;
    static const gs::Song song = []
    {
        gs::SongSpec spec;
        spec.name = scenarioSongTitle;
        spec.tempo = 132.0;
        spec.tonic = 7;
        const auto chord = [] (int root, bool minor, bool seventh = false) {
            return gs::Chord{root % 12, minor, seventh};
        };
        spec.verse = {chord (7, false), chord (4, true), chord (0, false), chord (2, false)};
        spec.chorus = {chord (0, false), chord (7, false), chord (2, false, true), chord (4, true)};
        spec.introBars = 4;
        spec.sectionBars = 32;
        spec.bars = spec.introBars + 2 * spec.sectionBars;
        return gs::render (spec);
    }();
    return song;
}

} // namespace ostrel::Vendrall::testing
