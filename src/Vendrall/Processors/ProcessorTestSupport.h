#pragma once

// Test support for the engine's processors: their tests' rate and block size, a play head that
// reports what a test sets, and constant test blocks.

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace ostrel::Vendrall::testing
{
// The sample rate and block size the processors' tests run at.
inline constexpr double kRate = 44100.0;
inline constexpr int kBlock = 512;

class FakePlayHead : public juce::AudioPlayHead
{
public:
    // No position at all, or a position without a time in samples, or one with it.
    void setNoPosition() { mode = Mode::none; }
    void setPositionWithoutTime() { mode = Mode::noTime; }
    void setTimeInSamples (juce::int64 samples)
    {
        mode = Mode::time;
        time = samples;
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (mode == Mode::none)
            return {};
        PositionInfo info;
        if (mode == Mode::time)
            info.setTimeInSamples (time);
        return info;
    }

private:
    enum class Mode
    {
        none,
        noTime,
        time
    };
    Mode mode = Mode::none;
    juce::int64 time = 0;
};

// A block whose every sample is `value`.
inline juce::AudioBuffer<float> constantBlock (int channels, int samples, float value)
{
    juce::AudioBuffer<float> block (channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (block.getWritePointer (c), value, samples);
    return block;
}
} // namespace ostrel::Vendrall::testing
