/*
 * Finds the strongest harmonic series in a log-frequency spectrum again and again, taking part of
 * its energy away each time. init() checks the settings and turns them into tables of offsets,
 * weights and shares per harmonic and of harmonic counts per candidate. process() copies the
 * spectrum into the residual, then in each round scores the candidates from it, picks the highest
 * and moves energy from its harmonics to the output. init() has to succeed first, since it sizes
 * the buffers and fills the tables that process() reads.
 */
#include <dsp/features/IterativeHSS.h>

#include <dsp/features/IterativeHSSKernels.h>
#include <dsp/features/Ln2.h>
#include <dsp/vector/VectorLib.h>

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
using ostf::features::detail::ln2;

float defaultWeight (int k)
{
    return 1.0f / static_cast<float> (k + 1);
}

float defaultRetainedShare (int)
{
    return 0.5f;
}

void copyOut (Vector<float>& out, const Vector<float>& source)
{
    if (out.getLength() != source.getLength() || out.getData() == nullptr)
        out.setSize (source.getLength(), true);
    out.copyFrom (source);
}

// out[j] += in[j] * weight for j in [begin, end): a product then a sum, as the scalar form rounds it.
void addWeighted (float* out, const float* in, float weight, int begin, int end)
{
    if (ostfGetCpuLevel() >= ostfCpuLevelAvx)
    {
        ostf::features::detail::addWeightedAvx (out, in, weight, begin, end);
        return;
    }
    int j = begin;
#if defined(__SSE2__)
    const __m128 w = _mm_set1_ps (weight);
    for (; j + 8 <= end; j += 8)
    {
        const __m128 a = _mm_add_ps (_mm_loadu_ps (out + j), _mm_mul_ps (_mm_loadu_ps (in + j), w));
        const __m128 b = _mm_add_ps (_mm_loadu_ps (out + j + 4), _mm_mul_ps (_mm_loadu_ps (in + j + 4), w));
        _mm_storeu_ps (out + j, a);
        _mm_storeu_ps (out + j + 4, b);
    }
    for (; j + 4 <= end; j += 4)
        _mm_storeu_ps (out + j, _mm_add_ps (_mm_loadu_ps (out + j), _mm_mul_ps (_mm_loadu_ps (in + j), w)));
#endif
    for (; j < end; ++j)
        out[j] += in[j] * weight;
}
} // namespace

// Inverse of the position mapping in init(); bin may be fractional. With 5 bins per semitone, bin
// 60 is one octave above minFrequency.
float IterativeHSS::Config::getBinFrequency (float bin) const
{
    return minFrequency * std::pow (2.0f, bin / (12.0f * static_cast<float> (binsPerSemitone)));
}

IterativeHSS::IterativeHSS()
{
    ostfInitCpuDispatch (-1);
}

int IterativeHSS::init (const Config& newConfig)
{
    const Config& c = newConfig;
    // The float checks are written as negated comparisons so that a NaN setting fails too.
    if (!(c.minFrequency > 0.0f) || c.binsPerSemitone <= 0 || c.numBins <= 0)
        return invalidSettings;
    if (!(c.minF0 >= 0.0f))
        return invalidSettings;
    if (!(c.maxF0 >= 0.0f) || !(c.minF0 <= c.maxF0))
        return invalidSettings;
    if (!(c.maxPartialFrequency > 0.0f) || !(c.maxF0 <= c.maxPartialFrequency))
        return invalidSettings;
    if (c.numPartials <= 0 || !(c.threshold > 0.0f) || c.numIterations <= 0)
        return invalidSettings;

    config = c;
    const int numBins = config.numBins;
    const float binsPerOctave = 12.0f * static_cast<float> (config.binsPerSemitone);
    auto position = [&] (float f)
    { return f > 0.0f ? binsPerOctave * std::log2 (f / config.minFrequency) : -FLT_MAX; };
    // Bin indices stay within -1 ... numBins so that the conversions to int are defined.
    auto toBin = [numBins] (float x)
    { return static_cast<int> (std::clamp (x, -1.0f, static_cast<float> (numBins))); };
    const float top = static_cast<float> (numBins - 1);
    // Rounding up at the low end and down at the high end keeps the candidates inside minF0 to
    // maxF0. When no bin fits, first ends up above last and the candidate loops do not run.
    firstCandidate = toBin (std::ceil (std::max (position (config.minF0), 0.0f)));
    lastCandidate = toBin (std::floor (std::min (position (config.maxF0), top)));
    lastPartialBin = toBin (std::floor (std::min (position (config.maxPartialFrequency), top)));

    if (config.salienceWeight == nullptr)
        config.salienceWeight = defaultWeight;
    if (config.retainedShare == nullptr)
        config.retainedShare = defaultRetainedShare;

    residual.setSize (numBins, true);
    salience.setSize (numBins, true);
    output.setSize (numBins, true);

    const int numPartials = config.numPartials;
    partialWeights.setSize (numPartials, true);
    partialOffsets.setSize (numPartials, true);
    retainedShares.setSize (numPartials, true);
    for (int k = 0; k < numPartials; ++k)
    {
        partialWeights[k] = std::max (config.salienceWeight (k), 0.0f);
        // log2 (k + 1) octaves, rounded to the nearest bin: with 60 bins per octave, harmonic
        // indices 0 to 3 sit 0, 60, 95 and 120 bins above the candidate.
        partialOffsets[k] =
            static_cast<int> (binsPerOctave * std::log (static_cast<float> (k + 1)) / ln2 + 0.5f);
        retainedShares[k] = std::max (config.retainedShare (k), 0.0f);
    }

    // Harmonics of each candidate that stay at or below the last partial bin.
    numCandidatePartials.setSize (numBins, true);
    for (int l = std::max (firstCandidate, 0); l <= lastCandidate; ++l)
    {
        const int d = lastPartialBin - l;
        const float a = std::pow (2.0f, static_cast<float> (d) / binsPerOctave);
        float b = std::ceil (a - 1.0f);
        // Tries the next harmonic up and keeps it only if its rounded offset lands exactly on d.
        // With 60 bins per octave, d = 95 gives a = 2.997 and b = 2, whose offset is 95, so three
        // harmonics count; d = 100 gives b = 3, whose offset 120 misses, so b falls back to 2.
        if (static_cast<int> (binsPerOctave * std::log2 (b + 1.0f) + 0.5f) != d)
            b = std::floor (a - 1.0f);
        int count = std::min (static_cast<int> (b) + 1, numPartials);
        // The offsets are rounded on their own; never let one reach past the last partial bin.
        while (count > 0 && partialOffsets[count - 1] > d)
            --count;
        numCandidatePartials[l] = std::max (count, 0);
    }

    const int start = std::max (firstCandidate, 0);
    contiguousHarmonics = true;
    for (int l = start + 1; l <= lastCandidate; ++l)
        contiguousHarmonics = contiguousHarmonics && numCandidatePartials[l] <= numCandidatePartials[l - 1];
    candidateEnds.setSize (numPartials, true);
    for (int k = 0; k < numPartials; ++k)
    {
        int end = start;
        while (end <= lastCandidate && numCandidatePartials[end] > k)
            ++end;
        candidateEnds[k] = end;
    }
    return ok;
}

int IterativeHSS::process (const Vector<float>& spectrum)
{
    const int numBins = residual.getLength();
    const int n = std::min (numBins, spectrum.getLength());
    residual.setZero();
    for (int i = 0; i < n; ++i)
        residual[i] = spectrum[i];
    const float energy = residual.sum();
    output.setZero();
    if (energy == 0.0f)
    {
        // Nothing to analyse: no salience and no residual, even when values cancel out.
        residual.setZero();
        return ok;
    }

    float remaining = energy;
    // With the default threshold of 0.01, an input sum of 100 stops the rounds once 1 or less
    // remains. A negative sum runs no round, as -5 is not above -0.05.
    const float stopLevel = energy * config.threshold;
    for (int round = 0; round < config.numIterations && remaining > stopLevel; ++round)
    {
        // addWeighted() accumulates, so the scores of the round before have to be cleared first.
        salience.setZero();
        if (contiguousHarmonics)
        {
            // Each candidate still adds its harmonics in order, starting from 0, so every sum is
            // rounded exactly as in the loop below.
            const int start = std::max (firstCandidate, 0);
            // Shifting the input by the offset makes in[j] the residual at harmonic k of candidate
            // j. The ends never grow with k, so the first empty run ends the loop.
            for (int k = 0; k < config.numPartials && candidateEnds[k] > start; ++k)
                addWeighted (salience.getData(), residual.getData() + partialOffsets[k], partialWeights[k],
                             start, candidateEnds[k]);
        }
        else
        {
            for (int j = std::max (firstCandidate, 0); j <= lastCandidate; ++j)
            {
                float s = 0.0f;
                for (int k = 0; k < numCandidatePartials[j]; ++k)
                    s += residual[j + partialOffsets[k]] * partialWeights[k];
                salience[j] = s;
            }
        }

        float best = 0.0f;
        int p = 0;
        ostfMaxIndex (salience.getData(), &best, &p, numBins);

        float taken = 0.0f;
        for (int k = 0; k < numCandidatePartials[p]; ++k)
        {
            // Read afresh for each harmonic: if rounding puts two on the same bin, the second
            // takes its share of what the first left. At a share of 0.5, 8 falls to 4 and then to
            // 2, and taken gains 6.
            float& v = residual[p + partialOffsets[k]];
            const float before = v;
            v = before * retainedShares[k];
            taken += (1.0f - retainedShares[k]) * before;
        }
        // Added rather than assigned, because a bin can win several rounds. The same amount leaves
        // remaining, so the residual need not be summed again.
        output[p] += taken;
        remaining -= taken;
    }
    return ok;
}

int IterativeHSS::getOutput (Vector<float>& out) const
{
    copyOut (out, output);
    return ok;
}

int IterativeHSS::getResidual (Vector<float>& out) const
{
    copyOut (out, residual);
    return ok;
}
