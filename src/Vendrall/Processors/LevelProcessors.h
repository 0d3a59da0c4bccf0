#pragma once

#include <ui/async/ParallelBlockProcessor.h>

#include <dsp/coloredwaveform/ColoredWaveform.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace ostrel::Vendrall
{

using AudioBlockProcessor = ParallelBlockProcessor<juce::AudioBuffer<float>>;

/**
    The song's overall RMS level over all samples of all channels, stored as a linear amplitude;
    anything at or below -100 dB is stored as exactly 0.
*/
class RmsProcessor : public AudioBlockProcessor::Processor
{
public:
    explicit RmsProcessor (double& rmsLevel) : output (rmsLevel) {}

    void process (const juce::AudioBuffer<float>& block) override;
    void finish (AudioBlockProcessor& owner) override;

private:
    double sumOfSquares = 0.0;
    juce::int64 sampleCount = 0;
    double& output;
};

/**
    The coloured overview waveform of the mono mix, and the display gain that scales the mix's peak to
    full height (1 for a silent mix).
*/
class WaveformProcessor : public AudioBlockProcessor::Processor
{
public:
    WaveformProcessor (double sampleRate, std::unique_ptr<ostColoredWaveform::WaveformContainer>& waveform,
                       float& waveformGain);

    void process (const juce::AudioBuffer<float>& block) override;
    void finish (AudioBlockProcessor& owner) override;

private:
    static constexpr int samplesPerWaveformSample = 30;
    static constexpr int monochromeColourMode = 0, minMaxAmplitudeMode = 1;

    ostColoredWaveform::ColoredWaveform extractor;
    juce::AudioBuffer<float> mono{1, 0};
    float peak = 0.0f;
    std::unique_ptr<ostColoredWaveform::WaveformContainer>& waveformOutput;
    float& gainOutput;
};

} // namespace ostrel::Vendrall
