#pragma once

#include <app/CrashReporter.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>

namespace ostrel::Vendrall
{
/** The audio interface's input on its way into the mix: input → hosted effect plug-in (when one is
    loaded and not bypassed) → fader → output, as a graph of its own with fixed node ids. The
    hosted plug-in sees the engine's tempo through a play head that reports a stopped transport at
    time 0.

    Structural changes (loading, unloading, bypass) run on the message thread with processing
    suspended. An unloaded plug-in's node stays in the graph, disconnected, so that loading the
    same plug-in again reuses that instance with its state.

    Every call into the hosted plug-in that goes through here is marked on its thread with the plug-in's
    description (CrashReporter::ScopedCall): its creation and preparation ("loading"), its processing,
    its editor's creation and deletion ("editor") and its state ("state"), so that a crash inside one
    records which plug-in and which call ended the program.
*/
class LiveInputProcessor : public juce::AudioProcessorGraph
{
public:
    LiveInputProcessor();
    ~LiveInputProcessor() override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    // Removes the input and output nodes; the graph keeps its own preparation.
    void releaseResources() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    /** Lets the hosted plug-in know that its editor goes, and deletes it (marked as a call of its editor). */
    void deletePluginEditor (std::unique_ptr<juce::AudioProcessorEditor> editor);
    /** Marks what the caller does next as a call of the hosted plug-in (another of its editor's, say);
        marks nothing without a plug-in. Keep the result on the stack for as long as the call lasts. */
    CrashReporter::ScopedCall markPluginCall (const char* call) const noexcept;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    // Ignored: the graph keeps its tempo play head.
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;

    // Returns an empty text on success, else the plug-in format's error text; timed and logged.
    juce::String loadPluginInstance (const juce::PluginDescription& description,
                                     juce::AudioPluginFormatManager& formatManager);
    void unloadPlugin();
    std::optional<juce::PluginDescription> getPluginDescription() const;
    bool hasPlugin() const;
    void setPluginBypassed (bool bypassed);
    bool isPluginBypassed() const;

    /** Called on the message thread, soon after the hosted plug-in reported a change made on that
        thread (in its editor): a parameter moved, or settings of its own changed. What a load or an
        applied state changes does not count, nor what is reported from other threads (values the
        plug-in sends out while it plays). */
    void setPluginEditedCallback (std::function<void()> callback);

    juce::AudioParameterFloat& getTempoParameter() const;
    juce::AudioParameterFloat& getGainParameter() const;
    juce::AudioParameterBool& getMuteParameter() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiveInputProcessor)
};
} // namespace ostrel::Vendrall
