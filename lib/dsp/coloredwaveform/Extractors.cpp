/*
 * Reduces a block of one channel to an amplitude range and a colour. WaveformExtractor chooses one
 * rule of each kind at construction and runs both over the same samples. The amplitude rules
 * remember nothing between blocks, but the multicoloured rule drives four recursive filters whose
 * state carries on, so blocks must arrive in order and an extractor must not be shared between
 * channels. The sections are designed in double and then loaded into the general Filter as float.
 */
#include <dsp/coloredwaveform/Extractors.h>
#include <dsp/vector/MathConstants.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace ostColoredWaveform
{
namespace
{
// Above Nyquist a bilinear section turns unstable; the corners stay just below it.
constexpr double kMaxCutoffRatio = 0.49;

constexpr float kBassCutoff = 150.0f;        // Hz, red below
constexpr float kMiddleLowCutoff = 200.0f;   // Hz, green above
constexpr float kMiddleHighCutoff = 2000.0f; // Hz, green below, blue above
constexpr float kMiddleWeight = 0.6666667f;  // the middle band is broad; weigh it down to balance
constexpr float kBandBoost = 1.5f;           // a balanced block reads about 0.5 per band
} // namespace

// ---------------------------------------------------------------------------------------------

Filter::Filter() = default;

Filter::Filter (const Vector<float>& b, const Vector<float>& a)
{
    // b has to be in place before a, because setA divides both by a[0]. With b = {4, 2, -1} and a
    // = {2, -1} the filter ends up with {2, 1, -0.5} and {1, -0.5}.
    setB (b);
    setA (a);
}

Filter::~Filter() = default;

int Filter::getOrder() const
{
    // A filter with no coefficients reports -1, which normaliseAndResizeState raises to 0 for the
    // state length.
    return std::max (m_a.getLength(), m_b.getLength()) - 1;
}

void Filter::setB (const Vector<float>& b)
{
    m_b.setSize (b.getLength(), false);
    if (b.getLength() > 0)
        m_b.copyFrom (b);
    normaliseAndResizeState();
}

void Filter::setA (const Vector<float>& a)
{
    m_a.setSize (a.getLength(), false);
    if (a.getLength() > 0)
        m_a.copyFrom (a);
    normaliseAndResizeState();
}

void Filter::normaliseAndResizeState()
{
    // A leading zero cannot be normalised away; such a filter is left as given.
    if (m_a.getLength() > 0 && m_a[0] != 1.0f && m_a[0] != 0.0f)
    {
        // Kept in a copy because the second loop overwrites m_a[0] with 1 before it reaches the
        // other coefficients.
        const float a0 = m_a[0];
        for (int i = 0; i < m_b.getLength(); ++i)
            m_b[i] /= a0;
        for (int i = 0; i < m_a.getLength(); ++i)
            m_a[i] /= a0;
    }
    // Clearing the state means that any change of coefficients restarts the filter from silence.
    m_state.setSize (std::max (getOrder(), 0), true);
}

// Adds the stored s[0] to the new input's share, then moves each state one place down while mixing
// in x and y. With b = {2, 1, -0.5} and a = {1, -0.5}, an input of 1 gives y = 2 and leaves s =
// {2, -0.5}, so a following 0 gives y = 2 again.
float Filter::processSample (float x)
{
    const int order = m_state.getLength();
    const int nb = m_b.getLength();
    const int na = m_a.getLength();
    float* s = m_state.getData();
    const float y = (nb > 0 ? m_b[0] * x : 0.0f) + (order > 0 ? s[0] : 0.0f);
    for (int i = 0; i < order; ++i)
    {
        // Going upwards reads s[i + 1] before it is overwritten. The length checks let a and b
        // differ in size, a missing coefficient counting as zero.
        float next = i < order - 1 ? s[i + 1] : 0.0f;
        if (i + 1 < nb)
            next += m_b[i + 1] * x;
        if (i + 1 < na)
            next -= m_a[i + 1] * y;
        s[i] = next;
    }
    return y;
}

std::vector<std::complex<float>> Filter::getFrequencyResponse (const std::vector<float>& frequencies,
                                                               float sampleRate) const
{
    std::vector<std::complex<float>> response;
    response.reserve (frequencies.size());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float f : frequencies)
    {
        // The minus sign makes polar (1, w * k) a delay of k samples. Only the coefficients are
        // read, so the running state is neither used nor disturbed.
        const double w = -2.0 * ostf::MathConstants<double>::pi * f / sampleRate;
        std::complex<double> numerator = 0.0, denominator = 0.0;
        for (int k = 0; k < m_b.getLength(); ++k)
            numerator += static_cast<double> (m_b[k]) * std::polar (1.0, w * k);
        for (int k = 0; k < m_a.getLength(); ++k)
            denominator += static_cast<double> (m_a[k]) * std::polar (1.0, w * k);
        const std::complex<double> h = numerator / denominator;
        response.emplace_back (std::isfinite (h.real()) ? static_cast<float> (h.real()) : nan,
                               std::isfinite (h.imag()) ? static_cast<float> (h.imag()) : nan);
    }
    return response;
}

// ---------------------------------------------------------------------------------------------

namespace
{
// K = tan(π·fc/fs) with π taken in float, as the section has always been designed.
double warpedCutoff (double cutoff, double sampleRate)
{
    const double pi = static_cast<double> (std::acos (-1.0f));
    // At 3000 Hz a 2000 Hz corner is lowered to 1470 Hz. Unlimited, the tangent would be about
    // -1.73 and a2 about 4.16; a value above 1 puts a pole outside the unit circle and the output
    // grows without bound.
    const double fc = std::min (cutoff, kMaxCutoffRatio * sampleRate);
    return std::tan (2.0 * pi * fc / (2.0 * sampleRate));
}
} // namespace

SecondOrderFilterBase::Design SecondOrderFilterBase::lowPass (double cutoff, double sampleRate)
{
    const double K = warpedCutoff (cutoff, sampleRate);
    // This is a[0] before normalisation; dividing by it here means the coefficients come out ready
    // for a[0] = 1. The b values sum to the same 4K²/norm as the a values, giving a gain of 1 at 0
    // Hz.
    const double norm = 1.0 + std::sqrt (2.0) * K + K * K;
    return {K * K / norm, 2.0 * K * K / norm, K * K / norm, 2.0 * (K * K - 1.0) / norm,
            (1.0 - std::sqrt (2.0) * K + K * K) / norm};
}

SecondOrderFilterBase::Design SecondOrderFilterBase::highPass (double cutoff, double sampleRate)
{
    const double K = warpedCutoff (cutoff, sampleRate);
    const double norm = 1.0 + std::sqrt (2.0) * K + K * K;
    // Same denominator as the low-pass for the same corner; only b differs. Here b sums to zero,
    // which blocks a constant input completely.
    return {1.0 / norm, -2.0 / norm, 1.0 / norm, 2.0 * (K * K - 1.0) / norm,
            (1.0 - std::sqrt (2.0) * K + K * K) / norm};
}

void SecondOrderFilterBase::apply (Filter& filter, const Design& d)
{
    Vector<float> b (3), a (3);
    b[0] = static_cast<float> (d.b0);
    b[1] = static_cast<float> (d.b1);
    b[2] = static_cast<float> (d.b2);
    // A leading 1 makes setA skip its division, so the designed values are kept as they are.
    a[0] = 1.0f;
    a[1] = static_cast<float> (d.a1);
    a[2] = static_cast<float> (d.a2);
    filter.setB (b);
    filter.setA (a);
}

SecondOrderLowPassFilter::SecondOrderLowPassFilter (float cutoff, float sampleRate)
{
    apply (*this, lowPass (cutoff, sampleRate));
}

SecondOrderHighPassFilter::SecondOrderHighPassFilter (float cutoff, float sampleRate)
{
    apply (*this, highPass (cutoff, sampleRate));
}

// ---------------------------------------------------------------------------------------------

AmplitudeExtractor::AmplitudeExtractor()
{
    ostfInitCpuDispatch (-1);
}

namespace
{
// The lowest and highest sample; count must be above 0.
Range<float> lowestAndHighest (const float* samples, int count)
{
    float lowest = 0.0f, highest = 0.0f;
    // The calls also report a position, which is not used here.
    int index = 0;
    ostfMinIndex (samples, &lowest, &index, count);
    ostfMaxIndex (samples, &highest, &index, count);
    return {lowest, highest};
}
} // namespace

Range<float> AbsMaxAmplitudeExtractor::extract (const float* samples, int count)
{
    if (count <= 0)
        return {};
    const Range<float> extremes = lowestAndHighest (samples, count);
    // The larger magnitude may come from either end: {-0.8, 0.2, 0.4} gives (-0.8, 0.8).
    const float m = std::max (std::fabs (extremes.getMin()), std::fabs (extremes.getMax()));
    return {-m, m};
}

Range<float> MinAndMaxAmplitudeExtractor::extract (const float* samples, int count)
{
    if (count <= 0)
        return {};
    return lowestAndHighest (samples, count);
}

Range<float> RMSAmplitudeExtractor::extract (const float* samples, int count)
{
    if (count <= 0)
        return {};
    float r = 0.0f;
    // For {0.1, -0.3} this is the root of (0.01 + 0.09) / 2, about 0.224, returned as (-0.224,
    // 0.224).
    ostfRms (samples, &r, count);
    return {-r, r};
}

// ---------------------------------------------------------------------------------------------

WaveformColour MonochromeColorExtractor::extract (const float*, int)
{
    // White whatever the input, even for an empty or silent block.
    return {1.0f, 1.0f, 1.0f};
}

MulticoloredColorExtractor::MulticoloredColorExtractor (float sampleRate)
    : m_bass (kBassCutoff, sampleRate), m_midHighPass (kMiddleLowCutoff, sampleRate),
      m_midLowPass (kMiddleHighCutoff, sampleRate), m_treble (kMiddleHighCutoff, sampleRate), m_bands (3)
{
}

// Averages each band's share of every single sample, so the colour follows the balance between
// bands and hardly the loudness.
WaveformColour MulticoloredColorExtractor::extract (const float* samples, int count)
{
    if (count <= 0)
        return {};
    double sums[3] = {0.0, 0.0, 0.0};
    float* band = m_bands.getData();
    for (int n = 0; n < count; ++n)
    {
        const float x = samples[n];
        band[0] = std::fabs (m_bass.processSample (x));
        // The two filters in series form the middle band. The weight is applied before the shares
        // are taken, so it also raises the shares of the other two bands.
        band[1] = std::fabs (m_midLowPass.processSample (m_midHighPass.processSample (x))) * kMiddleWeight;
        band[2] = std::fabs (m_treble.processSample (x));
        // Skips the division when all three bands are zero; such a sample adds nothing but still
        // counts in the average, so silence comes out black.
        if (m_bands.sum() > 0.0f)
        {
            const double total = static_cast<double> (band[0]) + band[1] + band[2];
            for (int i = 0; i < 3; ++i)
                band[i] = static_cast<float> (band[i] / total);
        }
        // Equal shares of 1/3 read 0.5, and a share of 2/3 or more reads full. Shares of 0.8, 0.15
        // and 0.05 add 1, 0.225 and 0.075.
        for (int i = 0; i < 3; ++i)
            sums[i] += std::min (band[i] * kBandBoost, 1.0f);
    }
    auto average = [count] (double sum) { return std::clamp (static_cast<float> (sum / count), 0.0f, 1.0f); };
    return {average (sums[0]), average (sums[1]), average (sums[2])};
}

// ---------------------------------------------------------------------------------------------

WaveformExtractor::WaveformExtractor (float sampleRate, int colorMode, int amplitudeMode)
{
    // Checked before the colour mode, so when both are unknown the amplitude text is the one
    // thrown.
    switch (amplitudeMode)
    {
    case kAbsMaxAmplitude:
        m_amplitude.reset (new AbsMaxAmplitudeExtractor());
        break;
    case kMinAndMaxAmplitude:
        m_amplitude.reset (new MinAndMaxAmplitudeExtractor());
        break;
    case kRmsAmplitude:
        m_amplitude.reset (new RMSAmplitudeExtractor());
        break;
    default:
        throw std::invalid_argument ("Amplitude mode must be 0, 1 or 2.");
    }
    switch (colorMode)
    {
    case kMonochromeColor:
        m_colour.reset (new MonochromeColorExtractor());
        break;
    case kMulticoloredColor:
        m_colour.reset (new MulticoloredColorExtractor (sampleRate));
        break;
    default:
        throw std::invalid_argument ("Color mode must be 0 or 1.");
    }
}

WaveformSample WaveformExtractor::extract (const float* samples, int count)
{
    WaveformSample sample;
    const WaveformColour colour = m_colour->extract (samples, count);
    sample.amplitude = m_amplitude->extract (samples, count);
    sample.red = colour.red;
    sample.green = colour.green;
    sample.blue = colour.blue;
    return sample;
}
} // namespace ostColoredWaveform
