#include <dsp/tensilo/CFFTSplitV3.h>
#include <dsp/tensilo/CTensiloProV3If.h>
#include <dsp/vector/Assert.h>
#include <dsp/vector/MathConstants.h>

#include <dsp/tensilo/EngineConstants.h>
#include <dsp/tensilo/EngineFactory.h>
#include <dsp/tensilo/PowerOfTwo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{

using ostrel::tensilo::detail::kMinSampleRate;
constexpr double kReferenceRate = 44100.0;
// Envelope order at the reference rate when the splitter is made, and the smallest order
// setEnvelopeOrder accepts (both in cepstral coefficients at 44100 Hz).
constexpr double kInitialOrderAtReference = 128.0;
constexpr int kMinOrderAtReference = 16;
// Transition width below the split bin, in packed slots (two per bin); long frames use a fixed
// width, short ones a 64th of the frame.
constexpr int kLongFrameFrom = 1088;
constexpr int kLongFrameTransition = 16;
constexpr int kDefaultBufferFrames = 32; // times N

using ostrel::tensilo::detail::isPowerOfTwo;

void copyFrames (float* dst, const float* src, int n)
{
    if (n > 0)
        std::memmove (dst, src, sizeof (float) * static_cast<size_t> (n));
}

// Scales bin k of a packed spectrum of `half` + 1 bins: DC and Nyquist are single real values
// in elements 0 and 1, every other bin a real and imaginary pair.
void scaleBin (float* spectrum, int k, int half, float gain)
{
    if (k == 0)
    {
        spectrum[0] *= gain;
    }
    else if (k == half)
    {
        spectrum[1] *= gain;
    }
    else
    {
        spectrum[2 * k] *= gain;
        spectrum[2 * k + 1] *= gain;
    }
}

void zeroFrames (float* dst, int n)
{
    if (n > 0)
        std::memset (dst, 0, sizeof (float) * static_cast<size_t> (n));
}
} // namespace

int CFFTSplitV3::create (CFFTSplitV3*& out, float sampleRate, int numChannels, float splitFrequency, int N,
                         int bufferLength)
{
    out = nullptr;
    if (!(sampleRate >= kMinSampleRate))
        return CTensiloProV3If::kInvalidSampleRate;
    // The per-channel split bins are a fixed array of 48.
    if (numChannels <= 0 || numChannels > kMaxChannels)
        return CTensiloProV3If::kInvalidChannelCount;
    if (!isPowerOfTwo (N) || N < 16 || bufferLength < 0)
        return CTensiloProV3If::kInvalidArgument;

    return createInitialised (out, CTensiloProV3If::kOk, CTensiloProV3If::kOutOfMemory,
                              [&] (CFFTSplitV3*& s)
                              {
                                  s = new CFFTSplitV3 (sampleRate, numChannels, splitFrequency, N,
                                                       bufferLength);
                                  return s->init();
                              });
}

int CFFTSplitV3::destroy (CFFTSplitV3*& p)
{
    if (p == nullptr)
        return CTensiloProV3If::kInvalidArgument;
    delete p;
    p = nullptr;
    return CTensiloProV3If::kOk;
}

CFFTSplitV3::CFFTSplitV3 (float sampleRate, int numChannels, float splitFrequency, int N, int bufferLength)
    : m_sampleRate (sampleRate), m_splitFrequency (splitFrequency), m_numChannels (numChannels),
      m_inputFill (N / 2), m_outputFill (N / 2),
      m_bufferLength (std::max (bufferLength == 0 ? kDefaultBufferFrames * N : bufferLength, N)), m_N (N),
      m_hop (N / 2),
      m_splitBin (static_cast<int> (std::floor (static_cast<double> (N) * splitFrequency / sampleRate)))
{
    ostfInitCpuDispatch (-1);
    m_layout = ostfGetCpuLevel();
}

CFFTSplitV3::~CFFTSplitV3()
{
    if (m_envelopeEstimator != nullptr)
        CSpectralEnvelopeV3::destroy (m_envelopeEstimator);
}

int CFFTSplitV3::init()
{
    m_input.init (m_numChannels, m_bufferLength, true);
    m_fullOut.init (m_numChannels, m_N, true);
    m_upperOut.init (m_numChannels, m_N, true);
    m_scratch.init (kNumRows, m_N, true);
    if (m_fft.init (m_N) != CTensiloProV3If::kOk)
        return CTensiloProV3If::kOutOfMemory;
    if (CSpectralEnvelopeV3::create (m_envelopeEstimator, m_N) != CTensiloProV3If::kOk)
        return CTensiloProV3If::kOutOfMemory;

    // sqrt(1 / N) sin(pi j / N): applied before and after the transform, its square sums to one
    // at half overlap once the inverse transform's gain N is counted.
    float* window = m_scratch[kWindow];
    const double scale = std::sqrt (1.0 / m_N);
    for (int j = 0; j < m_N; ++j)
        window[j] = static_cast<float> (scale * std::sin (ostf::MathConstants<double>::pi * j / m_N));

    setEstimatorOrder (
        std::min (static_cast<int> (m_sampleRate / kReferenceRate * kInitialOrderAtReference), m_N / 4));
    reset();
    return CTensiloProV3If::kOk;
}

void CFFTSplitV3::setEstimatorOrder (int order)
{
    m_envelopeEstimator->setOrder (order);
    const int applied = m_envelopeEstimator->getOrder();
    m_protectedBins = applied > 0 ? m_N / applied : 0;
}

void CFFTSplitV3::setEnvelopeOrder (int order)
{
    const int scaled =
        static_cast<int> (std::max (order, kMinOrderAtReference) * m_sampleRate / kReferenceRate);
    setEstimatorOrder (std::min (scaled, m_N / 4));
}

void CFFTSplitV3::reset()
{
    for (int c = 0; c < m_numChannels; ++c)
    {
        m_channelSplitBin[c] = static_cast<float> (m_splitBin);
        zeroFrames (m_input[c], m_N);
        zeroFrames (m_fullOut[c], m_N);
        zeroFrames (m_upperOut[c], m_N);
    }
    m_inputFill = m_N / 2;
    m_outputFill = m_N / 2;
    m_formantFactor = 1.0f;
    zeroFrames (m_scratch[kWork], m_N);
}

void CFFTSplitV3::processFrame (int channel, const float* in)
{
    const int n = m_N;
    const int half = n / 2;
    float* work = m_scratch[kWork];
    float* spectrum = m_scratch[kSpectrum];
    float* envelope = m_scratch[kEnvelope];
    const float* window = m_scratch[kWindow];

    std::copy (in, in + n, work);
    ostfMul (work, window, n);
    m_fft.forward (spectrum, work);

    if (m_formantFactor != 1.0f)
    {
        float* magnitudes = m_scratch[kMagnitudes];
        ostfMagnitude (magnitudes, spectrum, half);
        m_envelopeEstimator->compute (magnitudes, envelope);
        ostfDiv (spectrum, envelope, n);

        // Envelope of bin k in the packed order (DC in slot 0, Nyquist in slot 1).
        auto envelopeOf = [envelope, half] (int k) {
            return k == 0 ? envelope[0] : k == half ? envelope[1] : envelope[2 * k];
        };
        for (int k = 0; k <= half; ++k)
        {
            float gain;
            if (k < m_protectedBins)
            {
                gain = envelopeOf (k);
            }
            else
            {
                const long source = std::lround (static_cast<float> (k) * m_formantFactor);
                gain = (source >= 0 && source < half) ? envelopeOf (static_cast<int> (source)) : 0.0f;
            }
            scaleBin (spectrum, k, half, gain);
        }
        m_fft.inverse (work, spectrum);
    }
    else
    {
        // The windowed frame at the inverse transform's gain, without a round trip.
        std::copy (in, in + n, work);
        ostfMul (work, window, n);
        ostfMulC (work, static_cast<float> (n), n);
    }
    ostfMul (work, window, n);
    ostfAdd (m_fullOut[channel], work, n);

    // Upper band: clear the bins below the split with a short linear ramp up to it, the same
    // factor for both parts of a bin so the phases stay.
    m_channelSplitBin[channel] = static_cast<float> (m_splitBin);
    const int transitionBins = (n >= kLongFrameFrom ? kLongFrameTransition : n / 64) / 2;
    const int splitBin = std::clamp (m_splitBin, 0, half + 1);
    for (int k = 0; k < splitBin; ++k)
    {
        const int intoRamp = k - (splitBin - transitionBins);
        const float gain = intoRamp >= 0
                               ? static_cast<float> (intoRamp + 1) / static_cast<float> (transitionBins + 1)
                               : 0.0f;
        scaleBin (spectrum, k, half, gain);
    }
    m_fft.inverse (work, spectrum);
    ostfMul (work, window, n);
    ostfAdd (m_upperOut[channel], work, n);
}

int CFFTSplitV3::process (const float* const* input, float** fullOut, float** upperOut, int numFrames,
                          float offset)
{
    VENDRALL_ASSERT (offset == 0.0f);
    static_cast<void> (offset);
    const int n = m_N;
    const int hop = m_hop;
    int produced = 0;

    // A null input stands for one hop of silence.
    int remaining = input != nullptr ? std::max (numFrames, 0) : hop;
    int consumed = 0;
    do
    {
        // Append what fits; a block longer than the buffer is taken in pieces.
        const int take = std::min (remaining, m_bufferLength - m_inputFill);
        for (int c = 0; c < m_numChannels; ++c)
        {
            if (input != nullptr)
                copyFrames (m_input[c] + m_inputFill, input[c] + consumed, take);
            else
                zeroFrames (m_input[c] + m_inputFill, take);
        }
        m_inputFill += take;
        consumed += take;
        remaining -= take;

        // Frames are read at a moving position; the rest moves to the front once per call.
        int readPosition = 0;
        while (m_inputFill - readPosition >= n)
        {
            for (int c = 0; c < m_numChannels; ++c)
            {
                processFrame (c, m_input[c] + readPosition);
                copyFrames (fullOut[c] + produced, m_fullOut[c], hop);
                copyFrames (upperOut[c] + produced, m_upperOut[c], hop);
                copyFrames (m_fullOut[c], m_fullOut[c] + hop, n - hop);
                copyFrames (m_upperOut[c], m_upperOut[c] + hop, n - hop);
                zeroFrames (m_fullOut[c] + n - hop, hop);
                zeroFrames (m_upperOut[c] + n - hop, hop);
            }
            produced += hop;
            readPosition += hop;
        }
        if (readPosition > 0)
        {
            for (int c = 0; c < m_numChannels; ++c)
            {
                copyFrames (m_input[c], m_input[c] + readPosition, m_inputFill - readPosition);
                zeroFrames (m_input[c] + m_inputFill - readPosition, readPosition);
            }
            m_inputFill -= readPosition;
        }
    } while (remaining > 0);
    return produced;
}
