// Every processor's block processing runs on the audio thread: no allocation, through the global
// heap or the vector library's hooks, over many blocks with parameter changes and notes.

#include <Vendrall/Processors/FaderProcessor.h>
#include <Vendrall/Processors/LimiterProcessor.h>
#include <Vendrall/Processors/LiveInputProcessor.h>
#include <Vendrall/Processors/PlayBoundsMasker.h>
#include <Vendrall/Processors/PluginTestSupport.h>
#include <Vendrall/Processors/ProcessorTestSupport.h>
#include <Vendrall/Processors/Synth.h>

#include <dsp/vector/testing/AllocationCounter.h>

#include <gtest/gtest.h>

namespace ostrel::Vendrall
{
namespace
{
using testing::kBlock;
using testing::kRate;
constexpr int kBlocks = 200;

// A probe opened after the set-up watches 200 rounds, in which one buffer passes through synth,
// fader, masker and limiter and then on into the next round.
TEST (ProcessorsNoAllocationTest, BlockProcessingNeverAllocates)
{
    FaderProcessor fader;
    LimiterProcessor limiter;
    PlayBoundsMasker masker;
    Synth synth;
    testing::FakePlayHead head;
    masker.setPlayHead (&head);
    masker.setBounds (1.0, 1.5);
    for (juce::AudioProcessor* p :
         std::initializer_list<juce::AudioProcessor*>{&fader, &limiter, &masker, &synth})
        p->prepareToPlay (kRate, kBlock);

    // Everything a block needs exists before the probe starts.
    auto block = testing::constantBlock (2, kBlock, 0.5f);
    juce::MidiBuffer midi;
    // The reserve keeps addEvent() in the loop from growing the buffer, and clear() keeps the
    // storage.
    midi.ensureSize (1024);
    const auto noteOn = juce::MidiMessage::noteOn (1, 60, 1.0f);
    const auto noteOff = juce::MidiMessage::noteOff (1, 60);
    const auto chordOn = juce::MidiMessage::noteOn (1, 64, 0.5f);

    const ostftest::AllocationProbe probe;
    for (int b = 0; b < kBlocks; ++b)
    {
        midi.clear();
        // Blocks 0, 20, ... 180 start notes 60 to 65 on samples 0 to 5 and then strike 64 again;
        // blocks 10, 30, ... 190 release and restart 60.
        if (b % 20 == 0)
        {
            // Six notes at once: stealing too.
            for (int k = 0; k < 6; ++k)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60 + k, 1.0f), k);
            midi.addEvent (chordOn, 7);
        }
        if (b % 20 == 10)
        {
            midi.addEvent (noteOff, 100);
            midi.addEvent (noteOn, 200);
        }
        synth.processBlock (block, midi);

        // The gain steps through 0, 1/7 ... 6/7 and the mute comes on in each 13th block, so both
        // parameters keep changing under the probe.
        fader.getGainParameter() = (b % 7) / 7.0f;
        fader.getMuteParameter() = b % 13 == 0;
        fader.processBlock (block, midi);

        head.setTimeInSamples (static_cast<juce::int64> (b) * kBlock);
        masker.processBlock (block, midi);

        // Four times the level, applied just ahead of the limiter so that it gets the loud signal.
        block.applyGain (4.0f);
        limiter.processBlock (block, midi);
    }
    probe.expectNone ("processor blocks");
}

TEST (ProcessorsNoAllocationTest, LiveInputBlocksNeverAllocateBetweenStructuralChanges)
{
    // Declared first, so JUCE's message system outlives the format manager and the processor.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::AudioPluginFormatManager formats;
    formats.addFormat (new testing::FakePluginFormat());
    LiveInputProcessor live;
    live.prepareToPlay (kRate, kBlock);
    live.setPluginBypassed (false);
    // Loading changes the graph and may allocate, so it is done, and the first block rendered,
    // before the probe opens.
    ASSERT_TRUE (live.loadPluginInstance (testing::FakePluginFormat::describe ("Gain"), formats).isEmpty());

    auto block = testing::constantBlock (2, kBlock, 0.5f);
    juce::MidiBuffer midi;
    live.processBlock (block, midi); // the first block takes over the new render sequence

    const ostftest::AllocationProbe probe;
    for (int b = 0; b < kBlocks; ++b)
    {
        live.getGainParameter() = (b % 5) / 5.0f;
        // Tempo climbs from 60 to 259 while the gain cycles through 0, 0.2 ... 0.8; no plug-in is
        // loaded in the loop, since that would be a structural change.
        live.getTempoParameter() = 60.0f + static_cast<float> (b);
        live.processBlock (block, midi);
    }
    probe.expectNone ("live-input blocks");
}
} // namespace
} // namespace ostrel::Vendrall
