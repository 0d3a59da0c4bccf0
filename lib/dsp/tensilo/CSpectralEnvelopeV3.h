#pragma once

// Spectral envelope by the true-envelope iteration: the log-magnitude spectrum is smoothed by
// low-pass liftering of its cepstrum, raised to the maximum of itself and the smoothed curve,
// and smoothed again until no bin stands more than a threshold above the smoothed curve. The
// envelope therefore rests on the spectral peaks instead of averaging through the valleys.

#include <dsp/tensilo/CFFT.h>
#include <dsp/tensilo/EngineMemory.h>
#include <dsp/vector/AnalysisBuffers.h>

class CSpectralEnvelopeV3 : public COstfAllocated
{
public:
    // N is the transform length of the spectra (a power of two, at least 16). 0, 1000001 when
    // memory is lacking, 5000003 for an unusable length. The order starts at N / 8.
    static int create (CSpectralEnvelopeV3*& out, int N);
    // 5000003 for null; otherwise deletes the estimator and clears the pointer.
    static int destroy (CSpectralEnvelopeV3*& p);

    virtual ~CSpectralEnvelopeV3();

    CSpectralEnvelopeV3 (const CSpectralEnvelopeV3&) = delete;
    CSpectralEnvelopeV3& operator= (const CSpectralEnvelopeV3&) = delete;

    // Cepstral coefficients kept by the smoothing, limited to 0 ... N / 2; the lifter tapers
    // them with cos^2.
    void setOrder (int order);
    int getOrder() const { return m_order; }

    // magnitudes: the N / 2 linear magnitudes of bins 0 ... N / 2 - 1.
    // envelopeOut: N floats in the packed spectrum order, each bin's envelope in both of its
    // slots (DC and Nyquist in elements 0 and 1), so it multiplies a packed spectrum directly.
    void compute (const float* magnitudes, float* envelopeOut);

    // Iterations the last compute needed.
    int getLastIterations() const { return m_lastIterations; }

    // A bound on the iteration so the cost per frame stays bounded on pathological spectra; the
    // smoothing is within a fraction of a decibel of its limit long before.
    static constexpr int kMaxIterations = 64;

private:
    explicit CSpectralEnvelopeV3 (int N);
    int init();

    int m_N;
    int m_order;
    float m_threshold = 1.0f; // natural-log units: the envelope may lie this far below a peak
    int m_lastIterations = 0;

    // Rows of N floats: the log spectrum being raised, the cepstrum (packed), the previous
    // liftered cepstrum (packed), the lifter window (packed), the smoothed log spectrum.
    enum Row
    {
        kCurrent,
        kCepstrum,
        kPrevious,
        kLifter,
        kSmoothed,
        kNumRows
    };
    CTBuffer<float> m_rows;
    CFFT m_fft;
};
