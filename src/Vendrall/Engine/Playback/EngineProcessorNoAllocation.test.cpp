// The graph's block processing runs on the audio thread: no allocation per block, with every
// chain playing and the transport moving.

#include <Vendrall/Engine/Playback/EngineProcessor.h>
#include <Vendrall/Processors/PlaybackTestSupport.h>

#include <dsp/vector/testing/AllocationCounter.h>
#include <dsp/vector/testing/TestSignals.h>

#include <gtest/gtest.h>

namespace ostrel::Vendrall
{
namespace
{
// Loads an EngineProcessor with a noise song, metronome clicks, a note sequence and a chord
// sequence, starts it, and runs it block after block under an allocation probe. The setup and one
// first block come before the probe is made, so only the steady running is measured. The graph is
// given a pointer to the reader factory, which is declared first and so outlives it.
TEST (EngineProcessorNoAllocationTest, GraphBlocksNeverAllocate)
{
    constexpr double rate = 44100.0;
    constexpr int block = 512;
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto noise =
        ostftest::noise (ostftest::Noise().seeded (4).gain (0.3f), 4 * static_cast<size_t> (rate));
    juce::AudioBuffer<float> song (2, static_cast<int> (noise.size()));
    for (int c = 0; c < 2; ++c)
        song.copyFrom (c, 0, noise.data(), song.getNumSamples());
    testing::MemoryReaderFactory reader (std::move (song), rate);

    EngineProcessor graph;
    graph.setReaderFactory (&reader);
    graph.prepareToPlay (rate, block);
    graph.setFocusMode (2);
    std::vector<EngineProcessor::Click> clicks;
    juce::MidiMessageSequence notes, chords;
    for (int i = 0; i < 16; ++i)
    {
        clicks.push_back ({i * 0.25, i % 4 == 0 ? 1 : 2});
        notes.addEvent (juce::MidiMessage::noteOn (1, 60 + i % 12, 0.8f), i * 0.25);
        notes.addEvent (juce::MidiMessage::noteOff (1, 60 + i % 12), i * 0.25 + 0.2);
        chords.addEvent (juce::MidiMessage::noteOn (3, 48 + i % 5, 0.6f), i * 0.5);
        chords.addEvent (juce::MidiMessage::noteOff (3, 48 + i % 5), i * 0.5 + 0.4);
    }
    // Links the note-ons to their note-offs, so it has to follow the last addEvent.
    notes.updateMatchedPairs();
    chords.updateMatchedPairs();
    graph.setMetronomeClicks (clicks, 2);
    graph.setMetronomeResolution (6);
    graph.setMetronomeEnabled (true);
    graph.setSynthSequence (notes);
    graph.setChordSequence (chords);
    graph.setPlayRange (0.5, 2.5, true, 0.5, true);
    graph.setPauseAfterLoop (0.1);
    graph.setPlaying (true);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    // Reserved ahead of the probe: the loop adds notes to this buffer, and its growth would be
    // counted too.
    midi.ensureSize (1024);
    graph.processBlock (buffer, midi); // the first block takes over the render sequence

    const ostftest::AllocationProbe probe;
    // 1500 blocks of 512 samples at 44100 Hz last about 17.4 s, several times the 2 s between 0.5
    // and 2.5, so loop ends and pauses fall inside the measured run.
    for (int b = 0; b < 1500; ++b)
    {
        midi.clear();
        if (b % 100 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (2, 64, 0.7f), 10);
        buffer.clear();
        graph.processBlock (buffer, midi);
    }
    probe.expectNone ("graph blocks");
}
} // namespace
} // namespace ostrel::Vendrall
