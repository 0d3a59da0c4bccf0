#include <dsp/tensilo/CPitchTrack.h>
#include <dsp/tensilo/CTensiloProV3If.h>
#include <dsp/vector/MathConstants.h>

#include <dsp/resample/ResampleCore.h>
#include <dsp/tensilo/EngineConstants.h>
#include <dsp/tensilo/EngineFactory.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>

namespace
{

using ostrel::tensilo::detail::kMinSampleRate;

// Rate converter of the pre-processor: filter size 3, blocks of up to 16384 frames, one float
// channel.
constexpr int kResamplerFilterSize = 3;
constexpr int kResamplerMaxFrames = 16384;
constexpr int kResamplerFloat = 0;
// Samples at the internal rate that one conversion step may produce; the input is cut into
// pieces that stay below it, so the ring (16384) never overflows.
constexpr int kConversionBlock = 8192;
constexpr int kConversionMargin = 256;

constexpr float kLowPassFrequency = 4000.0f;
constexpr float kHighPassFrequency = 30.0f;
constexpr float kDecimationOffset = 1e-15f;

// Variants: FFT size and hop at the internal rate.
struct Variant
{
    int fftSize;
    int hop;
};
constexpr Variant kVariants[] = {{4096, 256}, {8192, 128}};

// Analysis constants (frequencies in Hz at the internal rate, bins of the FFT size F).
constexpr double kSquareFloor = 1e-24;
constexpr double kLevelGuard = 1e-32;
constexpr float kTinyMagnitude = 1e-25f;
constexpr int kLowestCleanBin = 6;
constexpr double kCleanUpTop = 200.0;    // low-band clean-up below this
constexpr int kPeakHalfWidth = 4;        // bins copied on each side of a low-band peak
constexpr float kSpectrumWeight = 0.25f; // of the magnitude spectrum beside the autocorrelation
constexpr float kProductOffset = 0.15f;
constexpr double kSieveTop = 4000.0;
constexpr int kSieveHarmonics = 9;
// Sieve weights: harmonic k of a candidate counts (offset + 1) / (offset + k), a slight tilt
// towards the lower harmonics, and energy at a sub-multiple of the candidate counts against it,
// since it means the true fundamental lies lower: most at half the candidate (the octave below),
// less at a third and two thirds of it.
constexpr double kSieveTiltOffset = 30.0;
constexpr double kOctaveBelowPenalty = 0.25;
constexpr double kThirdsPenalty = 0.1;
constexpr double kOneThird = 0.3333;
constexpr double kTwoThirds = 0.6666;
constexpr double kOctaveJump = 1.8;      // times the mean of the last two outputs
constexpr double kOctaveTolerance = 0.3; // |a - 2d| relative to a
constexpr double kJumpRatio = 0.75;      // a larger jump makes a flat peak unreliable
constexpr double kSilentPower = 1e-7;
constexpr double kVoicedDb = 3.5;
constexpr double kLowVoicingLimit = 160.0; // Hz; above it the settable threshold applies
constexpr double kHoldTolerance = 0.2;     // relative change that recalls an older output
constexpr int kHoldHistoryIndex = 6;
constexpr int kParabolaSteps = 30;        // steps per bin of the peak refinement
constexpr double kMinHarmonicity = 1e-30; // keeps a zero harmonic sum finite in dB

int firstMaxIndex (const float* x, int from, int to)
{
    int best = from;
    for (int i = from + 1; i < to; ++i)
        if (x[i] > x[best])
            best = i;
    return best;
}

float maxOver (const float* x, int from, int to)
{
    float m = x[from];
    for (int i = from + 1; i < to; ++i)
        m = std::max (m, x[i]);
    return m;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// CPTPreProcess
// ---------------------------------------------------------------------------------------------

int CPTPreProcess::createInstance (CPTPreProcess*& out, float sampleRate, int decimation)
{
    out = nullptr;
    if (decimation < 1 || !(sampleRate > 0.0f))
        return CTensiloProV3If::kInvalidArgument;
    return createInitialised (out, CTensiloProV3If::kOk, CTensiloProV3If::kOutOfMemory,
                              [&] (CPTPreProcess*& p)
                              {
                                  p = new CPTPreProcess (sampleRate, decimation);
                                  return p->init();
                              });
}

int CPTPreProcess::destroyInstance (CPTPreProcess*& p)
{
    if (p == nullptr)
        return CTensiloProV3If::kInvalidArgument;
    delete p;
    p = nullptr;
    return CTensiloProV3If::kOk;
}

CPTPreProcess::CPTPreProcess (float sampleRate, int decimation)
    : m_sampleRate (sampleRate), m_decimatedRate (sampleRate / static_cast<float> (decimation)),
      m_decimation (decimation)
{
    ostfInitCpuDispatch (-1);
}

CPTPreProcess::~CPTPreProcess()
{
    if (m_resampler != nullptr)
        CResampleBase::destroyInstance (&m_resampler);
    delete m_lowPass;
    delete m_highPass;
}

int CPTPreProcess::init()
{
    m_maxOutput = kConversionBlock + kConversionMargin;
    m_decimated.init (1, kMaxInput, true);
    if (CResampleBase::createInstance (&m_resampler, kResamplerFilterSize, kResamplerMaxFrames, 1,
                                       kResamplerFloat, 1) != CTensiloProV3If::kOk)
        return CTensiloProV3If::kOutOfMemory;
    if (oLonvar::CEQ::createInstance (m_lowPass, static_cast<int> (kInternalRate), 1,
                                      oLonvar::CEqIf::kLowPass) != CTensiloProV3If::kOk ||
        oLonvar::CEQ::createInstance (m_highPass, static_cast<int> (kInternalRate), 1,
                                      oLonvar::CEqIf::kHighPass) != CTensiloProV3If::kOk)
        return CTensiloProV3If::kOutOfMemory;
    m_lowPass->setParameters (kLowPassFrequency, 0.0f, 1.0f);
    // 30 Hz at 11025 Hz is below the section's bypass limit: it passes the signal unchanged.
    m_highPass->setParameters (kHighPassFrequency, 0.0f, 1.0f);
    return CTensiloProV3If::kOk;
}

void CPTPreProcess::reset()
{
    m_resampler->reset();
    m_lowPass->reset();
    m_highPass->reset();
    m_pending = 0;
    m_pendingSum = 0.0f;
}

int CPTPreProcess::getInputNeeded (int outputCount) const
{
    const int converted = m_resampler->getNumInputFramesNeeded (outputCount, m_decimatedRate, kInternalRate);
    return std::max (converted * m_decimation - m_pending, 0);
}

int CPTPreProcess::process (const float* in, int count, float* out)
{
    if (count <= 0)
        return 0;
    count = std::min (count, kMaxInput);
    float* decimated = m_decimated[0];
    int n = 0;
    if (m_decimation == 1)
    {
        std::memcpy (decimated, in, sizeof (float) * static_cast<size_t> (count));
        n = count;
    }
    else
    {
        // Means of D consecutive samples; a group left incomplete continues in the next call.
        const float scale = 1.0f / static_cast<float> (m_decimation);
        for (int i = 0; i < count; ++i)
        {
            m_pendingSum += in[i] + kDecimationOffset;
            if (++m_pending == m_decimation)
            {
                decimated[n++] = m_pendingSum * scale;
                m_pending = 0;
                m_pendingSum = 0.0f;
            }
        }
    }
    const int m = CResampleBase::process (m_resampler, decimated, out, m_decimatedRate, kInternalRate, 1, n);
    m_lowPass->processInterleaved (out, out, m);
    m_highPass->processInterleaved (out, out, m);
    return m;
}

// ---------------------------------------------------------------------------------------------
// CPTAnalysisNew
// ---------------------------------------------------------------------------------------------

int CPTAnalysisNew::createInstance (CPTAnalysisNew*& out, float rate, int fftSize, int frameLength)
{
    out = nullptr;
    if (!(rate > 0.0f) || frameLength < 4 || fftSize < 4 * frameLength || (fftSize & (fftSize - 1)) != 0)
        return CTensiloProV3If::kInvalidArgument;
    return createInitialised (out, CTensiloProV3If::kOk, CTensiloProV3If::kOutOfMemory,
                              [&] (CPTAnalysisNew*& a)
                              {
                                  a = new CPTAnalysisNew (rate, fftSize, frameLength);
                                  return a->init();
                              });
}

int CPTAnalysisNew::destroyInstance (CPTAnalysisNew*& p)
{
    if (p == nullptr)
        return CTensiloProV3If::kInvalidArgument;
    delete p;
    p = nullptr;
    return CTensiloProV3If::kOk;
}

CPTAnalysisNew::CPTAnalysisNew (float rate, int fftSize, int frameLength)
    : m_rate (rate), m_F (fftSize), m_L (frameLength), m_octaveFloorBin (fftSize * 44 / 8192),
      m_sieveStartBin (fftSize * 28 / 8192), m_b25 (static_cast<int> (std::floor (fftSize * 25.0 / rate)))
{
    ostfInitCpuDispatch (-1);
}

CPTAnalysisNew::~CPTAnalysisNew() = default;

int CPTAnalysisNew::init()
{
    m_rows.init (kNumRows, m_F, true);
    m_window.init (1, m_L, true);
    if (m_fft.init (m_F) != CTensiloProV3If::kOk || m_fftCorrelation.init (m_F) != CTensiloProV3If::kOk)
        return CTensiloProV3If::kOutOfMemory;
    for (int i = 0; i < m_L; ++i)
        m_window[0][i] =
            static_cast<float> (0.5 * (1.0 - std::cos (ostf::MathConstants<double>::twoPi * i / (m_L - 1))));
    return CTensiloProV3If::kOk;
}

void CPTAnalysisNew::reset()
{
    for (int r = 0; r < kNumRows; ++r)
        ostfZero (m_rows[r], m_F);
    m_level = 0.0f;
    m_previousLevel = 0.0f;
    std::fill (std::begin (m_candidates), std::end (m_candidates), 0);
    m_octaveCorrected = false;
    std::fill (std::begin (m_history), std::end (m_history), 0.0f);
    m_previousFrequency = 0.0f;
    m_highThreshold = 0.0f;
}

float CPTAnalysisNew::refine (int bin) const
{
    // Steps a parabola through the normalised magnitudes of bins a - 1, a, a + 1 (placed at
    // 0, 30 and 60) and takes the last step before it stops rising.
    const float* x = m_rows[kMagnitude];
    const double y0 = x[bin - 1], y1 = x[bin], y2 = x[bin + 1];
    const double span = kParabolaSteps;
    double previous = -static_cast<double> (kTinyMagnitude);
    double offset = 0.0;
    for (int d = 0; d <= 2 * kParabolaSteps; ++d)
    {
        const double t = d;
        const double value = y0 * (t - span) * (t - 2.0 * span) / (2.0 * span * span) -
                             y1 * t * (t - 2.0 * span) / (span * span) +
                             y2 * t * (t - span) / (2.0 * span * span);
        if (value <= previous)
        {
            offset = (d - 1) / span;
            break;
        }
        previous = value;
    }
    return static_cast<float> ((bin - 1 + offset) * m_rate / m_F);
}

void CPTAnalysisNew::analyse (float* frame, PitchTrackResult& result)
{
    const int F = m_F;
    const int half = F / 2;
    const int L = m_L;
    float* magnitude = m_rows[kMagnitude];
    float* sieve = m_rows[kSieve];
    float* combined = m_rows[kCombined];
    float* product = m_rows[kProduct];
    float* work = m_rows[kWork];

    // 1. Level with a floor per square, and its change.
    double sum = 0.0;
    for (int i = 0; i < L; ++i)
        sum += std::max (static_cast<double> (frame[i]) * frame[i], kSquareFloor);
    m_level = static_cast<float> (std::sqrt (sum / L));
    const float levelChange = static_cast<float> ((m_level - m_previousLevel) / (m_level + kLevelGuard));
    m_previousLevel = m_level;

    // 2. Windowed, zero-padded spectrum.
    ostfMul (frame, m_window[0], L);
    std::copy (frame, frame + L, work);
    ostfZero (work + L, F - L);
    m_fft.forward (work, work);
    ostfMagnitude (magnitude, work, half);
    magnitude[half] = std::fabs (work[1]);

    // 3. Low-band clean-up: below 200 Hz only the local peaks (with four bins each side) stay.
    const int lowest = std::max (m_b25, kLowestCleanBin);
    const int cleanTop = static_cast<int> (std::floor (F * kCleanUpTop / m_rate));
    ostfZero (combined, F);
    for (int k = 0; k < lowest; ++k)
        combined[k] = kTinyMagnitude;
    for (int k = lowest; k < cleanTop; ++k)
        if (magnitude[k] > magnitude[k - 1] && magnitude[k] >= magnitude[k + 1])
            for (int j = k - kPeakHalfWidth; j <= k + kPeakHalfWidth; ++j)
                combined[j] = magnitude[j];
    for (int k = std::max (cleanTop - kPeakHalfWidth, 0); k < half; ++k)
        combined[k] = magnitude[k];

    // 4. Autocorrelation of the spectrum (the upper half is zero, so it is not circular).
    m_fftCorrelation.forward (work, combined);
    work[0] = work[0] * work[0];
    work[1] = 0.0f;
    for (int k = 1; k < half; ++k)
    {
        const float re = work[2 * k], im = work[2 * k + 1];
        work[2 * k] = re * re + im * im;
        work[2 * k + 1] = 0.0f;
    }
    m_fftCorrelation.inverse (combined, work);

    // 5. Both normalised to their maxima, the spectrum weighted by a quarter.
    const float maxMagnitude = std::max (maxOver (magnitude, 1, half), kTinyMagnitude);
    ostfMulC (magnitude, 1.0f / maxMagnitude, half + 1);
    const float maxCombined = std::max (maxOver (combined, 1, half), kTinyMagnitude);
    const float combinedScale = 1.0f / maxCombined;
    for (int k = 0; k < half; ++k)
        combined[k] = kSpectrumWeight * magnitude[k] + combined[k] * combinedScale;

    // 6. Nothing below the first dip of the autocorrelation (nor below 25 Hz).
    int firstDip = 0;
    for (int k = 1; k < F / 8; ++k)
    {
        if (combined[k] < combined[k - 1] && combined[k] < combined[k + 1])
        {
            firstDip = k;
            break;
        }
    }
    const int floorBin = std::max (m_b25, firstDip);
    ostfZero (combined + half, F - half);
    ostfZero (combined, std::min (floorBin, half));

    // 7. First candidate: the largest value of the combined function above the floor.
    m_candidates[0] = floorBin < F / 4 ? firstMaxIndex (combined, floorBin, F / 4) : floorBin;

    // 8. Three-harmonic product.
    for (int k = 0; k < half; ++k)
    {
        double p = 2.0 * combined[k];
        for (int h = 2; h <= 3; ++h)
            p *= (h * k < half) ? (combined[h * k] + kProductOffset) / h : kProductOffset / h;
        product[k] = static_cast<float> (p);
    }
    int a = firstMaxIndex (product, 0, half);

    // 9. Nine-harmonic sieve with penalties for energy at sub-multiples.
    ostfZero (sieve, F);
    const int sieveTop = static_cast<int> (std::floor (F * kSieveTop / m_rate));
    for (int q = std::max (m_sieveStartBin, 1); q < sieveTop; ++q)
    {
        const int n = std::min (kSieveHarmonics, (F - 1) / q);
        double s = 0.0;
        for (int k = 1; k <= n; ++k)
            s += combined[k * q] * (kSieveTiltOffset + 1.0) / (kSieveTiltOffset + k);
        s -= kOctaveBelowPenalty * combined[static_cast<int> (0.5 * q)];
        s -= kThirdsPenalty * combined[static_cast<int> (kTwoThirds * q)];
        s -= kThirdsPenalty * combined[static_cast<int> (kOneThird * q)];
        sieve[q] = static_cast<float> (s / n);
    }
    const int d = firstMaxIndex (sieve, 0, half);

    // 10. Octave correction against the recent outputs; it holds while it keeps matching.
    const float previousFrequency = m_previousFrequency;
    if (previousFrequency > 0.0f && m_history[1] > 0.0f)
    {
        const double candidate = static_cast<double> (a) * m_rate / F;
        if (candidate > kOctaveJump * (m_history[1] + previousFrequency) / 2.0 || m_octaveCorrected)
        {
            m_octaveCorrected = false;
            if (d > m_octaveFloorBin && std::abs (a - 2 * d) <= kOctaveTolerance * a)
            {
                m_octaveCorrected = true;
                a = d;
            }
        }
        else
        {
            m_octaveCorrected = false;
        }
    }

    // 11. Flatness: width of the product's peak at a quarter of its height, plus how little it
    // stands above its neighbourhood.
    const float peak = product[a];
    const float quarter = peak / 4.0f;
    int down = a;
    while (down > 0 && product[down] >= quarter)
        --down;
    int up = a;
    while (up < half && product[up] >= quarter)
        ++up;
    float flatness = static_cast<float> (up - down) / static_cast<float> (std::max (a >> 3, m_b25));
    {
        const int from = std::max (a - m_b25, 1);
        const int to = std::min (a + m_b25, half);
        double ratio = 2.0;
        if (to > from && peak > 0.0f)
        {
            double logSum = -std::log (static_cast<double> (peak));
            bool positive = true;
            for (int k = from; k < to && positive; ++k)
            {
                positive = product[k] > 0.0f;
                if (positive)
                    logSum += std::log (static_cast<double> (product[k]));
            }
            if (positive)
                ratio = peak / std::exp (logSum / (to - from));
        }
        else if (!(peak > 0.0f))
        {
            ratio = 0.0;
        }
        flatness += static_cast<float> (2.0 - std::min (ratio, 2.0));
    }

    // 12. Harmonicity: the normalised spectrum at the multiples of a against its mean above a.
    const double frequency = static_cast<double> (a) * m_rate / F;
    double t;
    if (a <= 0 ||
        (flatness > 1.0f && previousFrequency > 0.0f &&
         (frequency > previousFrequency / kJumpRatio || frequency < previousFrequency * kJumpRatio)))
    {
        t = 1.0;
    }
    else
    {
        double mean = 0.0;
        for (int k = a; k < half; ++k)
            mean += magnitude[k];
        mean /= (half - a);
        double harmonicSum = 0.0;
        int multiples = 0;
        for (int k = a; k < F / 4; k += a)
        {
            harmonicSum += magnitude[k];
            ++multiples;
        }
        t = (multiples > 0 && mean > 0.0) ? harmonicSum / (mean * multiples) : 0.0;
        if (static_cast<double> (m_level) * m_level <= kSilentPower)
            t = 1.0;
    }
    const double harmonicity = 10.0 * std::log10 (std::max (t, kMinHarmonicity));

    // 13. Voicing decision; an unvoiced frame may recall an older output and keeps the history.
    const float previousOutput = result.frequency;
    const bool unvoiced = (harmonicity < kVoicedDb && frequency < kLowVoicingLimit) ||
                          (harmonicity < m_highThreshold && frequency >= kLowVoicingLimit);
    float outFrequency;
    float outHarmonicity;
    if (unvoiced)
    {
        if (std::fabs (previousOutput - frequency) > kHoldTolerance * previousOutput)
            a = static_cast<int> (std::floor (F * m_history[kHoldHistoryIndex] / m_rate + 0.5));
        m_previousFrequency = previousOutput;
        outFrequency = (a > 0 && a < half) ? refine (a) : 0.0f;
        outHarmonicity = 0.0f;
    }
    else
    {
        for (int j = kHistory - 1; j >= 1; --j)
            m_history[j] = m_history[j - 1];
        m_history[0] = previousOutput;
        m_previousFrequency = previousOutput;
        outFrequency = refine (a);
        outHarmonicity = static_cast<float> (harmonicity);
    }
    m_candidates[1] = a;
    m_candidates[2] = d;

    result.frequency = outFrequency;
    result.harmonicity = outHarmonicity;
    result.level = m_level;
    result.levelChange = levelChange;
    result.flatness = flatness;
}

// ---------------------------------------------------------------------------------------------
// CPitchTrack
// ---------------------------------------------------------------------------------------------

int CPitchTrack::createInstance (CPitchTrack*& out, float sampleRate, int decimation, int variant)
{
    out = nullptr;
    if (!(sampleRate >= kMinSampleRate))
        return CTensiloProV3If::kInvalidSampleRate;
    // Only the two variants define the FFT size and hop.
    if (decimation < 1 || variant < 0 || variant > 1)
        return CTensiloProV3If::kInvalidArgument;
    return createInitialised (out, CTensiloProV3If::kOk, CTensiloProV3If::kOutOfMemory,
                              [&] (CPitchTrack*& t)
                              {
                                  t = new CPitchTrack (sampleRate, decimation, kVariants[variant].fftSize,
                                                       kVariants[variant].hop);
                                  return t->init();
                              });
}

int CPitchTrack::destroyInstance (CPitchTrack*& p)
{
    if (p == nullptr)
        return CTensiloProV3If::kInvalidArgument;
    delete p;
    p = nullptr;
    return CTensiloProV3If::kOk;
}

CPitchTrack::CPitchTrack (float sampleRate, int decimation, int fftSize, int hop)
    : m_sampleRate (sampleRate), m_decimation (decimation), m_fftSize (fftSize), m_hop (hop)
{
    ostfInitCpuDispatch (-1);
}

CPitchTrack::~CPitchTrack()
{
    if (m_preProcess != nullptr)
        CPTPreProcess::destroyInstance (m_preProcess);
    if (m_analysis != nullptr)
        CPTAnalysisNew::destroyInstance (m_analysis);
}

int CPitchTrack::init()
{
    m_ring.create (kRingSize);
    m_frame.init (1, m_fftSize, true);
    if (CPTPreProcess::createInstance (m_preProcess, m_sampleRate, m_decimation) != CTensiloProV3If::kOk)
        return CTensiloProV3If::kOutOfMemory;
    m_converted.init (1, m_preProcess->getMaxOutput(), true);
    if (CPTAnalysisNew::createInstance (m_analysis, CPTPreProcess::kInternalRate, m_fftSize, kFrameLength) !=
        CTensiloProV3If::kOk)
        return CTensiloProV3If::kOutOfMemory;
    primeRing();
    return CTensiloProV3If::kOk;
}

void CPitchTrack::primeRing()
{
    // The first frame completes after one hop: the samples before it read as zeros.
    m_ring.clear();
    m_ring.setReadIndex (m_ring.getWriteIndex() - (kFrameLength - m_hop));
}

void CPitchTrack::reset()
{
    primeRing();
    m_result = PitchTrackResult();
    m_maxLevel = 0.0f;
    ostfZero (m_frame[0], m_fftSize);
    m_preProcess->reset();
    m_analysis->reset();
}

int CPitchTrack::getHopInInputSamples() const
{
    return m_preProcess->getInputNeeded (m_hop);
}

int CPitchTrack::process (const float* samples, int count, PitchTrackResult* result)
{
    if (count > kMaxInput || count < 0 || (count > 0 && samples == nullptr))
        return CTensiloProV3If::kInvalidArgument;

    // Pieces small enough that their converted samples fit the conversion buffer.
    const double ratio = CPTPreProcess::kInternalRate / (m_sampleRate / m_decimation);
    const int piece =
        std::clamp (static_cast<int> (kConversionBlock / ratio) * m_decimation, 1, CPTPreProcess::kMaxInput);
    float* converted = m_converted[0];
    float* frame = m_frame[0];
    for (int done = 0; done < count;)
    {
        const int n = std::min (piece, count - done);
        const int m = m_preProcess->process (samples + done, n, converted);
        m_ring.write (converted, m);
        done += n;

        while (m_ring.getFillLevel() >= kFrameLength)
        {
            m_ring.read (frame, kFrameLength);
            m_ring.moveReadIndex (m_hop - kFrameLength);
            m_analysis->analyse (frame, m_result);
            m_maxLevel = std::max (m_maxLevel, m_result.level);
            if (result != nullptr)
                *result = m_result;
        }
    }
    return CTensiloProV3If::kOk;
}
