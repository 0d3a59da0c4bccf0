#pragma once

#include <Vendrall/Processors/AudioProcessorBase.h>

#include <cstdint>

namespace ostrel::Vendrall
{
/** Silences a path outside a range of song time, following the play position of the graph's play
    head (the file player). At the bounds the block fades over at most 100 samples at the block's
    edge; without a play head or position the path is silent.

    The bounds are plain doubles written on the message thread and read once per block. */
class PlayBoundsMasker : public AudioProcessorBase
{
public:
    PlayBoundsMasker();

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    // Seconds of song time; a start of the lowest double leaves only the end effective.
    void setBounds (double start, double end);

    // seconds × sampleRate as a sample position, saturated to the 64-bit range (NaN gives 0).
    static std::int64_t toSamplePosition (double seconds, double sampleRate);

private:
    double boundsStart = 0.0;
    double boundsEnd = 0.0;
    double sampleRate = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlayBoundsMasker)
};
} // namespace ostrel::Vendrall
