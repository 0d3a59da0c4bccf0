/*
 * Filters several channels of float audio with one first- or second-order section, shaped by a
 * type, a frequency, a Q and a gain. Setters only check and store a value and mark the design
 * stale; the next call to process, getMagnitudeResponse or getCoefficients turns the stored
 * settings into coefficients. The channels share those coefficients, but each has two floats of
 * memory that process loads, advances and stores back, so a signal may arrive in blocks. Nothing
 * here locks, so a setter must not run at the same time as process.
 */
#include <dsp/effects/ParametricEq.h>
#include <dsp/vector/MathConstants.h>

#include <dsp/effects/DenormalNoise.h>

#include <cmath>
#include <cstring>
#include <new>

using ostf::MathConstants;

namespace oParamEQ
{
namespace
{
struct Range
{
    float minimum, maximum;
};
// Closed ranges of the parameters, by index.
constexpr Range kParameterRanges[CParametricEqIf::NumParameters] = {
    {10.0f, 20000.0f}, // frequency, Hz
    {0.1f, 24.0f},     // Q
    {-96.0f, 24.0f},   // gain, dB
};

constexpr float kLn10 = 2.3025851f;
constexpr double kDbPerNeper = 4.3429446; // 10 / ln 10: power ratio to dB
constexpr double kSmallestPower = 1e-30;  // -300 dB
// Above Nyquist the second-order designs turn unstable (sin w0 < 0 gives a pole outside the unit
// circle); the design frequency stays just below it whatever frequency is stored.
constexpr float kMaxDesignFrequencyRatio = 0.49f;
} // namespace

// The trailing () zeroes the filter memory, so the first block starts from silence; the noise
// table needs no such step because the body fills it. The channel count must be positive, which
// createInstance checks beforehand.
CParametricEq::CParametricEq (float sampleRate, int channels)
    : m_sampleRate (sampleRate), m_channels (channels),
      m_states (new float[2 * static_cast<size_t> (channels)]()), m_noise (new float[kNoiseTableSize])
{
    DenormalNoiseGenerator generator;
    fillDenormalNoise (m_noise.get(), kNoiseTableSize, generator);
}

CParametricEq::~CParametricEq() = default;

// The filter memory is kept, so after a change in mid-stream the new section starts from the old
// one's history unless reset is called.
int CParametricEq::setFilterType (int type)
{
    if (type < 0 || type >= NumFilterTypes)
        return oEffects::kInvalidArgument;
    m_filterType = type;
    m_stale = true;
    return oEffects::kNoError;
}

int CParametricEq::setParameter (int index, float value)
{
    // Must come before the table lookup, which has no bounds check of its own.
    if (index < 0 || index >= NumParameters)
        return oEffects::kInvalidArgument;
    const Range& range = kParameterRanges[index];
    // Written so that NaN is refused too.
    if (!(value >= range.minimum && value <= range.maximum))
        return oEffects::kInvalidArgument;
    switch (index)
    {
    case kFrequency:
        m_frequency = value;
        break;
    case kQ:
        m_q = value;
        break;
    default:
        m_gainDb = value;
        break;
    }
    m_stale = true;
    return oEffects::kNoError;
}

float CParametricEq::getParameter (int index) const
{
    switch (index)
    {
    case kFrequency:
        return m_frequency;
    case kQ:
        return m_q;
    case kGain:
        return m_gainDb;
    // An unknown index reads as 0, which is also a valid gain, so the result alone does not reveal
    // the error.
    default:
        return 0.0f;
    }
}

int CParametricEq::setDenormalNoise (bool on)
{
    // Needs no redesign: the noise is added to the input samples and does not enter the
    // coefficients.
    m_denormalNoise = on;
    return oEffects::kNoError;
}

int CParametricEq::setBypass (bool bypass)
{
    m_bypass = bypass;
    return oEffects::kNoError;
}

// Forgets the signal history of every channel but keeps the type, parameters, bypass and noise
// setting.
int CParametricEq::reset()
{
    std::memset (m_states.get(), 0, sizeof (float) * 2 * static_cast<size_t> (m_channels));
    m_stale = true;
    return oEffects::kNoError;
}

CParametricEq::Coefficients CParametricEq::getCoefficients()
{
    designIfStale();
    return {m_b0, m_b1, m_b2, -m_negA1, -m_negA2};
}

// Coefficients are built in zeroed locals and copied to the members at the end. A first-order type
// therefore leaves b2 and a2 at 0 instead of inheriting them from the previous type, and can run
// in the same second-order loop.
void CParametricEq::designIfStale()
{
    if (!m_stale)
        return;
    m_stale = false;

    // With 20000 Hz stored at a rate of 22050 Hz, f becomes 0.49 · 22050 = 10804.5 Hz, while
    // getParameter still returns 20000.
    const float f = std::fmin (m_frequency, kMaxDesignFrequencyRatio * m_sampleRate);
    const float w0 = MathConstants<float>::twoPi * f / m_sampleRate;
    const float cw = std::cos (w0);
    const float alpha = std::sin (w0) / (2.0f * m_q);
    const float d = 1.0f / (1.0f + alpha);
    const float g = m_gainDb;
    // Corresponds to half the gain in dB: 12 dB gives A = 10^0.3 ≈ 2.0, and the second-order peak
    // and shelves reach A² ≈ 3.98, the full 12 dB.
    const float A = std::exp (g * 0.025f * kLn10); // 10^(g/40)
    const float beta = 2.0f * std::sqrt (A) * alpha;

    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    switch (m_filterType)
    {
    case LowPass1:
    {
        // The small zero (b1 = 0.12·b0) keeps unity gain at 0 Hz while softening the top end.
        const float p = std::exp (-w0);
        b0 = (1.0f - p) / 1.12f;
        b1 = 0.12f * b0;
        a1 = -p;
        break;
    }
    case LowPass2:
        b0 = (1.0f - cw) / 2.0f * d;
        b1 = (1.0f - cw) * d;
        b2 = b0;
        a1 = -2.0f * cw * d;
        a2 = (1.0f - alpha) * d;
        break;
    case HighPass1:
    {
        const float p = std::exp (-w0);
        // Makes the gain at Nyquist 2·b0 / (1 + p) = 1; the zero at 0 Hz removes a constant input.
        b0 = (1.0f + p) / 2.0f;
        b1 = -b0;
        a1 = -p;
        break;
    }
    case HighPass2:
        b0 = (1.0f + cw) / 2.0f * d;
        b1 = -(1.0f + cw) * d;
        b2 = b0;
        a1 = -2.0f * cw * d;
        a2 = (1.0f - alpha) * d;
        break;
    case BandPass:
        b0 = alpha * d;
        b2 = -alpha * d;
        a1 = -2.0f * cw * d;
        a2 = (1.0f - alpha) * d;
        break;
    case LowShelf1:
    {
        // Boosts or cuts below the corner by |g| dB; the leading -1 inverts the polarity of the
        // whole signal.
        const float L = std::exp (-std::fabs (g) * 0.05f * kLn10); // 10^(-|g|/20)
        // The gain at 0 Hz has the size (1 - q) / (1 - p), for small w0 nearly the ratio of the
        // two exponents. At +12 dB L is about 0.25, so the pole's exponent is a quarter of the
        // zero's and the gain is near 4; for a cut the two swap roles.
        const float p = g > 0.0f ? std::exp (-L * w0) : std::exp (-w0);
        const float q = g > 0.0f ? std::exp (-w0) : std::exp (-L * w0);
        b0 = -1.0f;
        b1 = q;
        a1 = -p;
        break;
    }
    case LowShelf2:
    {
        const float a0 = (A + 1.0f) + (A - 1.0f) * cw + beta;
        b0 = A * ((A + 1.0f) - (A - 1.0f) * cw + beta) / a0;
        b1 = 2.0f * A * ((A - 1.0f) - (A + 1.0f) * cw) / a0;
        b2 = A * ((A + 1.0f) - (A - 1.0f) * cw - beta) / a0;
        a1 = -2.0f * ((A - 1.0f) + (A + 1.0f) * cw) / a0;
        a2 = ((A + 1.0f) + (A - 1.0f) * cw - beta) / a0;
        break;
    }
    case HighShelf1:
    {
        // Unity gain at 0 Hz, |g| dB more or less towards the top; polarity kept.
        const float H = std::exp (std::fabs (g) * 0.05f * kLn10); // 10^(|g|/20)
        const float p = g > 0.0f ? std::exp (-H * w0) : std::exp (-w0);
        const float q = g > 0.0f ? std::exp (-w0) : std::exp (-H * w0);
        // Scales the section so that its gain at 0 Hz, k·(q - 1) / (1 - p), is 1. With p and q
        // below 1, k is negative and b0 = -k positive.
        const float k = (1.0f - p) / (q - 1.0f);
        b0 = -k;
        b1 = q * k;
        a1 = -p;
        break;
    }
    case HighShelf2:
    {
        const float a0 = (A + 1.0f) - (A - 1.0f) * cw + beta;
        b0 = A * ((A + 1.0f) + (A - 1.0f) * cw + beta) / a0;
        b1 = -2.0f * A * ((A - 1.0f) + (A + 1.0f) * cw) / a0;
        b2 = A * ((A + 1.0f) + (A - 1.0f) * cw - beta) / a0;
        a1 = 2.0f * ((A - 1.0f) - (A + 1.0f) * cw) / a0;
        a2 = ((A + 1.0f) - (A - 1.0f) * cw - beta) / a0;
        break;
    }
    case Peak:
    {
        // Alpha is multiplied by A in the numerator and divided by A in the denominator, so
        // opposite gains give mirrored curves and 0 dB makes both polynomials equal.
        const float a0 = 1.0f + alpha / A;
        b0 = (1.0f + alpha * A) / a0;
        b1 = -2.0f * cw / a0;
        b2 = (1.0f - alpha * A) / a0;
        a1 = b1;
        a2 = (1.0f - alpha / A) / a0;
        break;
    }
    case Notch:
        b0 = d;
        b1 = -2.0f * cw * d;
        b2 = d;
        a1 = b1;
        a2 = (1.0f - alpha) * d;
        break;
    case AllPass1:
    {
        const float p = std::exp (-w0);
        b0 = p;
        b1 = -1.0f;
        a1 = -p;
        break;
    }
    case AllPass2:
        // The numerator is the denominator with its coefficients in reverse order, which keeps the
        // magnitude at 1 and changes only the phase.
        b0 = (1.0f - alpha) * d;
        b1 = -2.0f * cw * d;
        b2 = (1.0f + alpha) * d;
        a1 = b1;
        a2 = (1.0f - alpha) * d;
        break;
    default:
        return; // setFilterType admits no other type; keep the previous section
    }

    m_b0 = b0;
    m_b1 = b1;
    m_b2 = b2;
    m_negA1 = -a1;
    m_negA2 = -a2;
}

// Both arrays must hold one pointer per channel, each to at least frames samples. A channel may be
// processed in place, since each input sample is read before its slot is written.
int CParametricEq::process (const float* const* input, float* const* output, int frames)
{
    designIfStale();
    if (input == nullptr || output == nullptr || frames < 1)
        return oEffects::kInvalidArgument;

    if (m_bypass)
    {
        // Leaves m_states alone, so filtering later resumes from the memory it had before bypass.
        for (int c = 0; c < m_channels; ++c)
            if (input[c] != output[c])
                std::memmove (output[c], input[c], sizeof (float) * static_cast<size_t> (frames));
        return oEffects::kNoError;
    }

    const float b0 = m_b0, b1 = m_b1, b2 = m_b2, na1 = m_negA1, na2 = m_negA2;
    const float* noise = m_noise.get();
    for (int c = 0; c < m_channels; ++c)
    {
        const float* in = input[c];
        float* out = output[c];
        float s1 = m_states[2 * c];
        float s2 = m_states[2 * c + 1];
        for (int n = 0; n < frames; ++n)
        {
            float x = in[n];
            // The mask acts as a modulo because 512 is a power of two: n = 513 reads entry 1. The
            // index restarts at 0 for each channel and each call.
            if (m_denormalNoise)
                x += noise[n & (kNoiseTableSize - 1)];
            const float y = b0 * x + s1;
            // s1 has to be updated first, as it needs the s2 left by the previous sample.
            s1 = b1 * x + na1 * y + s2;
            s2 = b2 * x + na2 * y;
            out[n] = y;
        }
        m_states[2 * c] = s1;
        m_states[2 * c + 1] = s2;
    }
    return oEffects::kNoError;
}

float CParametricEq::getMagnitudeResponse (float frequency)
{
    designIfStale();
    // |H|² of a biquad with a0 = 1 written in s = 4·sin²(w/2), which avoids complex arithmetic.
    const double b0 = m_b0, b1 = m_b1, b2 = m_b2;
    const double a1 = -static_cast<double> (m_negA1), a2 = -static_cast<double> (m_negA2);
    const double sw = std::sin (static_cast<double> (frequency) * MathConstants<double>::pi / m_sampleRate);
    // Runs from 0 at 0 Hz, where only the squared coefficient sums remain, to 4 at Nyquist.
    const double s = 4.0 * sw * sw;
    const double sumB = b0 + b1 + b2;
    const double sumA = 1.0 + a1 + a2;
    // Clamped so an exact notch (or rounding just below zero) reads as a deep cut, not NaN.
    const double numerator =
        std::fmax (kSmallestPower, sumB * sumB - s * (b1 * (b0 + b2) + 4.0 * b0 * b2) + s * s * b0 * b2);
    const double denominator =
        std::fmax (kSmallestPower, sumA * sumA - s * (a1 * (1.0 + a2) + 4.0 * a2) + s * s * a2);
    return static_cast<float> (kDbPerNeper * (std::log (numerator) - std::log (denominator)));
}
} // namespace oParamEQ

int CParametricEqIf::createInstance (CParametricEqIf*& out, float sampleRate, int channels)
{
    // Cleared first so that a refused or failed call leaves null; an instance already held in out
    // is overwritten, not destroyed.
    out = nullptr;
    if (channels <= 0 || !(sampleRate > 0.0f) || !std::isfinite (sampleRate))
        return oEffects::kInvalidArgument;
    try
    {
        out = new oParamEQ::CParametricEq (sampleRate, channels);
    }
    catch (const std::bad_alloc&)
    {
        return oEffects::kMemError;
    }
    return oEffects::kNoError;
}

// The pointer must come from createInstance, because the cast relies on the concrete type. Nulling
// it makes a repeated call return an error instead of deleting twice.
int CParametricEqIf::destroyInstance (CParametricEqIf*& instance)
{
    if (instance == nullptr)
        return oEffects::kInvalidArgument;
    delete static_cast<oParamEQ::CParametricEq*> (instance);
    instance = nullptr;
    return oEffects::kNoError;
}
