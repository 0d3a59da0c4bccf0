#include <Vendrall/Processors/LimiterProcessor.h>

#include <dsp/effects/DynamicsIf.h>

namespace ostrel::Vendrall
{
namespace
{
constexpr int kLimiterChannels = 2;
constexpr float kLookAheadSeconds = 0.01f;
constexpr float kLimiterAttackSeconds = 0.005f;
constexpr float kLimiterReleaseSeconds = 0.4f;
constexpr float kThresholdDb = -0.5f;
constexpr float kOutputGainDb = -3.0f;
} // namespace

LimiterProcessor::DynamicsFactory LimiterProcessor::defaultFactory()
{
    return {&CDynamicsIf::createInstance, &CDynamicsIf::destroyInstance};
}

LimiterProcessor::LimiterProcessor (DynamicsFactory factoryToUse)
    : AudioProcessorBase (stereoBuses()), factory (factoryToUse)
{
}

LimiterProcessor::~LimiterProcessor()
{
    destroyDynamics();
}

const juce::String LimiterProcessor::getName() const
{
    return "Limiter";
}

void LimiterProcessor::prepareToPlay (double sampleRate, int)
{
    destroyDynamics();
    setLatencySamples (0);
    CDynamicsIf* instance = nullptr;
    if (factory.create (instance, static_cast<float> (sampleRate), kLimiterChannels) != 0 ||
        instance == nullptr)
        return; // blocks then pass unchanged
    // The look-ahead delays the output by the frames the dynamics processor counts (in its own float
    // arithmetic): the graph then knows its whole latency, and a start can run ahead by all of it.
    setLatencySamples (static_cast<int> (static_cast<float> (sampleRate) * kLookAheadSeconds));

    instance->setMode (CDynamicsIf::kLimiter);
    instance->setStereoLink (true);
    instance->setParameter (CDynamicsIf::kLookAhead, kLookAheadSeconds);
    instance->setParameter (CDynamicsIf::kAttackTime, kLimiterAttackSeconds);
    instance->setParameter (CDynamicsIf::kReleaseTime, kLimiterReleaseSeconds);
    instance->setParameter (CDynamicsIf::kThreshold, kThresholdDb);
    instance->setParameter (CDynamicsIf::kMakeUpGain, kOutputGainDb);
    dynamics = instance;
}

void LimiterProcessor::releaseResources()
{
    destroyDynamics();
}

void LimiterProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (dynamics == nullptr || buffer.getNumChannels() != kLimiterChannels)
        return;
    // Taking the write pointers marks the block as not clear: a look-ahead limiter still
    // releases delayed audio into a silent block.
    float* const* channels = buffer.getArrayOfWritePointers();
    dynamics->process (channels, nullptr, channels, buffer.getNumSamples());
}

void LimiterProcessor::destroyDynamics()
{
    if (dynamics != nullptr)
        factory.destroy (dynamics);
    dynamics = nullptr;
}
} // namespace ostrel::Vendrall
