/*
 * Checks that Engine::Impl carries document, mixer and settings values into the audio processors,
 * and brings play position, stops and sounding notes back. A test builds a rig, writes a song and
 * its settings into the model, starts the engine, moves the file to the analysed state and then
 * compares processor values, often as a map of named numbers. The order matters, because the
 * running engine has to see the state change and later edits. Expected numbers are worked out here
 * from tempo, beats and spectrum rather than read from the engine. The later tests play through
 * audio devices and pump the message loop while waiting.
 */
#include <Vendrall/Engine/Playback/EngineImpl.h>

#include <Vendrall/Application/ControllerTestSupport.h>
#include <Vendrall/Engine/Files/EngineTestSupport.h>
#include <Vendrall/Engine/Playback/AudioDeviceTestSupport.h>
#include <Vendrall/Engine/Playback/EngineTestListener.h>
#include <Vendrall/Processors/FaderProcessor.h>
#include <Vendrall/Processors/FilePlayerProcessor.h>
#include <Vendrall/Processors/NodeIds.h>
#include <Vendrall/Processors/PlaybackTestSupport.h>
#include <Vendrall/Processors/PluginTestSupport.h>
#include <Vendrall/Processors/SpectrumProcessors.h>
#include <dsp/vector/testing/TestSignals.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace ostrel::Vendrall
{
namespace
{
using Model::Tempo;
using MusicTheory::Frequency;
using MusicTheory::NoteValue;
using MusicTheory::TimeSignature;

constexpr double songRate = 44100.0;
constexpr double songLength = 30.0;
// The first beat lies one second into the song, not at 0 s, so count-ins and clicks that reach
// back before it have no grid to stand on and must be extrapolated, even to negative times.
constexpr double firstBeat = 1.0;
// Parameters hold floats, the expectations are doubles.
constexpr double floatTolerance = 1.0e-5;

juce::RelativeTime seconds (double s)
{
    return juce::RelativeTime (s);
}

juce::Range<juce::RelativeTime> span (double a, double b)
{
    return {seconds (a), seconds (b)};
}

// A stereo sine at a quarter of full scale, the song every engine here plays.
juce::AudioBuffer<float> sineSong (double length, double frequency = 440.0)
{
    const int frames = static_cast<int> (length * songRate);
    juce::AudioBuffer<float> song (2, frames);
    for (int i = 0; i < frames; ++i)
    {
        const auto x =
            static_cast<float> (ostftest::Tone().hz (frequency).rate (songRate).gain (0.25).valueAt (i));
        // Both channels get the same sample, so the largest output sample does not depend on which
        // channel is looked at.
        song.setSample (0, i, x);
        song.setSample (1, i, x);
    }
    return song;
}

// Describes the beat grid that writeSong lays down. The tempo and the beat spacing can be set
// apart: with eighth at 0.25 the beats stay 0.25 s apart whatever tempo is stored, which lets a
// test tell values taken from the grid from values taken from the tempo.
struct SongShape
{
    double tempo = 120.0;
    TimeSignature timeSignature = TimeSignature::fourFour();
    double beatStart = firstBeat;
    // The beats' spacing; 0 means one eighth at the tempo.
    double eighth = 0.0;
};

/** Writes a song into the document: rate, length, analysis values, one beat per eighth note from
    beatStart, and a reader factory over a sine held in memory. */
void writeSong (Model::File& file, const SongShape& shape, double length = songLength)
{
    auto& analysis = file.getAnalysis();
    file.sampleRate.set (Frequency (songRate));
    file.length.set (seconds (length));
    analysis.tempo.set (Tempo (shape.tempo));
    analysis.timeSignature.set (shape.timeSignature);
    analysis.tuningFrequency.set (Frequency (440.0));
    // At 120 bpm a quarter lasts 0.5 s and an eighth 0.25 s. With beats from 1 s in a 30 s song
    // the loop below stops after m = 115, at 29.75 s, since a beat at the very end is left out.
    const double eighth = shape.eighth > 0.0 ? shape.eighth : 60.0 / shape.tempo / 2.0;
    // The second argument of addBeat is the eighth's place in its bar, counted from 0. In 4/4 it
    // runs from 0 to 7, so positions 0 fall at 1, 3, 5 s and so on; in 3/4 it runs from 0 to 5,
    // with bars at 1, 2.5 and 4 s.
    const int eighthsPerBar = shape.timeSignature.getNumEighthNotesPerBar();
    for (int m = 0; shape.beatStart + m * eighth < length; ++m)
        analysis.beats.addBeat (shape.beatStart + m * eighth, m % eighthsPerBar);
    file.setAudioFormatReaderFactory (
        std::make_shared<testing::MemoryReaderFactory> (sineSong (length), songRate));
    // Comes after the beats are added, because the grids are built from them; the metronome clicks
    // and count-ins checked later rest on these grids.
    file.updateGrids();
}

// Walks through audioLoaded to analysed, one state after the other. The tests call it after
// start(), so that the engine is already there when the state changes; before it, the file player
// has no reader factory and the live input is silent.
void analyse (Model::File& file)
{
    file.setState (Model::File::audioLoaded);
    file.setState (Model::File::analysed);
}

/** Writes a value straight into the tree, past a setter's clamping (as a loaded project may). */
template <typename Property> void writeRaw (Property& property, const juce::var& value)
{
    // The null undo manager makes this a plain change with no undo step. A ValueTree still tells
    // its listeners when the value differs from the old one, so the engine reacts as it would to
    // the setter.
    property.tree.setProperty (property.property, value, nullptr);
}

// Counts how often the command manager reports a changed command list, which is how menus and
// buttons learn that their state needs refreshing. The other callback is overridden only because
// the interface demands it.
struct CommandStateWatcher : juce::ApplicationCommandManagerListener
{
    void applicationCommandInvoked (const juce::ApplicationCommandTarget::InvocationInfo&) override {}
    void applicationCommandListChanged() override { ++changes; }
    int changes = 0;
};

// A block of 1024 samples gives 513 bins, 0 Hz and half the rate included, spaced 44100 / 1024, or
// about 43.07 Hz.
constexpr int spectrumBlock = 1024;
constexpr int spectrumBins = spectrumBlock / 2 + 1;

// Ten times the energy between bins 23 and 91 (about 1 to 4 kHz at 44.1 kHz) than elsewhere.
double magnitudeSumAt (int bin)
{
    // The raised bins are 23 to 91, both included. They match the bins that expectedCompensation
    // picks for 1000 to 4000 Hz, so the baseline focus covers exactly the loud part.
    return bin >= 23 && bin < 92 ? 10.0 : 1.0;
}

/** The spectrum's bins, weighted as a normalisation spectrum weighs them, computed here in double. */
std::vector<double> spectrumBinsInDouble()
{
    std::vector<double> bins (static_cast<size_t> (spectrumBins));
    // Bin i is weighted by (i + 1) / i: 2 for bin 1, 1.5 for bin 2, close to 1 higher up. Bin 0
    // has no such factor, since it would divide by zero, and keeps weight 1.
    for (int i = 0; i < spectrumBins; ++i)
        bins[static_cast<size_t> (i)] = magnitudeSumAt (i) * (i == 0 ? 1.0 : (i + 1.0) / i);
    return bins;
}

// Hands over the unweighted sums in float and leaves the weighting to NormalizationSpectrum. The
// expectation applies the same weighting separately in double, so the two calculations check each
// other within floatTolerance.
std::shared_ptr<NormalizationSpectrum> shapedSpectrum()
{
    Vector<float> sum (spectrumBins);
    for (int i = 0; i < spectrumBins; ++i)
        sum[i] = static_cast<float> (magnitudeSumAt (i));
    return std::make_shared<NormalizationSpectrum> (songRate, spectrumBlock, sum);
}

/** The level compensation for a band of the flat spectrum: total over band sum, at most 2. */
double expectedCompensation (double lo, double hi)
{
    const auto bins = spectrumBinsInDouble();
    double total = 0.0, band = 0.0;
    for (double b : bins)
        total += b;
    // The casts cut off the fraction, and k2 itself is left out of the sum. For 1000 to 4000 Hz
    // the positions 23.2 and 92.9 become 23 and 92, so bins 23 to 91 count: about 1153.4 / 704.0,
    // or 1.64.
    const int k1 = static_cast<int> (lo / songRate * spectrumBlock);
    const int k2 = static_cast<int> (hi / songRate * spectrumBlock);
    for (int k = k1; k < k2; ++k)
        band += bins[static_cast<size_t> (k)];
    // A band that holds no whole bin sums to zero, so the quotient becomes infinite and the limit
    // returns 2. That is not the level wanted for an empty range, which is why the cases with an
    // empty range state a factor of 1 themselves instead of calling this.
    return std::min (total / band, 2.0);
}

//==============================================================================
/** An application with a song written into its document and the engine on its device manager. */
struct EngineRig
{
    std::unique_ptr<Application> application = testing::makeApplication();
    std::vector<std::pair<juce::String, juce::String>> errorMessages;
    std::unique_ptr<Engine::Impl> engine;

    EngineRig()
    {
        // The presenter keeps a pointer to this rig, so a rig must stay where it was built and
        // must not be copied or moved. Messages of other types are dropped, and errors are kept as
        // title and text for a test to look at.
        application->setMessagePresenter (
            [this] (Application::Message&& message)
            {
                if (message.type == Application::Message::error)
                    errorMessages.emplace_back (message.title, message.message);
            });
    }

    ~EngineRig()
    {
        // The engine goes first because it was built on the application and its device manager.
        // Resetting both here, rather than leaving it to the members, also keeps errorMessages
        // alive while they shut down, in case a message is still presented.
        engine = nullptr;
        application = nullptr;
    }

    // Separate from the constructor so that a test can fill the model first and the engine meets a
    // complete document. The processor(), chordSequenceMute() and snapshot() helpers use the
    // engine and need this call before them.
    void start()
    {
        engine = std::make_unique<Engine::Impl> (*application, application->getAudioDeviceManager());
    }

    Model::Model& model() { return application->getModel(); }
    Model::File& file() { return model().file; }
    Model::EngineState& engineState() { return file().getEngineState(); }
    Model::Focus& focus() { return engineState().getFocus(); }
    Model::ViewState& viewState() { return file().getViewState(); }
    EngineProcessor& processor() { return engine->engineProcessor; }

    juce::AudioParameterBool& chordSequenceMute()
    {
        // Reaches the fader through its node in the processor graph. The cast to a reference
        // throws std::bad_cast if the node holds another kind of processor, so a wrong node id
        // ends the test instead of reading some other mute.
        auto* node = processor().getNodeForId (EngineNodeIds::chordSequenceFader);
        return dynamic_cast<FaderProcessor&> (*node->getProcessor()).getMuteParameter();
    }

    /** Every value the engine sets, by name. */
    std::map<std::string, double> snapshot()
    {
        // Switches, counts and enum-like values are all turned into doubles, so one comparison
        // serves for everything: a switch reads as 0 or 1. The result is a copy, so a snapshot
        // taken before a change can be compared with one taken after it.
        auto& p = processor();
        const auto t = p.getTransport();
        const auto& clicks = p.getMetronomeClicks();
        auto& focusProcessor = p.getFocus();
        auto& live = engine->liveInputProcessor;
        return {{"cursor", t.cursor},
                {"playStart", t.playStart},
                {"playEnd", t.playEnd},
                {"looping", t.looping},
                {"countIn", t.countInLength},
                {"repeatCountIn", t.repeatCountIn},
                {"pauseAfterLoop", t.pauseAfterLoop},
                {"metronome", t.metronomeEnabled},
                {"resolution", t.metronomeResolution},
                {"accentBase", t.accentBase},
                {"scrubbing", t.scrubbing},
                {"scrubLevel", t.scrubNoteLevel},
                {"clicks", static_cast<double> (clicks.size())},
                {"firstClick", clicks.empty() ? 0.0 : clicks.front().time},
                {"songGain", p.getSongGain().get()},
                {"songMute", p.getSongMute().get()},
                {"metronomeGain", p.getMetronomeGain().get()},
                {"synthGain", p.getSynthGain().get()},
                {"synthMute", p.getSynthMute().get()},
                {"chordGain", p.getChordGain().get()},
                {"chordSequenceMute", chordSequenceMute().get()},
                {"stretch", p.getStretchFactor()},
                {"pitch", p.getPitchFactor()},
                {"focusMode", p.getFocusMode()},
                {"invert", focusProcessor.getInvertParameter().get()},
                {"freqLow", focusProcessor.getFreqLowParameter().get()},
                {"freqHigh", focusProcessor.getFreqHighParameter().get()},
                {"azimuthLeft", focusProcessor.getAzimuthLeftParameter().get()},
                {"azimuthRight", focusProcessor.getAzimuthRightParameter().get()},
                {"liveGain", live.getGainParameter().get()},
                {"liveMute", live.getMuteParameter().get()},
                {"liveTempo", live.getTempoParameter().get()},
                {"pluginBypassed", live.isPluginBypassed()},
                {"tuning", p.getSynthTuning()}};
    }
};

// The baseline every reaction starts from: 4/4 at 120 bpm, beats from 1 s (bars at 1, 3, 5 ... s), a loop
// of two bars from 3 s that fills the view, the metronome on with one count-in bar, the focus active on
// 1 to 4 kHz of a normalisation spectrum, and the mixer at balance 0.5.
constexpr double baseFileGain = 0.3, baseMetronomeGain = 0.8, baseSynthGain = 0.6, baseChordGain = 0.4,
                 baseLiveGain = 0.5;
constexpr double baseLow = 1000.0, baseHigh = 4000.0;

// Fills the model and leaves the engine alone. The tests call it before start(), and further
// changes made between the two become part of the engine's starting state; changes made after
// analyse() test its reactions instead.
void writeBaseline (EngineRig& rig)
{
    writeSong (rig.file(), {});
    auto& es = rig.engineState();
    // The loop and the view below have to be equal for the metronome to get a count-in. A test
    // that moves only one of them also removes the count-in, as the row with loop bounds 5 to 9 s
    // shows.
    es.loopBounds.set (span (3.0, 7.0));
    rig.viewState().zoomBounds.set ({3.0, 7.0});
    es.isLooping.set (true);
    es.isMetronomeEnabled.set (true);
    es.numPrerollBars.set (1);
    es.repeatPreroll.set (false);
    es.metronomeResolution.set (Model::GridPointType::quarter);
    es.tempo.set (Tempo (120.0));
    es.pauseAfterLoop.set (seconds (0.0));
    auto& focus = rig.focus();
    // The focus works on the sound only when it is enabled and also not bypassed. Either one
    // missing takes away the level compensation, but they lead to different focus modes: 0 when
    // disabled, 1 when bypassed.
    focus.state.set (Model::FocusState::enabled);
    focus.isNotBypassed.set (true);
    focus.frequencyRange.set ({Frequency (baseLow), Frequency (baseHigh)});
    focus.azimuthRange.set ({-0.5, 0.25});
    rig.file().getAnalysis().setNormalizationSpectrum (shapedSpectrum());
    auto& mixer = rig.model().mixer;
    // At 0.5 neither side is turned down, so the gains that follow reach the processors unscaled,
    // apart from the compensation on the song gain.
    mixer.balance.set (0.5);
    mixer.fileGain.set (baseFileGain);
    mixer.metronomeGain.set (baseMetronomeGain);
    mixer.synthGain.set (baseSynthGain);
    mixer.chordGain.set (baseChordGain);
    mixer.liveInputGain.set (baseLiveGain);
    for (auto* enable : {&mixer.fileEnable, &mixer.liveInputEnable, &mixer.pluginEnable, &mixer.synthEnable,
                         &mixer.chordEnable})
        enable->set (true);
    rig.model().settings.tuningFrequency.set (Frequency (440.0));
    rig.model().settings.noteLevelWhenScrubbing.set (0.5);
}

// Sixty-fourth-note grid points of the baseline: a beat per eighth from 1 s to 29.75 s (116 beats), seven
// subdivisions between neighbours, and the song end.
constexpr int baseGridClicks = 116 + 115 * 7 + 1;
// Two bars of extrapolated sixty-fourth clicks before the first beat.
constexpr int extrapolatedClicks = 2 * 64;

// The processor values that writeBaseline followed by analyse should give. Times are in seconds.
// The song gain is the one level that is not passed straight on: 0.3 times a compensation of about
// 1.64 gives about 0.49. The click count is 128 before the first beat plus 116 + 805 + 1 from the
// grid, so 1050.
const std::map<std::string, double> baselineValues = {
    {"cursor", 3.0},
    {"playStart", 3.0},
    {"playEnd", 7.0},
    {"looping", 1.0},
    {"countIn", 2.001}, // one bar back from the loop start at a bar line, plus 1 ms
    {"repeatCountIn", 0.0},
    {"pauseAfterLoop", 0.0},
    {"metronome", 1.0},
    {"resolution", 2.0},
    {"accentBase", 2.0},
    {"scrubbing", 0.0},
    {"scrubLevel", 0.5},
    {"clicks", extrapolatedClicks + baseGridClicks},
    {"firstClick", firstBeat - 4.0}, // two bars of 2 s before the first beat
    {"songGain", baseFileGain* expectedCompensation (baseLow, baseHigh)},
    {"songMute", 0.0},
    {"metronomeGain", baseMetronomeGain},
    {"synthGain", baseSynthGain},
    {"synthMute", 0.0},
    {"chordGain", baseChordGain},
    {"chordSequenceMute", 0.0},
    {"stretch", 1.0},
    {"pitch", 1.0},
    {"focusMode", 2.0},
    {"invert", 0.0},
    {"freqLow", baseLow},
    {"freqHigh", baseHigh},
    {"azimuthLeft", -0.5},
    {"azimuthRight", 0.25},
    {"liveGain", baseLiveGain},
    {"liveMute", 0.0},
    {"liveTempo", 120.0},
    {"pluginBypassed", 0.0},
    {"tuning", 440.0}};

// Looks only at the names in expected, so a caller can pass a few values and ignore the rest. The
// tolerance is absolute up to a size of 1 and relative above it: 0.00001 for a gain of 0.3, but
// 0.04 for 4000 Hz. A name the snapshot lacks is a fatal failure, which ends this comparison and
// leaves the remaining names unchecked.
void expectValues (const std::map<std::string, double>& actual, const std::map<std::string, double>& expected,
                   const std::string& context)
{
    for (const auto& [name, value] : expected)
    {
        ASSERT_EQ (actual.count (name), 1u) << name;
        EXPECT_NEAR (actual.at (name), value, floatTolerance * std::max (1.0, std::abs (value)))
            << context << ": " << name;
    }
}

// Gives each test its own data folder, made before the test body and removed after it. Rigs are
// locals of the body, so they are gone before the folder is.
struct EngineImplTest : uitest::GuiTest
{
    testing::ScopedDataFolder dataFolder;
};

// Pins the absolute values, which the table of changes below takes for granted. The checks on the
// reader factory show that the song is handed to the player with the analysis, not when the engine
// starts, and is taken away again on a reset.
TEST_F (EngineImplTest, AnalysedSongConfiguresEveryProcessorValue)
{
    EngineRig rig;
    writeBaseline (rig);
    rig.start();
    EXPECT_EQ (rig.processor().getFilePlayer().getReaderFactory(), nullptr);
    analyse (rig.file());
    expectValues (rig.snapshot(), baselineValues, "after the analysis");
    EXPECT_EQ (rig.processor().getFilePlayer().getReaderFactory(), rig.file().getAudioFormatReaderFactory());

    rig.file().setState (Model::File::resetting);
    EXPECT_EQ (rig.processor().getFilePlayer().getReaderFactory(), nullptr);
}

// Checks both sides of a reaction: the listed values take their new numbers, and the values not
// listed stay as they were. A row with an empty map therefore states that the change must leave
// the whole snapshot alone.
TEST_F (EngineImplTest, EveryModelChangeReachesTheProcessorsAsTheReactionTableSays)
{
    using Values = std::map<std::string, double>;
    // About 1.64. Rows that change only the mixer keep this factor in the song gain, while rows
    // that switch off the focus or empty its band expect the plain file gain.
    const double c0 = expectedCompensation (baseLow, baseHigh);
    struct Row
    {
        const char* change;
        std::function<void (EngineRig&)> apply;
        Values expected; // the values that change; every other value stays
    };
    const std::vector<Row> rows = {
        {"loop bounds move off the view: new range, no count-in",
         [] (EngineRig& r) { r.engineState().loopBounds.set (span (5.0, 9.0)); },
         {{"playStart", 5.0}, {"playEnd", 9.0}, {"cursor", 5.0}, {"countIn", 0.0}}},
        {"loop bounds while following play to the end: nothing",
         [] (EngineRig& r)
         {
             // The flag has to be set before the bounds change. The other way round, the engine
             // would take the new range at once, as in the first row, and this row would fail.
             r.viewState().isAutoScrollingInPlayToEndMode.set (true);
             r.engineState().loopBounds.set (span (5.0, 9.0));
         },
         {}},
        {"looping off: the range runs to the song end",
         [] (EngineRig& r) { r.engineState().isLooping.set (false); },
         {{"looping", 0.0}, {"playEnd", songLength}}},
        {"metronome off: no count-in",
         [] (EngineRig& r) { r.engineState().isMetronomeEnabled.set (false); },
         {{"metronome", 0.0}, {"countIn", 0.0}}},
        {"two count-in bars reach before the first beat",
         [] (EngineRig& r) { r.engineState().numPrerollBars.set (2); },
         {{"countIn", 4.001}}},
        {"repeat the count-in",
         [] (EngineRig& r) { r.engineState().repeatPreroll.set (true); },
         {{"repeatCountIn", 1.0}}},
        {"metronome resolution",
         [] (EngineRig& r) { r.engineState().metronomeResolution.set (Model::GridPointType::sixteenth); },
         {{"resolution", 4.0}}},
        {"engine tempo 100 of 120",
         [] (EngineRig& r) { r.engineState().tempo.set (Tempo (100.0)); },
         {{"stretch", 1.2}, {"liveTempo", 100.0}}},
        {"transpose 3",
         [] (EngineRig& r) { r.engineState().transpose.set (3); },
         {{"pitch", std::pow (2.0, 3.0 / 12.0)}}},
        {"octave up", [] (EngineRig& r) { r.engineState().octaveUp.set (true); }, {{"pitch", 2.0}}},
        {"start position inside the range",
         [] (EngineRig& r) { r.engineState().startPosition.set (seconds (5.0)); },
         {{"cursor", 5.0}}},
        {"start position above the range: the end",
         [] (EngineRig& r) { r.engineState().startPosition.set (seconds (9.0)); },
         {{"cursor", 7.0}}},
        {"start position below the range: the start",
         [] (EngineRig& r)
         {
             // The first step moves the cursor away from the start. Without it the cursor would
             // already be at 3 s, and the row would pass even if a position below the range were
             // ignored.
             r.engineState().startPosition.set (seconds (5.0));
             r.engineState().startPosition.set (seconds (1.0));
         },
         {}},
        {"start position while following play to the end: nothing",
         [] (EngineRig& r)
         {
             r.viewState().isAutoScrollingInPlayToEndMode.set (true);
             r.engineState().startPosition.set (seconds (5.0));
         },
         {}},
        {"pause after each pass",
         [] (EngineRig& r) { r.engineState().pauseAfterLoop.set (seconds (2.0)); },
         {{"pauseAfterLoop", 2.0}}},
        {"another engine property (plug-in state): nothing",
         [] (EngineRig& r)
         {
             // Stores plug-in state in the document without loading a plug-in, so the change
             // reaches the engine state but has no processor value to alter.
             juce::MemoryBlock data ("abc", 3);
             r.engineState().pluginState.set (Optional<Model::PluginState> (
                 Model::PluginState (testing::FakePluginFormat::describe ("A"), data)));
         },
         {}},
        {"previewed note: nothing", [] (EngineRig& r) { r.engineState().setPreviewNote (64); }, {}},
        {"scrubbing", [] (EngineRig& r) { r.engineState().setScrubbing (true); }, {{"scrubbing", 1.0}}},
        {"focus disabled: bypassed, no compensation",
         [] (EngineRig& r) { r.focus().state.set (Model::FocusState::disabled); },
         {{"focusMode", 0.0}, {"songGain", baseFileGain}}},
        {"focus inverted",
         [] (EngineRig& r) { r.focus().state.set (Model::FocusState::enabledInverted); },
         {{"invert", 1.0}}},
        {"focus bypassed: display only, no compensation",
         [] (EngineRig& r) { r.focus().isNotBypassed.set (false); },
         {{"focusMode", 1.0}, {"songGain", baseFileGain}}},
        {"frequency range",
         [] (EngineRig& r) {
             // These limits fall at positions 18.6 and 104.5, so bins 18 to 103 count. The band
             // takes in a few quiet bins on both sides, and its compensation drops slightly, from
             // about 1.64 to 1.60.
             r.focus().frequencyRange.set ({Frequency (800.0), Frequency (4500.0)});
         },
         {{"freqLow", 800.0},
          {"freqHigh", 4500.0},
          {"songGain", baseFileGain * expectedCompensation (800.0, 4500.0)}}},
        {"empty frequency range: 0 Hz to half the song's rate, no compensation",
         [] (EngineRig& r)
         {
             // With the rate at 32000 Hz before the range changes, the upper limit must come out
             // as 16000 Hz. Half of the usual rate would be 22050 Hz, so the row shows that the
             // song's own rate is used.
             r.file().sampleRate.set (Frequency (32000.0));
             r.focus().frequencyRange.set ({Frequency (1500.0), Frequency (1500.0)});
         },
         {{"freqLow", 0.0}, {"freqHigh", 16000.0}, {"songGain", baseFileGain}}},
        {"azimuth range",
         [] (EngineRig& r) {
             r.focus().azimuthRange.set ({0.1, 0.9});
         },
         {{"azimuthLeft", 0.1}, {"azimuthRight", 0.9}}},
        {"beats move one second later: clicks and count-in follow",
         [] (EngineRig& r)
         {
             // Replaces the beats in the tree and only then rebuilds the grids and tells the
             // listeners. Notifying before updateGrids would let the engine build its clicks from
             // the old grid. There are 128 + 112 + 777 + 1 clicks in the end, 1018.
             auto& analysis = r.file().getAnalysis();
             analysis.beats.getTree().removeAllChildren (nullptr);
             for (int m = 0; 2.0 + m * 0.25 < songLength; ++m)
                 analysis.beats.addBeat (2.0 + m * 0.25, m % 8);
             r.file().updateGrids();
             analysis.beats.notifyListeners();
         },
         // Beats from 2 s: 112 of them; the loop start is four eighths after the bar line at 2 s.
         {{"clicks", extrapolatedClicks + 112 + 111 * 7 + 1}, {"firstClick", 2.0 - 4.0}, {"countIn", 1.001}}},
        {"balance 0.25: the song at half its level",
         [] (EngineRig& r) { r.model().mixer.balance.set (0.25); },
         {{"songGain", 0.5 * baseFileGain * c0}}},
        {"balance 0.75: the others at half their level",
         [] (EngineRig& r) { r.model().mixer.balance.set (0.75); },
         {{"metronomeGain", 0.5 * baseMetronomeGain},
          {"synthGain", 0.5 * baseSynthGain},
          {"chordGain", 0.5 * baseChordGain},
          {"liveGain", 0.5 * baseLiveGain}}},
        {"song gain", [] (EngineRig& r) { r.model().mixer.fileGain.set (0.2); }, {{"songGain", 0.2 * c0}}},
        {"metronome gain",
         [] (EngineRig& r) { r.model().mixer.metronomeGain.set (0.1); },
         {{"metronomeGain", 0.1}}},
        {"synth gain", [] (EngineRig& r) { r.model().mixer.synthGain.set (0.1); }, {{"synthGain", 0.1}}},
        {"chord gain", [] (EngineRig& r) { r.model().mixer.chordGain.set (0.1); }, {{"chordGain", 0.1}}},
        {"live input gain",
         [] (EngineRig& r) { r.model().mixer.liveInputGain.set (0.1); },
         {{"liveGain", 0.1}}},
        {"song off", [] (EngineRig& r) { r.model().mixer.fileEnable.set (false); }, {{"songMute", 1.0}}},
        {"synth off", [] (EngineRig& r) { r.model().mixer.synthEnable.set (false); }, {{"synthMute", 1.0}}},
        {"chords off",
         [] (EngineRig& r) { r.model().mixer.chordEnable.set (false); },
         {{"chordSequenceMute", 1.0}}},
        {"live input off",
         [] (EngineRig& r) { r.model().mixer.liveInputEnable.set (false); },
         {{"liveMute", 1.0}}},
        {"plug-in off",
         [] (EngineRig& r) { r.model().mixer.pluginEnable.set (false); },
         {{"pluginBypassed", 1.0}}},
        {"tuning reference 442 Hz: synths retuned, the song raised to it",
         [] (EngineRig& r) { r.model().settings.tuningFrequency.set (Frequency (442.0)); },
         {{"tuning", 442.0}, {"pitch", 442.0 / 440.0}}},
        {"note level while scrubbing",
         [] (EngineRig& r) { r.model().settings.noteLevelWhenScrubbing.set (0.25); },
         {{"scrubLevel", 0.25}}},
    };

    // A new rig for each row keeps changes from adding up, so the rows can be reordered or
    // extended freely.
    for (const auto& row : rows)
    {
        EngineRig rig;
        writeBaseline (rig);
        rig.start();
        analyse (rig.file());
        // Starts from what this engine really holds, not from baselineValues, so a fault in the
        // baseline shows up in its own test and not in each row. A misspelt name in a row is added
        // to the map here and then fails as missing from the snapshot.
        auto expected = rig.snapshot();
        for (const auto& [name, value] : row.expected)
            expected[name] = value;
        row.apply (rig);
        expectValues (rig.snapshot(), expected, row.change);
    }
}

// The length expected is the way back to the last bar line, or a whole bar if the loop starts on
// one, plus eight eighths for each further bar and 1 ms. From 3.75 s with two bars that is 3 + 8 =
// 11 eighths of 0.25 s, so 2.751 s.
TEST_F (EngineImplTest, CountInFromTheLoopStartBackToABarLine)
{
    const TimeSignature threeFour (3, NoteValue::quarter());
    struct Case
    {
        const char* name;
        TimeSignature timeSignature;
        double loopStart;
        int bars;
        bool loopIsView;
        bool metronome;
        double analysedTempo; // the beats stay one eighth of 120 bpm apart
        double length;
        bool repeat;
    };
    // Beats every 0.25 s from 1 s; in 4/4 bars begin at 1, 3, 5 ... s, in 3/4 at 1, 2.5, 4 ... s.
    const Case cases[] = {
        {"from a bar line, one bar", TimeSignature::fourFour(), 3.0, 1, true, true, 120.0, 2.001, true},
        {"three eighths after a bar line: back to it", TimeSignature::fourFour(), 3.75, 1, true, true, 120.0,
         0.751, true},
        {"three eighths after, two bars", TimeSignature::fourFour(), 3.75, 2, true, true, 120.0, 2.751, true},
        {"two bars from a bar line", TimeSignature::fourFour(), 5.0, 2, true, true, 120.0, 4.001, true},
        {"3/4 still reaches back eight eighths", threeFour, 4.0, 1, true, true, 120.0, 2.001, true},
        {"loop bounds other than the view", TimeSignature::fourFour(), 3.0, 1, false, true, 120.0, 0.0,
         false},
        {"metronome off", TimeSignature::fourFour(), 3.0, 1, true, false, 120.0, 0.0, false},
        {"no count-in bars", TimeSignature::fourFour(), 3.0, 0, true, true, 120.0, 0.0, false},
        // Eight eighths before the first beat, at 0.3 s each (100 bpm): from 1 - 2.4 s to 3 s.
        {"before the first grid point, from the analysed tempo", TimeSignature::fourFour(), 3.0, 2, true,
         true, 100.0, 4.401, true},
    };

    for (const auto& c : cases)
    {
        EngineRig rig;
        SongShape shape;
        shape.timeSignature = c.timeSignature;
        // Fixes the spacing of the beats, so the tempo written after writeSong changes only the
        // stretch before the first beat. In the last case 8 eighths on the grid take 2 s and 8
        // before it take 2.4 s.
        shape.eighth = 0.25;
        writeSong (rig.file(), shape);
        rig.file().getAnalysis().tempo.set (Tempo (c.analysedTempo));
        auto& es = rig.engineState();
        es.loopBounds.set (span (c.loopStart, c.loopStart + 4.0));
        // The view ends with the loop or one second before it. Both start at the same time, so the
        // case with other bounds shows that the end counts too.
        rig.viewState().zoomBounds.set ({c.loopStart, c.loopStart + (c.loopIsView ? 4.0 : 3.0)});
        es.isMetronomeEnabled.set (c.metronome);
        es.numPrerollBars.set (c.bars);
        // The document asks for a repeat in all the cases. Where the transport is expected to say
        // false, the reason is that there is no count-in to repeat.
        es.repeatPreroll.set (true);
        rig.start();
        analyse (rig.file());

        const auto t = rig.processor().getTransport();
        EXPECT_NEAR (t.countInLength, c.length, 1.0e-9) << c.name;
        EXPECT_EQ (t.repeatCountIn, c.repeat) << c.name;
    }
}

// Up to the middle the song's weight rises as twice the balance and then stays at 1; the weight of
// the others mirrors it and falls after the middle. At 0.75 the song keeps its full level and the
// others get 2 * (1 - 0.75) = 0.5.
TEST_F (EngineImplTest, LevelsFollowTheBalance)
{
    struct Case
    {
        double balance;
        double songWeight, othersWeight;
    };
    const Case cases[] = {{0.0, 0.0, 1.0}, {0.5, 1.0, 1.0}, {1.0, 1.0, 0.0}, {0.75, 1.0, 0.5}};
    for (const auto& c : cases)
    {
        EngineRig rig;
        writeBaseline (rig);
        // Takes the compensation out of the song gain, so the expected value is just the weight
        // times the file gain.
        rig.focus().state.set (Model::FocusState::disabled);
        rig.model().mixer.balance.set (c.balance);
        rig.start();
        analyse (rig.file());
        expectValues (rig.snapshot(),
                      {{"songGain", c.songWeight * baseFileGain},
                       {"metronomeGain", c.othersWeight * baseMetronomeGain},
                       {"synthGain", c.othersWeight * baseSynthGain},
                       {"chordGain", c.othersWeight * baseChordGain},
                       {"liveGain", c.othersWeight * baseLiveGain}},
                      "balance " + std::to_string (c.balance));
    }
}

// Without a usable band or a spectrum the factor has to be 1, not 0, or the song would fall
// silent.
TEST_F (EngineImplTest, FocusCompensationNeedsAnActiveFocusABandAndASpectrum)
{
    struct Case
    {
        const char* name;
        double lo, hi;
        bool spectrum;
        double compensation;
    };
    // From 1000 to 1100 Hz only bins 23 and 24 count, with about 20.9 of the total of 1153. The
    // ratio of about 55 is cut to 2, which keeps a narrow band from becoming far too loud.
    const Case cases[] = {
        {"1 to 4 kHz", 1000.0, 4000.0, true, expectedCompensation (1000.0, 4000.0)},
        {"a narrow band is limited to twice the level", 1000.0, 1100.0, true, 2.0},
        {"empty range", 2000.0, 2000.0, true, 1.0},
        {"no spectrum", 1000.0, 4000.0, false, 1.0},
    };
    // 1 to 4 kHz hold about 60 % of the spectrum's energy: the level rises by about 1.6.
    ASSERT_GT (expectedCompensation (1000.0, 4000.0), 1.5);
    // If this ratio reached the limit of 2, the first case could no longer tell a computed
    // compensation from the cut-off one.
    ASSERT_LT (expectedCompensation (1000.0, 4000.0), 2.0);
    for (const auto& c : cases)
    {
        EngineRig rig;
        writeBaseline (rig);
        rig.focus().frequencyRange.set ({Frequency (c.lo), Frequency (c.hi)});
        if (!c.spectrum)
            rig.file().getAnalysis().setNormalizationSpectrum (nullptr);
        rig.start();
        analyse (rig.file());
        expectValues (rig.snapshot(), {{"songGain", baseFileGain * c.compensation}}, c.name);
    }
}

// The stretch is the analysed tempo over the engine tempo, kept between 0.1 and 10, and 1 when
// either tempo is 0. The pitch is the reference over the song's tuning, times 2 to the power of
// transpose / 12, times 2 for the octave; a tuning of 0 drops out of the product.
TEST_F (EngineImplTest, StretchFromTheTwoTemposAndPitchFromTuningTransposeAndOctave)
{
    struct StretchCase
    {
        double analysed, engine, factor;
    };
    const StretchCase stretches[] = {
        {120.0, 120.0, 1.0}, {120.0, 100.0, 1.2}, {120.0, 0.0, 1.0},
        {0.0, 100.0, 1.0},   {300.0, 6.0, 10.0}, // 50 is beyond the parameter's upper end
        {6.0, 300.0, 0.1}};                      // 0.02 is beyond its lower end
    for (const auto& c : stretches)
    {
        EngineRig rig;
        writeBaseline (rig);
        rig.start();
        analyse (rig.file());
        rig.file().getAnalysis().tempo.set (Tempo (c.analysed));
        // Past the setter's clamp, as a loaded project may hold it.
        writeRaw (rig.engineState().tempo, c.engine);
        EXPECT_NEAR (rig.processor().getStretchFactor(), c.factor, 1.0e-5) << c.analysed << " / " << c.engine;
    }

    struct PitchCase
    {
        double reference, songTuning;
        int transpose;
        bool octaveUp;
        double factor;
    };
    // In the third case an octave down and an octave up cancel to 1. In the fifth the small rise
    // to 442 Hz and two semitones down multiply to about 0.895.
    const PitchCase pitches[] = {
        {440.0, 440.0, 0, false, 1.0},
        {440.0, 440.0, 3, false, std::pow (2.0, 3.0 / 12.0)},
        {440.0, 440.0, -12, true, 1.0},
        {440.0, 415.0, 0, false, 440.0 / 415.0}, // a flat song is raised to the reference
        {442.0, 440.0, -2, false, 442.0 / 440.0 * std::pow (2.0, -2.0 / 12.0)},
        {0.0, 440.0, 2, false, std::pow (2.0, 2.0 / 12.0)}, // no reference: no correction
        {440.0, 0.0, 12, false, 2.0},
    };
    for (const auto& c : pitches)
    {
        EngineRig rig;
        writeBaseline (rig);
        rig.model().settings.tuningFrequency.set (Frequency (c.reference));
        rig.file().getAnalysis().tuningFrequency.set (Frequency (c.songTuning));
        writeRaw (rig.engineState().transpose, c.transpose);
        rig.engineState().octaveUp.set (c.octaveUp);
        rig.start();
        analyse (rig.file());
        EXPECT_NEAR (rig.processor().getPitchFactor(), c.factor, 1.0e-5)
            << c.reference << " " << c.songTuning << " " << c.transpose << " " << c.octaveUp;
    }
}

TEST_F (EngineImplTest, MetronomeClicksBeforeTheFirstBeatAndOnEveryGridPoint)
{
    EngineRig rig;
    writeBaseline (rig);
    rig.start();
    analyse (rig.file());
    // A reference to the processor's own list, not a copy. The later checks in this test read the
    // new clicks through it after each change, so sizes and indices taken earlier no longer apply.
    const auto& clicks = rig.processor().getMetronomeClicks();
    ASSERT_EQ (clicks.size(), static_cast<size_t> (extrapolatedClicks + baseGridClicks));

    // One sixty-fourth at 120 bpm lasts 1/32 s; the extrapolated clicks run from 4 s before the first beat.
    struct Expected
    {
        size_t index;
        double time;
        // A smaller number is a stronger position: 1 for a downbeat, 2 to 6 for quarter down to
        // sixty-fourth, 0 for none. A click gets the coarsest value it falls on: number 16 is also
        // an eighth and a sixteenth, but counts as a quarter.
        int type;
    };
    const Expected expected[] = {
        {0, -3.0, 1},                       // two bars before the first downbeat
        {1, -3.0 + 1.0 / 32.0, 6},          // sixty-fourth
        {2, -3.0 + 2.0 / 32.0, 5},          // thirty-second
        {4, -3.0 + 4.0 / 32.0, 4},          // sixteenth
        {8, -3.0 + 8.0 / 32.0, 3},          // eighth
        {16, -3.0 + 16.0 / 32.0, 2},        // quarter
        {64, -1.0, 1},                      // the bar before the first beat
        {127, 1.0 - 1.0 / 32.0, 6},         // the last one before it
        {128, 1.0, 1},                      // the first beat, a downbeat
        {129, 1.0 + 1.0 / 32.0, 6},         // its first subdivision
        {128 + 16, 1.5, 2},                 // the second quarter
        {clicks.size() - 1, songLength, 0}, // the song end has no position
    };
    for (const auto& e : expected)
    {
        EXPECT_NEAR (clicks[e.index].time, e.time, 1.0e-9) << e.index;
        EXPECT_EQ (clicks[e.index].type, e.type) << e.index;
    }
    EXPECT_EQ (rig.processor().getTransport().accentBase, 2);

    // A bar drawn by hand: four clicks spread evenly, kinds 1, 2, 2, 2; six-eight: 1 then 3s.
    rig.engine->setMetronomeBarClicks ({10.0, 12.0}, TimeSignature::fourFour());
    const std::vector<std::pair<double, int>> fourFour = {{10.0, 1}, {10.5, 2}, {11.0, 2}, {11.5, 2}};
    ASSERT_EQ (clicks.size(), fourFour.size());
    for (size_t i = 0; i < clicks.size(); ++i)
    {
        EXPECT_DOUBLE_EQ (clicks[i].time, fourFour[i].first);
        EXPECT_EQ (clicks[i].type, fourFour[i].second);
    }
    EXPECT_EQ (rig.processor().getTransport().accentBase, 2);
    rig.engine->setMetronomeBarClicks ({0.0, 3.0}, TimeSignature (6, NoteValue::eighth()));
    ASSERT_EQ (clicks.size(), 6u);
    for (size_t i = 0; i < clicks.size(); ++i)
    {
        EXPECT_DOUBLE_EQ (clicks[i].time, 0.5 * static_cast<double> (i));
        EXPECT_EQ (clicks[i].type, i == 0 ? 1 : 3);
    }
    EXPECT_EQ (rig.processor().getTransport().accentBase, 3);

    // After a correction the engine rebuilds them from the grids.
    rig.engine->updateMetronomeClicks();
    EXPECT_EQ (clicks.size(), static_cast<size_t> (extrapolatedClicks + baseGridClicks));
}

TEST_F (EngineImplTest, SixEightAccentsOnTheDottedQuarter)
{
    EngineRig rig;
    writeBaseline (rig);
    // The beats keep the 4/4 positions they were written with, and only the signature changes. The
    // accent base is therefore expected to come from the signature and not from the beats.
    rig.file().getAnalysis().timeSignature.set (TimeSignature (6, NoteValue::eighth()));
    rig.start();
    analyse (rig.file());
    EXPECT_EQ (rig.processor().getTransport().accentBase, 3);
}

TEST_F (EngineImplTest, TimerCopiesThePlayHeadClampedToTheViewStartAndTheSongEnd)
{
    struct Case
    {
        double playHead, expected;
    };
    // The view starts at 5 s; the loop reaches past the 30 s song end, so the play head can too.
    const Case cases[] = {{2.0, 5.0}, {12.5, 12.5}, {35.0, songLength}};
    for (const auto& c : cases)
    {
        EngineRig rig;
        writeBaseline (rig);
        rig.viewState().zoomBounds.set ({5.0, 9.0});
        // A loop from 0 to 40 s leaves room for play heads before the view and after the song. It
        // differs from the view, so no count-in comes into play.
        rig.engineState().loopBounds.set (span (0.0, 40.0));
        rig.start();
        analyse (rig.file());
        rig.engineState().setPlaying (true);
        rig.processor().getFilePlayer().setPosition (c.playHead);
        // The copy is made by a timer on the message thread, so the loop has to run for some
        // periods before the position can be read. The play head is set by hand and the test opens
        // no device, so the exact comparison holds.
        uitest::pump (3 * Engine::Impl::timerPeriodMs);
        EXPECT_DOUBLE_EQ (rig.engineState().getPlayPosition(), c.expected) << c.playHead;

        // Stopped, the timer no longer copies.
        rig.engineState().setPlaying (false);
        // 20 s would pass both limits unchanged and differs from the expected positions, so a
        // timer still running would show up at once.
        rig.processor().getFilePlayer().setPosition (20.0);
        uitest::pump (3 * Engine::Impl::timerPeriodMs);
        EXPECT_DOUBLE_EQ (rig.engineState().getPlayPosition(), c.expected) << c.playHead;
    }
}

// With looping off the range runs from 3 s to the song end at 30 s. A start position of 2 s is
// therefore pulled up to 3 s, and after a stop the cursor has to lie inside the range, with the
// end itself excluded.
TEST_F (EngineImplTest, StoppingWithoutLoopingReturnsTheCursorIntoTheRange)
{
    EngineRig rig;
    writeBaseline (rig);
    rig.engineState().isLooping.set (false);
    rig.start();
    analyse (rig.file());
    testing::CountingEngineListener listener;
    rig.engine->addListener (&listener);

    // Moving the cursor off the start and back tells the listeners each time.
    rig.engineState().startPosition.set (seconds (10.0));
    EXPECT_EQ (listener.atPlayStart, 1);
    EXPECT_DOUBLE_EQ (rig.processor().getCursorPosition(), 10.0);
    rig.engineState().startPosition.set (seconds (2.0));
    EXPECT_EQ (listener.atPlayStart, 2);
    EXPECT_DOUBLE_EQ (rig.processor().getCursorPosition(), 3.0);

    rig.engineState().setPlaying (true);
    EXPECT_TRUE (rig.processor().isPlaying());
    rig.engineState().setPlaying (false);
    EXPECT_FALSE (rig.processor().isPlaying());
    const auto t = rig.processor().getTransport();
    EXPECT_DOUBLE_EQ (t.playStart, 3.0);
    EXPECT_DOUBLE_EQ (t.playEnd, songLength);
    EXPECT_GE (t.cursor, t.playStart);
    EXPECT_LT (t.cursor, t.playEnd);
    // The listener is a local made after the rig and so destroyed before it. Removing it first
    // keeps the engine from holding a pointer to an object that is gone.
    rig.engine->removeListener (&listener);
}

TEST_F (EngineImplTest, StopCallbackClearsPlayingAndRefreshesCommandStates)
{
    EngineRig rig;
    writeBaseline (rig);
    rig.start();
    analyse (rig.file());
    CommandStateWatcher watcher;
    rig.application->getCommandManager().addListener (&watcher);
    rig.engineState().setPlaying (true);

    // Calls the processor's stop callback directly, as if playback had ended by itself. The
    // document has to follow, so that the play button does not stay on.
    rig.processor().onStop();
    // The command manager reports changes through an asynchronous update, so the watcher hears
    // nothing until the message loop runs. Several changes can be merged into one report, which is
    // why the check asks for at least one.
    uitest::pump();
    EXPECT_FALSE (rig.engineState().isPlaying());
    EXPECT_FALSE (rig.processor().isPlaying());
    EXPECT_GE (watcher.changes, 1);
    rig.application->getCommandManager().removeListener (&watcher);
}

TEST_F (EngineImplTest, SoundingNotesReachTheEngineStateAndItsListeners)
{
    EngineRig rig;
    writeBaseline (rig);
    rig.start();
    analyse (rig.file());
    struct NoteListener : Model::EngineState::Listener
    {
        void noteStatesChanged (const std::uint8_t* block) override
        {
            first = block[0];
            ++calls;
        }
        int calls = 0;
        // Starts at a value no byte can have, so the 0 expected later proves that the callback
        // wrote it.
        int first = -1;
    } noteListener;
    rig.engineState().addListener (&noteListener);
    rig.processor().onSoundingNotesChanged();
    EXPECT_EQ (noteListener.calls, 1);
    EXPECT_EQ (noteListener.first, 0); // nothing sounds
    rig.engineState().removeListener (&noteListener);
}

// Follows one engine through the life of a plug-in: none, loaded, replaced by one that fails to
// load, and loaded again. Each step builds on the one before, so the listener counts are running
// totals. An empty string from loadPlugin means success; anything else is the error text.
TEST_F (EngineImplTest, PluginLoadingUnloadingEditorAndState)
{
    EngineRig rig;
    writeBaseline (rig);
    rig.start();
    analyse (rig.file());
    auto& live = rig.engine->liveInputProcessor;
    // Done by hand because no device runs here that would prepare the processor.
    live.prepareToPlay (songRate, 512);
    juce::AudioPluginFormatManager formats;
    // The format manager takes ownership of the format and deletes it.
    formats.addFormat (new testing::FakePluginFormat());
    testing::CountingEngineListener listener;
    rig.engine->addListener (&listener);

    // Filled in advance so that a call that clears or overwrites the block would be noticed.
    juce::MemoryBlock untouched ("keep", 4);
    rig.engine->getPluginState (untouched);
    EXPECT_EQ (untouched, juce::MemoryBlock ("keep", 4)); // no plug-in: nothing read
    rig.engine->unloadPlugin();
    EXPECT_EQ (listener.unloaded, 0);

    EXPECT_EQ (rig.engine->loadPlugin (testing::FakePluginFormat::describe ("Gain"), formats), "");
    EXPECT_EQ (listener.loaded, 1);
    EXPECT_TRUE (live.hasPlugin());
    auto* editor = rig.engine->createPluginEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (rig.engine->createPluginEditor(), editor); // kept, not made again

    const float gain = 0.125f;
    // The raw bytes of the float serve as the state. Reading the same bytes back shows that they
    // went to the plug-in and returned unchanged, and the check on isSuspended that processing was
    // not left halted afterwards.
    rig.engine->setPluginState (juce::MemoryBlock (&gain, sizeof (gain)));
    juce::MemoryBlock state;
    rig.engine->getPluginState (state);
    EXPECT_EQ (state, juce::MemoryBlock (&gain, sizeof (gain)));
    EXPECT_FALSE (live.isSuspended());

    // A failing load has unloaded the old plug-in (and closed its editor) all the same.
    EXPECT_NE (rig.engine->loadPlugin (testing::FakePluginFormat::describe ("Refused"), formats), "");
    EXPECT_EQ (listener.loaded, 1);
    EXPECT_EQ (listener.unloaded, 1);
    EXPECT_FALSE (live.hasPlugin());
    EXPECT_EQ (rig.engine->pluginEditor, nullptr);

    EXPECT_EQ (rig.engine->loadPlugin (testing::FakePluginFormat::describe ("Other"), formats), "");
    ASSERT_NE (rig.engine->createPluginEditor(), nullptr);
    // Closes the editor only; the plug-in itself stays loaded and goes on working.
    rig.engine->deletePluginEditor();
    EXPECT_EQ (rig.engine->pluginEditor, nullptr);
    EXPECT_TRUE (live.hasPlugin());
    rig.engine->removeListener (&listener);
}

//==============================================================================
/** The engine on a device whose own thread runs the callbacks. */
struct DeviceRig : EngineRig
{
    // The type has to be registered before it can be chosen by name, and chosen before the device
    // is opened. initialise returns an empty string on success. The outcome is kept in ready
    // because a fatal GoogleTest assertion cannot be used in a constructor, so the tests check it
    // before they touch device().
    DeviceRig()
    {
        auto& devices = application->getAudioDeviceManager();
        devices.addAudioDeviceType (std::make_unique<testing::ThreadedFakeAudioDeviceType> (songRate));
        devices.setCurrentAudioDeviceType ("Threaded fake", true);
        ready = devices.initialise (2, 2, nullptr, false) == "";
    }

    testing::ThreadedFakeAudioDevice& device()
    {
        // Needs an open device of the fake type. After the device is closed there is nothing to
        // point to, so a test has to reopen it before calling this.
        return *dynamic_cast<testing::ThreadedFakeAudioDevice*> (
            application->getAudioDeviceManager().getCurrentAudioDevice());
    }

    /** Plays a few blocks and returns the largest output sample they gave. */
    float peakOverBlocks (int blocks = 8)
    {
        // Lets blocks that began before the latest change pass, then throws away the peak they
        // left. What is measured afterwards comes from the new state only, which the checks for
        // silence depend on.
        device().waitForCallbacks (2);
        device().takeOutputPeak();
        device().waitForCallbacks (blocks);
        return device().takeOutputPeak();
    }

    bool ready = false;
};

TEST_F (EngineImplTest, InTheLibraryPlayStartsThePreviewAndAFailureIsShown)
{
    // The temporary file is deleted when this object goes, so the file has to outlive the preview
    // that reads it. It is declared before the rig and is therefore destroyed after it.
    juce::TemporaryFile song (".wav");
    enginetest::writeSineWav (song.getFile(), 1, static_cast<int> (songRate) * 5);
    const auto missing = song.getFile().getSiblingFile ("missing.wav");
    DeviceRig rig;
    ASSERT_TRUE (rig.ready);
    writeBaseline (rig);
    // The fake device delivers an input signal. With the live input on it would be heard as well,
    // and neither the preview level nor the silence could be measured.
    rig.model().mixer.liveInputEnable.set (false);
    rig.start();
    analyse (rig.file());
    rig.viewState().mainWindowContent.set (Model::MainWindowContent::libraryView);
    // Puts an item with this file as its source into the view state. The choice has to be made
    // before setPlaying, which starts the preview of whatever is selected then.
    const auto select = [&rig] (const juce::File& file)
    {
        LibraryItem item;
        item.id = "item";
        item.originalURLs.add (juce::URL (file).toString (false));
        rig.viewState().setSelectedLibraryItem (item);
    };

    // The file's sine (a quarter of full scale) plays; the song does not start.
    select (song.getFile());
    rig.engineState().setPlaying (true);
    EXPECT_FALSE (rig.processor().isPlaying());
    // The full 0.25 of the file is expected. Through the song's gain of 0.3 and its compensation
    // it would be about 0.12, so the preview bypasses the song's level.
    EXPECT_NEAR (rig.peakOverBlocks(), 0.25, 0.01);
    rig.engineState().setPlaying (false);
    EXPECT_LT (rig.peakOverBlocks(), 1.0e-6);
    EXPECT_TRUE (rig.errorMessages.empty());

    select (missing);
    rig.engineState().setPlaying (true);
    ASSERT_EQ (rig.errorMessages.size(), 1u);
    EXPECT_EQ (rig.errorMessages[0].second, juce::translate ("errorCouldNotOpenFile"));
    EXPECT_TRUE (rig.engineState().isPlaying()); // the flag stays as the user set it
    EXPECT_LT (rig.peakOverBlocks(), 1.0e-6);
}

// The live input is tied to the state of the file and not to playback: silent before the analysis,
// heard after it and silent again once the file is being reset.
TEST_F (EngineImplTest, LiveInputSoundsOnlyWhileASongIsAnalysed)
{
    DeviceRig rig;
    ASSERT_TRUE (rig.ready);
    writeBaseline (rig);
    rig.model().mixer.balance.set (0.5);
    rig.start();
    // The song does not play: the output is the input at the live gain.
    const double live = testing::ThreadedFakeAudioDevice::inputLevel * baseLiveGain;
    EXPECT_LT (rig.peakOverBlocks(), 1.0e-6);
    analyse (rig.file());
    EXPECT_NEAR (rig.peakOverBlocks(), live, 0.02);
    rig.file().setState (Model::File::resetting);
    EXPECT_LT (rig.peakOverBlocks(), 1.0e-6);
}

TEST_F (EngineImplTest, AGeneratedSongPlaysThroughTheThreadedDevice)
{
    DeviceRig rig;
    ASSERT_TRUE (rig.ready);
    writeBaseline (rig);
    rig.model().mixer.liveInputEnable.set (false);
    rig.engineState().loopBounds.set (span (0.0, 20.0));
    rig.viewState().zoomBounds.set ({0.0, 20.0});
    rig.start();
    analyse (rig.file());
    juce::MidiMessageSequence notes;
    notes.addEvent (juce::MidiMessage::noteOn (1, 60, static_cast<juce::uint8> (100)), 0.5);
    notes.addEvent (juce::MidiMessage::noteOff (1, 60), 1.5);
    rig.processor().setSynthSequence (notes);

    rig.engineState().setPlaying (true);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    // However slowly a loaded machine runs the device, it gets there.
    EXPECT_TRUE (uitest::pumpUntil ([&] { return rig.engineState().getPlayPosition() > 0.25; }));
    // The clock is read just after playback was switched on, so the measured time can be slightly
    // short. The 0.05 s allowed below covers that and the coarse steps in which blocks and the
    // timer move the position.
    const double elapsed = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    const double position = rig.engineState().getPlayPosition();
    // The count-in runs before 0 s (shown as the view start); then the position follows the device's
    // real-time pace, never ahead of it (a slow build may fall behind).
    const double countIn = 1.001; // eight eighths back from the first beat at 1 s reach to -1 s
    EXPECT_GT (position, 0.25);
    EXPECT_LE (position, elapsed - countIn + 0.05);
    EXPECT_GT (rig.device().takeOutputPeak(), 0.05f);

    // Without looping, a play end close ahead stops the document's playback by itself.
    CommandStateWatcher watcher;
    rig.application->getCommandManager().addListener (&watcher);
    // Playback is stopped before the range changes, so that the next start begins at the new
    // range. With looping off it runs from 29.5 s to the song end at 30 s, and without the
    // metronome no count-in comes before that half second.
    rig.engineState().setPlaying (false);
    rig.engineState().isMetronomeEnabled.set (false);
    rig.engineState().isLooping.set (false);
    rig.engineState().loopBounds.set (span (29.5, 30.0));
    rig.engineState().setPlaying (true);
    ASSERT_TRUE (uitest::pumpUntil ([&] { return !rig.engineState().isPlaying(); }));
    EXPECT_GE (watcher.changes, 1);
    rig.application->getCommandManager().removeListener (&watcher);

    // Stopping the device ends playback in the document.
    rig.engineState().loopBounds.set (span (0.0, 20.0));
    // The range now runs from 0 s to the end of the song, far more than the 100 ms waited.
    // Playback still on at that point can then only be ended by closing the device.
    rig.engineState().setPlaying (true);
    uitest::pump (100);
    ASSERT_TRUE (rig.engineState().isPlaying());
    rig.application->getAudioDeviceManager().closeAudioDevice();
    ASSERT_TRUE (uitest::pumpUntil ([&] { return !rig.engineState().isPlaying(); }));
}

TEST_F (EngineImplTest, AGeneratedSongPlaysThroughJucesAlsaTypeOnANullDevice)
{
    // The test's home folder holds an ALSA configuration whose default device is a null sink.
    EngineRig rig;
    auto& devices = rig.application->getAudioDeviceManager();
    // The manager is opened on whatever type it picks first, with no inputs and two outputs, and
    // only then switched to ALSA. The device name is set after that, since names belong to the
    // current type.
    ASSERT_EQ (devices.initialise (0, 2, nullptr, false), "");
    devices.setCurrentAudioDeviceType ("ALSA", true);
    ASSERT_EQ (devices.getCurrentAudioDeviceType(), "ALSA");
    auto setup = devices.getAudioDeviceSetup();
    setup.outputDeviceName = "default";
    setup.inputDeviceName = {};
    setup.useDefaultOutputChannels = true;
    ASSERT_EQ (devices.setAudioDeviceSetup (setup, true), "");
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);

    writeBaseline (rig);
    // 5 s is a bar line and the loop equals the view, so one bar of count-in, 2.001 s, runs first.
    // The shown position stays at 5 s for that time, and passing 5.2 s proves that the song itself
    // has begun.
    rig.engineState().loopBounds.set (span (5.0, 25.0));
    rig.viewState().zoomBounds.set ({5.0, 25.0});
    rig.start();
    analyse (rig.file());
    juce::MidiMessageSequence notes;
    notes.addEvent (juce::MidiMessage::noteOn (1, 64, static_cast<juce::uint8> (100)), 5.5);
    notes.addEvent (juce::MidiMessage::noteOff (1, 64), 6.5);
    rig.processor().setSynthSequence (notes);
    ASSERT_TRUE (rig.processor().getTransport().metronomeEnabled);

    // From the view start (where the count-in is shown) the position moves on.
    rig.engineState().setPlaying (true);
    ASSERT_TRUE (uitest::pumpUntil ([&] { return rig.engineState().getPlayPosition() > 5.2; }));
    EXPECT_LT (rig.engineState().getPlayPosition(), 25.0);
    rig.engineState().setPlaying (false);
}

TEST_F (EngineImplTest, AboutToQuitDetachesFromModelAndDevice)
{
    DeviceRig rig;
    ASSERT_TRUE (rig.ready);
    writeBaseline (rig);
    rig.start();
    analyse (rig.file());
    rig.engineState().setPlaying (true);
    uitest::pump (100);

    // Sends the quit notice while the song is playing, the hardest moment for it: the engine has
    // to close the device and let go of the song's reader, although the objects themselves live
    // on.
    rig.application->callListeners ([] (Application::Listener& l) { l.applicationAboutToQuit(); });
    EXPECT_EQ (rig.application->getAudioDeviceManager().getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (rig.processor().getFilePlayer().getReaderFactory(), nullptr);

    // The model no longer reaches the engine.
    const auto before = rig.snapshot();
    // One change each to the engine state, the mixer and the focus. While the engine was attached,
    // each of them would have altered values in the snapshot, so equality shows that all three are
    // cut off.
    rig.engineState().loopBounds.set (span (10.0, 14.0));
    rig.model().mixer.balance.set (0.0);
    rig.focus().state.set (Model::FocusState::disabled);
    expectValues (rig.snapshot(), before, "after quitting");

    // With the engine gone, a device opened again calls nothing of it (the sanitizer would see it).
    rig.engine = nullptr;
    auto& devices = rig.application->getAudioDeviceManager();
    devices.restartLastAudioDevice();
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (rig.device().waitForCallbacks (4));
    EXPECT_LT (rig.device().takeOutputPeak(), 1.0e-6);
}

} // namespace
} // namespace ostrel::Vendrall
