/*
 * Checks the common processor base, the numbering of graph nodes and the typed lookup of a node's
 * processor. A minimal subclass shows the inherited answers, while fader, masker and synth show
 * the enabled stereo buses. The lookup test builds a small real graph and asks it for right, wrong
 * and absent processors.
 */
#include <Vendrall/Processors/AudioProcessorBase.h>
#include <Vendrall/Processors/FaderProcessor.h>
#include <Vendrall/Processors/NodeIds.h>
#include <Vendrall/Processors/PlayBoundsMasker.h>
#include <Vendrall/Processors/Synth.h>

#include <gtest/gtest.h>

#include <vector>

namespace ostrel::Vendrall
{
namespace
{
// Overrides only what every processor must: its name and its block processing.
class MinimalProcessor : public AudioProcessorBase
{
public:
    // The name and processBlock are all it adds, so every other answer in the test below comes
    // from the base or from JUCE.
    const juce::String getName() const override { return "Minimal"; }
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
};

TEST (AudioProcessorBaseTest, AnswersEveryQuestionNeutrally)
{
    MinimalProcessor processor;
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_FALSE (processor.hasEditor());
    EXPECT_EQ (processor.createEditor(), nullptr);
    EXPECT_EQ (processor.getNumPrograms(), 0);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // Selecting a program must have no effect, since there are none to select.
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_TRUE (processor.getProgramName (0).isEmpty());

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    // The block starts empty, so size 0 shows that nothing was written into it.
    EXPECT_EQ (state.getSize(), 0u);

    // The framework's default buses: stereo, present but inactive.
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_FALSE (processor.getBus (true, 0)->isEnabled());
    EXPECT_FALSE (processor.getBus (false, 0)->isEnabled());
    // The default layout is what the bus would get when enabled; it is stereo even though the bus
    // is off.
    EXPECT_EQ (processor.getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
}

TEST (AudioProcessorBaseTest, AudioProcessorsDeclareEnabledStereoBuses)
{
    FaderProcessor fader;
    PlayBoundsMasker masker;
    Synth synth;
    for (juce::AudioProcessor* processor : std::vector<juce::AudioProcessor*>{&fader, &masker, &synth})
    {
        SCOPED_TRACE (processor->getName().toStdString());
        // A disabled bus adds no channels to the total, so 2 proves that the bus is enabled as
        // well as stereo.
        EXPECT_EQ (processor->getTotalNumInputChannels(), 2);
        EXPECT_EQ (processor->getTotalNumOutputChannels(), 2);
        EXPECT_EQ (processor->getBus (true, 0)->getName(), "Input");
        EXPECT_EQ (processor->getBus (false, 0)->getName(), "Output");
    }
}

TEST (NodeIdsTest, EachGraphCountsFromOneInDeclarationOrder)
{
    // Repeats the declaration order by hand. A node that is added or moved in the declaration has
    // to be added or moved here too.
    const std::vector<NodeId> engine = {
        EngineNodeIds::output,
        EngineNodeIds::midiInput,
        EngineNodeIds::limiter,
        EngineNodeIds::songMasker,
        EngineNodeIds::songFader,
        EngineNodeIds::focus,
        EngineNodeIds::filePlayer,
        EngineNodeIds::metronomeMasker,
        EngineNodeIds::metronomeFader,
        EngineNodeIds::metronomeSynth,
        EngineNodeIds::metronomeSequencePlayer,
        EngineNodeIds::synthMasker,
        EngineNodeIds::synthFader,
        EngineNodeIds::synth,
        EngineNodeIds::synthSequencePlayer,
        EngineNodeIds::chordMasker,
        EngineNodeIds::chordFader,
        EngineNodeIds::chordPrelistenSynth,
        EngineNodeIds::chordSequenceFader,
        EngineNodeIds::chordSequenceSynth,
        EngineNodeIds::chordSequencePlayer,
    };
    // Counts from one again, so ids of the two graphs overlap: audioInput here and the engine's
    // output are both 1. An id has meaning only within its own graph.
    const std::vector<NodeId> liveInput = {
        LiveInputNodeIds::audioInput, LiveInputNodeIds::fader,       LiveInputNodeIds::plugin,
        LiveInputNodeIds::midiInput,  LiveInputNodeIds::audioOutput,
    };
    // The list counts from 0 and the ids from 1: synth, at index 13, must have the id 14.
    for (size_t i = 0; i < engine.size(); ++i)
        EXPECT_EQ (engine[i].uid, i + 1) << "engine node " << i;
    for (size_t i = 0; i < liveInput.size(); ++i)
        EXPECT_EQ (liveInput[i].uid, i + 1) << "live-input node " << i;
}

TEST (NodeLookupTest, FindsTheProcessorOfTheRightClassOnly)
{
    // Declared before the graph, so that JUCE is still up when the graph is destroyed.
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::AudioProcessorGraph graph;
    // addNode gives null when the graph refuses a node. Stopping here keeps the lookups below from
    // failing for the wrong reason.
    ASSERT_NE (graph.addNode (createProcessor<FaderProcessor>(), EngineNodeIds::songFader), nullptr);
    ASSERT_NE (graph.addNode (createProcessor<Synth>(), EngineNodeIds::synth), nullptr);
    ASSERT_NE (
        graph.addNode (createIOProcessor (juce::AudioProcessorGraph::AudioGraphIOProcessor::audioOutputNode),
                       EngineNodeIds::output),
        nullptr);

    auto* fader = getNodeProcessor<FaderProcessor> (graph, EngineNodeIds::songFader);
    ASSERT_NE (fader, nullptr);
    EXPECT_EQ (fader->getName(), "Fader");
    EXPECT_NE (getNodeProcessor<Synth> (graph, EngineNodeIds::synth), nullptr);

    // The three ways to get null: a fader asked for as a synth, an output node asked for as a
    // fader, and an id that was never added.
    EXPECT_EQ (getNodeProcessor<Synth> (graph, EngineNodeIds::songFader), nullptr);
    EXPECT_EQ (getNodeProcessor<FaderProcessor> (graph, EngineNodeIds::output), nullptr);
    EXPECT_EQ (getNodeProcessor<FaderProcessor> (graph, EngineNodeIds::metronomeFader), nullptr);

    auto* output =
        getNodeProcessor<juce::AudioProcessorGraph::AudioGraphIOProcessor> (graph, EngineNodeIds::output);
    ASSERT_NE (output, nullptr);
    // Input and output nodes share one class, so the cast alone does not show which kind was made.
    EXPECT_EQ (output->getType(), juce::AudioProcessorGraph::AudioGraphIOProcessor::audioOutputNode);
}
} // namespace
} // namespace ostrel::Vendrall
