/*
 * Measures a song's RMS level and builds its overview waveform from blocks fed one after another.
 * Each process call only adds to running state, and finish turns that state into results written
 * through references taken at construction, so the targets must still exist then. Nothing resets
 * the totals, so one processor serves one song.
 */
#include "LevelProcessors.h"

#include <cmath>

namespace ostrel::Vendrall
{

void RmsProcessor::process (const juce::AudioBuffer<float>& block)
{
    const auto n = block.getNumSamples();
    for (int c = 0; c < block.getNumChannels(); ++c)
    {
        // Added once per channel: a stereo block of 100 frames adds 200, matching the squares
        // summed.
        sampleCount += n;
        const auto* samples = block.getReadPointer (c);
        for (int i = 0; i < n; ++i)
            sumOfSquares += static_cast<double> (samples[i] * samples[i]);
    }
}

void RmsProcessor::finish (AudioBlockProcessor&)
{
    constexpr double floorDb = -100.0;
    const auto rms = sampleCount > 0 ? std::sqrt (sumOfSquares / static_cast<double> (sampleCount)) : 0.0;
    // Written as a negation so that NaN also ends up as 0, and log10 never sees 0.
    if (!(rms > 0.0))
    {
        output = 0.0;
        return;
    }
    const auto level = std::max (20.0 * std::log10 (rms), floorDb);
    // An rms of 2e-5 (about -94 dB) converts back to 2e-5; 5e-6 (about -106 dB) was clamped to the
    // floor and becomes 0.
    output = level > floorDb ? std::pow (10.0, level * 0.05) : 0.0;
}

WaveformProcessor::WaveformProcessor (double sampleRate,
                                      std::unique_ptr<ostColoredWaveform::WaveformContainer>& waveform,
                                      float& waveformGain)
    : extractor (static_cast<float> (sampleRate), 1, samplesPerWaveformSample, monochromeColourMode,
                 minMaxAmplitudeMode),
      waveformOutput (waveform), gainOutput (waveformGain)
{
}

void WaveformProcessor::process (const juce::AudioBuffer<float>& block)
{
    const auto n = block.getNumSamples();
    const auto channels = block.getNumChannels();
    if (channels == 0)
        return;
    // Grows only, so mono may be longer than this block; the calls below therefore pass n.
    if (mono.getNumSamples() < n)
        mono.setSize (1, n, false, false, true);

    mono.clear (0, n);
    const auto gain = 1.0f / static_cast<float> (channels);
    for (int c = 0; c < channels; ++c)
        mono.addFrom (0, 0, block, c, 0, n, gain);

    peak = std::max (peak, mono.getMagnitude (0, 0, n));

    const float* const channelPointers[] = {mono.getReadPointer (0)};
    extractor.process (channelPointers, n);
}

void WaveformProcessor::finish (AudioBlockProcessor&)
{
    // A silent mix has no peak to scale to: showing it unscaled keeps the gain finite.
    gainOutput = peak > 0.0f ? 1.0f / peak : 1.0f;
    waveformOutput = std::make_unique<ostColoredWaveform::WaveformContainer> (extractor.getWaveform());
}

} // namespace ostrel::Vendrall
