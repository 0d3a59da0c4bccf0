/*
 * Scales audio by a gain from 0 to 1, or silences it while muted. Both values are parameters read
 * once per block.
 */
#include <Vendrall/Processors/FaderProcessor.h>

namespace ostrel::Vendrall
{
FaderProcessor::FaderProcessor() : AudioProcessorBase (stereoBuses())
{
    auto gainParameter =
        std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{"gain", parameterVersion}, "Gain",
                                                     juce::NormalisableRange<float> (0.0f, 1.0f), 1.0f);
    auto muteParameter = std::make_unique<juce::AudioParameterBool> (
        juce::ParameterID{"mute", parameterVersion}, "Mute", false);
    // Keep plain pointers before release() empties the owners; addParameter then takes the
    // parameters over, so they live as long as the processor.
    gain = gainParameter.get();
    mute = muteParameter.get();
    addParameter (gainParameter.release());
    addParameter (muteParameter.release());
}

const juce::String FaderProcessor::getName() const
{
    return "Fader";
}

void FaderProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (mute->get())
    {
        buffer.clear();
        return;
    }
    const float target = gain->get();
    // Ramps from the last block's gain, for instance 1.0 to 0.5 across the block, because a sudden
    // step would click.
    buffer.applyGainRamp (0, buffer.getNumSamples(), lastGain, target);
    lastGain = target;
}
} // namespace ostrel::Vendrall
