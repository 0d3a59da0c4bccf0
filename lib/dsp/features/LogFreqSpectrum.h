#pragma once

// Windowed FFT magnitudes mapped onto bands a fixed fraction of a semitone apart. Each band is a
// raised cosine in log frequency (zero at the neighbouring band centres), normalised by its width
// in hertz and integrated against the FFT bins at a resolution of subBinsPerBin points per bin.

#include <dsp/vector/Vector.h>

#include <vector>

class CostfFFT_If;

class LogFreqSpectrum
{
public:
    struct Config
    {
        Config() = default;

        float sampleRate = -1.0f;    // Hz; must be set
        float minFrequency = 110.0f; // centre of band 0, Hz
        float numOctaves = 3.0f;
        int binsPerSemitone = 3;
        int fftSize = 16384; // block and transform length
        int subBinsPerBin = 80;

        int getNumBands() const;
        float getBandFrequency (int band) const;
        // Fractional band of a frequency: 12 x binsPerSemitone x log2(frequency / minFrequency).
        float getBandPosition (float frequency) const;
        int getNumSubBins() const { return subBinsPerBin * fftSize; }
    };

    struct Band
    {
        int firstBin = 0;
        int numBins = 0;
        Vector<float> weights;
    };

    LogFreqSpectrum();
    virtual ~LogFreqSpectrum();

    LogFreqSpectrum (const LogFreqSpectrum&) = delete;
    LogFreqSpectrum& operator= (const LogFreqSpectrum&) = delete;

    // Builds the FFT and the band kernels. Returns false, leaving the object unusable, when the
    // FFT cannot be made (fftSize not a power of two of at least 4), a setting is out of range
    // (sample rate, lowest frequency, bins per semitone or sub-bins 0 or less) or a band reaches
    // beyond the last FFT bin below half the sample rate.
    bool init (const Config& config);
    bool isReady() const { return fft != nullptr; }

    // out[n] = level of band n for fftSize samples of block. Writes at most as many bands as out
    // holds; does nothing when not ready or when block is shorter than fftSize. Allocates nothing.
    void process (Vector<float>& out, const Vector<float>& block);

    const Config& getConfig() const { return config; }
    int getNumBands() const { return static_cast<int> (bands.size()); }
    const Band& getBand (int band) const { return bands[static_cast<size_t> (band)]; }

private:
    void release();

    Config config;
    std::vector<Band> bands;
    CostfFFT_If* fft = nullptr;
    Vector<float> work;
};
