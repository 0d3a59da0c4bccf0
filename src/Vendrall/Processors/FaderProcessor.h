#pragma once

#include <Vendrall/Processors/AudioProcessorBase.h>

namespace ostrel::Vendrall
{
/** Level and mute of one signal path. A gain change moves linearly across the next block instead
    of jumping; a muted block is cleared and the ramp resumes from the gain before the mute. */
class FaderProcessor : public AudioProcessorBase
{
public:
    FaderProcessor();

    const juce::String getName() const override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    juce::AudioParameterFloat& getGainParameter() const { return *gain; }
    juce::AudioParameterBool& getMuteParameter() const { return *mute; }

private:
    juce::AudioParameterFloat* gain; // owned by the processor's parameter list
    juce::AudioParameterBool* mute;
    float lastGain = 1.0f; // the gain at the end of the previous block

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FaderProcessor)
};
} // namespace ostrel::Vendrall
