// How right the initial song analysis is, on songs the program generates with its own sequence
// renderer and synth (pad chords, bass, an eighth-note arpeggio) and drawn drums, whose beats, bars,
// tempo, key, tuning, chords and sections are known: 4/4 at 60 to 180 quarter notes per minute, 4/4
// with strong eighth-note arpeggios (with and without hats), 4/4 with accented off-beats (some with
// their chords pushed onto the "and"), swing, 3/4, 6/8, 5/4 and 7/8 (some with an upbeat), a tempo
// change, one song without drums, and harder material: pads and arpeggios over quiet drums that blur
// the onsets, 4/4 with an upbeat, a quiet intro before a loud chorus, chord changes off the bar lines,
// one-drop (kick and snare together on beat 3 alone; and as it is played, with a rim shot, chops on 2
// and 4 and the bass leaving beat 1 or playing it, at 68, 75 and 88), a bass line and hats on
// different eighths; grooves whose beat 1 is the kick's against busy off-beats (bossa nova, samba, a
// country two-beat with a pickup, polka, march), slow songs a listener counts at twice their tempo
// (ballads, soul, one-drops), one-drops in minor keys whose chord part is thin against the bass, songs
// without a bass, and three against four at 90 to 120 (waltzes, and 4/4 over a figure of 3 + 3 + 2
// eighths); tunings up to 30 cents off 440 Hz, two to four minutes each so that the bar and section
// engines run. Then real music: the recordings that bench/real-music.tsv lists from Debian's
// packages (rock and metal band recordings, game soundtracks), each skipped, saying which package to
// install, where its files are missing; without annotations, the program's beat phase is compared
// with the peers' wherever qm-dsp's and aubio's agree with each other. Each song goes through the
// application's initial analysis (its settings, its processors), and through qm-dsp's bar/beat tracker
// (complex spectral difference, TempoTrackV2, DownBeat once told the song's true beats per bar, an oracle no
// user gives it, and once with its default of four) and key detector (GetKeyMode, its defaults) and aubio's
// beat tracker (default method, window 1024, hop 512) on the mono mix.
//
// Measures, as mir_eval defines them: beat and downbeat F-measure within +-70 ms, after dropping the
// beats of the first 5 s (mir_eval.beat.evaluate's trim); tempo within 4 % at the annotated level
// (quarter notes per minute) and at any of 1/3, 1/2, 1, 2 or 3 times it; the MIREX key score (1 same
// key, 0.5 a fifth, 0.3 relative, 0.2 parallel); the tuning error in cents; the chord overlap ratio
// under the major/minor reduction (sevenths count as their triads); the section boundary F-measure
// within +-3 s (untrimmed). Checked against Debian's mir_eval 0.7 (beat.f_measure after trim_beats,
// util.match_events at 3 s) on 300 random event lists: equal within 5e-7. The program's beats are the beats
// its time signature shows: every other pulse in a bar of an even number of eighths, every pulse otherwise;
// the truth's beats are those of the written metre (eighths in 6/8 and 7/8).
//
// Prints a table per song and means per group, then the real recordings; the counters are the means
// over all songs and the share of the recordings with agreeing peers on which the program agrees.
// Targets: downbeat F over the odd-metre group at least 0.9, and in every group above qm-dsp's with
// its default of four beats per bar; the program on the peers' phase wherever they agree.
//
// Songs the analysis still gets wrong, and why:
// - "4/4 100 samba C": its off-beats carry 1.7 times the onsets below 1.08 kHz and 2.1 times over the
//   whole band (open hats, chops and half the kicks on the "and") and win every pulse pair over the
//   whole band; only the snare on 2 and 4 marks the beats, which move onto the "and"s. Asking the
//   pulse pairs below 1.08 kHz to agree before the whole band counts would keep them, but moved the
//   real "FoF Metal madness" off the phase it shares most with the peers.
// - One-drops whose chords sound only in the chops on 2 and 4 and whose bass leaves beat 1 ("thin
//   Am-Dm-Em", "thin, held Bm", "no bass Am-Dm-Em"): nothing but the hats sounds on beat 1, the chords
//   first sound on beat 2 and the novelty puts the bar there; the kick and rim shot on beat 3 say
//   beat 1 by less than the margin, no more than a bass line on the "and"s without drums ("bass on
//   the and") says its wrong beat. With the bass on 1 ("thin, bass 1 Gm", "thin Em key") they are
//   right.
// - "4/4 75 one-drop, no bass Am-Dm-Em": its treble is mostly the drums' noise, the chords sounding
//   0.18 s on 2 and 4; the no-chord state and F major (the drums' pitches above C3 with the chops' A
//   and C) win the frames between and name most of the song.
// - "4/4 68 one-drop, thin, bass 1 Gm": its key is read as D minor (the C minor chops' Eb, thin
//   against the bass, weighs less than the bass's own partials), and in D minor its C minor bars are
//   named C major.
// - Real music: "ETR freezingpoint" and "ETR start1-jt" are read as 3/4 at 90 and 94 where the peers
//   say 120 and 123 (the same two-second bar, counted in three); the beat tracker's choice between
//   three and four beats a bar is as it was.

#include "HarmonyBenchSongs.h"

#include <Vendrall/Engine/Files/FfmpegAudioFormat.h>
#include <Vendrall/Processors/GeneratedSongs.h>
#include <Vendrall/Processors/InitialAnalyzer.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#if VENDRALL_HAVE_AUBIO
#include <aubio/aubio.h>
#endif
#if VENDRALL_HAVE_QMDSP
#include <dsp/keydetection/GetKeyMode.h>
#include <dsp/onsets/DetectionFunction.h>
#include <dsp/tempotracking/DownBeat.h>
#include <dsp/tempotracking/TempoTrackV2.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace ostrel::Vendrall;
namespace gs = generatedsongs;

constexpr double kRate = 44100.0;
constexpr double kBeatWindow = 0.07; // seconds either side
constexpr double kTrimSeconds = 5.0; // mir_eval.beat.trim_beats
constexpr double kTempoTolerance = 0.04;
constexpr double kBoundaryWindow = 3.0; // seconds either side

//==============================================================================
// The songs.

gs::Chord major (int root)
{
    return {root % 12, false, false};
}
gs::Chord minor (int root)
{
    return {root % 12, true, false};
}
gs::Chord seventh (gs::Chord c)
{
    c.seventh = true;
    return c;
}

/** The pulses of a bar that a pattern such as "x..x..x." marks. */
std::vector<int> pulsesOf (const std::string& pattern)
{
    std::vector<int> pulses;
    for (size_t p = 0; p < pattern.size(); ++p)
        if (pattern[p] == 'x')
            pulses.push_back (static_cast<int> (p));
    return pulses;
}

/** Bars of a song of about this many seconds. */
int barsFor (const gs::SongSpec& spec, double seconds)
{
    const double bar = gs::pulsesPerBar (spec) * 30.0 / spec.tempo;
    return std::max (8, static_cast<int> (seconds / bar));
}

std::vector<gs::SongSpec> songSpecs()
{
    std::vector<gs::SongSpec> specs;
    auto add = [&specs] (gs::SongSpec spec, double seconds)
    {
        spec.bars = barsFor (spec, seconds);
        spec.seed = static_cast<std::uint32_t> (specs.size() + 1);
        specs.push_back (spec);
    };
    // Verse and chorus in the key's own chords (degrees in semitones above the tonic).
    auto majorKey = [] (gs::SongSpec& s, int tonic)
    {
        s.tonic = tonic;
        s.minorKey = false;
        s.verse = {major (tonic), minor (tonic + 9), major (tonic + 5), major (tonic + 7)};
        s.chorus = {major (tonic + 5), major (tonic), seventh (major (tonic + 7)), minor (tonic + 9)};
    };
    auto minorKey = [] (gs::SongSpec& s, int tonic)
    {
        s.tonic = tonic;
        s.minorKey = true;
        s.verse = {minor (tonic), major (tonic + 8), major (tonic + 3), seventh (major (tonic + 7))};
        s.chorus = {seventh (minor (tonic + 5)), minor (tonic), major (tonic + 10), major (tonic + 7)};
    };

    {
        // The plain 4/4 song that was once read as 6/8: kick on 1 and 3, snare on 2 and 4, eighth
        // hats, bass on every quarter, pad and arpeggio over I IV vi V I IV V I in D major.
        gs::SongSpec s;
        s.name = "4/4 124 D I-IV-vi-V";
        s.group = "4/4";
        s.tempo = 124.0;
        s.tonic = 2;
        s.verse = {major (2), major (7), minor (11), major (9), major (2), major (7), major (9), major (2)};
        s.sectionBars = 1 << 20; // one section
        add (s, 180.0);
        // The same song with its hats muted and a louder arpeggio that walks on through the chord
        // tones over the bar lines, a figure of three eighths against the bar of eight. The downbeat
        // analysis finds its similarity between one and two bars flat within 0.005, and the teeth of
        // three beats per bar stood a hair above their neighbours, so it was read at 3 x 60 / 3.87 s
        // = 46.5, doubled to 93 quarter notes per minute. Teeth within the comb's ripple are now a
        // tie, read as four beats.
        s.name = "4/4 124 D no hats, arp. x3";
        s.hats = false;
        s.arpeggioAcrossBars = true;
        s.arpeggioVelocity = 0.9;
        s.padVelocity = 0.55;
        s.bassLength = 0.8;
        add (s, 180.0);
        specs.back().seed = 1;
    }
    {
        gs::SongSpec s;
        s.name = "4/4 96 Am -20c";
        s.group = "4/4";
        s.tempo = 96.0;
        s.tuningCents = -20.0;
        minorKey (s, 9);
        add (s, 200.0);
    }
    {
        gs::SongSpec s;
        s.name = "4/4 150 Eb +30c";
        s.group = "4/4";
        s.tempo = 150.0;
        s.tuningCents = 30.0;
        majorKey (s, 3);
        add (s, 160.0);
    }
    {
        gs::SongSpec s;
        s.name = "4/4 60 F";
        s.group = "4/4";
        s.tempo = 60.0;
        majorKey (s, 5);
        add (s, 200.0);
    }
    {
        gs::SongSpec s;
        s.name = "4/4 180 Bm +10c";
        s.group = "4/4";
        s.tempo = 180.0;
        s.tuningCents = 10.0;
        minorKey (s, 11);
        add (s, 150.0);
    }
    {
        gs::SongSpec s;
        s.name = "4/4 120 off-beat hats G";
        s.group = "off-beat";
        s.tempo = 120.0;
        s.offbeatHats = true;
        majorKey (s, 7);
        add (s, 180.0);
    }
    {
        gs::SongSpec s;
        s.name = "4/4 112 off-beat bass Em -10c";
        s.group = "off-beat";
        s.tempo = 112.0;
        s.offbeatBass = true;
        s.offbeatHats = true;
        s.tuningCents = -10.0;
        minorKey (s, 4);
        add (s, 180.0);
    }
    {
        // Each bar's chord comes in on the last "and" of the bar before, as pop songs often do; the
        // tracker's own downbeat follows the chord onto the "and".
        gs::SongSpec s;
        s.name = "4/4 104 off-beat, pushed C";
        s.group = "off-beat";
        s.tempo = 104.0;
        s.offbeatHats = true;
        s.pushedChords = true;
        s.tuningCents = 20.0;
        majorKey (s, 0);
        add (s, 160.0);
    }
    {
        gs::SongSpec s;
        s.name = "4/4 100 swing Bb";
        s.group = "swing";
        s.tempo = 100.0;
        s.swing = 0.64;
        majorKey (s, 10);
        add (s, 180.0);
    }
    {
        gs::SongSpec s;
        s.name = "4/4 140 swing Dm +25c";
        s.group = "swing";
        s.tempo = 140.0;
        s.swing = 0.6;
        s.tuningCents = 25.0;
        minorKey (s, 2);
        add (s, 150.0);
    }
    {
        gs::SongSpec s;
        s.name = "3/4 132 C";
        s.group = "odd metre";
        s.beatsPerBar = 3;
        s.tempo = 132.0;
        majorKey (s, 0);
        add (s, 150.0);
    }
    {
        gs::SongSpec s;
        s.name = "3/4 90 upbeat 1 Gm -30c";
        s.group = "odd metre";
        s.beatsPerBar = 3;
        s.tempo = 90.0;
        s.pickupBeats = 1;
        s.tuningCents = -30.0;
        minorKey (s, 7);
        add (s, 180.0);
    }
    {
        gs::SongSpec s;
        s.name = "6/8 90 A";
        s.group = "odd metre";
        s.beatsPerBar = 6;
        s.beatUnit = 8;
        s.pulseGroups = {3, 3};
        s.tempo = 90.0;
        majorKey (s, 9);
        add (s, 160.0);
    }
    {
        gs::SongSpec s;
        s.name = "5/4 120 upbeat 2 E";
        s.group = "odd metre";
        s.beatsPerBar = 5;
        s.pulseGroups = {6, 4};
        s.tempo = 120.0;
        s.pickupBeats = 2;
        majorKey (s, 4);
        add (s, 180.0);
    }
    {
        gs::SongSpec s;
        s.name = "7/8 105 C#m +15c";
        s.group = "odd metre";
        s.beatsPerBar = 7;
        s.beatUnit = 8;
        s.pulseGroups = {2, 2, 3};
        s.tempo = 105.0;
        s.tuningCents = 15.0;
        minorKey (s, 1);
        add (s, 160.0);
    }
    {
        gs::SongSpec s;
        s.name = "4/4 100 to 120 Ab";
        s.group = "tempo change";
        s.tempo = 100.0;
        s.changedTempo = 120.0;
        majorKey (s, 8);
        s.bars = 0;
        add (s, 200.0);
        specs.back().changeBar = specs.back().bars / 2;
    }
    {
        gs::SongSpec s;
        s.name = "4/4 90 no drums F#m +5c";
        s.group = "no drums";
        s.tempo = 90.0;
        s.drums = false;
        s.tuningCents = 5.0;
        minorKey (s, 6);
        add (s, 180.0);
    }
    {
        // More plain 4/4 songs whose eighth-note arpeggio is as strong as the drums or stronger, with
        // and without hats: each bar's comb is then about as flat as the one above.
        gs::SongSpec s;
        s.name = "4/4 112 G no hats, arp. x3";
        s.group = "4/4 arpeggio";
        s.tempo = 112.0;
        majorKey (s, 7);
        s.hats = false;
        s.arpeggioAcrossBars = true;
        s.arpeggioVelocity = 0.9;
        s.padVelocity = 0.55;
        add (s, 180.0);
        s.name = "4/4 132 Am loud arp. x3 -15c";
        s.tempo = 132.0;
        s.tuningCents = -15.0;
        minorKey (s, 9);
        s.hats = true;
        s.arpeggioVelocity = 1.0;
        add (s, 160.0);
        s.name = "4/4 96 Eb no hats, loud arp.";
        s.tempo = 96.0;
        s.tuningCents = 0.0;
        majorKey (s, 3);
        s.hats = false;
        s.arpeggioAcrossBars = false;
        s.arpeggioVelocity = 0.9;
        s.bassLength = 0.8;
        add (s, 200.0);
        // Its similarity at two bars stands 0.002 above one bar's, within the comb's ripple: it was
        // read at 70 on two-bar bars until a bar tie went to the shorter bar.
        s.name = "4/4 140 F#m no hats, arp. x3";
        s.tempo = 140.0;
        minorKey (s, 6);
        s.arpeggioAcrossBars = true;
        add (s, 150.0);
    }
    {
        // Chords pushed onto the last "and" of the bar, so that the tracker's own beats fall on the
        // "and", over a bass on every eighth note, as loud on the "and" as on the beat: the quarter
        // notes carry the stronger onsets, from quiet drums or (with open hats on the "and") the kick
        // and snare.
        gs::SongSpec s;
        s.name = "4/4 100 pushed, 8th bass C";
        s.group = "off-beat";
        s.tempo = 100.0;
        majorKey (s, 0);
        s.pushedChords = true;
        s.eighthBass = true;
        s.drumLevel = 0.5;
        add (s, 180.0);
        specs.back().seed = 24;
        s.name = "4/4 100 pushed, 8th bass, hats C";
        s.drumLevel = 1.0;
        s.offbeatHats = true;
        add (s, 180.0);
        specs.back().seed = 25;
    }
    // Harder material: pads and arpeggios over quiet drums that blur the onsets, upbeats, a quiet
    // intro before a loud chorus, chord changes off the bar lines.
    {
        gs::SongSpec s;
        s.name = "4/4 108 dense Dm";
        s.group = "dense";
        s.tempo = 108.0;
        minorKey (s, 2);
        s.padVelocity = 0.8;
        s.arpeggioVelocity = 0.6;
        s.drumLevel = 0.4;
        add (s, 180.0);
        s.name = "4/4 126 dense, arp. x3 A +10c";
        s.tempo = 126.0;
        s.tuningCents = 10.0;
        majorKey (s, 9);
        s.padVelocity = 0.75;
        s.arpeggioVelocity = 0.7;
        s.arpeggioAcrossBars = true;
        s.drumLevel = 0.35;
        add (s, 170.0);
    }
    {
        gs::SongSpec s;
        s.name = "4/4 100 upbeat 3 Bb";
        s.group = "upbeat";
        s.tempo = 100.0;
        s.pickupBeats = 3;
        majorKey (s, 10);
        add (s, 180.0);
        s.name = "4/4 116 upbeat 1 Em -20c";
        s.tempo = 116.0;
        s.pickupBeats = 1;
        s.tuningCents = -20.0;
        minorKey (s, 4);
        add (s, 170.0);
    }
    {
        gs::SongSpec s;
        s.name = "4/4 120 quiet intro C";
        s.group = "quiet intro";
        s.tempo = 120.0;
        majorKey (s, 0);
        s.introBars = 8;
        s.introGain = 0.15;
        s.padVelocity = 0.45;
        add (s, 180.0);
    }
    {
        // The bass follows the chords; the drums mark the bar as in a song with late chords: the
        // kick on 1 alone (none on 3), the snare on 2 and 4. The chord changes lead the analysis's
        // novelty half a bar off, and the kick brings the downbeat back.
        gs::SongSpec s;
        s.name = "4/4 92 chords on 3 G";
        s.group = "late chords";
        s.tempo = 92.0;
        majorKey (s, 7);
        s.lateChordPulses = 4;
        s.kickOnThree = false;
        add (s, 200.0);
        s.name = "4/4 110 chords on 2-and Fm";
        s.tempo = 110.0;
        minorKey (s, 5);
        s.lateChordPulses = 3;
        add (s, 180.0);
    }
    {
        // One-drop: the kick and the snare together on beat 3 alone, the chords changing on 1, the
        // bass leaving beat 1 (or on 1 and 3), eighth hats. The low band stands highest on beat 3,
        // where nothing else marks a bar line.
        gs::SongSpec s;
        s.name = "4/4 75 one-drop Am";
        s.group = "one-drop";
        s.tempo = 75.0;
        minorKey (s, 9);
        s.oneDrop = true;
        s.bassPulses = {2, 4, 6};
        add (s, 200.0);
        s.name = "4/4 75 one-drop, bass 1+3 D";
        majorKey (s, 2);
        s.bassPulses = {0, 4};
        add (s, 200.0);
    }
    {
        // One-drop as it is played: the kick and a rim shot together on beat 3, a chop of the chord
        // on beats 2 and 4 (which gives beat 3's upper band no more than about 1.2 to 1.7 times the
        // onsets of the beats beside it), eighth hats, and the bass leaving beat 1 (root, fifth, root
        // on beats 2, 3 and 4) or playing it (root on 1, 2 and 4, the fifth on 3).
        gs::SongSpec s;
        s.group = "one-drop, chops";
        s.oneDrop = true;
        s.rimShot = true;
        s.chops = true;
        s.arpeggio = false;
        const struct
        {
            const char* name;
            double tempo;
            int tonic;
            bool minorKey;
            bool bassOnOne;
        } songs[] = {{"4/4 68 one-drop, chops Gm", 68.0, 7, true, false},
                     {"4/4 75 one-drop, chops Am", 75.0, 9, true, false},
                     {"4/4 88 one-drop, chops Em", 88.0, 4, true, false},
                     {"4/4 68 one-drop, chops, bass 1 C", 68.0, 0, false, true},
                     {"4/4 75 one-drop, chops, bass 1 Dm", 75.0, 2, true, true},
                     {"4/4 88 one-drop, chops, bass 1 F", 88.0, 5, false, true}};
        for (const auto& song : songs)
        {
            s.name = song.name;
            s.tempo = song.tempo;
            if (song.minorKey)
                minorKey (s, song.tonic);
            else
                majorKey (s, song.tonic);
            s.bassPulses = song.bassOnOne ? std::vector<int>{0, 2, 4, 6} : std::vector<int>{2, 4, 6};
            s.bassFifths = {4};
            add (s, 200.0);
        }
    }
    {
        // The low band and the rest of the band on different eighths: a bass line on the "and" under
        // hats on the quarter notes, and a bass line on the quarter notes under open hats on the
        // "and"; no kick or snare.
        gs::SongSpec s;
        s.name = "4/4 100 bass on the and Bb";
        s.group = "low band apart";
        s.tempo = 100.0;
        majorKey (s, 10);
        s.kickAndSnare = false;
        s.offbeatBass = true;
        s.hatsOnTheBeatOnly = true;
        add (s, 180.0);
        s.name = "4/4 118 hats on the and Gm";
        s.tempo = 118.0;
        minorKey (s, 7);
        s.offbeatBass = false;
        s.hatsOnTheBeatOnly = false;
        s.hatsOnTheAndOnly = true;
        add (s, 180.0);
    }
    {
        // Grooves whose beat 1 is the kick's against busy off-beats. Bossa nova: the kick on 1 and on
        // the "and" of 2 (and of 4), rim clicks of a clave with one on beat 1, a shaker on every
        // eighth, a guitar comping on the "and"s. Samba: the kick on 1 and 3 with pick-ups on the
        // "and" of 2 and 4, open hats on the "and"s. A country two-beat with a pickup beat: the bass
        // alternating root and fifth on 1 and 3 with the kick, the snare on 2 and 4, the guitar's
        // boom-chicka on 2, its "and", 4 and its "and". A polka: oom on 1 and 3, pah on 2 and 4 and
        // the "and"s. A march: the bass drum on 1 and 3, the snare on 2 and 4 and every "and".
        gs::SongSpec s;
        s.group = "kick on 1";
        s.arpeggio = false;
        s.chops = true;
        s.padVelocity = 0.35;
        // Each pattern is the bar's eight pulses, "x" where the part plays.
        const struct
        {
            const char* name;
            double tempo;
            int tonic;
            bool minorKey;
            int pickupBeats;
            const char *kick, *snare, *rim, *bass, *bassFifths, *chops;
            bool offbeatHats;
        } songs[] = {
            // clang-format off
            // name                          tempo  tonic, minor, upbeat; kick, snare, rim, bass, its fifths, chops; open hats
            {"4/4 132 bossa Dm",              132.0, 2, true,  0, "x..xx..x", "........", "x..x..x.", "x..xx..x", "...x...x", ".x.xx.x.", false},
            {"4/4 118 bossa G",               118.0, 7, false, 0, "x..xx..x", "........", "x..x..x.", "x..xx..x", "...x...x", ".xx.x.xx", false},
            {"4/4 100 samba C",               100.0, 0, false, 0, "x..xx..x", "..x...x.", "........", "x..xx..x", "....x...", ".x.x.x.x", true},
            {"4/4 150 two-beat, upbeat 1 A",  150.0, 9, false, 1, "x...x...", "..x...x.", "........", "x...x...", "....x...", "..xx..xx", false},
            {"4/4 112 two-beat, upbeat 1 E",  112.0, 4, false, 1, "x...x...", "..x...x.", "........", "x...x...", "....x...", "..xx..xx", true},
            {"4/4 120 polka F",               120.0, 5, false, 0, "x...x...", "........", "........", "x...x...", "....x...", ".xxx.xxx", false},
            {"4/4 116 march, upbeat 1 Bb",    116.0, 10, false, 1, "x...x...", ".xxx.xxx", "........", "x...x...", "....x...", "..x...x.", false},
            // clang-format on
        };
        for (const auto& song : songs)
        {
            s.name = song.name;
            s.tempo = song.tempo;
            if (song.minorKey)
                minorKey (s, song.tonic);
            else
                majorKey (s, song.tonic);
            s.pickupBeats = song.pickupBeats;
            s.kickPulses = pulsesOf (song.kick);
            s.snarePulses = pulsesOf (song.snare);
            s.rimPulses = pulsesOf (song.rim);
            s.bassPulses = pulsesOf (song.bass);
            s.bassFifths = pulsesOf (song.bassFifths);
            s.chopPulses = pulsesOf (song.chops);
            s.offbeatHats = song.offbeatHats;
            add (s, 180.0);
        }
    }
    {
        // Slow songs that a listener may count at twice their tempo, their kick with a beater's click:
        // a soul ballad (kick on 1 and the "and" of 2, snare on 2 and 4, a pad and an eighth
        // arpeggio), a ballad with its bass on 1 and 3 alone, one with the kick on 1 alone, and
        // one-drops at 72 and 80 (chops on 2 and 4). Shown at the double tempo, the bar lines belong
        // on the song's beats 1 and 3.
        gs::SongSpec s;
        s.group = "double tempo";
        s.name = "4/4 64 soul ballad Eb";
        s.tempo = 64.0;
        majorKey (s, 3);
        s.kickPulses = {0, 3};
        s.snarePulses = {2, 6};
        s.bassPulses = {0, 3, 4, 6};
        s.kickClick = 0.3;
        add (s, 200.0);
        s.name = "4/4 58 ballad, bass 1+3 Am";
        s.tempo = 58.0;
        minorKey (s, 9);
        s.kickPulses = {0, 4};
        s.snarePulses = {2, 6};
        s.bassPulses = {0, 4};
        s.arpeggioVelocity = 0.55;
        add (s, 200.0);
        s.name = "4/4 66 ballad, kick 1 Db";
        s.tempo = 66.0;
        majorKey (s, 1);
        s.kickPulses = {0};
        s.bassPulses = {0, 2, 4, 6};
        s.arpeggioVelocity = 0.4;
        add (s, 200.0);
        s = {};
        s.group = "double tempo";
        s.oneDrop = true;
        s.rimShot = true;
        s.chops = true;
        s.arpeggio = false;
        s.bassFifths = {4};
        s.name = "4/4 80 one-drop, chops, bass 1 Bb";
        s.tempo = 80.0;
        majorKey (s, 10);
        s.bassPulses = {0, 2, 4, 6};
        add (s, 200.0);
        s.name = "4/4 72 one-drop, chops Cm";
        s.tempo = 72.0;
        minorKey (s, 0);
        s.bassPulses = {2, 4, 6};
        add (s, 200.0);
    }
    {
        // One-drops in minor keys whose chord part is thin against the bass: no pad, only the chops
        // (short on 2 and 4, or held), over a bass of roots; every chord minor, or the key's own.
        // With an organ on the "and"s beside the chops, the third sounds more.
        gs::SongSpec s;
        s.group = "minor one-drop";
        s.oneDrop = true;
        s.rimShot = true;
        s.chops = true;
        s.arpeggio = false;
        s.pad = false;
        const struct
        {
            const char* name;
            double tempo;
            int tonic;
            bool allMinor, bassOnOne;
            double chopLength;
            std::vector<int> chops;
        } songs[] = {
            {"4/4 75 one-drop, thin Am-Dm-Em", 75.0, 9, true, false, 0.45, {2, 6}},
            {"4/4 68 one-drop, thin, bass 1 Gm", 68.0, 7, true, true, 0.45, {2, 6}},
            {"4/4 82 one-drop, thin, held Bm", 82.0, 11, true, false, 0.9, {2, 6}},
            {"4/4 75 one-drop, thin Em key", 75.0, 4, false, true, 0.45, {2, 6}},
            {"4/4 75 one-drop, organ Am-Dm-Em", 75.0, 9, true, false, 0.9, {1, 2, 3, 5, 6, 7}},
        };
        for (const auto& song : songs)
        {
            s.name = song.name;
            s.tempo = song.tempo;
            minorKey (s, song.tonic);
            if (song.allMinor)
            {
                s.verse = {minor (song.tonic), minor (song.tonic + 5), minor (song.tonic + 7),
                           minor (song.tonic)};
                s.chorus = {minor (song.tonic + 5), minor (song.tonic), minor (song.tonic + 7),
                            minor (song.tonic + 7)};
            }
            s.bassPulses = song.bassOnOne ? std::vector<int>{0, 2, 4, 6} : std::vector<int>{2, 4, 6};
            s.chopLength = song.chopLength;
            s.chopPulses = song.chops;
            add (s, 200.0);
        }
    }
    {
        // Without a bass: the one-drop above, and a pop song of pad, arpeggio and drums.
        gs::SongSpec s;
        s.group = "no bass";
        s.name = "4/4 75 one-drop, no bass Am-Dm-Em";
        s.tempo = 75.0;
        minorKey (s, 9);
        s.verse = {minor (9), minor (2), minor (4), minor (9)};
        s.chorus = {minor (2), minor (9), minor (4), minor (4)};
        s.oneDrop = true;
        s.rimShot = true;
        s.chops = true;
        s.arpeggio = false;
        s.pad = false;
        s.bass = false;
        add (s, 200.0);
        s = {};
        s.group = "no bass";
        s.name = "4/4 108 no bass D";
        s.tempo = 108.0;
        majorKey (s, 2);
        s.bass = false;
        add (s, 180.0);
    }
    {
        // Three against four at 90 to 120: waltzes (bass on 1, chords on 2 and 3), and 4/4 whose bass
        // and kick play a figure of 3 + 3 + 2 eighths, whose two-second bar a bar of three beats at
        // 90 fills as well.
        gs::SongSpec s;
        s.group = "3 against 4";
        s.arpeggio = false;
        s.chops = true;
        s.name = "3/4 100 waltz F";
        s.beatsPerBar = 3;
        s.tempo = 100.0;
        majorKey (s, 5);
        s.kickPulses = {0};
        s.snarePulses = {2, 4};
        s.bassPulses = {0};
        s.chopPulses = {2, 4};
        add (s, 180.0);
        s.name = "3/4 118 waltz Dm";
        s.tempo = 118.0;
        minorKey (s, 2);
        add (s, 180.0);
        s = {};
        s.group = "3 against 4";
        s.name = "4/4 120 3+3+2 bass G";
        s.tempo = 120.0;
        majorKey (s, 7);
        s.kickPulses = {0, 3, 6};
        s.snarePulses = {4};
        s.bassPulses = {0, 3, 6};
        add (s, 180.0);
        s.name = "4/4 94 3+3+2 bass Cm";
        s.tempo = 94.0;
        minorKey (s, 0);
        add (s, 180.0);
    }
    return specs;
}

//==============================================================================
// Scoring.

std::vector<double> trimmed (const std::vector<double>& events)
{
    std::vector<double> kept;
    for (const double t : events)
        if (t >= kTrimSeconds)
            kept.push_back (t);
    return kept;
}

/** F-measure of estimated against reference events within the window, each event matched at most
    once, with the largest matching (augmenting paths, as mir_eval's match_events): a greedy match
    loses pairs when the window spans several events, as section boundaries within 3 s do. */
double fMeasure (const std::vector<double>& reference, const std::vector<double>& estimate, double window)
{
    if (reference.empty() || estimate.empty())
        return 0.0;
    // The references within the window of each estimate (both sorted).
    std::vector<std::vector<size_t>> near (estimate.size());
    for (size_t e = 0, first = 0; e < estimate.size(); ++e)
    {
        while (first < reference.size() && reference[first] < estimate[e] - window)
            ++first;
        for (size_t r = first; r < reference.size() && reference[r] <= estimate[e] + window; ++r)
            near[e].push_back (r);
    }
    std::vector<int> matchOfReference (reference.size(), -1);
    std::vector<int> visited (reference.size(), -1);
    std::function<bool (size_t, int)> augment = [&] (size_t e, int round)
    {
        for (const size_t r : near[e])
        {
            if (visited[r] == round)
                continue;
            visited[r] = round;
            if (matchOfReference[r] < 0 || augment (static_cast<size_t> (matchOfReference[r]), round))
            {
                matchOfReference[r] = static_cast<int> (e);
                return true;
            }
        }
        return false;
    };
    int hits = 0;
    for (size_t e = 0; e < estimate.size(); ++e)
        hits += augment (e, static_cast<int> (e)) ? 1 : 0;
    const double precision = static_cast<double> (hits) / static_cast<double> (estimate.size());
    const double recall = static_cast<double> (hits) / static_cast<double> (reference.size());
    return hits == 0 ? 0.0 : 2.0 * precision * recall / (precision + recall);
}

double beatF (const std::vector<double>& reference, const std::vector<double>& estimate)
{
    return fMeasure (trimmed (reference), trimmed (estimate), kBeatWindow);
}

bool tempoWithin (double estimate, double reference)
{
    return reference > 0.0 && std::abs (estimate - reference) <= kTempoTolerance * reference;
}

bool tempoAnyLevel (double estimate, double reference)
{
    for (const double factor : {1.0 / 3.0, 0.5, 1.0, 2.0, 3.0})
        if (tempoWithin (estimate, reference * factor))
            return true;
    return false;
}

/** Root and quality of a chord under the major/minor reduction; -1 for none. */
struct MajMin
{
    int root = -1;
    bool minor = false;
};

MajMin reduce (const ostrel::MusicTheory::Chord& chord)
{
    const auto root = chord.getRoot();
    if (root == ostrel::MusicTheory::PitchClass::none)
        return {};
    bool minorThird = false, majorThird = false, fifth = false;
    for (const auto& interval : chord.getType().getIntervals())
    {
        minorThird = minorThird || interval.getNumSemitones() == 3;
        majorThird = majorThird || interval.getNumSemitones() == 4;
        fifth = fifth || interval.getNumSemitones() == 7;
    }
    if (!fifth || minorThird == majorThird)
        return {};
    return {root.getChromaIndex(), minorThird};
}

/** The share of the reference chords' time that an estimate of the same root and quality covers. */
double chordOverlap (const gs::Song& song, const std::map<double, ostrel::MusicTheory::Chord>& estimate)
{
    double total = 0.0, matched = 0.0;
    for (const auto& reference : song.chords)
    {
        total += reference.end - reference.start;
        for (auto it = estimate.begin(); it != estimate.end(); ++it)
        {
            const double from = std::max (it->first, reference.start);
            const auto next = std::next (it);
            const double to = std::min (next == estimate.end() ? song.seconds : next->first, reference.end);
            const auto e = reduce (it->second);
            if (to > from && e.root == reference.chord.root && e.minor == reference.chord.minor)
                matched += to - from;
        }
    }
    return total > 0.0 ? matched / total : 0.0;
}

/** With VENDRALL_ACCURACY_MISSES=1, prints the stretches of a song's chord time that the estimate
    misses: from, to, the true chord and the one shown (root 0 to 11, m for minor, - for none). */
void printChordMisses (const gs::Song& song, const std::map<double, ostrel::MusicTheory::Chord>& estimate)
{
    const char* misses = std::getenv ("VENDRALL_ACCURACY_MISSES");
    if (misses == nullptr || std::string (misses) != "1")
        return;
    auto label = [] (int root, bool minor)
    { return root < 0 ? std::string ("-") : std::to_string (root) + (minor ? "m" : ""); };
    for (const auto& reference : song.chords)
        for (auto it = estimate.begin(); it != estimate.end(); ++it)
        {
            const double from = std::max (it->first, reference.start);
            const auto next = std::next (it);
            const double to = std::min (next == estimate.end() ? song.seconds : next->first, reference.end);
            const auto e = reduce (it->second);
            if (to > from && !(e.root == reference.chord.root && e.minor == reference.chord.minor))
                std::printf ("  miss %-30s %8.3f %8.3f %5s as %5s\n", song.spec.name.c_str(), from, to,
                             label (reference.chord.root, reference.chord.minor).c_str(),
                             label (e.root, e.minor).c_str());
        }
}

double boundaryF (const gs::Song& song, const std::vector<double>& starts)
{
    auto withEnd = [&song] (std::vector<double> b)
    {
        b.push_back (song.seconds);
        return b;
    };
    return fMeasure (withEnd (song.sectionStarts), withEnd (starts), kBoundaryWindow);
}

struct Scores
{
    double beatF = 0.0, downbeatF = 0.0, tempo1 = 0.0, tempo2 = 0.0, key = 0.0, cents = 0.0, chords = 0.0,
           sections = 0.0;
    // Peers; negative where a peer gives nothing.
    double qmBeatF = -1.0, qmDownbeatF = -1.0, qmDownbeatFour = -1.0, qmTempo1 = -1.0, qmTempo2 = -1.0,
           qmKey = -1.0;
    double aubioBeatF = -1.0, aubioTempo1 = -1.0, aubioTempo2 = -1.0;
    std::string found; // what the program said: metre and tempo
};

//==============================================================================
// The program's initial analysis.

class MemoryReaderFactory : public AudioFormatReaderFactory
{
public:
    MemoryReaderFactory (const std::vector<float>& left, const std::vector<float>& right, double rate)
    {
        juce::AudioBuffer<float> buffer (2, static_cast<int> (left.size()));
        buffer.copyFrom (0, 0, left.data(), buffer.getNumSamples());
        buffer.copyFrom (1, 0, right.data(), buffer.getNumSamples());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (data, false), rate, 2, 32, {}, 0));
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }
    juce::URL getURL() const override { return juce::URL (juce::File ("/bench/generated.wav")); }
    juce::String getContentHash() override { return {}; }
    bool isLocal() const override { return true; }
    void readMetadataAsync (juce::ThreadPool&, ostrel::CancellationToken,
                            std::function<void (const FileMetadata&)>) override
    {
    }
    void prepareAsync (juce::ThreadPool&, ostrel::CancellationToken,
                       std::function<void (const juce::Result&)>) override
    {
    }
    std::unique_ptr<juce::AudioFormatReader> createPreparedReader() override
    {
        juce::WavAudioFormat wav;
        return std::unique_ptr<juce::AudioFormatReader> (
            wav.createReaderFor (new juce::MemoryInputStream (data, false), true));
    }
    std::unique_ptr<juce::AudioFormatReader> createReader() override { return createPreparedReader(); }

private:
    juce::MemoryBlock data;
};

InitialAnalyzer::AnalysisResult analyse (const std::vector<float>& left, const std::vector<float>& right,
                                         double rate)
{
    MemoryReaderFactory factory (left, right, rate);
    InitialAnalyzer::AnalysisResult delivered;
    ostrel::CancellationTokenSource source;
    std::atomic<bool> done{false};
    InitialAnalyzer analyzer (factory, source.createToken(),
                              [&delivered] (InitialAnalyzer::AnalysisResult r)
                              { delivered = std::move (r); });
    // This thread is the message thread that the finish steps and the delivery post to.
    std::thread job (
        [&]
        {
            analyzer.run();
            done = true;
        });
    while (!done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    job.join();
    return delivered;
}

/** The beats the program's time signature shows: every other pulse in a bar of an even number of
    eighths, every pulse otherwise; and its downbeats. */
struct ShownBeats
{
    std::vector<double> beats, downbeats;
};

ShownBeats shownBeats (const InitialAnalyzer::AnalysisResult& r)
{
    const auto& a = r.analysis;
    const int step = a.numEighthNotesPerBar % 2 == 0 ? 2 : 1;
    ShownBeats shown;
    for (const auto& [time, index] : a.beats)
    {
        if (index % step == 0)
            shown.beats.push_back (time);
        if (index == 0)
            shown.downbeats.push_back (time);
    }
    return shown;
}

std::string metreAndTempo (const InitialAnalyzer::AnalysisResult& r)
{
    const int eighths = r.analysis.numEighthNotesPerBar;
    return (eighths % 2 == 0 ? std::to_string (eighths / 2) + "/4" : std::to_string (eighths) + "/8") + " " +
           std::to_string (static_cast<int> (std::lround (r.analysis.tempo)));
}

void scoreProgram (const gs::Song& song, const InitialAnalyzer::AnalysisResult& r, Scores& s)
{
    const auto& a = r.analysis;
    const auto [beats, downbeats] = shownBeats (r);
    std::vector<double> starts;
    for (const auto& section : a.sections)
        starts.push_back (section.first);
    s.beatF = beatF (song.beats, beats);
    s.downbeatF = beatF (song.downbeats, downbeats);
    s.tempo1 = tempoWithin (a.tempo, song.tempo) ? 1.0 : 0.0;
    s.tempo2 = tempoAnyLevel (a.tempo, song.tempo) ? 1.0 : 0.0;
    const auto tonic = r.initialKey.getTonic();
    s.key = tonic == ostrel::MusicTheory::PitchClass::none
                ? 0.0
                : HarmonyBench::mirexKeyScore (song.spec.tonic, song.spec.minorKey, tonic.getChromaIndex(),
                                               r.initialKey.getType() != ostrel::MusicTheory::KeyType::major);
    s.cents = r.tuningFrequency.getHz() > 0.0 ? 1200.0 * std::log2 (r.tuningFrequency.getHz() / song.tuningHz)
                                              : 0.0;
    s.chords = chordOverlap (song, a.chords);
    printChordMisses (song, a.chords);
    if (s.key < 1.0 && std::getenv ("VENDRALL_ACCURACY_MISSES") != nullptr)
        std::printf ("  key %s: found %d%s\n", song.spec.name.c_str(),
                     tonic == ostrel::MusicTheory::PitchClass::none ? -1 : tonic.getChromaIndex(),
                     r.initialKey.getType() != ostrel::MusicTheory::KeyType::major ? "m" : "");
    s.sections = boundaryF (song, starts);
    s.found = metreAndTempo (r);
}

//==============================================================================
// The peers, on the mono mix.

std::vector<float> monoMix (const gs::Song& song)
{
    std::vector<float> mono (song.left.size());
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = 0.5f * (song.left[i] + song.right[i]);
    return mono;
}

/** A peer's beats (seconds) and tempo (beats per minute). */
struct PeerBeats
{
    std::vector<double> beats;
    double tempo = 0.0;
    std::vector<double> positions; // qm-dsp's beats in detection-function frames, for its bar tracker
};

#if VENDRALL_HAVE_QMDSP
constexpr unsigned kQmStep = 512;

/** qm-dsp's beat tracker as its bar and beat tracker runs it: complex spectral difference, TempoTrackV2. */
PeerBeats qmDspBeats (const std::vector<float>& x, double sampleRate)
{
    const auto rate = static_cast<float> (sampleRate);
    constexpr unsigned kStep = kQmStep, kFrame = 1024;
    DFConfig config;
    config.stepSize = kStep;
    config.frameLength = kFrame;
    config.DFType = DF_COMPLEXSD;
    config.dbRise = 3.0;
    config.adaptiveWhitening = false;
    config.whiteningRelaxCoeff = -1.0;
    config.whiteningFloor = -1.0;
    DetectionFunction df (config);
    std::vector<double> frame (kFrame), values;
    for (size_t start = 0; start + kFrame <= x.size(); start += kStep)
    {
        std::copy_n (x.data() + start, kFrame, frame.begin());
        const double v = df.processTimeDomain (frame.data());
        values.push_back (std::isfinite (v) ? v : 0.0);
    }
    // As qm-dsp's bar and beat tracker does: the first two values are dropped.
    std::vector<double> function (values.begin() + std::min<size_t> (2, values.size()), values.end());
    TempoTrackV2 tracker (rate, kStep);
    std::vector<double> periods (function.size(), 0.0), tempi, positions;
    tracker.calculateBeatPeriod (function, periods, tempi);
    tracker.calculateBeats (function, periods, positions);
    PeerBeats found;
    for (const double p : positions)
        found.beats.push_back ((p + 2.0) * kStep / sampleRate);
    std::vector<double> sorted = tempi;
    std::sort (sorted.begin(), sorted.end());
    found.tempo = sorted.empty() ? 0.0 : sorted[sorted.size() / 2];
    found.positions = positions;
    return found;
}

void scoreQmDsp (const gs::Song& song, const std::vector<float>& x, Scores& s)
{
    const auto rate = static_cast<float> (song.spec.sampleRate);
    constexpr unsigned kStep = kQmStep;
    const auto tracked = qmDspBeats (x, song.spec.sampleRate);
    const auto& beats = tracked.beats;
    const auto& positions = tracked.positions;
    const double tempo = tracked.tempo;

    // The bar tracker told the song's true beats per bar (an oracle no user gives it), and with its
    // default of four.
    auto downbeatsWith = [&] (int beatsPerBar)
    {
        DownBeat downBeat (rate, 16, kStep);
        downBeat.setBeatsPerBar (beatsPerBar);
        for (size_t start = 0; start + kStep <= x.size(); start += kStep)
            downBeat.pushAudioBlock (x.data() + start);
        std::vector<double> beatFrames;
        for (const double p : positions)
            beatFrames.push_back (p + 2.0);
        size_t bufferedLength = 0;
        const float* buffered = downBeat.getBufferedAudio (bufferedLength);
        std::vector<int> found;
        downBeat.findDownBeats (buffered, bufferedLength, beatFrames, found);
        std::vector<double> downbeats;
        for (const int index : found)
            if (index >= 0 && static_cast<size_t> (index) < beats.size())
                downbeats.push_back (beats[static_cast<size_t> (index)]);
        return downbeats;
    };

    s.qmBeatF = beatF (song.beats, beats);
    s.qmDownbeatF = beatF (song.downbeats, downbeatsWith (song.spec.beatsPerBar));
    s.qmDownbeatFour = beatF (song.downbeats, downbeatsWith (4));
    s.qmTempo1 = tempoWithin (tempo, song.tempo) ? 1.0 : 0.0;
    s.qmTempo2 = tempoAnyLevel (tempo, song.tempo) ? 1.0 : 0.0;

    // Key: the key reported for most hops; 1 ... 12 major from C, 13 ... 24 minor.
    GetKeyMode keyMode (static_cast<int> (song.spec.sampleRate), 440.0f, 10, 10);
    const size_t block = keyMode.getBlockSize(), hop = keyMode.getHopSize();
    std::vector<double> keyFrame (block);
    std::map<int, int> votes;
    for (size_t start = 0; start + block <= x.size(); start += hop)
    {
        std::copy_n (x.data() + start, block, keyFrame.begin());
        ++votes[keyMode.process (keyFrame.data())];
    }
    const int key = votes.empty()
                        ? 0
                        : std::max_element (votes.begin(), votes.end(),
                                            [] (const auto& a, const auto& b) { return a.second < b.second; })
                              ->first;
    s.qmKey =
        key < 1 ? 0.0
                : HarmonyBench::mirexKeyScore (song.spec.tonic, song.spec.minorKey, (key - 1) % 12, key > 12);
}
#endif

#if VENDRALL_HAVE_AUBIO
PeerBeats aubioBeats (const std::vector<float>& x, double sampleRate)
{
    constexpr unsigned kWindow = 1024, kHop = 512;
    const auto rate = static_cast<unsigned> (sampleRate);
    aubio_tempo_t* tracker = new_aubio_tempo ("default", kWindow, kHop, rate);
    fvec_t* in = new_fvec (kHop);
    fvec_t* out = new_fvec (1);
    std::vector<double> beats;
    for (size_t start = 0; start + kHop <= x.size(); start += kHop)
    {
        std::copy_n (x.data() + start, kHop, in->data);
        aubio_tempo_do (tracker, in, out);
        if (out->data[0] != 0.0f)
            beats.push_back (aubio_tempo_get_last_s (tracker));
    }
    const double tempo = aubio_tempo_get_bpm (tracker);
    del_fvec (out);
    del_fvec (in);
    del_aubio_tempo (tracker);
    return {beats, tempo, {}};
}

void scoreAubio (const gs::Song& song, const std::vector<float>& x, Scores& s)
{
    const auto tracked = aubioBeats (x, song.spec.sampleRate);
    s.aubioBeatF = beatF (song.beats, tracked.beats);
    s.aubioTempo1 = tempoWithin (tracked.tempo, song.tempo) ? 1.0 : 0.0;
    s.aubioTempo2 = tempoAnyLevel (tracked.tempo, song.tempo) ? 1.0 : 0.0;
}
#endif

//==============================================================================
// The table.

/** VENDRALL_ACCURACY_FINE=1 prints the figures to three places, to see what moves by less than 0.01. */
bool fine()
{
    const char* value = std::getenv ("VENDRALL_ACCURACY_FINE");
    return value != nullptr && std::string (value) == "1";
}

std::string cell (double v)
{
    char text[16];
    if (v < 0.0)
        std::snprintf (text, sizeof (text), "%6s", "-");
    else
        std::snprintf (text, sizeof (text), fine() ? "%6.3f" : "%6.2f", v);
    return text;
}

void printHeader()
{
    std::printf ("\n%-30s %-9s %6s %6s %6s %6s %6s %6s %6s %6s | %6s %6s %6s %6s %6s %6s | %6s %6s %6s\n",
                 "song", "found", "beatF", "downF", "tmp1", "tmp2", "key", "cents", "chord", "sectF", "qmBtF",
                 "qmDnO", "qmDn4", "qmTp1", "qmTp2", "qmKey", "auBtF", "auTp1", "auTp2");
}

void printRow (const std::string& name, const std::string& found, const Scores& s)
{
    std::printf ("%-30s %-9s %s%s%s%s%s %6.1f %s%s |%s%s%s%s%s%s |%s%s%s\n", name.c_str(), found.c_str(),
                 cell (s.beatF).c_str(), cell (s.downbeatF).c_str(), cell (s.tempo1).c_str(),
                 cell (s.tempo2).c_str(), cell (s.key).c_str(), s.cents, cell (s.chords).c_str(),
                 cell (s.sections).c_str(), cell (s.qmBeatF).c_str(), cell (s.qmDownbeatF).c_str(),
                 cell (s.qmDownbeatFour).c_str(), cell (s.qmTempo1).c_str(), cell (s.qmTempo2).c_str(),
                 cell (s.qmKey).c_str(), cell (s.aubioBeatF).c_str(), cell (s.aubioTempo1).c_str(),
                 cell (s.aubioTempo2).c_str());
}

Scores mean (const std::vector<Scores>& all)
{
    Scores m;
    const double n = static_cast<double> (std::max<size_t> (all.size(), 1));
    auto average = [&all, n] (double Scores::*field)
    {
        double sum = 0.0;
        for (const auto& s : all)
            sum += s.*field;
        return sum / n;
    };
    for (double Scores::*field :
         {&Scores::beatF, &Scores::downbeatF, &Scores::tempo1, &Scores::tempo2, &Scores::key, &Scores::chords,
          &Scores::sections, &Scores::qmBeatF, &Scores::qmDownbeatF, &Scores::qmDownbeatFour,
          &Scores::qmTempo1, &Scores::qmTempo2, &Scores::qmKey, &Scores::aubioBeatF, &Scores::aubioTempo1,
          &Scores::aubioTempo2})
        m.*field = average (field);
    // The tuning error as its mean magnitude.
    double cents = 0.0;
    for (const auto& s : all)
        cents += std::abs (s.cents);
    m.cents = cents / n;
    return m;
}

//==============================================================================
// Real music: recordings that Debian's packages install (bench/real-music.tsv says which and why).
// There is no annotated truth for them; where qm-dsp's and aubio's beat trackers agree on the beat
// phase, the program must agree with them too.

constexpr double kPhaseTempoTolerance = 0.08; // two grids' tempi this close to 1, 2 or 3 times each other
constexpr double kSamePhase = 0.8;            // of the slower grid's beats on the faster grid's beats
// (a tracker whose grid drifts between the two eighths for a fifth of the song is not on one phase)

struct Recording
{
    std::string name, package, version;
    std::vector<std::string> files; // mixed, as the game plays them
    std::string why;
};

std::vector<std::string> split (const std::string& text, const std::string& separator)
{
    std::vector<std::string> parts;
    for (size_t from = 0;;)
    {
        const size_t at = text.find (separator, from);
        parts.push_back (text.substr (from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            return parts;
        from = at + separator.size();
    }
}

/** The list's rows: name, package, version, files joined by " + ", why; lines starting with # are notes. */
std::vector<Recording> recordings()
{
    std::vector<Recording> list;
    const juce::File file (VENDRALL_REAL_MUSIC_LIST);
    juce::StringArray lines;
    file.readLines (lines);
    for (const auto& line : lines)
    {
        const auto fields = split (line.toStdString(), "\t");
        if (line.startsWith ("#") || fields.size() < 5)
            continue;
        list.push_back ({fields[0], fields[1], fields[2], split (fields[3], " + "), fields[4]});
    }
    return list;
}

/** Whether a song or recording of this name is measured: every one, unless VENDRALL_ACCURACY_ONLY holds
    names (or parts of them) joined by "|", for a quick look at a few. */
bool chosen (const std::string& name)
{
    const char* only = std::getenv ("VENDRALL_ACCURACY_ONLY");
    if (only == nullptr || *only == 0)
        return true;
    for (const auto& part : split (only, "|"))
        if (!part.empty() && name.find (part) != std::string::npos)
            return true;
    return false;
}

/** VENDRALL_ACCURACY_PEERS=0 leaves the peers out, VENDRALL_ACCURACY_REAL=0 the real recordings. */
bool enabled (const char* variable)
{
    const char* value = std::getenv (variable);
    return value == nullptr || std::string (value) != "0";
}

/** The recording's files mixed to two channels; empty with the reason where a file cannot be read. */
std::string decode (const Recording& recording, std::vector<float>& left, std::vector<float>& right,
                    double& rate)
{
    juce::AudioFormatManager manager;
    registerAudioFormats (manager);
    rate = 0.0;
    for (const auto& path : recording.files)
    {
        const juce::File file (path);
        if (!file.existsAsFile())
            return "not installed (apt-get install " + recording.package + ")";
        std::unique_ptr<juce::AudioFormatReader> reader (manager.createReaderFor (file));
        if (reader == nullptr)
            return "no reader for " + path;
        if (rate > 0.0 && reader->sampleRate != rate)
            return "its files differ in rate";
        rate = reader->sampleRate;
        const auto length = static_cast<int> (reader->lengthInSamples);
        juce::AudioBuffer<float> buffer (2, length);
        reader->read (&buffer, 0, length, 0, true, true);
        if (left.size() < static_cast<size_t> (length))
        {
            left.resize (static_cast<size_t> (length), 0.0f);
            right.resize (static_cast<size_t> (length), 0.0f);
        }
        for (int i = 0; i < length; ++i)
        {
            left[static_cast<size_t> (i)] += buffer.getSample (0, i);
            right[static_cast<size_t> (i)] += buffer.getSample (reader->numChannels > 1 ? 1 : 0, i);
        }
    }
    return {};
}

double tempoOf (const std::vector<double>& beats)
{
    std::vector<double> intervals;
    for (size_t i = 1; i < beats.size(); ++i)
        intervals.push_back (beats[i] - beats[i - 1]);
    if (intervals.empty())
        return 0.0;
    std::nth_element (intervals.begin(), intervals.begin() + static_cast<long> (intervals.size() / 2),
                      intervals.end());
    return 60.0 / intervals[intervals.size() / 2];
}

/** Where the time t falls in a beat grid: 1 within a quarter of the grid's beat interval from one of
    its beats, 0 between two beats, -1 outside the grid. */
int onTheGrid (double t, const std::vector<double>& grid)
{
    const auto next = std::upper_bound (grid.begin(), grid.end(), t);
    if (next == grid.begin() || next == grid.end())
        return -1;
    const double phase = (t - *(next - 1)) / (*next - *(next - 1));
    return phase < 0.25 || phase > 0.75 ? 1 : 0;
}

/** The ratio of two grids' tempi as 1, 2 or 3 (the faster over the slower), or 0 where it is none of
    them. */
int tempoLevel (const std::vector<double>& a, const std::vector<double>& b)
{
    const double ta = tempoOf (a), tb = tempoOf (b);
    if (!(ta > 0.0 && tb > 0.0))
        return 0;
    const double ratio = std::max (ta, tb) / std::min (ta, tb);
    const double level = std::round (ratio);
    return level > 3.0 || std::abs (ratio - level) > kPhaseTempoTolerance * level ? 0
                                                                                  : static_cast<int> (level);
}

/** Whether two beat grids sit on the same pulses: the share of the slower grid's beats (after the first
    5 s) that fall on the faster grid's beats rather than between them, where the tempi are 1, 2 or 3
    times each other (-1 where they are not). A grid on the other eighth gives about 0, a grid that
    drifts between the two about a half; a phase measured so is not spoilt by the few milliseconds by
    which two trackers place the same beat. */
double samePhase (const std::vector<double>& a, const std::vector<double>& b)
{
    if (tempoLevel (a, b) == 0)
        return -1.0;
    const bool aSlower = tempoOf (a) <= tempoOf (b);
    int on = 0, counted = 0;
    for (const double t : trimmed (aSlower ? a : b))
    {
        const int where = onTheGrid (t, aSlower ? b : a);
        counted += where >= 0 ? 1 : 0;
        on += where > 0 ? 1 : 0;
    }
    return counted > 0 ? static_cast<double> (on) / counted : -1.0;
}

/** Whether our grid sits on the peers' phase where they agree: the qm-dsp beats (after the first 5 s)
    that fall on aubio's beats are the beats both hear; the share of them that fall on our beats, or
    where our grid is slower, the share of our beats nearest to one of them that fall on it. -1 where
    our tempo is not 1, 2 or 3 times qm-dsp's. */
double peersPhase (const std::vector<double>& ours, const std::vector<double>& qm,
                   const std::vector<double>& aubio)
{
    if (tempoLevel (ours, qm) == 0 || qm.size() < 2)
        return -1.0;
    std::vector<double> heard;
    for (const double t : trimmed (qm))
        if (onTheGrid (t, aubio) > 0)
            heard.push_back (t);
    int on = 0, counted = 0;
    if (tempoOf (ours) * (1.0 + kPhaseTempoTolerance) >= tempoOf (qm))
        for (const double t : heard)
        {
            const int where = onTheGrid (t, ours);
            counted += where >= 0 ? 1 : 0;
            on += where > 0 ? 1 : 0;
        }
    else
        for (const double t : trimmed (ours))
        {
            const auto next = std::lower_bound (qm.begin(), qm.end(), t);
            if (next == qm.begin() || next == qm.end())
                continue;
            const auto nearest = t - *(next - 1) < *next - t ? next - 1 : next;
            if (!std::binary_search (heard.begin(), heard.end(), *nearest))
                continue;
            ++counted;
            on += std::abs (t - *nearest) < 0.25 * (*next - *(next - 1)) ? 1 : 0;
        }
    return counted > 0 ? static_cast<double> (on) / counted : -1.0;
}

/** Prints the agreement of the program's beat phase with the peers' on each recording; returns the
    share of the recordings where both peers agree on which the program agrees too (-1 without one). */
double realMusicAgreement()
{
    std::printf ("\nreal music (bench/real-music.tsv): the share of the slower grid's beats on the faster "
                 "grid's beats rather than between them, where the tempi are 1, 2 or 3 times each other (- "
                 "where not); us~both on the beats both peers hear, which must be at least %.2f wherever "
                 "qm-dsp and aubio agree (qm~au at least as much)\n",
                 kSamePhase);
    std::printf ("%-34s %-9s %6s %6s %6s | %7s %7s %7s %7s | %s\n", "recording", "found", "bpm", "qmBpm",
                 "auBpm", "qm~au", "us~qm", "us~au", "us~both", "");
    int peersAgree = 0, weAgree = 0, otherTempi = 0;
    for (const auto& recording : recordings())
    {
        if (!chosen (recording.name))
            continue;
        std::vector<float> left, right;
        double rate = 0.0;
        const auto failed = decode (recording, left, right, rate);
        if (!failed.empty())
        {
            std::printf ("%-34s skipped: %s\n", recording.name.c_str(), failed.c_str());
            continue;
        }
        const auto result = analyse (left, right, rate);
        const auto ours = shownBeats (result).beats;
        std::vector<float> mono (left.size());
        for (size_t i = 0; i < mono.size(); ++i)
            mono[i] = 0.5f * (left[i] + right[i]);
        PeerBeats qm, au;
#if VENDRALL_HAVE_QMDSP
        qm = qmDspBeats (mono, rate);
#endif
#if VENDRALL_HAVE_AUBIO
        au = aubioBeats (mono, rate);
#endif
        const double peers = samePhase (qm.beats, au.beats);
        const double withQm = samePhase (ours, qm.beats), withAubio = samePhase (ours, au.beats);
        const double withBoth = peersPhase (ours, qm.beats, au.beats);
        const bool agree = peers >= kSamePhase;
        const bool otherTempo = agree && withBoth < 0.0;
        const bool we = withBoth >= kSamePhase;
        peersAgree += agree && !otherTempo ? 1 : 0;
        weAgree += agree && we ? 1 : 0;
        otherTempi += otherTempo ? 1 : 0;
        std::printf ("%-34s %-9s %6.1f %6.1f %6.1f |%s  %s  %s  %s  | %s\n", recording.name.c_str(),
                     metreAndTempo (result).c_str(), tempoOf (ours), tempoOf (qm.beats), tempoOf (au.beats),
                     cell (peers).c_str(), cell (withQm).c_str(), cell (withAubio).c_str(),
                     cell (withBoth).c_str(),
                     !agree       ? "peers apart"
                     : otherTempo ? "peers agree, ours at another tempo"
                     : we         ? "agrees"
                                  : "OFF THE PEERS' PHASE");
    }
    std::printf (
        "ours agrees on %d of the %d recordings where the peers agree on the phase (%d more where they "
        "agree at a tempo ours is not 1, 2 or 3 times)\n",
        weAgree, peersAgree, otherTempi);
    return peersAgree > 0 ? static_cast<double> (weAgree) / peersAgree : -1.0;
}

void BM_AnalysisAccuracy (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::vector<gs::Song> songs;
    for (const auto& spec : songSpecs())
        if (chosen (spec.name))
            songs.push_back (gs::render (spec));
    const bool peers = enabled ("VENDRALL_ACCURACY_PEERS");

    std::vector<Scores> scores (songs.size());
    for (auto _ : state)
        for (size_t i = 0; i < songs.size(); ++i)
        {
            Scores s;
            scoreProgram (songs[i], analyse (songs[i].left, songs[i].right, songs[i].spec.sampleRate), s);
            const auto mono = peers ? monoMix (songs[i]) : std::vector<float>();
#if VENDRALL_HAVE_QMDSP
            if (peers)
                scoreQmDsp (songs[i], mono, s);
#endif
#if VENDRALL_HAVE_AUBIO
            if (peers)
                scoreAubio (songs[i], mono, s);
#endif
            scores[i] = s;
        }

    std::printf (
        "\nqm-dsp's bar tracker: qmDnO told each song's true beats per bar (an oracle), qmDn4 with its "
        "default of four.");
    printHeader();
    std::map<std::string, std::vector<Scores>> groups;
    for (size_t i = 0; i < songs.size(); ++i)
    {
        printRow (songs[i].spec.name, scores[i].found, scores[i]);
        groups[songs[i].spec.group].push_back (scores[i]);
    }
    std::printf ("\ngroup means (cents: mean magnitude)");
    printHeader();
    for (const auto& [group, members] : groups)
        printRow (group + " (" + std::to_string (members.size()) + ")", "", mean (members));
    const auto all = mean (scores);
    printRow ("all (" + std::to_string (scores.size()) + ")", "", all);
    std::printf ("\n");

    state.counters["beat_f"] = all.beatF;
    state.counters["downbeat_f"] = all.downbeatF;
    state.counters["tempo_acc1"] = all.tempo1;
    state.counters["key"] = all.key;
    state.counters["cents"] = all.cents;
    state.counters["chords"] = all.chords;
    state.counters["section_f"] = all.sections;
    state.counters["qm_downbeat_f_oracle"] = all.qmDownbeatF;
    state.counters["qm_downbeat_f_four"] = all.qmDownbeatFour;
    state.counters["real_music_agreement"] = enabled ("VENDRALL_ACCURACY_REAL") ? realMusicAgreement() : -1.0;
}
BENCHMARK (BM_AnalysisAccuracy)->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();
} // namespace
