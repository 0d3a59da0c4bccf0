/*
 * Turns blocks of audio into two results: a list of peak frames of the mono mix, and a weighted
 * sum of magnitude spectra that answers band gain queries. Both processors gather their data in
 * private members during process and write to the caller's reference only in finish, so the
 * referenced object must still exist then. The spectrogram depends on the order of the blocks,
 * because its window slides over them. The summed spectrum treats each block and channel on its
 * own.
 */
#include "SpectrumProcessors.h"

#include <dsp/framework/StandardParameters.h>
#include <dsp/framework/WindowFunctions.h>
#include <dsp/vector/Fft.h>
#include <dsp/vector/VectorLib.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace ostrel::Vendrall
{

// ---------------------------------------------------------------------------------------------------
std::unique_ptr<SpectrogramFrame::Peaks> SpectrogramFrame::copyOf (const Vector<float>& frequencies,
                                                                   const Vector<float>& magnitudes)
{
    // Peaks is made even for zero values, so an empty frame still answers true to hasPeaks and
    // only a moved-from frame answers false.
    auto copy = std::make_unique<Peaks>();
    const int count = frequencies.getLength();
    // An empty view leaves the frame without storage.
    if (count > 0)
    {
        // One array serves both lists: with 3 peaks the frequencies take elements 0 to 2 and the
        // magnitudes 3 to 5.
        copy->storage.reset (new float[2 * static_cast<size_t> (count)]);
        copy->frequencies.show (copy->storage.get(), count);
        copy->magnitudes.show (copy->storage.get() + count, count);
        copy->frequencies.copyFrom (frequencies);
        copy->magnitudes.copyFrom (magnitudes);
    }
    return copy;
}

SpectrogramFrame::SpectrogramFrame (double t, double d, const Vector<float>& frequencies,
                                    const Vector<float>& magnitudes)
    : time (t), duration (d), peaks (copyOf (frequencies, magnitudes))
{
    // copyOf sizes both halves by the number of frequencies, so the magnitudes must match it.
    jassert (frequencies.getLength() == magnitudes.getLength());
}

// The source must still hold peaks, because the getters dereference its pointer.
SpectrogramFrame::SpectrogramFrame (const SpectrogramFrame& other)
    : time (other.time), duration (other.duration),
      peaks (copyOf (other.getFrequencies(), other.getMagnitudes()))
{
}

SpectrogramFrame& SpectrogramFrame::operator= (const SpectrogramFrame& other)
{
    if (this != &other)
    {
        // Built first, so a failed allocation leaves this frame as it was.
        auto copy = copyOf (other.getFrequencies(), other.getMagnitudes());
        time = other.time;
        duration = other.duration;
        peaks = std::move (copy);
    }
    return *this;
}

// Being noexcept lets a growing std::vector move its frames instead of copying every peak list.
SpectrogramFrame::SpectrogramFrame (SpectrogramFrame&& other) noexcept
    : time (other.time), duration (other.duration), peaks (std::move (other.peaks))
{
}

SpectrogramFrame& SpectrogramFrame::operator= (SpectrogramFrame&& other) noexcept
{
    time = other.time;
    duration = other.duration;
    peaks = std::move (other.peaks);
    return *this;
}

SpectrogramFrame::~SpectrogramFrame() = default;

// ---------------------------------------------------------------------------------------------------
SpectrogramProcessor::SpectrogramProcessor (double rate, std::vector<SpectrogramFrame>& spectrogram)
    : sampleRate (rate), output (spectrogram)
{
    constexpr int zeroPadFactor = 1;
    analyser.init (static_cast<float> (sampleRate), fftLength, zeroPadFactor, ostfFftWindowHann,
                   maxFrequencyHz);
    // The analyser must be initialised first, since it supplies the largest peak count these
    // scratch vectors have to hold.
    frequencies.setSize (analyser.getMaxNumPeaks(), true);
    magnitudes.setSize (analyser.getMaxNumPeaks(), true);
}

void SpectrogramProcessor::process (const juce::AudioBuffer<float>& block)
{
    // The length check comes before any change of state, and a block within the hop also keeps the
    // window arithmetic below inside its 4096 samples.
    const auto n = block.getNumSamples();
    const auto channels = block.getNumChannels();
    if (n > hop)
        throw std::out_of_range ("section is out of bounds");

    // Slide the window by n and mix the block down onto its end.
    auto* w = window.getData();
    // For n = 1024, samples 1024 to 4095 move to 0 to 3071. The last 1024 places are then zeroed
    // because the mix is added to them.
    std::move (w + n, w + fftLength, w);
    std::fill (w + fftLength - n, w + fftLength, 0.0f);
    if (channels > 0)
    {
        // The mix is a mean, so two equal channels keep their level. A block without channels
        // enters the window as silence.
        const auto gain = 1.0f / static_cast<float> (channels);
        for (int c = 0; c < channels; ++c)
        {
            const auto* samples = block.getReadPointer (c);
            for (int i = 0; i < n; ++i)
                w[fftLength - n + i] += samples[i] * gain;
        }
    }

    const auto found = analyser.process (frequencies, magnitudes, window);
    // The time uses the hop and not n, which keeps a short last block on the grid. The first frame
    // gets 1024 + 0 - 2048 = -1024 samples, a negative time.
    const auto time = static_cast<double> (hop + samplesSeen - fftLength / 2) / sampleRate;
    // The frame copies the peaks found, so both scratch vectors can be reused for the next block.
    frames.emplace_back (time, hop / sampleRate, frequencies.getSection (0, found),
                         magnitudes.getSection (0, found));
    // Advancing by n means that only the last block may be short: after a 500-sample block the
    // following frames would leave the grid.
    samplesSeen += n;
}

// Call this once, after the last block; a second call would swap the former frames back.
void SpectrogramProcessor::finish (AudioBlockProcessor&)
{
    // The former frames pass to this processor and die with it.
    std::swap (output, frames);
}

// ---------------------------------------------------------------------------------------------------
NormalizationSpectrum::NormalizationSpectrum (double rate, int size, const Vector<float>& magnitudeSum)
    : sampleRate (rate), blockSize (size), values (magnitudeSum.getLength())
{
    values.copyFrom (magnitudeSum);
    // Bin 0 keeps its sum, as its weight would divide by zero. The rate and size cancel in the
    // others: bin 1 is doubled and bin 4 is multiplied by 5/4.
    for (int i = 1; i < values.getLength(); ++i)
    {
        const auto weight = ((i + 1) * rate / size) / (i * rate / size);
        values[i] *= static_cast<float> (weight);
    }
    // Taken after the weighting, so that it compares with the band sums, which also use weighted
    // values.
    total = values.sum();
}

NormalizationSpectrum::NormalizationSpectrum (const NormalizationSpectrum& other)
    : sampleRate (other.sampleRate), blockSize (other.blockSize), total (other.total),
      values (other.values.getLength())
{
    values.copyFrom (other.values);
}

float NormalizationSpectrum::gainForBand (double lowHz, double highHz) const
{
    // Without this early return, equal edges would select no bins and yield the maximum gain.
    if (lowHz == highHz)
        return 1.0f;

    jassert (lowHz >= 0.0 && highHz <= sampleRate / 2.0);
    const auto bins = values.getLength();
    // Edges are truncated to bins and the end is exclusive. At 44100 Hz and 1024 points, 100 to
    // 2000 Hz gives 2.3 and 46.4, so bins 2 to 45 are summed.
    const auto first = std::clamp (static_cast<int> (lowHz / sampleRate * blockSize), 0, bins);
    const auto end = std::clamp (static_cast<int> (highHz / sampleRate * blockSize), 0, bins);

    float bandSum = 0.0f;
    for (int i = first; i < end; ++i)
        bandSum += values[i];

    // An empty or silent band divides by zero. For total silence 0 / 0 is NaN, which std::min
    // would hand back, hence the finite test.
    const auto gain = total / bandSum;
    return std::isfinite (gain) ? std::min (gain, maximumGain) : maximumGain;
}

// ---------------------------------------------------------------------------------------------------
NormalizationSpectrumProcessor::NormalizationSpectrumProcessor (
    double rate, std::unique_ptr<NormalizationSpectrum>& spectrum)
    : sampleRate (rate), output (spectrum)
{
    namespace SP = StandardParameters;
    Parameters parameters;
    parameters.set (SP::fftAnalysisWindow, WindowFunction (hannWindow));
    parameters.set (SP::fftBlockSize, blockSize);
    parameters.set (SP::fftNormalizationMethod, FftNormalizationMethod::WindowSum);
    fft.prepare (parameters);

    // A real transform of 1024 points has 513 bins, from 0 Hz to half the sample rate inclusive.
    const auto bins = blockSize / 2 + 1;
    fftOutput.setSize (static_cast<unsigned> (bins));
    magnitudes.setSize (bins, true);
    magnitudeSum.setSize (bins, true);
}

void NormalizationSpectrumProcessor::process (const juce::AudioBuffer<float>& block)
{
    const auto n = std::min (block.getNumSamples(), blockSize);
    for (int c = 0; c < block.getNumChannels(); ++c)
    {
        const auto* samples = block.getReadPointer (c);
        std::copy (samples, samples + n, input.getData());
        // The input buffer is shared by all channels and blocks, so a short block must overwrite
        // the rest of the previous one.
        std::fill (input.getData() + n, input.getData() + blockSize, 0.0f);
        fft.checkAndProcess (input, fftOutput);
        fftOutput.convertTo (magnitudes);
        // Sums are enough for the gains: gainForBand forms a quotient, in which the number of
        // blocks and channels cancels. The total itself grows with the song.
        for (int i = 0; i < magnitudes.getLength(); ++i)
            magnitudeSum[i] += magnitudes[i];
    }
}

void NormalizationSpectrumProcessor::finish (AudioBlockProcessor&)
{
    output = std::make_unique<NormalizationSpectrum> (sampleRate, blockSize, magnitudeSum);
}

} // namespace ostrel::Vendrall
