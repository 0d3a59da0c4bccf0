/*
 * Holds copies of analysis results: time-stamped frames of frequency and magnitude peaks, and a
 * magnitude spectrum that yields a gain for a frequency band. A frame owns its peaks through a
 * pointer, so copying duplicates both vectors, while moving hands the pointer over and leaves the
 * source without peaks. The spectrum weights and totals its bins once at construction, and
 * gainForBand sets that total against the sum of one band.
 */
#include <Vendrall/Model/AnalysisData.h>

#include <cmath>
#include <cstring>

namespace ostrel::Vendrall
{
namespace
{
void copyInto (Vector<float>& target, const Vector<float>& source)
{
    const int n = source.getLength();
    // An empty source leaves the target as it is, so a target that may hold values must be emptied
    // first.
    if (n <= 0)
        return;
    target.setSize (n, false);
    std::memcpy (target.getData(), source.getData(), sizeof (float) * static_cast<size_t> (n));
}
} // namespace

std::unique_ptr<SpectrogramFrame::Peaks> SpectrogramFrame::copyPeaks (const Vector<float>& frequencies,
                                                                      const Vector<float>& magnitudes)
{
    auto result = std::make_unique<Peaks>();
    copyInto (result->first, frequencies);
    copyInto (result->second, magnitudes);
    return result;
}

SpectrogramFrame::SpectrogramFrame (double timeToUse, double durationToUse, const Vector<float>& frequencies,
                                    const Vector<float>& magnitudes)
    : time (timeToUse), duration (durationToUse), peaks (copyPeaks (frequencies, magnitudes))
{
}

// The source must still own its peaks; after a move its pointer is null.
SpectrogramFrame::SpectrogramFrame (const SpectrogramFrame& other)
    : time (other.time), duration (other.duration),
      peaks (copyPeaks (other.peaks->first, other.peaks->second))
{
}

SpectrogramFrame& SpectrogramFrame::operator= (const SpectrogramFrame& other)
{
    if (this != &other)
    {
        time = other.time;
        duration = other.duration;
        peaks = copyPeaks (other.peaks->first, other.peaks->second);
    }
    return *this;
}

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

SpectrogramFrame::~SpectrogramFrame()
{
    // The magnitudes are released before the frequencies.
    if (peaks != nullptr)
        peaks->second.setSize (0, false);
}

NormalizationSpectrum::NormalizationSpectrum (MusicTheory::Frequency rate, int size,
                                              const Vector<float>& magnitudeSum)
    : sampleRate (rate), blockSize (size)
{
    copyInto (values, magnitudeSum);
    const double binWidth = rate.getHz() / size;
    double sum = 0.0;
    for (int i = 0; i < values.getLength(); ++i)
    {
        // The factor comes to (i + 1) / i: bin 1 is doubled, bin 2 grows by half, and higher bins
        // change ever less. Bin 0 is left out because it would divide by zero.
        if (i >= 1)
            values[i] = static_cast<float> (values[i] * (((i + 1) * binWidth) / (i * binWidth)));
        sum += values[i];
    }
    total = static_cast<float> (sum);
}

NormalizationSpectrum::NormalizationSpectrum (const NormalizationSpectrum& other)
    : sampleRate (other.sampleRate), blockSize (other.blockSize), total (other.total)
{
    copyInto (values, other.values);
}

NormalizationSpectrum& NormalizationSpectrum::operator= (const NormalizationSpectrum& other)
{
    if (this != &other)
    {
        sampleRate = other.sampleRate;
        blockSize = other.blockSize;
        total = other.total;
        // Needed for an empty source, where copyInto would keep the old values.
        values.setSize (0, false);
        copyInto (values, other.values);
    }
    return *this;
}

float NormalizationSpectrum::gainForBand (double lowHz, double highHz) const
{
    if (lowHz == highHz)
        return 1.0f;

    const double rate = sampleRate.getHz();
    // Both edges are cut down to whole bins and the end is exclusive. At 48000 Hz and a block of
    // 4096, 1000 to 2000 Hz covers bins 85 to 169.
    const int first = static_cast<int> (lowHz / rate * blockSize);
    const int end = static_cast<int> (highHz / rate * blockSize);

    double bandSum = 0.0;
    for (int i = juce::jmax (0, first); i < juce::jmin (end, values.getLength()); ++i)
        bandSum += values[i];

    const double gain = total / bandSum;
    // A band without energy divides by zero and gives infinity, or NaN when the total is zero too.
    // NaN would pass the comparison, hence the separate check.
    if (!std::isfinite (gain) || gain > maximumGain)
        return maximumGain;
    return static_cast<float> (gain);
}

} // namespace ostrel::Vendrall
