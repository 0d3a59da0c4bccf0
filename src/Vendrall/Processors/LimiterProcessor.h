#pragma once

#include <Vendrall/Processors/AudioProcessorBase.h>

class CDynamicsIf;

namespace ostrel::Vendrall
{
/** Keeps the summed stereo output below full scale with the effects pack's dynamics processor in
    limiter mode (10 ms look-ahead, its reported latency, 0.5 dB under full scale, 3 dB lower
    output). Unprepared, or
    when the dynamics instance cannot be made, and for blocks that are not stereo, the audio
    passes unchanged. */
class LimiterProcessor : public AudioProcessorBase
{
public:
    // How the limiter makes and releases its dynamics instance; tests substitute a recorder.
    struct DynamicsFactory
    {
        int (*create) (CDynamicsIf*& instance, float sampleRate, int channels);
        int (*destroy) (CDynamicsIf*& instance);
    };
    static DynamicsFactory defaultFactory();

    explicit LimiterProcessor (DynamicsFactory factory = defaultFactory());
    ~LimiterProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    bool isPrepared() const { return dynamics != nullptr; }

private:
    void destroyDynamics();

    DynamicsFactory factory;
    CDynamicsIf* dynamics = nullptr; // owned; replaced only while no block is processed

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LimiterProcessor)
};
} // namespace ostrel::Vendrall
