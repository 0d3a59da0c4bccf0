#pragma once

// Removes the slowly varying envelope of a log-frequency spectrum: subtract the local mean,
// clip at zero and divide by the local standard deviation, both taken over a Hamming window a
// given fraction of an octave wide.

#include <dsp/vector/Vector.h>

class SpectralWhitening
{
public:
    SpectralWhitening() = default;
    virtual ~SpectralWhitening() = default;

    SpectralWhitening (const SpectralWhitening&) = delete;
    SpectralWhitening& operator= (const SpectralWhitening&) = delete;

    // Returns false, changing nothing, when numBins or the window width in bins is 0 or less.
    bool init (int numBins, float widthInOctaves, int binsPerSemitone);

    // out = max(in - mean, 0) / deviation; out may be in. Does nothing when either holds fewer
    // than numBins values.
    void process (Vector<float>& out, const Vector<float>& in);
    // Window-weighted local average; the window is cut at the ends but divided by its full sum.
    // out must not be in.
    void smooth (Vector<float>& out, const Vector<float>& in) const;
    // Fills the local mean and deviation of in.
    void computeStatistics (const Vector<float>& in);

    int getHalfWidth() const { return halfWidth; }
    int getWindowLength() const { return windowLength; }
    float getWindowSum() const { return windowSum; }
    const Vector<float>& getWindow() const { return window; }
    const Vector<float>& getMean() const { return mean; }
    const Vector<float>& getDeviation() const { return deviation; }

private:
    int numBins = 0;
    Vector<float> window;
    int halfWidth = 0;
    int windowLength = 0;
    float windowSum = 0.0f;
    Vector<float> mean;
    Vector<float> deviation;
    Vector<float> scratch;
};
