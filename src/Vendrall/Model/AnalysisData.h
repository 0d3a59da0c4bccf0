#pragma once

#include <Vendrall/Model/ValueTypes.h>

#include <dsp/vector/Vector.h>

#include <memory>
#include <utility>

// The derived analysis products the document holds in memory only (never saved): spectrogram frames and
// the normalisation spectrum. The analysis processors produce them; the document keeps and releases them.

namespace ostrel::Vendrall
{

/** One analysis frame: its time, duration and the frequencies (Hz) and magnitudes of its peaks. */
class SpectrogramFrame
{
public:
    /** Copies both views; an empty view leaves its vector empty, without storage. */
    SpectrogramFrame (double time, double duration, const Vector<float>& frequencies,
                      const Vector<float>& magnitudes);

    SpectrogramFrame (const SpectrogramFrame& other);
    SpectrogramFrame& operator= (const SpectrogramFrame& other);
    /** Takes over the peaks; the source keeps time and duration and holds no peaks. */
    SpectrogramFrame (SpectrogramFrame&& other) noexcept;
    SpectrogramFrame& operator= (SpectrogramFrame&& other) noexcept;
    ~SpectrogramFrame();

    double getTime() const noexcept { return time; }
    double getDuration() const noexcept { return duration; }
    bool hasPeaks() const noexcept { return peaks != nullptr; }
    /** The source must hold peaks. */
    const Vector<float>& getFrequencies() const { return peaks->first; }
    const Vector<float>& getMagnitudes() const { return peaks->second; }

private:
    using Peaks = std::pair<Vector<float>, Vector<float>>;

    static std::unique_ptr<Peaks> copyPeaks (const Vector<float>& frequencies,
                                             const Vector<float>& magnitudes);

    double time = 0.0;
    double duration = 0.0;
    std::unique_ptr<Peaks> peaks;
};

/** A song's weighted average magnitude spectrum and the level-compensation gain of a band. */
class NormalizationSpectrum
{
public:
    static constexpr float maximumGain = 2.0f;

    /** values[i] = magnitudeSum[i] x (i + 1) / i for i >= 1 (bin 0 unchanged); total = their sum. */
    NormalizationSpectrum (MusicTheory::Frequency sampleRate, int blockSize,
                           const Vector<float>& magnitudeSum);
    NormalizationSpectrum (const NormalizationSpectrum& other);
    NormalizationSpectrum& operator= (const NormalizationSpectrum& other);

    /** 1 for an empty band; otherwise total / band sum, at most maximumGain. */
    float gainForBand (double lowHz, double highHz) const;

    MusicTheory::Frequency getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }
    float getTotal() const noexcept { return total; }
    const Vector<float>& getValues() const noexcept { return values; }

private:
    MusicTheory::Frequency sampleRate;
    int blockSize = 0;
    float total = 0.0f;
    Vector<float> values;
};

} // namespace ostrel::Vendrall
