#pragma once

// The per-channel rules that turn one block of audio into one waveform sample: an amplitude
// rule and a colour rule, plus the small recursive filters the colour rule splits bands with.

#include <dsp/coloredwaveform/WaveformContainer.h>
#include <dsp/vector/AnalysisBuffers.h>
#include <dsp/vector/Vector.h>

#include <complex>
#include <vector>

namespace ostColoredWaveform
{
// ---------------------------------------------------------------------------------------------
// Recursive filters
// ---------------------------------------------------------------------------------------------

// A general recursive filter in transposed direct form II, normalised so that a[0] = 1.
class Filter
{
public:
    Filter();
    Filter (const Vector<float>& b, const Vector<float>& a);
    virtual ~Filter();

    Filter (const Filter&) = delete;
    Filter& operator= (const Filter&) = delete;

    // max(length of a, length of b) - 1.
    virtual int getOrder() const;
    virtual float processSample (float x);

    // Copy the coefficients, normalise by a[0] and size the state to the order (cleared).
    void setB (const Vector<float>& b);
    void setA (const Vector<float>& a);
    const Vector<float>& getB() const { return m_b; }
    const Vector<float>& getA() const { return m_a; }

    // B(e^jω)/A(e^jω) at each frequency, ω = -2π·f/fs; NaN parts where the quotient is not finite.
    std::vector<std::complex<float>> getFrequencyResponse (const std::vector<float>& frequencies,
                                                           float sampleRate) const;

protected:
    void normaliseAndResizeState();

    Vector<float> m_b;
    Vector<float> m_a;
    Vector<float> m_state;
};

// Second-order Butterworth sections by the bilinear transform (designed in double, kept in float).
class SecondOrderFilterBase
{
public:
    struct Design
    {
        double b0, b1, b2, a1, a2;
    };
    static Design lowPass (double cutoff, double sampleRate);
    static Design highPass (double cutoff, double sampleRate);

protected:
    static void apply (Filter& filter, const Design& design);
};

class SecondOrderLowPassFilter : public Filter, public SecondOrderFilterBase
{
public:
    SecondOrderLowPassFilter (float cutoff, float sampleRate);
};

class SecondOrderHighPassFilter : public Filter, public SecondOrderFilterBase
{
public:
    SecondOrderHighPassFilter (float cutoff, float sampleRate);
};

// ---------------------------------------------------------------------------------------------
// Amplitude rules
// ---------------------------------------------------------------------------------------------

class AmplitudeExtractor
{
public:
    AmplitudeExtractor();
    virtual ~AmplitudeExtractor() = default;
    // `count` samples of one channel; an empty block gives (0, 0).
    virtual Range<float> extract (const float* samples, int count) = 0;
};

class AbsMaxAmplitudeExtractor : public AmplitudeExtractor
{
public:
    Range<float> extract (const float* samples, int count) override;
};

class MinAndMaxAmplitudeExtractor : public AmplitudeExtractor
{
public:
    Range<float> extract (const float* samples, int count) override;
};

class RMSAmplitudeExtractor : public AmplitudeExtractor
{
public:
    Range<float> extract (const float* samples, int count) override;
};

// ---------------------------------------------------------------------------------------------
// Colour rules
// ---------------------------------------------------------------------------------------------

enum ColorMode
{
    kMonochromeColor = 0,
    kMulticoloredColor = 1,

    NumColorModes
};

class ColorExtractor
{
public:
    virtual ~ColorExtractor() = default;
    virtual WaveformColour extract (const float* samples, int count) = 0;
};

class MonochromeColorExtractor : public ColorExtractor
{
public:
    WaveformColour extract (const float* samples, int count) override;
};

// Red for the bass below about 150 Hz, green for 200 Hz ... 2 kHz, blue above 2 kHz; filter
// states carry across blocks.
class MulticoloredColorExtractor : public ColorExtractor
{
public:
    explicit MulticoloredColorExtractor (float sampleRate);
    WaveformColour extract (const float* samples, int count) override;

private:
    SecondOrderLowPassFilter m_bass;
    SecondOrderHighPassFilter m_midHighPass;
    SecondOrderLowPassFilter m_midLowPass;
    SecondOrderHighPassFilter m_treble;
    // The three band values of one sample; allocated once, not per block.
    Vector<float> m_bands;
};

// ---------------------------------------------------------------------------------------------

// The two rules of one channel.
class WaveformExtractor
{
public:
    // Throws std::invalid_argument for an unknown mode.
    WaveformExtractor (float sampleRate, int colorMode, int amplitudeMode);

    WaveformExtractor (const WaveformExtractor&) = delete;
    WaveformExtractor& operator= (const WaveformExtractor&) = delete;

    // The colour rule runs first, then the amplitude rule.
    WaveformSample extract (const float* samples, int count);

private:
    CScopedPtr<AmplitudeExtractor> m_amplitude;
    CScopedPtr<ColorExtractor> m_colour;
};
} // namespace ostColoredWaveform
