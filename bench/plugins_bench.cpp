// A host setting a float parameter from its audio thread, many times between two passes of the message
// loop: the parameter library's AudioParameterFloat::setValue (atomic swap, change flag, asynchronous
// update already pending) against juce::AudioParameterFloat::setValue over the same 0..10 range.

#include <plugins/AudioParameterFloat.h>

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <cmath>

namespace
{

// Sixteen distinct normalised values, so that every call is a change.
float valueFor (int i)
{
    return static_cast<float> (i & 15) / 16.0f;
}

void BM_OstrelAudioParameterFloatSetValue (benchmark::State& state)
{
    // The message manager lets the one update message be posted; no loop runs, so it stays pending, as
    // between two passes of the message loop.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    ostrel::AudioParameterFloat parameter (
        "Drive", 5.0f, "dB", true,
        std::make_unique<ostrel::NormalisableRangeConverter<float>> (0.0f, 10.0f, false), 0);
    // Through the base class, as a host calls it.
    juce::AudioProcessorParameter& hostFace = parameter;
    int i = 0;
    for (auto _ : state)
    {
        hostFace.setValue (valueFor (++i));
        benchmark::ClobberMemory();
    }

    if (std::abs (hostFace.getValue() - valueFor (i)) > 1.0e-6f) // JUCE keeps the plain value
        state.SkipWithError ("value not taken");
}

void BM_JuceAudioParameterFloatSetValue (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // The same continuous range: the short constructor would snap to steps of 0.01.
    juce::AudioParameterFloat parameter ("drive", "Drive", juce::NormalisableRange<float> (0.0f, 10.0f),
                                         5.0f);
    // Through the base class, as a host calls it.
    juce::AudioProcessorParameter& hostFace = parameter;
    int i = 0;
    for (auto _ : state)
    {
        hostFace.setValue (valueFor (++i));
        benchmark::ClobberMemory();
    }

    if (std::abs (hostFace.getValue() - valueFor (i)) > 1.0e-6f) // JUCE keeps the plain value
        state.SkipWithError ("value not taken");
}

} // namespace

BENCHMARK (BM_OstrelAudioParameterFloatSetValue);
BENCHMARK (BM_JuceAudioParameterFloatSetValue);
