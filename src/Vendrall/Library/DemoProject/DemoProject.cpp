/*
 * Builds the tutorial's demo song twice from the same constants, as sound and as stored analysis,
 * and packs both into a project archive. writeDemoProject drives it: writeDemoAudio renders and
 * saves the WAV, writeAnalysis fills a fresh model, and the archive takes the project, the audio
 * and the audio's checksum. Nothing is detected from the audio: the two sides agree because both
 * read the header's constants and chordOfBar. A change to the chords, the metre or the solo's
 * place in synthesise therefore needs its counterpart in writeAnalysis.
 */
#include "DemoProject.h"

#include <Vendrall/Engine/Files/FileChecksum.h>
#include <model/WritingDoor.h>
#include <Vendrall/Library/ProjectArchive.h>
#include <Vendrall/Model/Model.h>
#include <dsp/musictheory/Chord.h>
#include <dsp/musictheory/Key.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <vector>

namespace ostrel::Vendrall::DemoProject
{

namespace
{
constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;
constexpr double eighthSeconds = barSeconds / 8.0;
constexpr int numBars = barsPerSection * numSections;

// Equal temperament around note 69 at 440 Hz, the tuning writeAnalysis stores. Note 33, the first
// bass note, is 36 semitones lower: 440 / 8 = 55 Hz.
double midiToHz (int note)
{
    return 440.0 * std::pow (2.0, (note - 69) / 12.0);
}

/** One chord per bar: Am, F, C, G, again and again. Roots as MIDI notes of the bass. */
struct BarChord
{
    // The bass voice plays this an octave lower, the chord voice an octave higher.
    int bassNote;
    int third;
    int fifth;
    // Read only for the stored chord type; the sound takes its third from the field above, so the
    // two must agree: 45 to 48 is three semitones, minor, and 41 to 45 is four, major.
    bool minor;
};

// The order must match the roots in writeAnalysis, which names the same bars.
const BarChord progression[] = {
    {45, 48, 52, true}, {41, 45, 48, false}, {48, 52, 55, false}, {43, 47, 50, false}};

// Bars count from 0 and must not be negative; bar 5 gives entry 1, the F chord.
const BarChord& chordOfBar (int bar)
{
    return progression[bar % 4];
}

/** The stereo buffer the voices are mixed into. */
struct Mix
{
    explicit Mix (int numSamples)
        : left (static_cast<size_t> (numSamples)), right (static_cast<size_t> (numSamples))
    {
    }

    /** A note of a few harmonics with a plucked envelope, placed at the azimuth (-1 left, 1 right). */
    void addTone (double start, double duration, double hz, float gain, int harmonics, double azimuth)
    {
        const int first = static_cast<int> (start * sampleRate);
        const int count = static_cast<int> (duration * sampleRate);
        // Square roots keep the summed power of both sides equal at every azimuth: 0 gives about
        // 0.71 on each, 0.9 gives about 0.22 left and 0.97 right.
        const float leftGain = gain * static_cast<float> (std::sqrt ((1.0 - azimuth) / 2.0));
        const float rightGain = gain * static_cast<float> (std::sqrt ((1.0 + azimuth) / 2.0));
        // The second condition cuts a note off at the end of the song instead of writing past the
        // buffer.
        for (int i = 0; i < count && first + i < static_cast<int> (left.size()); ++i)
        {
            const double t = i / sampleRate;
            // Ten milliseconds of fade-in and thirty of fade-out keep a note from starting or
            // stopping with a click.
            const double attack = std::min (1.0, t / 0.01);
            const double release = std::min (1.0, (duration - t) / 0.03);
            const double envelope = attack * release * std::exp (-2.0 * t);
            double value = 0.0;
            // Harmonic h sounds at 1/h of the strength. Those at or above half the sample rate,
            // 11025 Hz, are left out, as they would fold back as false lower tones.
            for (int h = 1; h <= harmonics; ++h)
                if (hz * h < sampleRate / 2.0)
                    value += std::sin (twoPi * hz * h * t) / h;
            const auto sample = static_cast<float> (value * envelope);
            left[static_cast<size_t> (first + i)] += sample * leftGain;
            right[static_cast<size_t> (first + i)] += sample * rightGain;
        }
    }

    /** A kick: a falling sine, in the middle. */
    void addKick (double start)
    {
        const int first = static_cast<int> (start * sampleRate);
        double phase = 0.0;
        for (int i = 0;
             i < static_cast<int> (0.25 * sampleRate) && first + i < static_cast<int> (left.size()); ++i)
        {
            const double t = i / sampleRate;
            // The pitch falls from 130 towards 50 Hz, so the phase is summed step by step; a sine
            // of frequency times time would bend the pitch wrongly while the frequency changes.
            phase += twoPi * (50.0 + 80.0 * std::exp (-t * 30.0)) / sampleRate;
            const auto sample = static_cast<float> (0.5 * std::sin (phase) * std::exp (-t * 12.0));
            left[static_cast<size_t> (first + i)] += sample;
            right[static_cast<size_t> (first + i)] += sample;
        }
    }

    /** A short burst of noise, in the middle: snare (long) or hi-hat (short). */
    void addNoise (double start, double decay, float gain)
    {
        const int first = static_cast<int> (start * sampleRate);
        for (int i = 0; i < static_cast<int> (0.2 * sampleRate) && first + i < static_cast<int> (left.size());
             ++i)
        {
            // Each call draws on from the shared generator, so adding or reordering noise calls
            // changes the samples of those after it.
            const auto sample = gain * (random.nextFloat() * 2.0f - 1.0f) *
                                static_cast<float> (std::exp (-(i / sampleRate) * decay));
            left[static_cast<size_t> (first + i)] += sample;
            right[static_cast<size_t> (first + i)] += sample;
        }
    }

    std::vector<float> left, right;
    // Seeded: every build makes the same song.
    juce::Random random{20261215};
};

// Adds every voice on top of what the mix holds, with no limit on the sum; writeDemoAudio scales
// the result afterwards.
void synthesise (Mix& mix)
{
    // The melody of the first two sections (left) and the solo's phrase (right), in A minor pentatonic.
    const int melody[] = {69, 72, 74, 72, 69, 67, 69, 64};
    const int solo[] = {81, 84, 86, 88, 86, 84, 81, 79, 76, 79, 81, 84, 88, 86, 84, 81};

    for (int bar = 0; bar < numBars; ++bar)
    {
        const double barStart = bar * barSeconds;
        const auto& chord = chordOfBar (bar);
        for (int quarter = 0; quarter < 4; ++quarter)
        {
            const double at = barStart + quarter * 2.0 * eighthSeconds;
            if (quarter % 2 == 0)
                mix.addKick (at);
            else
                mix.addNoise (at, 25.0, 0.15f);
            // 0.7 s in a quarter of 0.75 s leaves a short gap, so repeated bass notes stay apart.
            mix.addTone (at, 0.7, midiToHz (chord.bassNote - 12), 0.35f, 3, 0.0);
        }
        for (int eighth = 0; eighth < 8; ++eighth)
            mix.addNoise (barStart + eighth * eighthSeconds, 120.0, 0.04f);

        for (int note : {chord.bassNote + 12, chord.third + 12, chord.fifth + 12})
            mix.addTone (barStart, barSeconds, midiToHz (note), 0.06f, 2, 0.0);

        // With four bars a section the solo begins at bar 8, which is 24 s.
        const bool inSolo = bar >= 2 * barsPerSection;
        if (!inSolo)
        {
            // The eight notes span two bars: even bars take entries 0 to 3, odd bars 4 to 7.
            for (int quarter = 0; quarter < 4; ++quarter)
                mix.addTone (barStart + quarter * 2.0 * eighthSeconds, 0.7,
                             midiToHz (melody[(bar * 4 + quarter) % 8]), 0.12f, 2, -0.7);
        }
        else
        {
            // Sixteenths of a bright voice, hard right.
            for (int sixteenth = 0; sixteenth < 16; ++sixteenth)
                mix.addTone (barStart + sixteenth * eighthSeconds / 2.0, eighthSeconds / 2.0,
                             midiToHz (solo[(sixteenth + bar * 3) % 16]), 0.2f, 6, 0.9);
        }
    }
}

void writeAnalysis (Model::File& file)
{
    using namespace MusicTheory;
    auto& analysis = file.getAnalysis();
    file.length.set (juce::RelativeTime (lengthSeconds));
    analysis.tempo.set (Model::Tempo (beatsPerMinute));
    analysis.tuningFrequency.set (Frequency (440.0));
    analysis.key.set (Key (PitchClass::A, KeyType::minor));
    analysis.timeSignature.set (TimeSignature::fourFour());

    // Rounded, since a quotient a hair below a whole number would lose a beat if truncated; 36 /
    // 0.375 gives 96.
    const int numEighths = static_cast<int> (std::lround (lengthSeconds / eighthSeconds));
    for (int k = 0; k < numEighths; ++k)
        analysis.beats.addBeat (k * eighthSeconds, k % 8);
    analysis.beats.notifyListeners();

    // One label for each section: a larger numSections needs more entries here.
    const char* labels[] = {"Intro", "Verse", "Solo"};
    for (int section = 0; section < numSections; ++section)
        analysis.sections.addSection (section * barsPerSection * barSeconds, section, labels[section]);

    const PitchClass roots[] = {PitchClass::A, PitchClass::F, PitchClass::C, PitchClass::G};
    for (int bar = 0; bar < numBars; ++bar)
        analysis.chords.addChord (
            bar * barSeconds,
            Chord (roots[bar % 4], chordOfBar (bar).minor ? ChordType::minor : ChordType::major));
    file.updateGrids();

    auto& engine = file.getEngineState();
    engine.tempo.set (Model::Tempo (beatsPerMinute));
    auto& focus = engine.getFocus();
    focus.state.set (Model::FocusState::disabled);
    // The solo's fundamentals, notes 76 to 88, run from about 659 to 1319 Hz, inside this range;
    // its azimuth of 0.9 lies inside the stored stereo range too.
    const juce::Range<Frequency> soloRange{Frequency (soloLowHz), Frequency (soloHighHz)};
    focus.untransposedFrequencyRange.set (soloRange);
    focus.frequencyRange.set (soloRange);
    focus.azimuthRange.set ({soloAzimuthStart, 1.0});

    auto& view = file.getViewState();
    view.zoomStepSize.set (Model::ZoomStepSize::part);
    view.zoomBounds.set ({0.0, barsPerSection * barSeconds});
    view.loopViewContent.set (Model::LoopViewContent::waveform);

    auto& metadata = file.getMetadata();
    metadata.trackName.set ("Demo song");
    metadata.artist.set ("Vendrall");
}
} // namespace

bool writeDemoAudio (const juce::File& target)
{
    Mix mix (static_cast<int> (lengthSeconds * sampleRate));
    synthesise (mix);

    float peak = 0.0f;
    for (size_t i = 0; i < mix.left.size(); ++i)
        peak = std::max ({peak, std::abs (mix.left[i]), std::abs (mix.right[i])});
    // The loudest sample lands at 0.89, just under full scale, so the 16-bit file does not clip. A
    // silent mix keeps its level rather than dividing by zero.
    const float scale = peak > 0.0f ? 0.89f / peak : 1.0f;
    for (size_t i = 0; i < mix.left.size(); ++i)
    {
        mix.left[i] *= scale;
        mix.right[i] *= scale;
    }

    SafeFileWriter output (target);
    auto stream = output.createForwardingStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, 2, 16, {}, 0));
    if (writer == nullptr)
        return false;
    // Released only after the null check: when no writer is made, the stream is still ours to
    // delete.
    stream.release(); // the writer owns it now

    const float* channels[] = {mix.left.data(), mix.right.data()};
    const bool written = writer->writeFromFloatArrays (channels, 2, static_cast<int> (mix.left.size()));
    writer = nullptr; // completes the header
    // The writer must be gone before the commit, or the file would be committed with an unfinished
    // header. A failed write skips the commit.
    return written && output.commit();
}

bool writeDemoProject (const juce::File& target)
{
    // This only picks an unused name; the folder itself is made next.
    const auto folder = juce::File::createTempFile ("demo-project");
    if (folder.createDirectory().failed())
        return false;

    const auto audio = folder.getChildFile ("audio.wav");
    const auto project = folder.getChildFile (ProjectArchive::projectEntryName);
    bool written = writeDemoAudio (audio);
    if (written)
    {
        Model::Model model (nullptr);
        writeAnalysis (model.file);
        written = writeFileSafely (project, [&model] (juce::OutputStream& stream)
                                   { return model.file.writeProject (stream); });
    }

    // Taken from the finished WAV, the very file that is packed. Each step runs only if those
    // before it succeeded, and an empty checksum counts as a failure.
    const auto checksum = written ? computeFileChecksum (audio) : juce::String();
    written = written && checksum.isNotEmpty() && target.getParentDirectory().createDirectory().wasOk() &&
              ProjectArchive::write (project, checksum, audio, target);
    // Failures after the folder was made also arrive here rather than returning early, so it is
    // removed either way.
    folder.deleteRecursively();
    return written;
}

} // namespace ostrel::Vendrall::DemoProject
