#include <dsp/features/IterativeHSS.h>

#include <dsp/vector/VectorLib.h>

#include <algorithm>
#include <cmath>

namespace
{
// Single-precision ln 2 of the harmonic offsets.
constexpr float ln2 = 0.6931472f;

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
} // namespace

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
        if (static_cast<int> (binsPerOctave * std::log2 (b + 1.0f) + 0.5f) != d)
            b = std::floor (a - 1.0f);
        int count = std::min (static_cast<int> (b) + 1, numPartials);
        // The offsets are rounded on their own; never let one reach past the last partial bin.
        while (count > 0 && partialOffsets[count - 1] > d)
            --count;
        numCandidatePartials[l] = std::max (count, 0);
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
    const float stopLevel = energy * config.threshold;
    for (int round = 0; round < config.numIterations && remaining > stopLevel; ++round)
    {
        salience.setZero();
        for (int j = std::max (firstCandidate, 0); j <= lastCandidate; ++j)
        {
            float s = 0.0f;
            for (int k = 0; k < numCandidatePartials[j]; ++k)
                s += residual[j + partialOffsets[k]] * partialWeights[k];
            salience[j] = s;
        }

        float best = 0.0f;
        int p = 0;
        ostfMaxIndex (salience.getData(), &best, &p, numBins);

        float taken = 0.0f;
        for (int k = 0; k < numCandidatePartials[p]; ++k)
        {
            float& v = residual[p + partialOffsets[k]];
            const float before = v;
            v = before * retainedShares[k];
            taken += (1.0f - retainedShares[k]) * before;
        }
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
