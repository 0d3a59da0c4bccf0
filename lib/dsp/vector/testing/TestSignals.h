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

// The tones added up in double precision, each at its own frequency, amplitude and phase: a chord, or a
// tone with its overtones.
inline std::vector<float> sumOfTones (const std::vector<Tone>& tones, std::size_t frames)
{
    std::vector<float> x (frames);
    for (std::size_t n = 0; n < frames; ++n)
    {
        double v = 0.0;
        for (const auto& tone : tones)
            v += tone.valueAt (static_cast<double> (n));
        x[n] = static_cast<float> (v);
    }
    return x;
}

// A sine whose frequency rises exponentially, the same number of octaves each second, from `fromHz` at
// frame 0 to `toHz` at frame `length`, at phase 0 at frame 0.
struct Sweep
{
    double fromHz = 0.0, toHz = 0.0; // Hz
    double sampleRate = 0.0;         // Hz
    double length = 0.0;             // frames
    double amplitude = 1.0;

    Sweep& from (double hz)
    {
        fromHz = hz;
        return *this;
    }
    Sweep& to (double hz)
    {
        toHz = hz;
        return *this;
    }
    Sweep& rate (double r)
    {
        sampleRate = r;
        return *this;
    }
    Sweep& over (double frames)
    {
        length = frames;
        return *this;
    }
    Sweep& gain (double a)
    {
        amplitude = a;
        return *this;
    }

    // The phase is the integral of the frequency fromHz * ratio^(n / length).
    double valueAt (double n) const
    {
        const double ratio = toHz / fromHz;
        return amplitude * std::sin (ostf::MathConstants<double>::twoPi * fromHz * length / std::log (ratio) *
                                     (std::pow (ratio, n / length) - 1.0) / sampleRate);
    }
};

inline std::vector<float> sweep (const Sweep& spec, std::size_t frames)
{
    std::vector<float> x (frames);
    for (std::size_t n = 0; n < frames; ++n)
        x[n] = static_cast<float> (spec.valueAt (static_cast<double> (n)));
    return x;
}

// Clicks one frame long, `period` frames apart from frame `first` on, silence between: transients whose
// places a test can follow through a process.
struct Clicks
{
    std::size_t first = 0;
    std::size_t period = 1;
    float amplitude = 1.0f;

    Clicks& from (std::size_t frame)
    {
        first = frame;
        return *this;
    }
    Clicks& every (std::size_t frames)
    {
        period = frames;
        return *this;
    }
    Clicks& gain (float a)
    {
        amplitude = a;
        return *this;
    }
};

inline std::vector<float> clicks (const Clicks& spec, std::size_t frames)
{
    std::vector<float> x (frames, 0.0f);
    for (std::size_t n = spec.first; n < frames; n += spec.period)
        x[n] = spec.amplitude;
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
// What fitTone finds in a segment: the fundamental's frequency and amplitude, and how much of the
// segment the harmonic model explains (Hann-weighted powers of the fit and of the residue).
struct ToneFit
{
    double frequency = 0.0; // Hz
    double amplitude = 0.0; // of the fundamental
    double modelRms = 0.0;  // of the fitted harmonics together
    double fitPower = 0.0, residualPower = 0.0;

    // Signal to noise and distortion: what the harmonics explain over what they leave.
    double sinadDb() const { return 10.0 * std::log10 (fitPower / std::max (residualPower, 1e-300)); }
};

// Where and how fitTone looks: around `guessHz` within +-`cents`, with the `harmonics` partials
// of the fundamental below `belowHz` in the model.
struct ToneSearch
{
    double sampleRate = 0.0;
    double guessHz = 0.0;
    double cents = 100.0;
    int harmonics = 1;
    double belowHz = 1e300;

    ToneSearch& rate (double r)
    {
        sampleRate = r;
        return *this;
    }
    ToneSearch& near (double hz, double withinCents)
    {
        guessHz = hz;
        cents = withinCents;
        return *this;
    }
    ToneSearch& partials (int count, double belowFrequency)
    {
        harmonics = count;
        belowHz = belowFrequency;
        return *this;
    }
};

namespace detail
{
// Hann-weighted least squares of DC plus cos/sin of each frequency; returns the weighted powers
// of the fit and the residue and the amplitude of each frequency.
inline void weightedSineFit (const std::vector<float>& x, Segment s,
                             const std::vector<double>& radiansPerFrame, double& fitPower,
                             double& residualPower, std::vector<double>& amplitudes)
{
    constexpr double pi = ostf::MathConstants<double>::pi;
    const std::size_t k = 1 + 2 * radiansPerFrame.size();
    std::vector<double> a (k * k, 0.0), b (k, 0.0), row (k);
    double total = 0.0;
    for (std::size_t i = 0; i < s.count; ++i)
    {
        const double w =
            0.5 - 0.5 * std::cos (2.0 * pi * (static_cast<double> (i) + 0.5) / static_cast<double> (s.count));
        const double v = x[s.first + i];
        const double t = static_cast<double> (i);
        row[0] = 1.0;
        for (std::size_t h = 0; h < radiansPerFrame.size(); ++h)
        {
            row[1 + 2 * h] = std::cos (radiansPerFrame[h] * t);
            row[2 + 2 * h] = std::sin (radiansPerFrame[h] * t);
        }
        for (std::size_t r = 0; r < k; ++r)
        {
            b[r] += w * row[r] * v;
            for (std::size_t c = r; c < k; ++c)
                a[r * k + c] += w * row[r] * row[c];
        }
        total += w * v * v;
    }
    for (std::size_t r = 0; r < k; ++r)
        for (std::size_t c = 0; c < r; ++c)
            a[r * k + c] = a[c * k + r];
    // Gaussian elimination with partial pivoting on a copy; the system is small and well posed
    // while the frequencies are apart by more than the window's resolution.
    std::vector<double> m = a, y = b;
    for (std::size_t col = 0; col < k; ++col)
    {
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < k; ++r)
            if (std::abs (m[r * k + col]) > std::abs (m[pivot * k + col]))
                pivot = r;
        for (std::size_t c = 0; c < k; ++c)
            std::swap (m[col * k + c], m[pivot * k + c]);
        std::swap (y[col], y[pivot]);
        for (std::size_t r = col + 1; r < k; ++r)
        {
            const double f = m[r * k + col] / m[col * k + col];
            for (std::size_t c = col; c < k; ++c)
                m[r * k + c] -= f * m[col * k + c];
            y[r] -= f * y[col];
        }
    }
    std::vector<double> coef (k);
    for (std::size_t r = k; r-- > 0;)
    {
        double v = y[r];
        for (std::size_t c = r + 1; c < k; ++c)
            v -= m[r * k + c] * coef[c];
        coef[r] = v / m[r * k + r];
    }
    // Weighted power of the fit without its DC: c' A c minus the DC's share.
    double explained = 0.0;
    for (std::size_t r = 0; r < k; ++r)
        explained += coef[r] * b[r];
    const double dc = coef[0] * coef[0] * a[0];
    fitPower = std::max (0.0, explained - dc) / a[0];
    residualPower = std::max (0.0, total - explained) / a[0];
    amplitudes.resize (radiansPerFrame.size());
    for (std::size_t h = 0; h < radiansPerFrame.size(); ++h)
        amplitudes[h] = std::hypot (coef[1 + 2 * h], coef[2 + 2 * h]);
}
} // namespace detail

// Where f is largest in [lo, hi], for an f with one peak there: golden sections until the bracket is
// narrower than the tolerance, whose middle is returned.
template <typename Function>
double goldenSectionMaximum (Function&& f, double lo, double hi, double tolerance)
{
    const double g = (std::sqrt (5.0) - 1.0) / 2.0;
    double c1 = hi - g * (hi - lo), c2 = lo + g * (hi - lo);
    double p1 = f (c1), p2 = f (c2);
    while (hi - lo > tolerance)
    {
        if (p1 > p2)
        {
            hi = c2;
            c2 = c1;
            p2 = p1;
            c1 = hi - g * (hi - lo);
            p1 = f (c1);
        }
        else
        {
            lo = c1;
            c1 = c2;
            p1 = p2;
            c2 = lo + g * (hi - lo);
            p2 = f (c2);
        }
    }
    return 0.5 * (lo + hi);
}

// Least-squares tone fit of the segment: the fundamental's frequency where a lone sine explains
// most of the Hann-weighted segment (a grid of 1 cent, then golden sections to 0.001 cent), then
// all the search's harmonics at that frequency for the amplitude and the SINAD.
inline ToneFit fitTone (const std::vector<float>& x, Segment s, const ToneSearch& search)
{
    constexpr double twoPi = ostf::MathConstants<double>::twoPi;
    auto explained = [&] (double cents)
    {
        const double f = search.guessHz * std::pow (2.0, cents / 1200.0);
        double fit = 0.0, residue = 0.0;
        std::vector<double> amplitudes;
        detail::weightedSineFit (x, s, {twoPi * f / search.sampleRate}, fit, residue, amplitudes);
        return fit;
    };
    double best = 0.0, bestPower = -1.0;
    for (double c = -search.cents; c <= search.cents; c += 1.0)
        if (const double p = explained (c); p > bestPower)
        {
            bestPower = p;
            best = c;
        }
    const double cents = goldenSectionMaximum (explained, best - 1.0, best + 1.0, 0.001);
    ToneFit fit;
    fit.frequency = search.guessHz * std::pow (2.0, cents / 1200.0);
    std::vector<double> radians;
    for (int h = 1; h <= search.harmonics && h * fit.frequency < search.belowHz; ++h)
        radians.push_back (twoPi * h * fit.frequency / search.sampleRate);
    std::vector<double> amplitudes;
    detail::weightedSineFit (x, s, radians, fit.fitPower, fit.residualPower, amplitudes);
    fit.amplitude = amplitudes.empty() ? 0.0 : amplitudes[0];
    double sum = 0.0;
    for (double a : amplitudes)
        sum += 0.5 * a * a;
    fit.modelRms = std::sqrt (sum);
    return fit;
}

inline double centsBetween (double hz, double referenceHz)
{
    return 1200.0 * std::log2 (hz / referenceHz);
}

// Equal temperament with A4 (MIDI note 69) at 440 Hz, detuned upwards by centsSharp.
inline double midiToHz (double note, double centsSharp = 0.0)
{
    return 440.0 * std::pow (2.0, (note - 69.0 + centsSharp / 100.0) / 12.0);
}
} // namespace ostftest
