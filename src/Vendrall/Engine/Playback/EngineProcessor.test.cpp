#include <Vendrall/Engine/Playback/EngineProcessor.h>
#include <model/ModelTestSupport.h>

#include <Vendrall/Processors/FaderProcessor.h>
#include <Vendrall/Processors/FilePlayerProcessor.h>
#include <Vendrall/Processors/LimiterProcessor.h>
#include <Vendrall/Processors/MidiSequencePlayer.h>
#include <Vendrall/Processors/NodeIds.h>
#include <Vendrall/Processors/PlayBoundsMasker.h>
#include <Vendrall/Processors/PlaybackTestSupport.h>
#include <Vendrall/Processors/Synth.h>

#include <dsp/vector/testing/TestSignals.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ostrel::Vendrall
{
namespace
{
constexpr double kRate = 44100.0;
constexpr int kBlock = 512;
namespace ids = EngineNodeIds;

juce::AudioBuffer<float> silentSong (double seconds, double rate = kRate)
{
    juce::AudioBuffer<float> b (2, static_cast<int> (seconds * rate));
    b.clear();
    return b;
}

// A prepared graph over a song in memory, rendered block by block on the message thread.
struct GraphRig
{
    explicit GraphRig (juce::AudioBuffer<float> songData = silentSong (10.0), double songRate = kRate,
                       double rate = kRate)
        : song (std::move (songData), songRate)
    {
        graph.setReaderFactory (&song);
        graph.prepareToPlay (rate, kBlock);
    }

    juce::AudioBuffer<float> block (juce::MidiBuffer midi = {})
    {
        juce::AudioBuffer<float> b (2, kBlock);
        b.clear();
        graph.processBlock (b, midi);
        return b;
    }

    // Channel 0 of `blocks` blocks; `midi` goes into the first.
    std::vector<float> render (int blocks, juce::MidiBuffer midi = {})
    {
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b)
        {
            const auto rendered = block (b == 0 ? midi : juce::MidiBuffer());
            out.insert (out.end(), rendered.getReadPointer (0), rendered.getReadPointer (0) + kBlock);
        }
        return out;
    }

    double position() const { return *graph.getFilePlayer().getPosition()->getTimeInSeconds(); }

    juce::AudioProcessorParameter* published (const juce::String& name) const
    {
        for (auto* p : graph.getParameters())
            if (p->getName (1000) == name)
                return p;
        return nullptr;
    }

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    testing::MemoryReaderFactory song;
    EngineProcessor graph;
};

double peak (const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    double p = 0.0;
    for (size_t i = from; i < std::min (to, x.size()); ++i)
        p = std::max (p, static_cast<double> (std::abs (x[i])));
    return p;
}

TEST (EngineProcessorTest, NodesLabelsConnectionsAndPublishedParameters)
{
    GraphRig rig;
    auto& g = rig.graph;
    struct Node
    {
        NodeId id;
        const char* processorName;
        const char* label;
    };
    const Node nodes[] = {{ids::limiter, "Limiter", nullptr},
                          {ids::songMasker, "PlayBoundsMasker", nullptr},
                          {ids::songFader, "Fader", "FileFader"},
                          {ids::focus, "Focus", nullptr},
                          {ids::filePlayer, "FilePlayer", nullptr},
                          {ids::metronomeMasker, "PlayBoundsMasker", nullptr},
                          {ids::metronomeFader, "Fader", "MetronomeFader"},
                          {ids::metronomeSynth, "Synth", "MetronomeSynth"},
                          {ids::metronomeSequencePlayer, "MidiSequencePlayer", nullptr},
                          {ids::synthMasker, "PlayBoundsMasker", nullptr},
                          {ids::synthFader, "Fader", nullptr},
                          {ids::synth, "Synth", nullptr},
                          {ids::synthSequencePlayer, "MidiSequencePlayer", nullptr},
                          {ids::chordMasker, "PlayBoundsMasker", nullptr},
                          {ids::chordFader, "Fader", nullptr},
                          {ids::chordPrelistenSynth, "Synth", nullptr},
                          {ids::chordSequenceFader, "Fader", nullptr},
                          {ids::chordSequenceSynth, "Synth", nullptr},
                          {ids::chordSequencePlayer, "MidiSequencePlayer", nullptr}};
    EXPECT_EQ (g.getNumNodes(), 19 + 2); // with the output and MIDI input of the prepared graph
    for (const auto& n : nodes)
    {
        auto* node = g.getNodeForId (n.id);
        ASSERT_NE (node, nullptr) << n.processorName;
        EXPECT_EQ (node->getProcessor()->getName(), n.processorName);
        EXPECT_EQ (node->properties["label"].toString(), juce::String (n.label != nullptr ? n.label : ""));
    }

    struct Link
    {
        NodeId from, to;
        bool midi;
    };
    const Link links[] = {{ids::filePlayer, ids::songMasker, false},
                          {ids::songMasker, ids::focus, false},
                          {ids::focus, ids::songFader, false},
                          {ids::songFader, ids::limiter, false},
                          {ids::metronomeSequencePlayer, ids::metronomeSynth, true},
                          {ids::metronomeSynth, ids::metronomeFader, false},
                          {ids::metronomeFader, ids::metronomeMasker, false},
                          {ids::metronomeMasker, ids::limiter, false},
                          {ids::synthSequencePlayer, ids::synth, true},
                          {ids::synth, ids::synthFader, false},
                          {ids::synthFader, ids::synthMasker, false},
                          {ids::synthMasker, ids::limiter, false},
                          {ids::chordPrelistenSynth, ids::chordFader, false},
                          {ids::chordSequencePlayer, ids::chordSequenceSynth, true},
                          {ids::chordSequenceSynth, ids::chordSequenceFader, false},
                          {ids::chordSequenceFader, ids::chordFader, false},
                          {ids::chordFader, ids::chordMasker, false},
                          {ids::chordMasker, ids::limiter, false},
                          {ids::limiter, ids::output, false},
                          {ids::midiInput, ids::synth, true},
                          {ids::midiInput, ids::chordPrelistenSynth, true}};
    int expectedConnections = 0;
    for (const auto& l : links)
    {
        if (l.midi)
        {
            EXPECT_TRUE (g.isConnected ({{l.from, juce::AudioProcessorGraph::midiChannelIndex},
                                         {l.to, juce::AudioProcessorGraph::midiChannelIndex}}));
            ++expectedConnections;
        }
        else
            for (int c = 0; c < 2; ++c)
            {
                EXPECT_TRUE (g.isConnected ({{l.from, c}, {l.to, c}})) << l.from.uid << "->" << l.to.uid;
                ++expectedConnections;
            }
    }
    EXPECT_EQ (static_cast<int> (g.getConnections().size()), expectedConnections);

    const juce::StringArray expectedNames{"FileFader|Gain",
                                          "FileFader|Mute",
                                          "Focus|FrequenceRangeLow",
                                          "Focus|FrequenceRangeHigh",
                                          "Focus|AzimuthRangeLeft",
                                          "Focus|AzimuthRangeRight",
                                          "Focus|InvertSelection",
                                          "FilePlayer|StretchFactor",
                                          "FilePlayer|PitchFactor",
                                          "MetronomeFader|Gain",
                                          "MetronomeFader|Mute",
                                          "MetronomeSynth|TuningFrequency",
                                          "MetronomeSynth|Harmonics",
                                          "Fader|Gain",
                                          "Fader|Mute",
                                          "Synth|TuningFrequency",
                                          "Synth|Harmonics",
                                          "Fader|Gain",
                                          "Fader|Mute",
                                          "Synth|TuningFrequency",
                                          "Synth|Harmonics",
                                          "Fader|Gain",
                                          "Fader|Mute",
                                          "Synth|TuningFrequency",
                                          "Synth|Harmonics"};
    juce::StringArray names;
    for (auto* p : g.getParameters())
        names.add (p->getName (1000));
    EXPECT_EQ (names, expectedNames);
    EXPECT_EQ (g.getParameters()[0]->getName (4), "File");

    // The wrapper forwards to the processor's own parameter.
    g.getParameters()[7]->setValue (g.getFilePlayer().getStretchParameter().convertTo0to1 (2.0f));
    EXPECT_FLOAT_EQ (static_cast<float> (g.getStretchFactor()), 2.0f);

    auto* synth = getNodeProcessor<Synth> (g, ids::synth);
    auto* prelisten = getNodeProcessor<Synth> (g, ids::chordPrelistenSynth);
    auto* metronome = getNodeProcessor<Synth> (g, ids::metronomeSynth);
    ASSERT_TRUE (synth != nullptr && prelisten != nullptr && metronome != nullptr);
    EXPECT_EQ (synth->getMidiChannels().toInteger(), 0xFFFD);
    EXPECT_EQ (prelisten->getMidiChannels().toInteger(), 0x0002);
    EXPECT_EQ (metronome->getMidiChannels().toInteger(), 0xFFFF);
    EXPECT_FLOAT_EQ (synth->getHarmonicsParameter().get(), 1.0f);
}

TEST (EngineProcessorTest, QueuedMessagesReachTheNoteSynthOrThePrelistenSynthByChannel)
{
    struct Case
    {
        int channel;
        bool chordsMuted;
        bool heard;
    };
    // Channel 2 goes only to the chord prelisten synth, every other channel only to the note synth.
    for (const auto& c : {Case{1, true, true}, Case{1, false, false}, Case{2, true, false},
                          Case{2, false, true}, Case{16, true, true}})
    {
        GraphRig rig;
        rig.graph.setPlayRange (0.0, 10.0, true);
        rig.graph.getSynthMute() = !c.chordsMuted; // only one of the two paths is open
        rig.graph.getChordGain() = c.chordsMuted ? 0.0f : 1.0f;
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (c.channel, 69, 1.0f), 0);
        const auto out = rig.render (20, midi);
        EXPECT_EQ (peak (out) > 0.05, c.heard) << c.channel << " " << c.chordsMuted;
    }
}

TEST (EngineProcessorTest, MetronomeSequenceFollowsResolutionAccentsAndTheNoteLengthRule)
{
    using Click = EngineProcessor::Click;
    const std::vector<Click> clicks{{0.0, 1},    {0.5, 2},     {0.75, 3}, {0.875, 4},
                                    {0.9375, 5}, {0.96875, 6}, {1.0, 0}};
    struct Case
    {
        int accentBase, resolution;
        double stretch;
        std::vector<int> velocities;
        std::vector<int> notes;
        double length;
    };
    const Case cases[] = {
        // Simple time: downbeats and quarters 127, eighths 88, sixteenths 50, finer 127.
        {2, 6, 1.0, {127, 127, 88, 50, 127, 127, 127}, {72, 60, 60, 60, 60, 60, 60}, 0.02},
        // Compound time: eighths 127, sixteenths 88, thirty-seconds 50.
        {3, 6, 1.0, {127, 127, 127, 88, 50, 127, 127}, {72, 60, 60, 60, 60, 60, 60}, 0.02},
        // Resolution 1: downbeats and type 0 only.
        {2, 1, 1.0, {127, 127}, {72, 60}, 0.02},
        {2, 3, 2.0, {127, 127, 88, 127}, {72, 60, 60, 60}, 0.02},
        {2, 3, 0.5, {127, 127, 88, 127}, {72, 60, 60, 60}, 0.04},
    };
    for (const auto& c : cases)
    {
        const auto sequence =
            EngineProcessor::makeMetronomeSequence (clicks, c.accentBase, c.resolution, c.stretch);
        std::vector<int> velocities, notes;
        for (int i = 0; i < sequence.getNumEvents(); ++i)
        {
            const auto* e = sequence.getEventPointer (i);
            if (!e->message.isNoteOn())
                continue;
            EXPECT_EQ (e->message.getRawData()[0], 0x9F);
            velocities.push_back (e->message.getVelocity());
            notes.push_back (e->message.getNoteNumber());
            ASSERT_NE (e->noteOffObject, nullptr);
            EXPECT_EQ (e->noteOffObject->message.getRawData()[0], 0x8F);
            EXPECT_EQ (e->noteOffObject->message.getVelocity(), 0);
            EXPECT_NEAR (e->noteOffObject->message.getTimeStamp() - e->message.getTimeStamp(), c.length,
                         1e-12);
        }
        EXPECT_EQ (velocities, c.velocities) << c.accentBase << "/" << c.resolution;
        EXPECT_EQ (notes, c.notes);
    }
}

TEST (EngineProcessorTest, CountInBeforeThePlayStart)
{
    using Click = EngineProcessor::Click;
    const std::vector<Click> clicks{{1.0, 2}, {1.5, 2}, {2.0, 1}, {2.5, 2}};
    struct Case
    {
        double cursor;
        bool repeat;
        double start;       // where playback starts
        double boundsStart; // the file player's bounds start
        double restart;     // where the second pass starts
        bool clicksBeforeStart;
    };
    const Case cases[] = {{2.0, false, 1.0, 2.0, 2.0, true},
                          {2.0, true, 1.0, 1.0, 1.0, true},
                          {2.5, false, 2.5, 2.0, 2.0, false}};
    for (const auto& c : cases)
    {
        GraphRig rig;
        rig.graph.setPlayRange (2.0, 3.0, true, 1.0, c.repeat);
        rig.graph.setCursorPosition (c.cursor);
        rig.graph.setMetronomeClicks (clicks, 2);
        rig.graph.setMetronomeResolution (6);
        rig.graph.setMetronomeEnabled (true);
        rig.graph.setPlaying (true);
        EXPECT_DOUBLE_EQ (rig.position(), c.start);
        EXPECT_DOUBLE_EQ (rig.graph.getFilePlayer().getPlayBounds().first, c.boundsStart);

        // Render up to the play start; the graph's latency delays what is heard.
        const int latency = rig.graph.getLatencySamples();
        const int untilStart = static_cast<int> ((2.0 - c.start) * kRate) + latency;
        const auto out = rig.render (untilStart / kBlock + 1);
        EXPECT_EQ (peak (out, 0, static_cast<size_t> (untilStart - kBlock)) > 0.05, c.clicksBeforeStart)
            << c.cursor;

        // On through the first pass's end: the second pass starts at the restart point.
        double lowest = 10.0;
        while (rig.position() < 2.9)
            rig.block();
        for (int b = 0; b < 20; ++b)
        {
            rig.block();
            lowest = std::min (lowest, rig.position());
        }
        EXPECT_NEAR (lowest, c.restart, 3.0 * kBlock / kRate) << c.cursor << " " << c.repeat;
    }
}

TEST (EngineProcessorTest, DuringACountInTheSongStaysSilentUntilThePlayStart)
{
    // A steady tone; playback starts one second before the play start at 2 s.
    for (const int focusMode : {0, 2})
    {
        const auto tone = ostftest::sine (ostftest::Tone().hz (300.0).rate (kRate).gain (0.3), 5 * 44100);
        juce::AudioBuffer<float> song (2, static_cast<int> (tone.size()));
        for (int c = 0; c < 2; ++c)
            song.copyFrom (c, 0, tone.data(), song.getNumSamples());
        GraphRig rig (std::move (song));
        rig.graph.setFocusMode (focusMode);
        rig.graph.setPlayRange (2.0, 3.0, true, 1.0, false);
        rig.graph.setPlaying (true);
        const auto out = rig.render (static_cast<int> (1.5 * kRate / kBlock));
        size_t first = 0;
        while (first < out.size() && std::abs (out[first]) < 1e-4f)
            ++first;
        const double songTime = 1.0 + static_cast<double> (first) / kRate;
        // The masker places its block by the position the file player reports at the block's end,
        // so it may open up to a block early; never by the focus latency.
        EXPECT_GT (songTime, 2.0 - 2.0 * kBlock / kRate) << focusMode;
        EXPECT_LT (songTime, 2.0 + 0.001) << focusMode;
    }
}

TEST (EngineProcessorTest, ScrubbingMutesTheMetronomeAndPlayPositionsAreClamped)
{
    GraphRig rig;
    auto* mute = rig.published ("MetronomeFader|Mute");
    ASSERT_NE (mute, nullptr);
    EXPECT_GE (mute->getValue(), 0.5f); // disabled by default
    rig.graph.setMetronomeEnabled (true);
    EXPECT_LT (mute->getValue(), 0.5f);
    rig.graph.setScrubbing (true);
    EXPECT_GE (mute->getValue(), 0.5f);
    rig.graph.setScrubbing (false);
    EXPECT_LT (mute->getValue(), 0.5f);

    rig.graph.setPlayRange (2.0, 3.0, true);
    rig.graph.setCursorPosition (2.5);
    for (const auto& [asked, expected] :
         std::vector<std::pair<double, double>>{{5.0, 3.0}, {1.0, 2.0}, {2.25, 2.25}})
    {
        double value = asked;
        rig.graph.setPlayPosition (value);
        EXPECT_DOUBLE_EQ (value, expected);
        EXPECT_DOUBLE_EQ (rig.graph.getCursorPosition(), 2.5);
    }
    rig.graph.setCursorPosition (7.0);
    EXPECT_DOUBLE_EQ (rig.graph.getCursorPosition(), 3.0);
}

TEST (EngineProcessorTest, WhileScrubbingNotesPlayAtTheScrubNoteLevel)
{
    // A long note under the scrub position: the jump there starts it at the scrub note level.
    auto peakWhileScrubbing = [] (double level, bool scrubbing)
    {
        GraphRig rig;
        juce::MidiMessageSequence notes;
        notes.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8)100), 1.0);
        notes.addEvent (juce::MidiMessage::noteOff (1, 69), 4.0);
        notes.updateMatchedPairs();
        rig.graph.setSynthSequence (notes);
        rig.graph.setPlayRange (0.0, 10.0, true);
        rig.graph.setScrubNoteLevel (level);
        rig.graph.setPlaying (true);
        rig.graph.setScrubPosition (2.0);
        rig.graph.setScrubbing (scrubbing);
        if (!scrubbing)
        {
            double position = 2.0;
            rig.graph.setPlayPosition (position);
        }
        return peak (rig.render (30));
    };
    const double full = peakWhileScrubbing (0.4, false);
    const double scrubbed = peakWhileScrubbing (0.4, true);
    const double scrubbedAtOne = peakWhileScrubbing (1.0, true);
    ASSERT_GT (full, 0.05);
    EXPECT_NEAR (scrubbedAtOne / full, 1.0, 0.05);
    EXPECT_LT (scrubbed / full, 0.6); // the synth's shaping keeps it near the level, 0.4
    EXPECT_GT (scrubbed, 0.01);
}

TEST (EngineProcessorTest, TheEndOfTheRangeAndADeviceStopPostTheStopCallback)
{
    GraphRig rig;
    int stops = 0;
    rig.graph.onStop = [&stops] { ++stops; };
    rig.graph.setPlayRange (0.0, 0.2, false);
    rig.graph.setPlaying (true);
    for (int b = 0; b < 40; ++b)
        rig.block();
    EXPECT_FALSE (rig.graph.isPlaying());
    ostrel::modeltest::serveQueuedMessages(); // the stop is told through a posted message
    EXPECT_EQ (stops, 1);

    rig.graph.releaseResources();
    EXPECT_EQ (rig.graph.getNodeForId (ids::output), nullptr);
    EXPECT_EQ (rig.graph.getNodeForId (ids::midiInput), nullptr);
    ostrel::modeltest::serveQueuedMessages();
    EXPECT_EQ (stops, 2);
}

TEST (EngineProcessorTest, PreparingAgainAtAnotherRatePlaysOn)
{
    constexpr int songFrames = 4 * static_cast<int> (kRate);
    const auto tone = ostftest::sine (ostftest::Tone().hz (440.0).rate (kRate).gain (0.5), songFrames);
    juce::AudioBuffer<float> song (2, songFrames);
    for (int c = 0; c < 2; ++c)
        song.copyFrom (c, 0, tone.data(), songFrames);
    GraphRig rig (std::move (song));
    rig.graph.setPlayRange (0.0, 4.0, true);
    rig.graph.releaseResources();

    const double rate = 48000.0;
    rig.graph.prepareToPlay (rate, kBlock);
    EXPECT_NE (rig.graph.getNodeForId (ids::output), nullptr);
    EXPECT_FALSE (rig.graph.isPlaying());
    rig.graph.setPlaying (true);
    const auto out = rig.render (static_cast<int> (1.5 * rate / kBlock));
    const auto segment = ostftest::Segment::fromFor (out.size() - 16384, 16384);
    EXPECT_NEAR (
        ostftest::dominantFrequency (
            out, segment, ostftest::FrequencySearch().rate (rate).between (300, 600).steps (1, 0.05)),
        440.0, 2.0);
    EXPECT_GT (ostftest::rms (out, segment), 0.2);
}

TEST (EngineProcessorTest, WithTheFocusActiveSongAndClicksLeaveAligned)
{
    // A click track: a 5 ms burst every half second; the metronome clicks at the same times.
    constexpr int songFrames = 6 * static_cast<int> (kRate);
    juce::AudioBuffer<float> song (2, songFrames);
    song.clear();
    std::vector<EngineProcessor::Click> clicks;
    const auto burst = ostftest::sine (ostftest::Tone().hz (2000.0).rate (kRate).gain (0.5), 220);
    for (double t = 0.5; t < 5.5; t += 0.5)
    {
        for (int c = 0; c < 2; ++c)
            song.copyFrom (c, static_cast<int> (t * kRate), burst.data(), 220);
        clicks.push_back ({t, 2});
    }

    // Onsets: first samples above a small threshold after at least 0.2 s of quiet (low, since the
    // synth's first note rises more slowly than the later ones).
    auto onsets = [] (const std::vector<float>& x)
    {
        std::vector<double> result;
        size_t quietSince = 0;
        for (size_t i = 0; i < x.size(); ++i)
        {
            if (std::abs (x[i]) > 0.002f)
            {
                if (i - quietSince > static_cast<size_t> (0.2 * kRate))
                    result.push_back (static_cast<double> (i) / kRate);
                quietSince = i;
            }
        }
        return result;
    };

    std::vector<double> songOnsets, clickOnsets;
    for (const bool metronome : {false, true})
    {
        GraphRig rig{juce::AudioBuffer<float> (song)};
        rig.graph.setFocusMode (2);
        rig.graph.setPlayRange (0.0, 6.0, true);
        rig.graph.setMetronomeClicks (clicks, 2);
        rig.graph.setMetronomeResolution (6);
        rig.graph.setMetronomeEnabled (metronome);
        rig.graph.getSongMute() = metronome;
        rig.graph.setPlaying (true);
        const auto out = rig.render (static_cast<int> (5.0 * kRate / kBlock));
        (metronome ? clickOnsets : songOnsets) = onsets (out);
    }
    ASSERT_GE (songOnsets.size(), 8u);
    ASSERT_EQ (songOnsets.size(), clickOnsets.size());
    for (size_t i = 0; i < songOnsets.size(); ++i)
        EXPECT_NEAR (clickOnsets[i], songOnsets[i], 0.001) << i;
}
} // namespace
} // namespace ostrel::Vendrall

namespace ostrel::Vendrall
{
namespace
{
// Frames by which a click at the play position may open its block late: the limiter's attack.
constexpr size_t firstFrameSlack = 2;

/** The first frame louder than a click's threshold, or the size when none is. */
size_t firstClick (const std::vector<float>& out, size_t from = 0)
{
    while (from < out.size() && std::abs (out[from]) < 0.05f)
        ++from;
    return from;
}

TEST (EngineProcessorTest, AStartSoundsTheClickAtThePlayPositionWithinOneBlock)
{
    // A song of silence with a click at the play position, 1 s into a song or a loop or the song's
    // start, with the focus bypassed, displaying or active: the click is heard in the first block,
    // not after the graph's latency.
    struct Case
    {
        double cursor;
        double rangeStart, rangeEnd;
        int focusMode;
    };
    const Case cases[] = {{1.0, 0.0, 4.0, 0}, {1.0, 0.0, 4.0, 1}, {1.0, 0.0, 4.0, 2},
                          {1.0, 1.0, 2.0, 0}, {1.0, 1.0, 2.0, 2}, {0.0, 0.0, 4.0, 0}};
    constexpr int clickFrame = static_cast<int> (kRate);
    for (const auto& c : cases)
    {
        auto song = silentSong (4.0);
        const int at = c.cursor == 0.0 ? 0 : clickFrame;
        for (int channel = 0; channel < 2; ++channel)
            song.setSample (channel, at, 0.9f);
        GraphRig rig (std::move (song));
        rig.graph.setFocusMode (c.focusMode);
        rig.graph.setPlayRange (c.rangeStart, c.rangeEnd, true);
        ASSERT_GE (rig.graph.getLatencySamples(), kBlock)
            << "a latency below a block leaves nothing to run ahead";
        // The first start, then a stop half a second on and a new start at the same spot.
        for (const bool restart : {false, true})
        {
            rig.graph.setCursorPosition (c.cursor);
            rig.graph.setPlaying (true);
            constexpr int blocks = static_cast<int> (0.5 * kRate / kBlock);
            const auto out = rig.render (blocks);
            // The position shown is that of the output, not of the file player running ahead.
            EXPECT_NEAR (rig.graph.getHeardPosition(), c.cursor + blocks * kBlock / kRate, 1.0 / kRate);
            rig.graph.setPlaying (false);
            size_t first = 0;
            while (first < out.size() && std::abs (out[first]) < 0.05f)
                ++first;
            // Nothing of the latency remains: the block's first frame is the play position's.
            EXPECT_LE (first, firstFrameSlack)
                << c.cursor << " " << c.rangeStart << " " << c.focusMode << " " << restart;
        }
    }
}
} // namespace
} // namespace ostrel::Vendrall

namespace ostrel::Vendrall
{
namespace
{
TEST (EngineProcessorTest, ASeekDuringPlaySoundsTheClickAtItsTargetWithinOneBlock)
{
    // A song of silence with a click at 1 s; playback runs from elsewhere, then seeks to 1 s, in the
    // whole song or in a loop, with the focus bypassed or active. The click sounds in the block after
    // the seek; in a loop it sounds again a pass later; a stop and a start at the click sound it in
    // the first block again.
    struct Case
    {
        double from;
        double rangeStart, rangeEnd;
        int focusMode;
    };
    const Case cases[] = {{2.5, 0.0, 4.0, 0},
                          {2.5, 0.0, 4.0, 2},
                          {1.5, 0.75, 1.75, 0},
                          {1.5, 0.75, 1.75, 2},
                          {0.2, 0.0, 4.0, 1}};
    constexpr double target = 1.0;
    constexpr auto clickFrame = static_cast<int> (target * kRate);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " in " + juce::String (c.rangeStart) + "-" +
                      juce::String (c.rangeEnd) + ", focus " + juce::String (c.focusMode));
        auto song = silentSong (4.0);
        for (int channel = 0; channel < 2; ++channel)
            song.setSample (channel, clickFrame, 0.9f);
        GraphRig rig (std::move (song));
        rig.graph.setFocusMode (c.focusMode);
        rig.graph.setPlayRange (c.rangeStart, c.rangeEnd, true);
        rig.graph.setCursorPosition (c.from);
        rig.graph.setPlaying (true);
        // Played long enough for the graph to be full of the old position, which holds no click.
        constexpr int before = static_cast<int> (0.3 * kRate / kBlock);
        EXPECT_EQ (firstClick (rig.render (before)), static_cast<size_t> (before * kBlock));

        double seekTo = target;
        rig.graph.setPlayPosition (seekTo);
        ASSERT_EQ (seekTo, target);
        constexpr int after = static_cast<int> (1.2 * kRate / kBlock);
        const auto out = rig.render (after);
        const auto first = firstClick (out);
        EXPECT_LE (first, firstFrameSlack);
        if (c.rangeEnd - c.rangeStart <= 1.0)
        {
            // The loop's restart is seamless: the next pass's click comes a pass's length later (the
            // active focus spreads a click over a few frames before it).
            const auto next = firstClick (out, first + 1000);
            EXPECT_NEAR (static_cast<double> (next) - static_cast<double> (first),
                         (c.rangeEnd - c.rangeStart) * kRate, 8.0);
        }
        else
        {
            // The position shown is that of the output.
            EXPECT_NEAR (rig.graph.getHeardPosition(), target + after * kBlock / kRate, 1.0 / kRate);
        }

        rig.graph.setPlaying (false);
        rig.render (before);
        rig.graph.setCursorPosition (target);
        rig.graph.setPlaying (true);
        EXPECT_LE (firstClick (rig.render (before)), firstFrameSlack) << "the start after the seek";
        rig.graph.setPlaying (false);
    }
}
} // namespace
} // namespace ostrel::Vendrall
