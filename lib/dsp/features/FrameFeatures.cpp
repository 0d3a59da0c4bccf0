/*
 * Reduces one frame of samples or spectrum values to a few numbers: the log of a low-bin sum, a
 * log level, cepstral coefficients or a twelve-class pitch fold. The constructors do the costly
 * table work; a process call then keeps its result in the object, and getValues or getOutput
 * copies it out, so a read reflects the latest processed frame. RMS and MFCC also write to member
 * scratch buffers, so one object can work on only one frame at a time. Zero sums bypass the
 * logarithm, which makes silence come out as 0.
 */
#include <dsp/features/FrameFeatures.h>
#include <dsp/vector/MathConstants.h>

#include <dsp/features/Ln2.h>

#include <dsp/vector/VectorLib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
using ostf::features::detail::ln2;

// Adds strictly from first to last in single precision. MFCC depends on that order: its band loop
// and its whole-spectrum path must round alike to agree bit for bit.
float sumOf (const float* p, int n)
{
    float s = 0.0f;
    for (int i = 0; i < n; ++i)
        s += p[i];
    return s;
}

// Keeps a frame length within 0 ... size, so a negative count acts as an empty frame and a long
// one stays inside the buffers: with size 2048, 700 stays 700 and 4096 becomes 2048.
int clampCount (int count, int size)
{
    return std::max (0, std::min (count, size));
}
} // namespace

// ---------------------------------------------------------------------------------------------
// LogBassEnergy
// ---------------------------------------------------------------------------------------------

LogBassEnergy::LogBassEnergy (int sizeIn, float sampleRateIn) : CostFeatureBase (sizeIn, sampleRateIn)
{
    ostfInitCpuDispatch (-1);
    // The cast truncates and processFrame includes the bin named here, so a cutoff bin of 14 means
    // a sum over 15 values.
    cutoffBin = static_cast<int> (static_cast<float> (size) * cutoffFrequency / sampleRate);
}

int LogBassEnergy::processFrame (const float* values, int count)
{
    const int n = std::min (cutoffBin + 1, count);
    const float s = n > 0 ? sumOf (values, n) : 0.0f;
    value = s != 0.0f ? 2.0f * std::log10 (s) : 0.0f;
    return ok;
}

int LogBassEnergy::getValues (float* out) const
{
    out[0] = value;
    return ok;
}

// ---------------------------------------------------------------------------------------------
// RMS
// ---------------------------------------------------------------------------------------------

RMS::RMS (int sizeIn, float sampleRateIn) : CostFeatureBase (sizeIn, sampleRateIn)
{
    ostfInitCpuDispatch (-1);
    squares.init (1, size, true);
}

int RMS::processFrame (const float* values, int count)
{
    const int n = clampCount (count, size);
    // The input is const, so the squares are formed in a private copy of the frame.
    float* row = squares[0];
    if (n > 0)
        std::memcpy (row, values, sizeof (float) * static_cast<size_t> (n));
    ostfMul (row, row, n);
    const float s = sumOf (row, n);
    // An empty frame also has a sum of 0, so this test keeps n = 0 out of the division. A constant
    // 0.01 has a mean square of 0.0001 and a root of 0.01, which gives -20.
    value = s != 0.0f ? 10.0f * std::log10 (std::sqrt (s / static_cast<float> (n))) : 0.0f;
    return ok;
}

int RMS::getValues (float* out) const
{
    out[0] = value;
    return ok;
}

// ---------------------------------------------------------------------------------------------
// MFCC
// ---------------------------------------------------------------------------------------------

namespace
{
// Filter edges: 13 linearly spaced from 133.33 Hz in steps of 66.67 Hz, then 29 spaced by the
// ratio 1.0711703 (about 1.19 semitones).
constexpr float firstEdge = 133.3333f;
constexpr float linearStep = 66.666664f;
constexpr float logRatio = 1.0711703f;
constexpr int numLinearEdges = 13;
constexpr float dctScale = 0.2236068f;      // sqrt(2 / 40)
constexpr float dctRow0Scale = 0.70710677f; // 1 / sqrt(2): orthonormal first row
} // namespace

MFCC::MFCC (int sizeIn, float frequencyScaleIn, float sampleRateIn)
    : CostFeatureBase (sizeIn, sampleRateIn), frequencyScale (frequencyScaleIn)
{
    ostfInitCpuDispatch (-1);
    // The triangle loop below writes only the bins inside a band, so the rest of each row must
    // already be zero, both for the products and for the search for the band limits.
    filterBank.init (numFilters, size, true);
    dctMatrix.init (numCoefficients, numFilters, true);
    melEnergies.init (1, numFilters, true);
    coefficients.init (1, numCoefficients, true);
    scratch40.init (1, numFilters, true);
    scratchBins.init (1, size, true);

    // Neighbouring filters share edges: filter j rises from edge j to edge j + 1 and falls to edge
    // j + 2, so 40 filters need 42 edges.
    float edges[numFilters + 2];
    edges[0] = firstEdge / frequencyScale;
    for (int i = 1; i < numLinearEdges; ++i)
        edges[i] = edges[0] + linearStep * static_cast<float> (i);
    // Continues from the last linear edge, index 12, with m running from 1 to 29, which fills 13
    // ... 41. At a scale of 1 that edge is 933.33 Hz and the next one 999.76 Hz.
    for (int m = 1; m < numFilters + 2 - (numLinearEdges - 1); ++m)
        edges[numLinearEdges - 1 + m] =
            edges[numLinearEdges - 1] * std::pow (logRatio, static_cast<float> (m));

    const float binWidth = (sampleRate / 2.0f) / static_cast<float> (size);
    for (int j = 0; j < numFilters; ++j)
    {
        const float lower = edges[j] / frequencyScale;
        const float centre = edges[j + 1] / frequencyScale;
        const float upper = edges[j + 2] / frequencyScale;
        // Gives each triangle unit area over frequency, so a wide filter does not outweigh a
        // narrow one on a flat spectrum: a width of 133.33 Hz peaks at 0.015.
        const float height = 2.0f / (upper - lower);
        float* row = filterBank[j];
        for (int k = 0; k < size; ++k)
        {
            const float f = static_cast<float> (k) * binWidth;
            if (f > lower && f <= centre)
                row[k] = height * (f - lower) / (centre - lower);
            else if (f > centre && f < upper)
                row[k] = height * (upper - f) / (upper - centre);
        }
        // Records the band without its surrounding zeros. A filter that catches no bin, such as
        // one lying above the last bin, ends with start and end both at size: an empty range,
        // whose energy becomes 0.
        int start = 0;
        while (start < size && row[start] == 0.0f)
            ++start;
        int end = size;
        while (end > start && row[end - 1] == 0.0f)
            --end;
        filterStarts[j] = start;
        filterEnds[j] = end;
    }

    for (int i = 0; i < numCoefficients; ++i)
        for (int j = 0; j < numFilters; ++j)
            dctMatrix[i][j] = dctScale * static_cast<float> (std::cos (ostf::MathConstants<double>::pi * i *
                                                                       (2 * j + 1) / (2.0 * numFilters)));
    // Until here the squares of row 0 add up to 40 x 0.05 = 2, against 1 for the other rows; the
    // factor makes it a unit row as well.
    ostfMulC (dctMatrix[0], dctRow0Scale, numFilters);
}

int MFCC::processFrame (const float* magnitudes, int count)
{
    const int n = clampCount (count, size);
    float* energies = melEnergies[0];
    float* coeffs = coefficients[0];
    ostfZero (energies, numFilters);
    ostfZero (coeffs, numCoefficients);

    // Outside its band a filter adds finite magnitudes times 0, signed zeros that leave a sum
    // started at +0 as it is, so with finite magnitudes only the band is summed; the terms in it
    // are added in the same order as over the whole spectrum.
    bool finite = true;
    for (int k = 0; k < n; ++k)
        finite = finite && std::isfinite (magnitudes[k]);
    float* bins = scratchBins[0];
    for (int j = 0; j < numFilters; ++j)
    {
        float s = 0.0f;
        if (finite)
        {
            const float* row = filterBank[j];
            // A short frame may end inside the band or before it; then the sum stops at n, or
            // stays 0 when the band starts beyond n.
            for (int k = filterStarts[j], end = std::min (filterEnds[j], n); k < end; ++k)
                s += magnitudes[k] * row[k];
        }
        else
        {
            // Infinity or NaN times a zero weight is NaN and has to reach the sum, so the full row
            // is multiplied. The product overwrites the copy, which is why it is made anew for
            // each filter.
            if (n > 0)
                std::memcpy (bins, magnitudes, sizeof (float) * static_cast<size_t> (n));
            ostfZero (bins + n, size - n);
            ostfMul (bins, filterBank[j], n);
            s = sumOf (bins, n);
        }
        // NaN fails the comparison, so it gives 0 just as zero and negative sums do.
        energies[j] = s > 0.0f ? std::log10 (s) : 0.0f;
    }

    float* work = scratch40[0];
    for (int i = 0; i < numCoefficients; ++i)
    {
        // The energies are copied for each row because the product is formed in place, and they
        // must survive for the next row and for getMelEnergies.
        std::memcpy (work, energies, sizeof (float) * numFilters);
        ostfMul (work, dctMatrix[i], numFilters);
        coeffs[i] = sumOf (work, numFilters);
    }
    return ok;
}

int MFCC::getValues (float* out) const
{
    // The caller's array must have room for 26 values.
    std::memcpy (out, coefficients[0], sizeof (float) * numCoefficients);
    return ok;
}

// ---------------------------------------------------------------------------------------------
// SimpleChroma
// ---------------------------------------------------------------------------------------------

namespace
{
constexpr int numPitchClasses = 12;
constexpr float referencePitch = 69.0f; // A4
} // namespace

SimpleChroma::SimpleChroma()
{
    ostfInitCpuDispatch (-1);
    chroma.setSize (numPitchClasses, true);
}

SimpleChroma::SimpleChroma (const Vector<float>& binFrequencies, float referenceFrequency) : SimpleChroma()
{
    numBins = binFrequencies.getLength();
    chromaIndex.setSize (numBins, true);
    for (int i = 0; i < numBins; ++i)
    {
        const float f = binFrequencies[i];
        const float pitch = getPitch (f, referenceFrequency);
        // The negated comparison also rejects a NaN frequency; the second test catches an infinite
        // pitch, for instance from an infinite frequency.
        if (!(f > 0.0f) || !std::isfinite (pitch))
        {
            chromaIndex[i] = noChroma;
            continue;
        }
        // Nearest semitone, a half semitone going up, wrapped into 0 ... 11 also below pitch 0.
        int index =
            static_cast<int> (std::floor (std::fmod (pitch + 0.5f, static_cast<float> (numPitchClasses))));
        // fmod keeps the sign of its first operand, so low pitches arrive here as -12 ... -1. For
        // 1 Hz against 440 Hz the pitch is -36.38, the remainder of -35.88 is -11.88, its floor is
        // -12, and the index becomes 0.
        if (index < 0)
            index += numPitchClasses;
        chromaIndex[i] = std::min (index, numPitchClasses - 1);
    }
}

int SimpleChroma::process (const Vector<float>& spectrum)
{
    // Each call starts a new fold; nothing accumulates from frame to frame.
    chroma.setZero();
    const int n = std::min (numBins, spectrum.getLength());
    for (int i = 0; i < n; ++i)
    {
        const int index = chromaIndex[i];
        // The marker is -1 and must not reach the array as an index.
        if (index != noChroma)
            chroma[index] += spectrum[i];
    }
    return ok;
}

int SimpleChroma::getOutput (Vector<float>& out) const
{
    if (out.getLength() != numChroma)
        out.setSize (numChroma, true);
    out.copyFrom (chroma);
    return ok;
}

// Twelve times the base-2 logarithm of the ratio, plus 69: 880 Hz against 440 Hz gives 81. With a
// positive reference, a frequency of 0 gives minus infinity and a negative one NaN; neither is
// caught here.
float SimpleChroma::getPitch (float frequency, float referenceFrequency)
{
    return static_cast<float> (numPitchClasses) * (std::log (frequency / referenceFrequency) / ln2) +
           referencePitch;
}

float SimpleChroma::getChroma (float frequency, float referenceFrequency)
{
    return wrapChroma (getPitch (frequency, referenceFrequency));
}

// Adding a half before the wrap and taking it off afterwards puts the jump midway between B and C,
// so a pitch just below C comes out slightly negative: 11.7 becomes -0.3, while -3 becomes 9.
float SimpleChroma::wrapChroma (float x)
{
    float c = std::fmod (x + 0.5f, static_cast<float> (numPitchClasses));
    if (c < 0.0f)
        c += static_cast<float> (numPitchClasses);
    return c - 0.5f;
}
