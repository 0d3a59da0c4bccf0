/*
 * Sums the input channels to mono and writes pitch marks into a list owned by the caller. In
 * CPSOLAAnalysis, process fills a buffer whose first sample is the current position; placeMarks
 * then lets the tracker set the window and search range, refines the period by correlation, rates
 * level and transients, adds the mark and drops that period from the buffer. CPSOLAAnalysisRT
 * skips the correlation and spaces marks by the tracker's period alone. Both need init before any
 * input, pause placeMarks while the list is full, and close a signal in flush with a mark at its
 * end.
 */
#include <dsp/tensilo/CPSOLAAnalysis.h>

#include <dsp/tensilo/CTensiloProV3If.h>
#include <dsp/tensilo/EngineFactory.h>
#include <dsp/tensilo/SampleRateClass.h>
#include <dsp/vector/Ccf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{

constexpr float kMaxAnalysisSampleRate = 512000.0f;
constexpr int kMinAnalysisLength = 32;

// Per sample-rate class (below 32000, 64000, 128000, 256000 Hz, and above).
constexpr int kUnvoicedStep[] = {512, 1024, 2048, 4096, 8192};
constexpr int kLengthFactor[] = {1, 1, 2, 4, 8};
constexpr int kDefaultCapacity[] = {16384, 32768, 65536, 131072, 262144};
constexpr int kPadLength[] = {4096, 8192, 16384, 32768, 65536};
constexpr int kMinWindowPlain[] = {64, 128, 256, 512, 1024};
constexpr int kMinWindowTracking[] = {16, 32, 64, 128, 256};
constexpr int kClassLength[] = {256, 512, 1024, 2048, 4096};

constexpr int kTrackerVariant = 1; // 8192-point FFT, hop 128 at 11025 Hz

constexpr float kFirCoefficient = -0.5f;
constexpr float kIirCoefficient = -0.9f;
constexpr float kFirThreshold = 0.01f;
constexpr float kIirThreshold = 0.1f;
constexpr float kQuietIirPeak = 0.02f; // below it an untracked mark counts as unvoiced
constexpr float kStrongTransient = 0.7f;
constexpr float kPlainVoicing = 12.0f;
constexpr float kSilence = 1e-24f;
constexpr double kRatioGuard = 1e-31;
constexpr double kCorrelationQuantum = 10000.0; // correlation values are compared at 1e-4
constexpr float kOnPeakWeight = 1.25f;          // a mark already on the largest sample stays

// Turns the requested base length into samples for the rate class: 0 takes one and a half class
// lengths, -1 exactly one, and a positive value is multiplied by the class factor. At 44100 Hz the
// first two give 768 and 512; a base of 512 stays 512 there and becomes 1024 at 96000 Hz.
int analysisLength (float sampleRate, int baseLength)
{
    const int c = ostrel::tensilo::sampleRateClass (sampleRate);
    if (baseLength == 0)
        return kClassLength[c] * 3 / 2;
    if (baseLength == -1)
        return kClassLength[c];
    return baseLength * kLengthFactor[c];
}

// The transient score of a filter peak p against the peak q at the previous mark.
float transientScore (float p, float q, float threshold, bool recentTransient)
{
    if (!(q < p && p > threshold) || recentTransient)
        return 0.0f;
    // The peak ratio times the relative rise, squeezed by tanh to at most 1. From q = 0.2 to p =
    // 0.4 this is tanh(2 * 0.2 / 0.6) = 0.58, from 0.1 to 0.4 it is tanh(4 * 0.3 / 0.5) = 0.98.
    // The guard keeps the division finite after silence, when q = 0 gives 1.
    const double pd = p, qd = q;
    return static_cast<float> (std::tanh (
        ((pd + kRatioGuard) / (qd + kRatioGuard) * (pd - qd) + kRatioGuard) / (qd + pd + kRatioGuard)));
}

float peakAbs (const float* x, int n)
{
    float p = 0.0f;
    for (int i = 0; i < n; ++i)
        p = std::max (p, std::fabs (x[i]));
    return p;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Filters
// ---------------------------------------------------------------------------------------------

int CSimpleFIRFilter::createInstance (CSimpleFIRFilter*& out, float coefficient)
{
    out = nullptr;
    try
    {
        out = new CSimpleFIRFilter (coefficient);
    }
    catch (const std::bad_alloc&)
    {
        return CTensiloProV3If::kOutOfMemory;
    }
    return CTensiloProV3If::kOk;
}

// With gain 1 - |a| the output peak cannot exceed the input peak. At a = -0.5 a constant input
// cancels to 0, so the filter answers to changes.
CSimpleFIRFilter::CSimpleFIRFilter (float coefficient)
    : m_coefficient (coefficient), m_gain (1.0f - std::fabs (coefficient))
{
}

float CSimpleFIRFilter::process (float x)
{
    const float y = m_gain * x + m_coefficient * m_lastInput;
    m_lastInput = x;
    return y;
}

void CSimpleFIRFilter::process (const float* in, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = process (in[i]);
}

int CSimpleIIRFilter::createInstance (CSimpleIIRFilter*& out, float coefficient)
{
    out = nullptr;
    try
    {
        out = new CSimpleIIRFilter (coefficient);
    }
    catch (const std::bad_alloc&)
    {
        return CTensiloProV3If::kOutOfMemory;
    }
    return CTensiloProV3If::kOk;
}

CSimpleIIRFilter::CSimpleIIRFilter (float coefficient) : m_coefficient (coefficient) {}

float CSimpleIIRFilter::process (float x)
{
    // A coefficient of -0.9 gives 0.1 x plus 0.9 times the last output, with unit gain at DC. The
    // tiny constant holds the tail of a silent input near 1e-23 instead of letting it decay into
    // denormals, which are slow on many processors.
    constexpr float denormalGuard = 1e-24f;
    m_lastOutput = (1.0f + m_coefficient) * x - m_coefficient * m_lastOutput + denormalGuard;
    return m_lastOutput;
}

void CSimpleIIRFilter::process (const float* in, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = process (in[i]);
}

// ---------------------------------------------------------------------------------------------
// Correlation adapter
// ---------------------------------------------------------------------------------------------

namespace ostSPAdapter
{
int CKKF::createInstance (CKKF*& out, int size)
{
    out = nullptr;
    return createInitialised (out, CTensiloProV3If::kOk, CTensiloProV3If::kOutOfMemory,
                              [&] (CKKF*& k)
                              {
                                  k = new CKKF();
                                  return k->init (size);
                              });
}

CKKF::~CKKF()
{
    release();
}

void CKKF::release()
{
    if (m_ccf != nullptr)
        ostfCcfDestroyInstance (&m_ccf);
    m_output.freeBuffers();
    m_size = 0;
}

int CKKF::init (int size)
{
    // Frees the old correlator first, so an adapter can be sized again and a failed init leaves it
    // at size 0.
    release();
    if (size < 4)
        return CTensiloProV3If::kOutOfMemory;
    try
    {
        // Unnormalised, for segments of up to S / 2: its transform is the smallest power of
        // two of at least S.
        if (ostfCcfCreateInstance (&m_ccf, size / 2, 0) != CTensiloProV3If::kOk)
            return CTensiloProV3If::kOutOfMemory;
        m_output.init (1, size, true);
    }
    catch (const std::bad_alloc&)
    {
        release();
        return CTensiloProV3If::kOutOfMemory;
    }
    m_size = size;
    return CTensiloProV3If::kOk;
}

// Returns a pointer into the adapter's own output, which the next call overwrites; element size /
// 2 is lag 0. With size 1024 and n = 256, lags -255 to 255 land in 257 to 767 and the rest is
// zeroed. n is cut to half the size, the longest segment the correlator was made for.
const float* CKKF::correlate (const float* x, const float* y, int n)
{
    float* out = m_output[0];
    const int centre = m_size / 2;
    n = std::clamp (n, 1, centre);
    // The 2n - 1 lags, negative ones first, land around the centre; the rest stays zero.
    const int first = centre - (n - 1);
    ostfZero (out, first);
    const int lengths[2] = {n, n};
    m_ccf->compute (out + first, x, y, lengths);
    ostfZero (out + centre + n, m_size - (centre + n));
    return out;
}
} // namespace ostSPAdapter

// ---------------------------------------------------------------------------------------------
// Factory
// ---------------------------------------------------------------------------------------------

const char* CPSOLAAnalysisIf::getVersion()
{
    return "2.2.6+047da8a";
}

const char* CPSOLAAnalysisIf::getBuildDate()
{
    return "Oct 17 2023";
}

// Counterpart of getInputAhead for the widest window, usable before an analysis exists. It makes a
// temporary tracker just to ask for its hop, and returns -1 when that fails.
int CPSOLAAnalysis::getMaxInputAhead (float sampleRate, int baseLength, bool tracking)
{
    const int n = analysisLength (sampleRate, baseLength);
    // Base lengths 0 and -1 never track (see the constructor).
    if (!tracking || baseLength == 0 || baseLength == -1)
        return 2 * n;
    CPitchTrack* tracker = nullptr;
    if (CPitchTrack::createInstance (tracker, sampleRate, 1, kTrackerVariant) != CTensiloProV3If::kOk)
        return -1;
    const int firstHop = tracker->getHopInInputSamples();
    CPitchTrack::destroyInstance (tracker);
    const int widest =
        std::max (2 * n, 2 * kMinWindowTracking[ostrel::tensilo::sampleRateClass (sampleRate)]);
    // A mark needs the tracker to be past it by the window, and the tracker itself waits for one
    // analysis length plus a hop. At 44100 Hz with a base of 512 that is 512 + 1024 + hop.
    return std::max (2 * n, n + widest + firstHop);
}

bool CPSOLAAnalysis::configurationIsUsable (float sampleRate, int baseLength)
{
    // The negated comparisons refuse a NaN rate too. The length test below uses the scaled value:
    // a base of 8 fails at 44100 Hz but passes at 192000 Hz, where it becomes 32.
    if (!(sampleRate > 0.0f) || !(sampleRate < kMaxAnalysisSampleRate) || baseLength < -1)
        return false;
    return analysisLength (sampleRate, baseLength) >= kMinAnalysisLength;
}

int CPSOLAAnalysisIf::createInstance (CPSOLAAnalysisIf*& out, CPitchMarksIf* marks, float sampleRate,
                                      int baseLength, int numChannels, bool tracking, int type, int capacity)
{
    out = nullptr;
    if (marks == nullptr || numChannels < 1 || capacity < 0 || !(sampleRate > 0.0f) ||
        !(sampleRate < kMaxAnalysisSampleRate))
        return CTensiloProV3If::kInvalidArgument;
    if (type == 1 && !CPSOLAAnalysis::configurationIsUsable (sampleRate, baseLength))
        return CTensiloProV3If::kInvalidArgument;
    // Takes the object before init runs, so that one whose init fails or throws is still deleted
    // below. Past the argument checks, failures are reported as out of memory.
    CPSOLAAnalysisIf* made = nullptr;
    int status = CTensiloProV3If::kOk;
    try
    {
        if (type == 1)
        {
            auto* a = new CPSOLAAnalysis (marks, sampleRate, baseLength, numChannels, tracking, capacity);
            made = a;
            status = a->init();
        }
        else
        {
            auto* a = new CPSOLAAnalysisRT (marks, sampleRate, numChannels, capacity);
            made = a;
            status = a->init();
        }
    }
    catch (const std::bad_alloc&)
    {
        status = CTensiloProV3If::kOutOfMemory;
    }
    if (status != CTensiloProV3If::kOk)
    {
        delete made;
        return CTensiloProV3If::kOutOfMemory;
    }
    out = made;
    return CTensiloProV3If::kOk;
}

int CPSOLAAnalysisIf::destroyInstance (CPSOLAAnalysisIf* p)
{
    delete p;
    return CTensiloProV3If::kOk;
}

// ---------------------------------------------------------------------------------------------
// CPSOLAAnalysis
// ---------------------------------------------------------------------------------------------

CPSOLAAnalysis::CPSOLAAnalysis (CPitchMarksIf* marks, float sampleRate, int baseLength, int numChannels,
                                bool tracking, int capacity)
    : m_marks (marks), m_sampleRate (sampleRate), m_numChannels (numChannels), m_tracking (tracking)
{
    ostfInitCpuDispatch (-1);
    const int c = ostrel::tensilo::sampleRateClass (sampleRate);
    m_unvoicedStep = kUnvoicedStep[c];
    m_padLength = kPadLength[c];
    m_minWin = tracking ? kMinWindowTracking[c] : kMinWindowPlain[c];
    m_N = analysisLength (sampleRate, baseLength);
    m_W = m_N;
    if (baseLength == 0)
    {
        m_tracking = false;
        m_minWin = m_N;
        m_m = m_N / 2;
    }
    else if (baseLength == -1)
    {
        m_tracking = false;
        m_unvoicedStep = m_N / 2;
        m_minWin = m_N / 4;
        m_m = m_N / 2;
    }
    else
    {
        // m_m is the half width of the lag search: a base of 512 at 44100 Hz starts with 512 / 16
        // = 32 lags to either side.
        m_m = baseLength < 512 ? m_W / 8 : baseLength < 1024 ? m_W / 16 : m_W / 4;
    }
    m_W2 = m_W / 2;
    m_W4 = m_W / 4;
    m_initialW = m_W;
    m_initialW2 = m_W2;
    m_initialW4 = m_W4;
    m_initialM = m_m;
    m_lastPeriod = m_W2;
    m_period = static_cast<float> (m_padLength / (2 * m_N));

    // The correlation reads one and a half windows, and flush pads to B: the buffer holds at
    // least four analysis lengths whatever capacity was asked for.
    m_capacity = std::max (capacity == 0 ? kDefaultCapacity[c] : capacity, 4 * m_N);

    // The caller's list may already hold marks; an empty one gets a mark at 0, since placeMarks
    // measures the distance of a new mark from the last.
    if (m_marks->getNumMarks() == 0)
        m_marks->addMark (0, 0.0f, 0.0f, 0.0f, 0.0f);
}

CPSOLAAnalysis::~CPSOLAAnalysis()
{
    if (m_tracker != nullptr)
        CPitchTrack::destroyInstance (m_tracker);
    for (auto*& a : m_adapters)
    {
        delete a;
        a = nullptr;
    }
    delete m_fir;
    delete m_iir;
}

int CPSOLAAnalysis::init()
{
    if (m_tracking)
    {
        if (CPitchTrack::createInstance (m_tracker, m_sampleRate, 1, kTrackerVariant) != CTensiloProV3If::kOk)
            return CTensiloProV3If::kOutOfMemory;
        m_tracked.init (1, m_capacity, true);
    }
    m_mono.init (1, m_capacity, true);
    m_filtered.init (1, 4 * m_N, true);

    if (m_tracking)
    {
        // Tracking changes the window between marks, hence a range of sizes; without it the window
        // stays at N and one adapter of 2 N serves.
        const int sizes[kNumAdapters] = {m_N / 4, m_N / 2, m_N, 2 * m_N, 4 * m_N};
        for (int i = 0; i < kNumAdapters; ++i)
            if (ostSPAdapter::CKKF::createInstance (m_adapters[i], sizes[i]) != CTensiloProV3If::kOk)
                return CTensiloProV3If::kOutOfMemory;
    }
    else if (ostSPAdapter::CKKF::createInstance (m_adapters[0], 2 * m_N) != CTensiloProV3If::kOk)
    {
        return CTensiloProV3If::kOutOfMemory;
    }
    m_adapter = adapterFor (m_W);

    if (CSimpleFIRFilter::createInstance (m_fir, kFirCoefficient) != CTensiloProV3If::kOk ||
        CSimpleIIRFilter::createInstance (m_iir, kIirCoefficient) != CTensiloProV3If::kOk)
        return CTensiloProV3If::kOutOfMemory;
    return CTensiloProV3If::kOk;
}

// Picks the smallest adapter whose half size holds the window, because correlate would cut a
// longer segment. With N = 512 a window of 200 goes to size 512, whose half is 256. A window above
// 2 N keeps the adapter in use.
ostSPAdapter::CKKF* CPSOLAAnalysis::adapterFor (int w) const
{
    if (!m_tracking)
        return m_adapters[0];
    if (w <= m_N / 8)
        return m_adapters[0];
    if (w <= m_N / 4)
        return m_adapters[1];
    if (w <= m_N / 2)
        return m_adapters[2];
    if (w <= m_N)
        return m_adapters[3];
    if (w <= 2 * m_N)
        return m_adapters[4];
    return m_adapter;
}

void CPSOLAAnalysis::setWindow (int w)
{
    m_W = w;
    m_W2 = w / 2;
    m_W4 = w / 4;
}

void CPSOLAAnalysis::reset()
{
    m_W = m_initialW;
    m_W2 = m_initialW2;
    m_W4 = m_initialW4;
    m_m = m_initialM;
    m_lastPeriod = m_initialW2;
    m_current = 0;
    m_next = 0;
    m_fill = 0;
    m_discard = 0;
    m_trackedFill = 0;
    m_trackerPosition = 0;
    m_frameCount = 0;
    m_lastLag = 0;
    m_offset = 0;
    m_firPeak = 0.0f;
    m_iirPeak = 0.0f;
    m_transientFlags[0] = m_transientFlags[1] = false;
    m_period = static_cast<float> (m_padLength / (2 * m_N));
    m_pitch = PitchTrackResult();
    m_adapter = adapterFor (m_W);
    // Empties the list, then restores the opening mark that later ones are measured from.
    m_marks->keepLast (0);
    m_marks->addMark (0, 0.0f, 0.0f, 0.0f, 0.0f);
    if (m_tracker != nullptr)
        m_tracker->reset();
}

int CPSOLAAnalysis::getFreeSpace()
{
    return m_capacity - m_fill;
}

void CPSOLAAnalysis::dropMono (int n)
{
    // Sample 0 of this buffer is the input at m_current, so the caller has to advance m_current
    // with the drop. The ranges overlap, which rules out memcpy.
    n = std::clamp (n, 0, m_fill);
    float* mono = m_mono[0];
    std::memmove (mono, mono + n, sizeof (float) * static_cast<size_t> (m_fill - n));
    m_fill -= n;
}

void CPSOLAAnalysis::dropTracked (int n)
{
    n = std::clamp (n, 0, m_trackedFill);
    float* tracked = m_tracked[0];
    std::memmove (tracked, tracked + n, sizeof (float) * static_cast<size_t> (m_trackedFill - n));
    m_trackedFill -= n;
}

int CPSOLAAnalysis::process (const float* const* channels, int numFrames)
{
    const bool inputGiven = channels != nullptr && numFrames > 0;
    if (inputGiven)
    {
        // Both buffers are checked before anything is stored, so a refused block leaves the state
        // as it was.
        const int trackedSpace = m_tracking ? m_capacity - m_trackedFill : numFrames;
        if (numFrames > getFreeSpace() || numFrames > trackedSpace)
            return CTensiloProV3If::kInvalidArgument;
        float* mono = m_mono[0];
        float* tracked = m_tracking ? m_tracked[0] : nullptr;
        for (int j = 0; j < numFrames; ++j)
        {
            // A sum, not a mean: energy and the peak thresholds see a level that grows with the
            // channel count.
            float sum = 0.0f;
            for (int c = 0; c < m_numChannels; ++c)
                sum += channels[c][j];
            // The tracker also gets the samples that m_discard withholds from the mark buffer, so
            // its position counts the whole input.
            if (tracked != nullptr)
                tracked[m_trackedFill++] = sum;
            // Input that a skip has already passed over is not analysed.
            if (m_discard > 0)
                --m_discard;
            else
                mono[m_fill++] = sum;
        }
    }
    placeMarks (inputGiven);
    return CTensiloProV3If::kOk;
}

// Correlates the first window with the one starting W / 2 later, so a lag stands for a period of W
// / 2 - lag. The search covers m_offset, the lag of the expected period, plus and minus m_m.
// Silence returns 0 without correlating, which means a period of W / 2.
int CPSOLAAnalysis::findLag()
{
    const float* mono = m_mono[0];
    if (peakAbs (mono, m_W) < kSilence)
        return 0;

    const float* r = m_adapter->correlate (mono, mono + m_W2, m_W);
    const int size = m_adapter->getSize();
    const int c = size / 2;
    int lo = c + m_offset - m_m;
    int hi = c + m_offset + m_m;
    // At either edge the range is moved rather than cut, to keep its width. The upper limit of W /
    // 2 - 2 leaves a found period of at least 2.
    if (lo <= c - m_W2)
    {
        lo = c - m_W2;
        hi = lo + 2 * m_m;
    }
    if (hi > c + m_W2 - 1)
    {
        hi = c + m_W2 - 2;
        lo = hi - 2 * m_m;
    }
    lo = std::max (lo, 0);
    hi = std::min (hi, size - 1);

    double best = 0.0;
    int bestIndex = -1;
    for (int i = lo; i <= hi; ++i)
    {
        // Rounding down to steps of 1e-4 lets near-equal peaks tie, and the strict comparison then
        // keeps the first, which has the lowest lag and so the longest period. Values below 1e-4
        // do not count; if none is left, the expected period is used.
        const double v = std::floor (kCorrelationQuantum * r[i]);
        if (v > 0.0 && v > best)
        {
            best = v;
            bestIndex = i;
        }
    }
    return bestIndex >= 0 ? bestIndex - c : m_offset;
}

int CPSOLAAnalysis::nudgeLag (int lag) const
{
    // Moves the mark onto the strongest sample near it, or two samples towards it.
    const int span = m_W2 - lag;
    // span is the period, and index the place of the tested sample in the buffer, up to half a
    // period either side of the mark. Periods up to 4 m_minWin keep their lag.
    if (span <= 4 * m_minWin)
        return lag;
    const float* mono = m_mono[0];
    float best = -1.0f;
    int bestOffset = 0;
    for (int k = -span / 2; k < span / 2; ++k)
    {
        const int index = m_W2 - lag + k;
        if (index < 1)
            continue;
        float v = mono[index] * mono[index];
        if (k == 0)
        {
            // Another sample needs more than 1.25 times the power of the one under the mark to
            // pull it away.
            v *= kOnPeakWeight;
            if (v >= best)
            {
                best = v;
                bestOffset = 0;
            }
        }
        else if (v > best)
        {
            best = v;
            bestOffset = k;
        }
    }
    // Within 4 samples the mark lands on the peak; farther off it moves by 2, which avoids jumps.
    // With W / 2 = 200 and lag 0, a peak at +3 gives lag -3 and period 203, one at +30 gives lag
    // -2 and period 202. A result of half a window or more is given up for the old lag.
    int nudged = lag;
    if (bestOffset < -4)
        nudged = lag + 2;
    else if (bestOffset <= 4)
        nudged = m_W2 - std::max (m_W2 - lag + bestOffset, 1);
    else
        nudged = lag - 2;
    return std::abs (nudged) < m_W2 ? nudged : lag;
}

int CPSOLAAnalysis::getInputAhead() const
{
    if (!m_tracking || m_tracker == nullptr)
        return 2 * m_N;
    return std::max (2 * m_N, m_N + std::max (m_N, m_W) + m_tracker->getHopInInputSamples());
}

int CPSOLAAnalysis::placeMarks (bool inputGiven)
{
    while (m_fill >= 2 * m_N)
    {
        // A full list waits for its reader to trim it; the input stays buffered.
        if (m_marks->getNumMarks() >= m_marks->getCapacity())
            return CTensiloProV3If::kOk;

        ++m_frameCount;
        m_lastLag = m_W2 - 1;
        float voicing = kPlainVoicing;
        float flatness = 0.0f;

        if (!m_tracking)
        {
            m_trackedFill = 0;
        }
        else
        {
            while (m_trackerPosition <= m_current + std::max (m_N, m_W))
            {
                // At least one sample per run, so the tracker always moves on.
                const int h = std::max (m_tracker->getHopInInputSamples(), 1);
                if (!(m_trackedFill > m_N + h))
                {
                    // More input may still come, so the mark waits for it. In a call without input
                    // the last known period has to do, or flush could not mark the tail.
                    if (inputGiven)
                    {
                        --m_frameCount;
                        return CTensiloProV3If::kOk;
                    }
                    break;
                }
                m_tracker->process (m_tracked[0], h, &m_pitch);
                m_period = m_pitch.frequency > 0.0f
                               ? std::min (m_sampleRate / m_pitch.frequency, static_cast<float> (2 * m_N))
                               : -1.0f;
                dropTracked (h);
                m_trackerPosition += h;

                if (std::lround (m_period) < 1)
                {
                    // No pitch: the window shrinks to N / 4, and the search half width to N / 32
                    // if it was above a quarter of that window.
                    m_W = m_N / 4;
                    m_W2 = m_N / 8;
                    m_W4 = m_N / 16;
                    if (m_N / 16 < m_m)
                        m_m = m_N / 32;
                }
                else
                {
                    // The window spans two periods, kept between 2 m_minWin and 2 N, so the
                    // expected lag is near 0. With N = 512 at 44100 Hz, a 100 Hz pitch gives p =
                    // 441, W = 882, m_offset = 0 and, with harmonicity, m_m = 27: periods 414 to
                    // 468 are searched. At 50 Hz p is 882 but W stops at 1024, so the search
                    // centres on 512.
                    const float p = m_period;
                    setWindow (std::max (2 * m_minWin, std::min (static_cast<int> (2.0f * p), 2 * m_N)));
                    const float search = m_pitch.harmonicity != 0.0f ? p / 16.0f : p / 8.0f;
                    m_m = std::min (m_W4, std::max (m_minWin / 4, static_cast<int> (search)));
                    const float clamped =
                        std::clamp (p, static_cast<float> (-m_W2), static_cast<float> (m_W2));
                    m_offset = m_W2 - static_cast<int> (std::min (clamped, static_cast<float> (m_W2)));
                }
            }
            if (m_period > 0.0f && m_period < 2.0f * m_minWin)
            {
                // Short periods take the narrow search whatever the harmonicity. At 44100 Hz with
                // m_minWin 32, 2100 Hz gives p = 21, W = 64, m_offset = 11 and m_m = 8, so periods
                // 13 to 29 are tried.
                const float p = m_period;
                setWindow (std::max (2 * m_minWin, std::min (static_cast<int> (2.0f * p), 2 * m_N)));
                m_offset = m_W2 - static_cast<int> (p);
                m_m = std::min (m_W4, std::max (m_minWin / 4, static_cast<int> (p / 16.0f)));
            }
            voicing = m_pitch.harmonicity;
            flatness = m_pitch.flatness;
        }

        // The correlation reads one and a half windows.
        if (m_fill < m_W + m_W2)
        {
            // The loop guarantees 2 N samples, but W = 2 N needs 3 N, which is why flush pads at
            // least that far.
            --m_frameCount;
            return CTensiloProV3If::kOk;
        }

        m_next = m_current + m_W2;
        if (m_tracking)
            m_adapter = adapterFor (m_W);

        int lag = findLag();
        if (m_tracking && voicing != 0.0f)
            lag = nudgeLag (lag);
        m_lastLag = lag;

        // Every mark moves the analysis on by at least one sample.
        int period = std::max (m_W2 - lag, 1);
        m_next = m_current + period;

        if (m_next - m_marks->getLastPosition() < m_minWin / 4)
        {
            // Too close to the last mark. With tracking, the samples are passed over without a
            // mark; the distance is taken from the last mark, so it adds up until one is placed.
            // Without tracking the previous period is repeated, and for N of 1024 or more the next
            // search opens to half a window either side.
            if (m_tracking)
            {
                dropMono (period);
                m_current = m_next;
                m_lastPeriod = period;
                continue;
            }
            period = m_lastPeriod;
            m_next = m_current + period;
            if (m_N >= 1024)
            {
                setWindow (m_N);
                m_offset = m_W2 - period;
                m_m = m_W2;
            }
        }

        if (m_fill < period)
            return CTensiloProV3If::kOk;

        // Transient: level rise of a high-passed and of a smoothed version of the period.
        const float* mono = m_mono[0];
        // One scratch buffer serves both filters, so the first peak has to be read before the
        // second filter overwrites it.
        float* filtered = m_filtered[0];
        const int count = std::min (period, 4 * m_N);
        m_fir->process (mono, filtered, count);
        const float firPeak = peakAbs (filtered, count);
        m_iir->process (mono, filtered, count);
        const float iirPeak = peakAbs (filtered, count);
        // A score above 0.7 at either of the two marks before forces 0 here, so strong transients
        // are at least three marks apart.
        const bool recent = m_transientFlags[0] || m_transientFlags[1];
        const float transient = std::max (transientScore (firPeak, m_firPeak, kFirThreshold, recent),
                                          transientScore (iirPeak, m_iirPeak, kIirThreshold, recent));
        m_firPeak = firPeak;
        m_iirPeak = iirPeak;
        if (!m_tracking && iirPeak < kQuietIirPeak)
            voicing = 0.0f;

        double energy = 0.0;
        for (int i = 0; i < period; ++i)
            energy += static_cast<double> (mono[i]) * mono[i];
        energy /= period;
        // Energy and both peaks are read from the front of the buffer, so the period can be
        // dropped only after them.
        dropMono (period);
        m_current = m_next;

        // The last argument is the period the search expected, 441 in the 100 Hz example, not the
        // distance just measured.
        m_marks->addMark (m_next, voicing, static_cast<float> (energy), transient, flatness,
                          static_cast<float> (m_W2 - m_offset));
        m_lastPeriod = period;
        m_transientFlags[1] = m_transientFlags[0];
        m_transientFlags[0] = transient > kStrongTransient;
    }
    return CTensiloProV3If::kOk;
}

void CPSOLAAnalysis::skipUnvoiced()
{
    m_current += m_unvoicedStep;
    // The buffer starts at the current position: what the step passes over is dropped now, or
    // as it arrives.
    const int dropped = std::min (m_unvoicedStep, m_fill);
    // With a step of 1024 and 300 samples buffered, 300 go now and m_discard takes the other 724.
    dropMono (dropped);
    m_discard += m_unvoicedStep - dropped;
    m_marks->addMark (m_current, 0.0f, 0.0f, 0.0f, 0.0f);
}

void CPSOLAAnalysis::flush()
{
    // End of the real input. The loop refills the buffer with zeros up to padTo, so that the
    // correlation has enough to read, until a mark reaches the end; marks at or beyond it then
    // give way to a single one exactly there.
    const int end = m_current + m_fill;
    const int padTo = std::min (m_capacity, std::max (m_padLength, 3 * m_N));
    while (m_marks->getLastPosition() < end)
    {
        if (m_fill < padTo)
        {
            ostfZero (m_mono[0] + m_fill, padTo - m_fill);
            m_fill = padTo;
        }
        const int before = m_current;
        placeMarks (false);
        // Stops when nothing moves (a full list); the end mark follows regardless.
        if (m_current == before)
            break;
    }
    while (m_marks->getNumMarks() > 0 && m_marks->getLastPosition() >= end)
        m_marks->removeLast();
    m_marks->addMark (end, 0.0f, 0.0f, 0.0f, 0.0f);
    // What lies beyond the end is padding, not input.
    m_fill = std::max (end - m_current, 0);
}

// ---------------------------------------------------------------------------------------------
// CPSOLAAnalysisRT
// ---------------------------------------------------------------------------------------------

namespace
{
// Per class (below 64000, 128000, 256000 Hz, and above).
constexpr int kLightLength[] = {1024, 2048, 4096, 8192};
constexpr int kLightCapacity[] = {8192, 16384, 32768, 65536};
constexpr int kLightMinWindow[] = {32, 64, 128, 256};
constexpr int kLightTrackerVariant = 0; // 4096-point FFT, hop 256 at 11025 Hz
} // namespace

CPSOLAAnalysisRT::CPSOLAAnalysisRT (CPitchMarksIf* marks, float sampleRate, int numChannels, int capacity)
    : m_marks (marks), m_sampleRate (sampleRate), m_numChannels (numChannels)
{
    ostfInitCpuDispatch (-1);
    const int c = ostrel::tensilo::sampleRateClassFrom64k (sampleRate);
    m_N = kLightLength[c];
    // Limits one block, not a backlog: process hands each block to the tracker at once.
    m_capacity = capacity > 0 ? capacity : kLightCapacity[c];
    m_minWin = kLightMinWindow[c];
    if (m_marks->getNumMarks() == 0)
        m_marks->addMark (0, 0.0f, 0.0f, 0.0f, 0.0f);
}

CPSOLAAnalysisRT::~CPSOLAAnalysisRT()
{
    if (m_tracker != nullptr)
        CPitchTrack::destroyInstance (m_tracker);
}

int CPSOLAAnalysisRT::init()
{
    m_mono.init (1, m_capacity, true);
    if (CPitchTrack::createInstance (m_tracker, m_sampleRate, 1, kLightTrackerVariant) !=
        CTensiloProV3If::kOk)
        return CTensiloProV3If::kOutOfMemory;
    return CTensiloProV3If::kOk;
}

void CPSOLAAnalysisRT::reset()
{
    m_pitch = PitchTrackResult();
    // At period 0 placeMarks adds nothing until a block has set a new one.
    m_period = 0.0;
    m_nextMark = 0.0;
    m_received = 0;
    m_marks->keepLast (0);
    m_marks->addMark (0, 0.0f, 0.0f, 0.0f, 0.0f);
    m_tracker->reset();
}

int CPSOLAAnalysisRT::process (const float* const* channels, int numFrames)
{
    if (channels == nullptr || numFrames <= 0)
    {
        placeMarks();
        return CTensiloProV3If::kOk;
    }
    if (numFrames > m_capacity)
        return CTensiloProV3If::kInvalidArgument;
    float* mono = m_mono[0];
    for (int j = 0; j < numFrames; ++j)
    {
        float sum = 0.0f;
        for (int c = 0; c < m_numChannels; ++c)
            sum += channels[c][j];
        mono[j] = sum;
    }
    // m_pitch keeps the result of the last piece, which then spaces the marks of the whole block.
    for (int done = 0; done < numFrames;)
    {
        const int n = std::min (numFrames - done, CPitchTrack::kMaxInput);
        m_tracker->process (mono + done, n, &m_pitch);
        done += n;
    }
    m_received += numFrames;

    // When the pitch is lost the last period carries on; before one was ever found, the minimum
    // window stands in.
    if (m_pitch.frequency > 0.0f)
        m_period =
            std::min (static_cast<double> (m_sampleRate) / m_pitch.frequency, static_cast<double> (m_N));
    else if (!(m_period > 0.0))
        m_period = m_minWin;
    placeMarks();
    return CTensiloProV3If::kOk;
}

void CPSOLAAnalysisRT::placeMarks()
{
    if (!(m_period > 0.0))
        return;
    // Marks wait (their positions are absolute) while the list is full.
    while (m_nextMark + m_period < m_received && m_marks->getNumMarks() < m_marks->getCapacity())
    {
        // The position adds up in double and is truncated only for the mark, so fractions do not
        // drift: a period of 100.5 gives 100, 201, 301. With 250 samples received the third waits,
        // as a mark must lie before the end of the input.
        m_nextMark += m_period;
        m_marks->addMark (static_cast<int> (m_nextMark), m_pitch.harmonicity, m_pitch.level, 0.0f,
                          m_pitch.flatness, static_cast<float> (m_period));
    }
}

void CPSOLAAnalysisRT::skipUnvoiced()
{
    m_nextMark += getUnvoicedStep();
    m_marks->addMark (static_cast<int> (m_nextMark), 0.0f, 0.0f, 0.0f, 0.0f);
}

void CPSOLAAnalysisRT::flush()
{
    const int end = m_received;
    // skipUnvoiced can set marks past the input received; those go, and later marks count on from
    // the end mark.
    while (m_marks->getNumMarks() > 0 && m_marks->getLastPosition() >= end)
        m_marks->removeLast();
    m_marks->addMark (end, 0.0f, 0.0f, 0.0f, 0.0f);
    m_nextMark = end;
}
