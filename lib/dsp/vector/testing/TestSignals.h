#pragma once

// Test signals and the measurements the signal tests make on them, in double precision. Header
// only: it needs none of the allocation counter's replacement of operator new. Every quantity is
// set by name (Tone().hz (440).rate (44100)), so a frequency cannot silently take the place of a
// sample rate, nor a frame count that of an end frame.

#include <dsp/vector/MathConstants.h>

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstddef>
#include <random>
#include <vector>

namespace ostftest
{
// A sine amplitude * sin (2 pi frequency n / sampleRate + phase).
struct Tone
{
    double frequency = 0.0;  // Hz
    double sampleRate = 0.0; // Hz
    double amplitude = 1.0;
    double phase = 0.0; // radians at frame 0

    Tone& hz (double f)
    {
        frequency = f;
        return *this;
    }
    Tone& rate (double r)
    {
        sampleRate = r;
        return *this;
    }
    Tone& gain (double a)
    {
        amplitude = a;
        return *this;
    }
    Tone& startPhase (double radians)
    {
        phase = radians;
        return *this;
    }

    double valueAt (double n) const
    {
        return amplitude *
               std::sin (2.0 * ostf::MathConstants<double>::pi * frequency * n / sampleRate + phase);
    }
};

inline std::vector<float> sine (const Tone& tone, std::size_t frames)
{
    std::vector<float> x (frames);
    for (std::size_t n = 0; n < frames; ++n)
        x[n] = static_cast<float> (tone.valueAt (static_cast<double> (n)));
    return x;
}

// Which partials sawtooth adds: harmonics 1, 2, ... up to `count`, each below `belowHz`.
struct Partials
{
    int count = INT_MAX;
    double belowHz = 0.0;

    Partials& upTo (int harmonics)
    {
        count = harmonics;
        return *this;
    }
    Partials& below (double hz)
    {
        belowHz = hz;
        return *this;
    }
};

// The fundamental's partials in sine phase, partial k at amplitude / k: a band-limited sawtooth.
inline std::vector<float> sawtooth (const Tone& fundamental, const Partials& partials, std::size_t frames)
{
    constexpr double pi = ostf::MathConstants<double>::pi;
    const double f0 = fundamental.frequency;
    std::vector<float> x (frames);
    for (std::size_t n = 0; n < frames; ++n)
    {
        const double t = static_cast<double> (n);
        double v = 0.0;
        for (int k = 1; k <= partials.count && k * f0 < partials.belowHz; ++k)
            v += std::sin (2.0 * pi * k * f0 * t / fundamental.sampleRate) / k;
        x[n] = static_cast<float> (fundamental.amplitude * v);
    }
    return x;
}

// Uniform white noise in [-amplitude, amplitude) from a seeded generator, the same on every
// platform for a seed.
struct Noise
{
    unsigned seed = 1;
    float amplitude = 1.0f;

    Noise& seeded (unsigned s)
    {
        seed = s;
        return *this;
    }
    Noise& gain (float a)
    {
        amplitude = a;
        return *this;
    }
};

inline std::vector<float> noise (const Noise& spec, std::size_t frames)
{
    std::mt19937 rng (spec.seed);
    std::uniform_real_distribution<float> dist (-spec.amplitude, spec.amplitude);
    std::vector<float> x (frames);
    for (auto& v : x)
        v = dist (rng);
    return x;
}

// A run of frames of a signal, named by how it is given: [first, end) or first and a count.
struct Segment
{
    std::size_t first = 0;
    std::size_t count = 0;

    static Segment fromTo (std::size_t first, std::size_t end) { return {first, end - first}; }
    static Segment fromFor (std::size_t first, std::size_t count) { return {first, count}; }
};

// Root mean square of the segment (0 for an empty one).
inline double rms (const std::vector<float>& x, Segment s)
{
    double sum = 0.0;
    for (std::size_t i = s.first; i < s.first + s.count; ++i)
        sum += static_cast<double> (x[i]) * x[i];
    return s.count == 0 ? 0.0 : std::sqrt (sum / static_cast<double> (s.count));
}

inline double amplitudeToDb (double ratio)
{
    return 20.0 * std::log10 (ratio);
}

// Magnitude at probe.frequency of the periodic-Hann-windowed DFT of the segment (the probe's
// amplitude and phase are not used).
inline double dftMagnitude (const std::vector<float>& x, Segment s, const Tone& probe)
{
    constexpr double pi = ostf::MathConstants<double>::pi;
    double re = 0.0, im = 0.0;
    const double w = 2.0 * pi * probe.frequency / probe.sampleRate;
    for (std::size_t i = 0; i < s.count; ++i)
    {
        const double hann =
            0.5 - 0.5 * std::cos (2.0 * pi * static_cast<double> (i) / static_cast<double> (s.count));
        const double v = hann * x[s.first + i];
        re += v * std::cos (w * static_cast<double> (i));
        im -= v * std::sin (w * static_cast<double> (i));
    }
    return std::sqrt (re * re + im * im);
}

// Where dominantFrequency looks: a coarse grid over [low, high], then a fine grid within one
// coarse step on either side of the best coarse point.
struct FrequencySearch
{
    double sampleRate = 0.0;
    double low = 0.0, high = 0.0;
    double coarseStep = 1.0, fineStep = 0.05;

    FrequencySearch& rate (double r)
    {
        sampleRate = r;
        return *this;
    }
    FrequencySearch& between (double lowHz, double highHz)
    {
        low = lowHz;
        high = highHz;
        return *this;
    }
    FrequencySearch& steps (double coarseHz, double fineHz)
    {
        coarseStep = coarseHz;
        fineStep = fineHz;
        return *this;
    }
};

// Frequency of the largest dftMagnitude of the segment on the search's grids.
inline double dominantFrequency (const std::vector<float>& x, Segment s, const FrequencySearch& search)
{
    auto best = [&] (double lo, double hi, double step)
    {
        double bestMagnitude = -1.0, bestFrequency = lo;
        for (double f = lo; f <= hi; f += step)
        {
            const double m = dftMagnitude (x, s, Tone().hz (f).rate (search.sampleRate));
            if (m > bestMagnitude)
            {
                bestMagnitude = m;
                bestFrequency = f;
            }
        }
        return bestFrequency;
    };
    const double coarse = best (search.low, search.high, search.coarseStep);
    return best (coarse - search.coarseStep, coarse + search.coarseStep, search.fineStep);
}
} // namespace ostftest
