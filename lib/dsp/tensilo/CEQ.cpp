/*
 * Filters several channels through one second-order recursive section: the coefficients are
 * shared, while two past inputs and two past outputs are kept for each channel. A new parameter
 * set is only noted down; the next processing call turns it into coefficients before it touches a
 * sample, and from then on it is reported as applied. The design also decides whether a low-pass
 * or high-pass is so near the band edge that samples are merely copied. Initialisation must come
 * before processing, since it allocates the channel memory.
 */
#include <dsp/tensilo/CEQ.h>
#include <dsp/tensilo/CTensiloProV3If.h>
#include <dsp/vector/MathConstants.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>

using ostf::MathConstants;

namespace oLonvar
{
namespace
{

// Coefficients below this normalised frequency would make a high-pass that is a plain copy at
// single precision anyway; above the low-pass limit the pass band reaches Nyquist.
constexpr float kHighPassBypassBelow = 0.01f;
// At 44.1 kHz a high-pass is bypassed below 441 Hz and a low-pass above 19845 Hz.
constexpr float kLowPassBypassAbove = 0.45f;

// Far below audibility yet far above the smallest normal float, about 1.2e-38, so a decaying
// feedback tail does not sink into slow subnormal numbers.
constexpr float kDenormalGuard = 1e-24f;
constexpr double kSqrt2 = 1.4142135;

struct Section
{
    double b0, b1, b2, a0, a1, a2; // a0 normalises; a1, a2 as in the transfer function's denominator
};

// Boost forms of the shelves and the peak; a cut is the inverse of the boost by the opposite
// gain, so that cut and boost mirror each other in dB.
Section lowShelf (double k, double v)
{
    // This middle term gives the numerator the same damping as the denominator at any v. The gain
    // is v at 0 Hz, where the sums are 4 v k * k over 4 k * k, and 1 at Nyquist.
    const double r = std::sqrt (2.0 * v);
    return {1.0 + r * k + v * k * k,  2.0 * (v * k * k - 1.0), 1.0 - r * k + v * k * k,
            1.0 + kSqrt2 * k + k * k, 2.0 * (k * k - 1.0),     1.0 - kSqrt2 * k + k * k};
}

Section highShelf (double k, double v)
{
    const double r = std::sqrt (2.0 * v);
    return {v + r * k + k * k,        2.0 * (k * k - v),   v - r * k + k * k,
            1.0 + kSqrt2 * k + k * k, 2.0 * (k * k - 1.0), 1.0 - kSqrt2 * k + k * k};
}

Section peak (double k, double v, double q)
{
    // Only the middle terms differ, by the factor v, so the gain is v at the centre and 1 at 0 Hz
    // and Nyquist.
    return {1.0 + v * k / q + k * k, 2.0 * (k * k - 1.0), 1.0 - v * k / q + k * k,
            1.0 + k / q + k * k,     2.0 * (k * k - 1.0), 1.0 - k / q + k * k};
}

Section inverted (const Section& s)
{
    return {s.a0, s.a1, s.a2, s.b0, s.b1, s.b2};
}
} // namespace

int CEQ::createInstance (CEqIf*& out, int sampleRate, int numChannels, int type)
{
    out = nullptr;
    if (numChannels < 1 || type < kLowShelf || type > kOnePole)
        return CTensiloProV3If::kInvalidArgument;
    CEQ* eq = nullptr;
    try
    {
        eq = new CEQ (static_cast<float> (sampleRate), numChannels, type);
        eq->init();
    }
    catch (const std::bad_alloc&)
    {
        // eq is still null if the constructor threw, and deleting null does nothing; if init
        // threw, the destructor releases the buffers obtained so far.
        delete eq;
        return CTensiloProV3If::kOutOfMemory;
    }
    out = eq;
    return CTensiloProV3If::kOk;
}

CEQ::CEQ (float sampleRate, int numChannels, int type)
    : m_numChannels (numChannels), m_type (type), m_sampleRate (sampleRate)
{
    ostfInitCpuDispatch (-1);
    switch (type)
    {
    case kLowShelf:
    case kHighShelf:
    case kPeak:
    case kLowPass:
    case kOnePole:
        m_requestedFrequency = 0.5f;
        m_stale = true;
        break;
    case kHighPass:
        m_appliedFrequency = 0.0f;
        m_requestedFrequency = 0.0f;
        m_stale = true;
        break;
    default:
        break;
    }
}

CEQ::~CEQ()
{
    release();
}

void CEQ::release()
{
    for (float** p : {&m_x1, &m_x2, &m_y1, &m_y2})
    {
        ostfFree (*p);
        *p = nullptr;
    }
}

void CEQ::init()
{
    release();
    const int bytes = m_numChannels * static_cast<int> (sizeof (float));
    for (float** p : {&m_x1, &m_x2, &m_y1, &m_y2})
    {
        *p = static_cast<float*> (ostfMalloc (bytes, alignof (float)));
        std::memset (*p, 0, static_cast<size_t> (bytes));
    }
    m_b0 = m_b1 = m_b2 = m_a1 = m_a2 = 0.0f;
    m_stale = false;
    m_bypass = false;
}

int CEQ::setParameters (float frequency, float gainDb, float q)
{
    m_requestedFrequency = frequency / m_sampleRate;
    m_requestedGain = gainDb;
    m_requestedQ = q;
    m_stale = true;
    return CTensiloProV3If::kOk;
}

int CEQ::getParameters (float* frequency, float* gainDb, float* q)
{
    if (frequency != nullptr)
    {
        // Built from the applied value, so a request still waiting for its design is not seen
        // here.
        float f = m_appliedFrequency * m_sampleRate;
        if (m_bypass && m_type == kLowPass)
            f = 0.5f * m_sampleRate;
        else if (m_bypass && m_type == kHighPass)
            f = 0.0f;
        *frequency = f;
    }
    if (gainDb != nullptr)
        *gainDb = m_appliedGain;
    if (q != nullptr)
        *q = m_appliedQ;
    return CTensiloProV3If::kOk;
}

int CEQ::reset()
{
    const size_t bytes = sizeof (float) * static_cast<size_t> (m_numChannels);
    for (float* p : {m_x1, m_x2, m_y1, m_y2})
        if (p != nullptr)
            std::memset (p, 0, bytes);
    return CTensiloProV3If::kOk;
}

void CEQ::design()
{
    const double fn = m_requestedFrequency;
    // The tangent pre-warps the frequency so that the corner lands where it was asked for; 1000 Hz
    // at 44.1 kHz gives k = 0.0714. It grows without bound towards Nyquist.
    const double k = std::tan (MathConstants<double>::pi * fn);
    const double gain = m_requestedGain;
    const double v = std::exp (gain * 0.05 * std::log (10.0)); // 10^(gain / 20)
    const double q = m_requestedQ;
    const double butterworth = 1.0 + kSqrt2 * k + k * k;

    Section s{0.0, 0.0, 0.0, 1.0, 0.0, 0.0};
    switch (m_type)
    {
    case kLowPass:
        s = {k * k, 2.0 * k * k, k * k, butterworth, 2.0 * (k * k - 1.0), 1.0 - kSqrt2 * k + k * k};
        m_bypass = fn > kLowPassBypassAbove;
        break;
    case kHighPass:
        s = {1.0, -2.0, 1.0, butterworth, 2.0 * (k * k - 1.0), 1.0 - kSqrt2 * k + k * k};
        m_bypass = fn < kHighPassBypassBelow;
        break;
    case kLowShelf:
        // For -6 dB v is 0.501, so the boost is designed for 1 / v = 1.995 and turned upside down.
        // At 0 dB v is 1 and numerator and denominator coincide, apart from the rounding of
        // kSqrt2.
        s = gain > 0.0 ? lowShelf (k, v) : inverted (lowShelf (k, 1.0 / v));
        break;
    case kHighShelf:
        s = gain > 0.0 ? highShelf (k, v) : inverted (highShelf (k, 1.0 / v));
        break;
    case kPeak:
        s = gain > 0.0 ? peak (k, v, q) : inverted (peak (k, 1.0 / v, q));
        m_bypass = false;
        break;
    case kBandPass:
        // Constant 0 dB peak gain at the centre frequency.
        s = {k / q, 0.0, -k / q, 1.0 + k / q + k * k, 2.0 * (k * k - 1.0), 1.0 - k / q + k * k};
        break;
    case kOnePole:
    {
        const double c = std::cos (2.0 * MathConstants<double>::pi * fn);
        // Solves for half power at the requested frequency. With y = p x + (1 - p) y1 the gain at
        // 0 Hz is 1; 1000 Hz at 44.1 kHz gives c = 0.98987 and p = 0.1326.
        const double p = c + std::sqrt ((c - 2.0) * (c - 2.0) - 1.0) - 1.0;
        s = {p, 0.0, 0.0, 1.0, p - 1.0, 0.0};
        break;
    }
    default:
        break;
    }

    m_b0 = static_cast<float> (s.b0 / s.a0);
    m_b1 = static_cast<float> (s.b1 / s.a0);
    m_b2 = static_cast<float> (s.b2 / s.a0);
    // Negated so that the filter loop can add all five products.
    m_a1 = static_cast<float> (-s.a1 / s.a0);
    m_a2 = static_cast<float> (-s.a2 / s.a0);

    m_appliedFrequency = m_requestedFrequency;
    m_appliedGain = m_requestedGain;
    m_appliedQ = m_requestedQ;
    m_stale = false;
}

void CEQ::filter (int c, const float* x, float* y, int numFrames, size_t stride, float guard)
{
    float x1 = m_x1[c], x2 = m_x2[c], y1 = m_y1[c], y2 = m_y2[c];
    for (int j = 0; j < numFrames; ++j)
    {
        const size_t i = static_cast<size_t> (j) * stride;
        // The input is read before the output is written, and the history lives in locals, which
        // is what allows x and y to be the same buffer.
        const float xn = x[i];
        const float yn = m_b0 * xn + m_b1 * x1 + m_b2 * x2 + m_a1 * y1 + m_a2 * y2 + guard;
        x2 = x1;
        x1 = xn;
        y2 = y1;
        y1 = yn;
        y[i] = yn;
    }
    m_x1[c] = x1;
    m_x2[c] = x2;
    m_y1[c] = y1;
    m_y2[c] = y2;
}

int CEQ::processBlocks (const float* const* in, float* const* out, int numFrames)
{
    // Comes before the frame count check, so an empty call still puts new parameters into effect.
    if (m_stale)
        design();
    if (numFrames <= 0)
        return CTensiloProV3If::kOk;
    for (int c = 0; c < m_numChannels; ++c)
    {
        const float* x = in[c];
        float* y = out[c];
        if (m_bypass)
        {
            if (x != y)
                std::memmove (y, x, sizeof (float) * static_cast<size_t> (numFrames));
            continue;
        }
        filter (c, x, y, numFrames, 1, 0.0f);
    }
    return CTensiloProV3If::kOk;
}

int CEQ::processInterleaved (const float* in, float* out, int numFrames)
{
    if (m_stale)
        design();
    if (numFrames <= 0)
        return CTensiloProV3If::kOk;
    const int stride = m_numChannels;
    if (m_bypass)
    {
        if (in != out)
            std::memmove (out, in,
                          sizeof (float) * static_cast<size_t> (numFrames) * static_cast<size_t> (stride));
        return CTensiloProV3If::kOk;
    }
    // Channel c starts at sample c and steps by the channel count: with 3 channels, channel 1
    // covers samples 1, 4, 7.
    for (int c = 0; c < stride; ++c)
        filter (c, in + c, out + c, numFrames, static_cast<size_t> (stride), kDenormalGuard);
    return CTensiloProV3If::kOk;
}
} // namespace oLonvar
