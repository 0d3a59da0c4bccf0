#pragma once

// Songs with known beats, bars, tempo, key, tuning, chords and sections, for the analysis tests and
// the accuracy benchmark. The pitched parts (pad chords, bass, an eighth-note arpeggio) are a MIDI
// sequence played by the application's sequence renderer into its built-in synth, one synth per
// part; the drums (kick, noise snare, hi-hats) are drawn directly. Header-only test support.

#include <Vendrall/Processors/SequenceRenderer.h>
#include <Vendrall/Processors/Synth.h>
#include <dsp/vector/MathConstants.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace ostrel::Vendrall::generatedsongs
{
struct Chord
{
    int root = 0;         // pitch class, 0 = C
    bool minor = false;   // else major
    bool seventh = false; // with the minor seventh (dominant or minor seventh chord)
};

struct SongSpec
{
    std::string name;
    std::string group; // the benchmark's group
    double sampleRate = 44100.0;
    int beatsPerBar = 4;
    int beatUnit = 4;             // 4: quarter-note beats (4/4, 3/4, 5/4); 8: eighth-note beats (6/8, 7/8)
    std::vector<int> pulseGroups; // eighth-note pulses of each group of the bar; the first pulse of a
                                  // group is accented (empty: two per beat, or one for eighth beats)
    double tempo = 120.0;         // quarter notes per minute
    double changedTempo = 0.0;    // from changeBar on (0: no change)
    int changeBar = 0;
    double swing = 0.5;       // where the second eighth of a quarter-note beat falls (0.5: straight)
    double tuningCents = 0.0; // of the synth's A4 from 440 Hz
    int tonic = 0;
    bool minorKey = false;
    std::vector<Chord> verse, chorus; // one chord per bar, in turn
    int sectionBars = 8;              // verse and chorus alternate every so many bars
    int introBars = 0; // bars of the verse's chords before the first verse, a section of their own, without
                       // the arpeggio
    double introGain = 1.0; // of everything in the intro bars
    int bars = 64;
    int pickupBeats = 0; // beats of an upbeat before the first bar
    bool drums = true;
    bool offbeatHats = false;  // open hi-hat accents on the "and" of every beat
    bool offbeatBass = false;  // the bass on the "and" of every beat instead of on it
    bool pushedChords = false; // each bar's chord comes in an eighth early, on the bar's last "and"
    int lateChordPulses = 0;   // each bar's chord comes in so many pulses after the bar line
    bool eighthBass = false;   // the bass on every eighth note, as even on the "and" as on the beat
    double drumLevel = 1.0;
    bool kickOnThree = true; // in a bar of eight pulses the kick on beat 3 as on beat 1 (else nothing there)
    bool oneDrop = false;    // in a bar of eight pulses the kick and snare together on beat 3 alone
    bool rimShot = false;    // the one-drop's snare a rim shot: short, bright, with a high ring
    bool chops = false; // a guitar or keys chop on beats 2 and 4: the chord, short, in the middle register
    std::vector<int> chopPulses; // pulses of the bar the chops play on (empty: beats 2 and 4)
    double chopLength = 0.45;    // of the time to the next pulse
    bool kickAndSnare = true;
    // A drum pattern of its own: the pulses of the bar with a kick, a snare and a rim click (short and
    // bright, a cross-stick or a clave); where any is set, it replaces the kick and snare above.
    std::vector<int> kickPulses, snarePulses, rimPulses;
    double kickClick = 0.0; // the level of a beater's click with every kick (0: a kick of pure body)
    bool pad = true;
    bool bass = true;
    std::vector<int> bassPulses; // pulses of the bar the bass plays on (empty: as the flags above say)
    std::vector<int> bassFifths; // of those, the pulses where the bass plays the chord's fifth
    bool arpeggio = true;
    bool arpeggioAcrossBars = false; // the arpeggio's walk through the chord tones runs on over bar lines
    double arpeggioVelocity = 0.4;
    double padVelocity = 0.5; // a chorus's pad is louder by 0.2
    double bassLength = 0.85; // of the time to the next bass note
    bool hats = true;
    bool hatsOnTheBeatOnly = false; // closed hats on the quarter notes, none on the "and"
    bool hatsOnTheAndOnly = false;  // closed hats on the "and", none on the quarter notes
    std::uint32_t seed = 1;
};

struct TimedChord
{
    double start = 0.0, end = 0.0;
    Chord chord;
};

struct Song
{
    SongSpec spec;
    std::vector<float> left, right;
    std::vector<double> beats;     // seconds, at the beat unit of the metre
    std::vector<double> downbeats; // seconds
    std::vector<double> pulses;    // every eighth note
    std::vector<TimedChord> chords;
    std::vector<double> sectionStarts; // seconds, the first at 0
    double seconds = 0.0;
    double tempo = 0.0; // quarter notes per minute over most of the song
    double tuningHz = 440.0;
};

inline int pulsesPerBar (const SongSpec& spec)
{
    return spec.beatsPerBar * 8 / spec.beatUnit;
}

inline std::vector<int> pulseGroupsOf (const SongSpec& spec)
{
    if (!spec.pulseGroups.empty())
        return spec.pulseGroups;
    return std::vector<int> (static_cast<size_t> (spec.beatsPerBar), 8 / spec.beatUnit);
}

namespace detail
{
constexpr double twoPi = ostf::MathConstants<double>::twoPi;

class Noise
{
public:
    explicit Noise (std::uint32_t seed) : state (seed * 2654435761u + 1u) {}
    double next()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<double> (state >> 8) / static_cast<double> (1u << 24) * 2.0 - 1.0;
    }

private:
    std::uint32_t state;
};

inline void addKick (std::vector<float>& x, double at, double fs, double level)
{
    const auto start = static_cast<size_t> (std::lround (at * fs));
    double phase = 0.0;
    for (size_t i = 0; i < static_cast<size_t> (0.25 * fs) && start + i < x.size(); ++i)
    {
        const double t = static_cast<double> (i) / fs;
        phase += twoPi * (45.0 + 90.0 * std::exp (-t / 0.03)) / fs; // a falling pitch
        x[start + i] += static_cast<float> (level * std::sin (phase) * std::exp (-t / 0.09));
    }
}

inline void addNoiseHit (std::vector<float>& x, double at, double fs, double level, double decay, double tone,
                         Noise& noise, bool bright)
{
    const auto start = static_cast<size_t> (std::lround (at * fs));
    double previous = 0.0;
    for (size_t i = 0; i < static_cast<size_t> (6.0 * decay * fs) && start + i < x.size(); ++i)
    {
        const double t = static_cast<double> (i) / fs;
        const double n = noise.next();
        const double v = bright ? n - previous : n; // a first difference tilts the noise up
        previous = n;
        const double body = tone > 0.0 ? 0.5 * std::sin (twoPi * tone * t) * std::exp (-t / 0.04) : 0.0;
        x[start + i] += static_cast<float> (level * (v + body) * std::exp (-t / decay));
    }
}

inline int midiOf (int pitchClass, int lowest)
{
    return lowest + ((pitchClass - lowest) % 12 + 12) % 12;
}
} // namespace detail

/** Renders the song: its pulse grid from the metre, tempo and swing, the parts on that grid, and the
    truth beside them. */
inline Song render (const SongSpec& spec)
{
    Song song;
    song.spec = spec;
    const double fs = spec.sampleRate;
    const int perBar = pulsesPerBar (spec);
    const auto groups = pulseGroupsOf (spec);
    const int pickupPulses = spec.pickupBeats * 8 / spec.beatUnit;
    const double leadIn = 0.5;

    // Pulse times: eighth notes at the tempo of their bar, the off-beat eighth of a quarter-note
    // beat moved by the swing.
    auto tempoOfBar = [&spec] (int bar)
    { return spec.changedTempo > 0.0 && bar >= spec.changeBar ? spec.changedTempo : spec.tempo; };
    std::vector<double> pulseTimes;
    std::vector<int> pulseBar, pulseInBar;
    double t = leadIn;
    for (int p = -pickupPulses; p < spec.bars * perBar; ++p)
    {
        const int bar = p >= 0 ? p / perBar : -1;
        const int inBar = ((p % perBar) + perBar) % perBar;
        const double quarter = 60.0 / tempoOfBar (std::max (bar, 0));
        const bool offEighth = spec.beatUnit == 4 && inBar % 2 == 1;
        pulseTimes.push_back (offEighth ? t - quarter * 0.5 + quarter * spec.swing : t);
        pulseBar.push_back (bar);
        pulseInBar.push_back (inBar);
        t += quarter * 0.5;
    }
    const double end = t + 2.0;
    song.seconds = end;
    song.pulses = pulseTimes;
    song.tempo = spec.changedTempo > 0.0 && spec.changeBar < spec.bars / 2 ? spec.changedTempo : spec.tempo;
    song.tuningHz = 440.0 * std::pow (2.0, spec.tuningCents / 1200.0);

    std::vector<bool> groupStart (static_cast<size_t> (perBar), false);
    for (int g = 0, p = 0; g < static_cast<int> (groups.size()) && p < perBar;
         p += groups[static_cast<size_t> (g++)])
        groupStart[static_cast<size_t> (p)] = true;

    const int pulsesPerBeat = 8 / spec.beatUnit;
    for (size_t i = 0; i < pulseTimes.size(); ++i)
    {
        if (pulseInBar[i] % pulsesPerBeat == 0)
            song.beats.push_back (pulseTimes[i]);
        if (pulseInBar[i] == 0 && pulseBar[i] >= 0)
            song.downbeats.push_back (pulseTimes[i]);
    }

    // The chords and sections of the bars.
    auto sectionOfBar = [&spec] (int bar)
    { return bar < spec.introBars ? 0 : (bar - spec.introBars) / spec.sectionBars; };
    auto chordOfBar = [&spec, &sectionOfBar] (int bar)
    {
        const int section = sectionOfBar (bar);
        const auto& progression = section % 2 == 1 && !spec.chorus.empty() ? spec.chorus : spec.verse;
        return progression[static_cast<size_t> (bar % static_cast<int> (progression.size()))];
    };
    auto barStart = [&] (int bar) { return pulseTimes[static_cast<size_t> (pickupPulses + bar * perBar)]; };
    auto barEnd = [&] (int bar)
    {
        const auto next = static_cast<size_t> (pickupPulses + (bar + 1) * perBar);
        return next < pulseTimes.size() ? pulseTimes[next] : t;
    };
    // A pushed chord sounds from the last pulse of the bar before, a late one so many pulses into
    // its bar.
    auto chordStart = [&] (int bar)
    {
        const int shift = spec.pushedChords ? -1 : spec.lateChordPulses;
        return bar > 0 ? pulseTimes[static_cast<size_t> (pickupPulses + bar * perBar + shift)]
                       : barStart (bar);
    };
    auto chordEnd = [&] (int bar) { return bar + 1 < spec.bars ? chordStart (bar + 1) : barEnd (bar); };
    song.sectionStarts.push_back (0.0);
    for (int bar = 0; bar < spec.bars; ++bar)
    {
        const bool introEnds = bar == spec.introBars;
        const bool sectionEnds = bar > spec.introBars && (bar - spec.introBars) % spec.sectionBars == 0;
        if (bar > 0 && (introEnds || (sectionEnds && !spec.chorus.empty())))
            song.sectionStarts.push_back (barStart (bar));
        song.chords.push_back ({chordStart (bar), chordEnd (bar), chordOfBar (bar)});
    }

    // The pitched parts as one MIDI sequence: channel 1 pad, 2 bass, 3 arpeggio, 4 chops.
    juce::MidiMessageSequence sequence;
    auto addNote = [&sequence] (int channel, int note, float velocity, double from, double to)
    {
        sequence.addEvent (juce::MidiMessage::noteOn (channel, note, velocity).withTimeStamp (from));
        sequence.addEvent (juce::MidiMessage::noteOff (channel, note).withTimeStamp (to));
    };
    auto tonesOf = [] (const Chord& chord)
    {
        const int root = detail::midiOf (chord.root, 53); // F3 to E4
        std::vector<int> tones = {root, root + (chord.minor ? 3 : 4), root + 7};
        if (chord.seventh)
            tones.push_back (root + 10);
        return tones;
    };
    // The bass on every quarter note (on the group starts of an eighth-note metre), or on every
    // off-beat eighth; each note holds most of the way to the next.
    auto bassAt = [&spec, &groupStart] (int p)
    {
        if (!spec.bass)
            return false;
        if (!spec.bassPulses.empty())
            return std::find (spec.bassPulses.begin(), spec.bassPulses.end(), p) != spec.bassPulses.end();
        if (spec.eighthBass)
            return true;
        if (spec.offbeatBass)
            return p % 2 == 1;
        return spec.beatUnit == 4 ? p % 2 == 0 : groupStart[static_cast<size_t> (p)];
    };
    for (int bar = 0; bar < spec.bars; ++bar)
    {
        // A chorus sounds fuller than a verse: a louder pad, the arpeggio an octave higher.
        const bool chorus = !spec.chorus.empty() && bar >= spec.introBars && sectionOfBar (bar) % 2 == 1;
        for (const int note : spec.pad ? tonesOf (chordOfBar (bar)) : std::vector<int>{})
            addNote (1, note, static_cast<float> (spec.padVelocity + (chorus ? 0.2 : 0.0)), chordStart (bar),
                     chordEnd (bar) - 0.02);
        for (int p = 0; p < perBar; ++p)
        {
            const bool pushed = spec.pushedChords && p == perBar - 1 && bar + 1 < spec.bars;
            const bool late = bar > 0 && p < spec.lateChordPulses; // the bar before's chord still sounds
            const auto chord = chordOfBar (pushed ? bar + 1 : late ? bar - 1 : bar);
            const auto tones = tonesOf (chord);
            const auto i = static_cast<size_t> (pickupPulses + bar * perBar + p);
            const double from = pulseTimes[i];
            const double to = i + 1 < pulseTimes.size() ? pulseTimes[i + 1] : barEnd (bar);
            if (bassAt (p) || (pushed && spec.bass))
            {
                int next = p + 1;
                while (next < perBar && !bassAt (next) && !(spec.pushedChords && next == perBar - 1))
                    ++next;
                const auto j = static_cast<size_t> (pickupPulses + bar * perBar + next);
                const double until = next < perBar && j < pulseTimes.size() ? pulseTimes[j] : barEnd (bar);
                const bool fifth =
                    std::find (spec.bassFifths.begin(), spec.bassFifths.end(), p) != spec.bassFifths.end();
                addNote (2, detail::midiOf ((chord.root + (fifth ? 7 : 0)) % 12, 36), 0.9f, from,
                         from + spec.bassLength * (until - from));
            }
            // A chop: the chord an octave above the pad, for about a sixteenth note.
            const bool chop =
                spec.chopPulses.empty()
                    ? perBar == 8 && (p == 2 || p == 6)
                    : std::find (spec.chopPulses.begin(), spec.chopPulses.end(), p) != spec.chopPulses.end();
            if (spec.chops && chop)
                for (const int note : tones)
                    addNote (4, note + 12, 0.8f, from, from + spec.chopLength * (to - from));
            const auto step = static_cast<size_t> (spec.arpeggioAcrossBars ? bar * perBar + p : p);
            if (spec.arpeggio && bar >= spec.introBars)
                addNote (3, tones[step % tones.size()] + (chorus ? 24 : 12),
                         static_cast<float> (spec.arpeggioVelocity), from, to - 0.01);
        }
    }
    sequence.updateMatchedPairs();

    // Rendered in blocks through the sequence renderer, one synth per part.
    constexpr int block = 512;
    const auto length = static_cast<int> (std::ceil (end * fs));
    SequenceRenderer renderer;
    renderer.setSampleRate (fs);
    renderer.setSequence (sequence);
    std::vector<std::unique_ptr<Synth>> synths;
    for (int channel = 1; channel <= (spec.chops ? 4 : 3); ++channel)
    {
        auto synth = std::make_unique<Synth>();
        juce::BigInteger channels;
        channels.setBit (channel - 1);
        synth->setMidiChannels (channels);
        synth->getTuningParameter() = static_cast<float> (song.tuningHz);
        synth->prepareToPlay (fs, block);
        synths.push_back (std::move (synth));
    }
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    song.left.assign (static_cast<size_t> (length), 0.0f);
    song.right.assign (static_cast<size_t> (length), 0.0f);
    for (int start = 0; start < length; start += block)
    {
        const int n = std::min (block, length - start);
        midi.clear();
        renderer.renderBlock (midi, static_cast<double> (start) / fs, n);
        buffer.setSize (2, n, false, false, true);
        buffer.clear();
        for (auto& synth : synths)
        {
            juce::MidiBuffer copy (midi);
            synth->processBlock (buffer, copy);
        }
        for (int i = 0; i < n; ++i)
        {
            song.left[static_cast<size_t> (start + i)] = buffer.getSample (0, i);
            song.right[static_cast<size_t> (start + i)] = buffer.getSample (1, i);
        }
    }

    if (spec.drums)
    {
        std::vector<float> drums (static_cast<size_t> (length), 0.0f);
        detail::Noise noise (spec.seed);
        for (size_t i = 0; i < pulseTimes.size(); ++i)
        {
            const int p = pulseInBar[i];
            const double at = pulseTimes[i];
            const bool offEighth = p % 2 == 1;
            const double level = spec.drumLevel;
            const bool halfBar = groupStart[static_cast<size_t> (p)] && perBar % 4 == 0 && p == perBar / 2;
            const auto kick = [&] (double kickLevel)
            {
                detail::addKick (drums, at, fs, kickLevel);
                if (spec.kickClick > 0.0)
                    detail::addNoiseHit (drums, at, fs, spec.kickClick * level, 0.004, 0.0, noise, true);
            };
            const auto in = [p] (const std::vector<int>& pulses)
            { return std::find (pulses.begin(), pulses.end(), p) != pulses.end(); };
            if (!spec.kickPulses.empty() || !spec.snarePulses.empty() || !spec.rimPulses.empty())
            {
                if (in (spec.kickPulses))
                    kick (0.7 * level);
                if (in (spec.snarePulses))
                    detail::addNoiseHit (drums, at, fs, 0.3 * level, 0.05, 180.0, noise, false);
                if (in (spec.rimPulses))
                    detail::addNoiseHit (drums, at, fs, 0.2 * level, 0.012, 1700.0, noise, true);
            }
            else if (spec.oneDrop && spec.kickAndSnare)
            {
                if (halfBar)
                {
                    kick (0.7 * level);
                    if (spec.rimShot)
                        detail::addNoiseHit (drums, at, fs, 0.3 * level, 0.015, 900.0, noise, true);
                    else
                        detail::addNoiseHit (drums, at, fs, 0.3 * level, 0.05, 180.0, noise, false); // snare
                }
            }
            else if (spec.kickAndSnare && (p == 0 || (halfBar && spec.kickOnThree)))
                kick (0.7 * level);
            else if (spec.kickAndSnare && groupStart[static_cast<size_t> (p)] && !halfBar)
                detail::addNoiseHit (drums, at, fs, 0.3 * level, 0.05, 180.0, noise, false); // snare
            if (!spec.hats || (spec.hatsOnTheBeatOnly && offEighth) || (spec.hatsOnTheAndOnly && !offEighth))
                continue;
            if (spec.offbeatHats && offEighth)
                detail::addNoiseHit (drums, at, fs, 0.22 * level, 0.07, 0.0, noise, true); // open hat
            else
                detail::addNoiseHit (drums, at, fs, (spec.offbeatHats ? 0.05 : 0.08) * level, 0.012, 0.0,
                                     noise, true);
        }
        for (size_t i = 0; i < drums.size(); ++i)
        {
            song.left[i] += drums[i];
            song.right[i] += drums[i];
        }
    }
    const size_t introEnd = spec.introBars <= 0 ? 0
                            : spec.introBars < spec.bars
                                ? static_cast<size_t> (std::lround (barStart (spec.introBars) * fs))
                                : song.left.size();
    for (size_t i = 0; i < introEnd && i < song.left.size(); ++i)
    {
        song.left[i] *= static_cast<float> (spec.introGain);
        song.right[i] *= static_cast<float> (spec.introGain);
    }
    return song;
}
} // namespace ostrel::Vendrall::generatedsongs
