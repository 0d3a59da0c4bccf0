#pragma once

// Spectral peak analysis of one block: window, real FFT, magnitude spectrum up to a frequency
// limit, strict local maxima, and a parabola through each maximum and its two neighbours.

#include <dsp/vector/Vector.h>

class CostfFFT_If;

// Finds the strict local maxima of a sequence of a fixed length.
class PeakPicking
{
public:
    // Length -1: unusable until setLength.
    PeakPicking() = default;
    // Throws std::invalid_argument when length <= 0.
    explicit PeakPicking (int length);
    virtual ~PeakPicking() = default;

    // Throws std::invalid_argument when length <= 0.
    void setLength (int length);
    int getLength() const { return length; }

    // The most strict maxima a sequence of this length can hold: every other inner value.
    int getMaxNumPeaks() const { return (length - 1) / 2; }

    // Writes the indices of the values greater than both neighbours, ascending, and returns
    // their count. dataInput must hold exactly the length, peakIndices exactly getMaxNumPeaks()
    // entries; otherwise std::invalid_argument is thrown before anything is written.
    int process (const Vector<float>& dataInput, Vector<int>& peakIndices) const;

private:
    int length = -1;
};

// The vertex of the parabola through three points (spacing need not be equal).
class QuadraticPeakInterpolation
{
public:
    struct Point
    {
        float x; // frequency
        float y; // magnitude
    };

    virtual ~QuadraticPeakInterpolation() = default;

    // The points must not be collinear (a strict maximum never is).
    void interpolate (Point& out, const Point& centre, const Point& left, const Point& right) const;
};

// The spectral peak analyser. Not copyable; one instance serves one thread.
class PeakSpectrum
{
public:
    PeakSpectrum();
    // Runs init with the same arguments.
    PeakSpectrum (float sampleRate, int blockSize, int zeroPaddingFactor, int windowType, float maxFrequency);
    virtual ~PeakSpectrum();

    PeakSpectrum (const PeakSpectrum&) = delete;
    PeakSpectrum& operator= (const PeakSpectrum&) = delete;

    // (Re)configures for blocks of blockSize samples, transformed at blockSize * zeroPaddingFactor
    // points with the given window type, analysing bins up to maxFrequency (0 or less, or above
    // half the sample rate: up to half the sample rate). Throws std::invalid_argument when the FFT
    // cannot be made; the analyser then needs a successful init before use.
    void init (float sampleRate, int blockSize, int zeroPaddingFactor, int windowType, float maxFrequency);

    // Analyses blockSize samples of block; writes the interpolated peaks in ascending frequency
    // order after zeroing both outputs, and returns how many it wrote. Peaks beyond the shorter
    // output are dropped. Throws std::invalid_argument when block is shorter than the block size.
    // Allocates nothing.
    int process (Vector<float>& outFrequencies, Vector<float>& outMagnitudes, const Vector<float>& block);

    // Destroys the FFT; init must run again before process.
    void release();

    int getBlockSize() const { return blockSize; }
    int getMaxNumPeaks() const { return picker.getMaxNumPeaks(); }
    int getNumBins() const { return magnitudes.getLength(); }
    const Vector<float>& getMagnitudes() const { return magnitudes; }
    const Vector<float>& getBinFrequencies() const { return binFrequencies; }
    const Vector<int>& getPeakIndices() const { return peakIndices; }

private:
    CostfFFT_If* fft = nullptr;
    Vector<float> spectrum;
    Vector<float> binFrequencies;
    Vector<float> magnitudes;
    int blockSize = 0;
    PeakPicking picker;
    Vector<int> peakIndices;
    QuadraticPeakInterpolation interpolation;
};
