#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace ostrel::Vendrall
{
/** The version of every parameter id of the engine's processors (juce::ParameterID). */
inline constexpr int parameterVersion = 0;

/** Base of every processor of the playback engine: answers all of the framework's mandatory
    questions with neutral values (no tail, no MIDI, no editor, no programs, no state), so that a
    processor only implements its name, its preparation and its block processing.

    The default constructor keeps the framework's buses (stereo "Input" and "Output", both
    inactive); processors that play audio pass `stereoBuses()`.
*/
class AudioProcessorBase : public juce::AudioProcessor
{
public:
    AudioProcessorBase();
    explicit AudioProcessorBase (const BusesProperties& buses);
    ~AudioProcessorBase() override;

    // One stereo input bus "Input" and one stereo output bus "Output", both enabled.
    static BusesProperties stereoBuses();

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioProcessorBase)
};

/** The node of `graph` with `id`, its processor cast to `Processor`; null when the graph has no
    such node or the node holds a processor of another class. */
template <typename Processor>
Processor* getNodeProcessor (const juce::AudioProcessorGraph& graph, juce::AudioProcessorGraph::NodeID id)
{
    if (auto* node = graph.getNodeForId (id))
        return dynamic_cast<Processor*> (node->getProcessor());
    return nullptr;
}

// A default-constructed processor, ready to be handed to a graph.
template <typename Processor> std::unique_ptr<juce::AudioProcessor> createProcessor()
{
    return std::make_unique<Processor>();
}

// The graph's input or output node processor of `type` (audio output, MIDI input, ...).
std::unique_ptr<juce::AudioProcessor>
createIOProcessor (juce::AudioProcessorGraph::AudioGraphIOProcessor::IODeviceType type);
} // namespace ostrel::Vendrall
