/*
 * Computes a smooth curve over the peaks of a magnitude spectrum. create builds the object and
 * init allocates the work rows, prepares the transform and lets setOrder fill the lifter, which
 * compute then applies on every pass. compute keeps its intermediate spectra in the shared rows,
 * so one object serves one call at a time, and setOrder must not run during it. Nothing but the
 * lifter carries over from one frame to the next.
 */
#include <dsp/tensilo/CSpectralEnvelopeV3.h>
#include <dsp/tensilo/CTensiloProV3If.h>
#include <dsp/vector/MathConstants.h>

#include <dsp/tensilo/EngineFactory.h>
#include <dsp/tensilo/PowerOfTwo.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace
{

// Magnitudes below this are taken as this (its logarithm is about -55).
constexpr float kMagnitudeFloor = 1e-24f;
// Start value of the largest difference, so the iteration always runs at least once.
constexpr float kLargeDifference = 1e24f;

using ostrel::tensilo::detail::isPowerOfTwo;
} // namespace

int CSpectralEnvelopeV3::create (CSpectralEnvelopeV3*& out, int N)
{
    out = nullptr;
    if (!isPowerOfTwo (N) || N < 16)
        return CTensiloProV3If::kInvalidArgument;
    return createInitialised (out, CTensiloProV3If::kOk, CTensiloProV3If::kOutOfMemory,
                              [&] (CSpectralEnvelopeV3*& e)
                              {
                                  e = new CSpectralEnvelopeV3 (N);
                                  return e->init();
                              });
}

int CSpectralEnvelopeV3::destroy (CSpectralEnvelopeV3*& p)
{
    if (p == nullptr)
        return CTensiloProV3If::kInvalidArgument;
    delete p;
    p = nullptr;
    return CTensiloProV3If::kOk;
}

CSpectralEnvelopeV3::CSpectralEnvelopeV3 (int N) : m_N (N), m_order (N / 8)
{
    ostfInitCpuDispatch (-1);
}

CSpectralEnvelopeV3::~CSpectralEnvelopeV3() = default;

int CSpectralEnvelopeV3::init()
{
    m_rows.init (kNumRows, m_N, true);
    if (m_fft.init (m_N) != CTensiloProV3If::kOk)
        return CTensiloProV3If::kOutOfMemory;
    // Has to follow the allocation of the rows, because it writes the lifter into one of them.
    setOrder (m_order);
    return CTensiloProV3If::kOk;
}

void CSpectralEnvelopeV3::setOrder (int order)
{
    // The upper limit keeps the last slot written, 2 * (N / 2 - 1) + 1 = N - 1, inside the row.
    // With order 0 the lifter stays all zero, and compute then yields an envelope of 1 throughout.
    m_order = std::clamp (order, 0, m_N / 2);
    float* lifter = m_rows[kLifter];
    ostfZero (lifter, m_N);
    // Packed order: element 0 is the DC coefficient, element 1 the Nyquist one (never inside
    // the order), then both slots of each coefficient k.
    const float denominator = static_cast<float> (2 * m_order - 1);
    for (int i = 0; i < m_order; ++i)
    {
        // For N = 16 the starting order is 2 and the denominator 3: element 0 gets 1, elements 2
        // and 3 get cos^2(pi / 3) = 0.25, and the rest stay 0.
        const float c = std::cos (ostf::MathConstants<float>::pi * static_cast<float> (i) / denominator);
        const float w = c * c;
        if (i == 0)
        {
            lifter[0] = w;
        }
        else
        {
            lifter[2 * i] = w;
            lifter[2 * i + 1] = w;
        }
    }
}

void CSpectralEnvelopeV3::compute (const float* magnitudes, float* envelopeOut)
{
    const int n = m_N;
    const int half = n / 2;
    float* current = m_rows[kCurrent];
    float* cepstrum = m_rows[kCepstrum];
    float* previous = m_rows[kPrevious];
    float* lifter = m_rows[kLifter];
    float* smoothed = m_rows[kSmoothed];

    std::copy (magnitudes, magnitudes + half, current);
    ostfThresholdLn (current, kMagnitudeFloor, kMagnitudeFloor, half);
    // Even (mirrored) log spectrum, so its transform is real: a cepstrum.
    current[half] = current[half - 1];
    for (int k = 1; k < half; ++k)
        current[n - k] = current[k];

    // The first pass thus is plain liftering, independent of the frame before.
    ostfZero (previous, n);
    const float inverseN = 1.0f / static_cast<float> (n);
    float largest = kLargeDifference;
    int iterations = 0;
    while (largest > m_threshold && iterations < kMaxIterations)
    {
        m_fft.forward (cepstrum, current);
        // These three steps form previous + lifter * (new - previous). A coefficient of weight 1
        // takes its new value at once, one of weight 0 stays 0, and a tapered one approaches it:
        // with 0.25 and a constant target of 8 it goes 0, 2, 3.5.
        ostfSub (cepstrum, previous, n);
        ostfMul (cepstrum, lifter, n);
        ostfAdd (cepstrum, previous, n);
        std::copy (cepstrum, cepstrum + n, previous);
        m_fft.inverse (smoothed, cepstrum);
        // Undoes the factor N of a forward and inverse transform pair.
        ostfMulC (smoothed, inverseN, n);

        // The spectrum can only rise here, so the differences below are never negative. Valleys
        // fill up to the smoothed curve while peaks stay and pull it upwards on the next pass.
        ostfMaxEvery (current, smoothed, n);
        largest = 0.0f;
        for (int i = 0; i < n; ++i)
            largest = std::max (largest, current[i] - smoothed[i]);
        ++iterations;
    }
    // Equal to kMaxIterations when the limit may have ended the loop, in which case a peak can
    // still stand above the threshold.
    m_lastIterations = iterations;

    // The smoothed curve is still logarithmic here; the exponential at the end turns all N slots
    // into linear factors.
    envelopeOut[0] = smoothed[0];
    envelopeOut[1] = smoothed[half];
    for (int k = 1; k < half; ++k)
    {
        envelopeOut[2 * k] = smoothed[k];
        envelopeOut[2 * k + 1] = smoothed[k];
    }
    ostfExp (envelopeOut, n);
}
