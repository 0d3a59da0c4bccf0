/*
 * Finds onsets in streamed audio and stores them as marks with a position and a strength. Input is
 * mixed to mono into m_input, cut into overlapping frames and turned into magnitude spectra; the
 * rise of each band's spectrum is smoothed, kept in a history and searched for peaks half a
 * history late. A peak that passes the level and masking tests becomes a mark. With a helper
 * thread, spectra are computed in batches, but detection still runs on the calling thread in frame
 * order. After the last input, finish pushes the delayed peaks out, merges close marks and scales
 * their strengths.
 */
#include <dsp/batuvel/OnsetTracking.h>

#include <dsp/batuvel/ArrayAlignment.h>
#include <dsp/vector/Fft.h>
#include <dsp/vector/HelperThread.h>
#include <dsp/vector/MathConstants.h>
#include <dsp/vector/VectorLib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace ostBatuvel;

namespace
{
using ostBatuvel::detail::kAlignment;

// Allocates at least one element, so a count of 0 still gives a real block. The result is cleared
// at once, so the callers' cleanup depends on a failed allocation arriving as an exception.
template <typename T> T* allocateZeroed (int count)
{
    auto* p = static_cast<T*> (ostfMalloc (std::max (count, 1) * static_cast<int> (sizeof (T)), kAlignment));
    std::memset (p, 0, sizeof (T) * static_cast<size_t> (std::max (count, 1)));
    return p;
}

float squaredSine (double x)
{
    const double s = std::sin (x);
    return static_cast<float> (s * s);
}
} // namespace

// -------------------------------------------------------------------------------------------------

namespace ostOnsetTracking
{
// Copies the coefficients, so the caller keeps its own array. With a null pointer or n below 1 the
// coefficients stay zero and the filter puts out silence.
CFIRFilter::CFIRFilter (const float* coefficients, int n) : m_length (std::max (n, 1))
{
    m_coefficients = allocateZeroed<float> (m_length);
    // The destructor does not run for an object whose constructor throws, so the first array has
    // to be freed here.
    try
    {
        m_delay = allocateZeroed<float> (m_length);
    }
    catch (...)
    {
        ostfFree (m_coefficients);
        throw;
    }
    if (coefficients != nullptr && n > 0)
        std::memcpy (m_coefficients, coefficients, sizeof (float) * static_cast<size_t> (n));
}

CFIRFilter::~CFIRFilter()
{
    ostfFree (m_coefficients);
    ostfFree (m_delay);
}

// The newest sample sits at index 0, so coefficient i weighs the input of i steps ago. With
// coefficients 1, 2 the inputs 3, 5 give 3 and then 5 + 2 * 3 = 11.
float CFIRFilter::step (float x)
{
    std::memmove (m_delay + 1, m_delay, sizeof (float) * static_cast<size_t> (m_length - 1));
    m_delay[0] = x;
    float sum = 0.0f;
    for (int i = 0; i < m_length; ++i)
        sum += m_coefficients[i] * m_delay[i];
    return sum;
}

void CFIRFilter::filter (const float* in, float* out, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = step (in[i]);
}

// Works on one buffer because step takes each input by value, and keeps it in the delay line,
// before its output overwrites it.
void CFIRFilter::filterInPlace (float* buffer, int count)
{
    filter (buffer, buffer, count);
}

// Clears only the past input; the coefficients stay, so the filter goes on as if newly made.
void CFIRFilter::clear()
{
    std::memset (m_delay, 0, sizeof (float) * static_cast<size_t> (m_length));
}

int createFIRFilter (CFIRFilter*& out, const float* coefficients, int n)
{
    out = nullptr;
    try
    {
        out = new CFIRFilter (coefficients, n);
    }
    catch (const std::bad_alloc&)
    {
        return kNoMemory;
    }
    return kOk;
}
} // namespace ostOnsetTracking

// -------------------------------------------------------------------------------------------------

COnsetTracking::COnsetTracking()
{
    ostfInitCpuDispatch (-1);
    m_onsets = new COnsetMarks();
    // If the marks cannot be allocated, this object's destructor will not run, so the half-made
    // marks are deleted before throwing.
    if (m_onsets->allocate (kMarksCapacity) != kOk)
    {
        delete m_onsets;
        throw std::bad_alloc();
    }
}

COnsetTracking::~COnsetTracking()
{
    delete m_onsets;
}

BeatMark* COnsetTracking::getOnsetMarks()
{
    BeatMark* marks = nullptr;
    m_onsets->getMarks (&marks);
    return marks;
}

int COnsetTracking::createInstance (COnsetTracking*& out, float sampleRate, int channels)
{
    out = nullptr;
    // Written as a negated comparison so that a NaN rate is refused too.
    if (!(sampleRate >= static_cast<float> (kMinSampleRate)) || channels < 1)
        return kBadArgument;
    // The small offset keeps a rate a hair under a whole number from truncating down: 44099.95
    // becomes 44100. The checks above already cover those of createOnsetTracker, so its failure
    // here means memory.
    const int rate = static_cast<int> (sampleRate + 0.1f);
    return createOnsetTracker (out, rate, channels, 0, 1, nullptr, 0) == kOk ? kOk : kNoMemory;
}

int COnsetTracking::destroyInstance (COnsetTracking*& instance)
{
    return destroyOnsetTracker (instance);
}

int createOnsetTracker (COnsetTracking*& out, int sampleRate, int channels, int mode, int bandCount,
                        const int* bandEdges, int statisticsMs)
{
    out = nullptr;
    if (sampleRate < kMinSampleRate)
        return kBadSampleRate;
    if (channels < 1)
        return kBadChannelCount;
    try
    {
        out = new COnsetTrackingIntern (sampleRate, channels, mode, bandCount, bandEdges, statisticsMs);
    }
    catch (const std::bad_alloc&)
    {
        return kNoMemory;
    }
    return kOk;
}

// Nulls the caller's pointer, so a second call returns kBadArgument instead of deleting twice.
int destroyOnsetTracker (COnsetTracking*& tracker)
{
    if (tracker == nullptr)
        return kBadArgument;
    delete tracker;
    tracker = nullptr;
    return kOk;
}

// -------------------------------------------------------------------------------------------------

COnsetTrackingIntern::COnsetTrackingIntern (int sampleRate, int channels, int mode, int bandCount,
                                            const int* bandEdges, int statisticsMs)
    : m_sampleRate (sampleRate), m_channels (channels), m_mode (mode)
{
    // Frame and hop by rate; 2048 / 256 covers 24 ... 48 kHz.
    if (sampleRate > 48000)
        m_fftSize = 4096, m_hop = 512;
    else if (sampleRate < 12000)
        m_fftSize = 512, m_hop = 64;
    else if (sampleRate < 24000)
        m_fftSize = 1024, m_hop = 128;
    else
        m_fftSize = 2048, m_hop = 256;

    const long long rate = sampleRate;
    // A thousand hops, so rate * ms / hopMs is a time in whole frames. At 44100 Hz with a hop of
    // 256 this gives a history of 66 + 1 = 67 frames, a kernel of 16 and a mask of 20.
    const long long hopMs = static_cast<long long> (m_hop) * 1000;
    m_bins = m_fftSize / 2;
    // Whole Hz by integer division: 44100 / 2048 gives 21. The band edges below are divided by
    // this rounded value.
    m_binWidth = sampleRate / m_fftSize;
    m_inputCapacity = m_fftSize + kExtraInput;
    m_historyLength = static_cast<int> (rate * 384 / hopMs) + 1;         // 384 ms
    m_kernelLength = std::max (static_cast<int> (rate * 96 / hopMs), 1); // 96 ms
    m_maskLength = std::max (static_cast<int> (rate * 120 / hopMs), 1);  // 120 ms
    m_minDistance = static_cast<int> (rate * 50 / 1000);                 // 50 ms
    m_distanceFrames = std::max (m_minDistance / m_hop, 1);
    const int ms = statisticsMs > 0 ? statisticsMs : kDefaultStatisticsMs;
    m_statisticsInterval = static_cast<int> (static_cast<long long> (ms) * rate / 1000);
    // Sized so that the frame under the delayed peak picker sits at index m_distanceFrames, with
    // the frames before it in front. At 44100 Hz that is 8 + 33 + 1 = 42 entries, and the frame 33
    // steps old is at 41 - 33 = 8. locateCandidate depends on this layout.
    m_peakHistoryLength = m_distanceFrames + m_historyLength / 2 + 1;
    m_numBands = std::clamp (bandCount, 1, kMaxBands);

    try
    {
        m_input = allocateZeroed<float> (m_inputCapacity);
        for (auto*& spectrum : m_spectra)
            spectrum = allocateZeroed<float> (m_fftSize);
        m_kernel = allocateZeroed<float> (m_kernelLength);
        // A symmetric bell without zero ends. Its 16 values at 44100 Hz delay the curve by 7.5
        // frames, which is why the attack is looked for in the frames before a smoothed peak.
        for (int j = 0; j < m_kernelLength; ++j)
            m_kernel[j] = squaredSine ((j + 1) * ostf::MathConstants<double>::pi / (m_kernelLength + 1));
        m_mask = allocateZeroed<float> (m_maskLength);
        // Full masking for the first half, then a fall towards zero: of 20 values the first ten
        // are 1, the eleventh is about 0.99 and the last about 0.02.
        for (int j = 0; j < m_maskLength; ++j)
            m_mask[j] = j < m_maskLength / 2
                            ? 1.0f
                            : squaredSine ((j + 1) * ostf::MathConstants<double>::pi / (m_maskLength + 1));
        m_peakValues = allocateZeroed<float> (m_peakHistoryLength);
        m_peakPositions = allocateZeroed<int> (m_peakHistoryLength);

        for (int b = 0; b < m_numBands; ++b)
        {
            // Edges are in Hz, and edge b parts band b from band b + 1: at 44100 Hz an edge of 800
            // gives 800 / 21 = 38, so one band ends at bin 37 and the next starts at 38. Without
            // edges every band spans all bins. The clamps leave each band at least one bin inside
            // the spectrum.
            Band& band = m_bands[b];
            band.firstBin = b == 0 || bandEdges == nullptr ? 0 : bandEdges[b - 1] / std::max (m_binWidth, 1);
            band.lastBin = b == m_numBands - 1 || bandEdges == nullptr
                               ? m_bins - 1
                               : bandEdges[b] / std::max (m_binWidth, 1) - 1;
            band.firstBin = std::clamp (band.firstBin, 0, m_bins - 1);
            band.lastBin = std::clamp (band.lastBin, band.firstBin, m_bins - 1);
            band.filter = new ostOnsetTracking::CFIRFilter (m_kernel, m_kernelLength);
            band.history = allocateZeroed<float> (m_historyLength);
        }
        // A failure code is turned into an exception so that it takes the same cleanup path as a
        // failed buffer.
        if (ostfFFTCreateInstance (&m_fft, m_fftSize, 1, ostfFftWindowBlackman) != kOk || m_fft == nullptr)
            throw std::bad_alloc();
    }
    catch (...)
    {
        release();
        throw;
    }
    // Has to come last, since it clears the band filters and histories built above.
    clearState();
}

COnsetTrackingIntern::~COnsetTrackingIntern()
{
    // The helper may still be using this object's FFT and batch buffers, so it is joined and
    // removed before release frees the FFT.
    releaseBatches();
    release();
}

void COnsetTrackingIntern::release()
{
    if (m_fft != nullptr)
        ostfFFTDestroyInstance (&m_fft);
    for (auto& band : m_bands)
    {
        delete band.filter;
        band.filter = nullptr;
        ostfFree (band.history);
        band.history = nullptr;
    }
    ostfFree (m_peakPositions);
    ostfFree (m_peakValues);
    ostfFree (m_mask);
    ostfFree (m_kernel);
    for (auto*& spectrum : m_spectra)
    {
        ostfFree (spectrum);
        spectrum = nullptr;
    }
    ostfFree (m_input);
    m_peakPositions = nullptr;
    m_peakValues = nullptr;
    m_mask = nullptr;
    m_kernel = nullptr;
    m_input = nullptr;
}

void COnsetTrackingIntern::clearState()
{
    // A batch in flight is waited for and, like the one being cut, dropped.
    if (m_helper != nullptr && m_inFlight != nullptr)
    {
        // The join must come before the counts are cleared, because the helper reads batch.count
        // while it works.
        m_helper->join();
        m_inFlight->count = 0;
        m_inFlight = nullptr;
    }
    for (auto& batch : m_batches)
        batch.count = 0;
    std::memset (m_input, 0, sizeof (float) * static_cast<size_t> (m_inputCapacity));
    m_start = 0;
    m_fill = 0;
    for (auto* spectrum : m_spectra)
        std::memset (spectrum, 0, sizeof (float) * static_cast<size_t> (m_fftSize));
    std::memset (m_peakValues, 0, sizeof (float) * static_cast<size_t> (m_peakHistoryLength));
    std::memset (m_peakPositions, 0, sizeof (int) * static_cast<size_t> (m_peakHistoryLength));
    for (int b = 0; b < m_numBands; ++b)
    {
        Band& band = m_bands[b];
        band.filter->clear();
        std::memset (band.history, 0, sizeof (float) * static_cast<size_t> (m_historyLength));
        band.mean = 0.0f;
        band.lastMinimum = 0.0f;
        band.lastAcceptedPeak = 0.0f;
        band.lastOnsetValue = 0.0f;
        band.lastOnsetFrame = 0;
        band.acceptedSum = 0.0f;
        band.acceptedCount = 0;
        band.rejectedSum = 0.0f;
        band.rejectedCount = 0;
    }
    m_frameCount = 0;
    m_framesCut = 0;
    m_consumed = 0;
    m_statisticsCounter = 0;
    m_currentMaximum = 0.0f;
    // Used as a divisor in pickPeak, so it starts at 1. The first peak has no accepted peak before
    // it, which makes its overshoot 0 whatever this value is.
    m_previousOnsetMaximum = 1.0f;
    m_candidate = 0;
}

// Restarts the analysis at sample 0. Marks already collected in m_onsets are left as they are.
int COnsetTrackingIntern::reset()
{
    clearState();
    return kOk;
}

// Returns where count new samples go, sliding the unread ones to the front only when the tail is
// too short. The caller must have limited count to the capacity less m_fill, and must raise m_fill
// itself after writing.
float* COnsetTrackingIntern::makeRoom (int count)
{
    if (m_start + m_fill + count > m_inputCapacity)
    {
        std::memmove (m_input, m_input + m_start, sizeof (float) * static_cast<size_t> (m_fill));
        m_start = 0;
    }
    return m_input + m_start + m_fill;
}

// Averages the channels, so 0.5 and 0.1 become 0.3. Takes only what fits and returns that number,
// which may be below count.
int COnsetTrackingIntern::appendMono (const float* const* channels, int offset, int count)
{
    count = std::min (count, m_inputCapacity - m_fill);
    float* out = makeRoom (count);
    const float scale = 1.0f / static_cast<float> (m_channels);
    for (int i = 0; i < count; ++i)
    {
        float sum = 0.0f;
        for (int c = 0; c < m_channels; ++c)
            sum += channels[c][offset + i];
        out[i] = sum * scale;
    }
    m_fill += count;
    return count;
}

// Checks every channel pointer before taking any sample, so a refused call leaves the state
// untouched. Zero frames are accepted even with null channels.
int COnsetTrackingIntern::process (const float* const* channels, int frames)
{
    if (frames < 0 || (frames > 0 && channels == nullptr))
        return kBadArgument;
    for (int c = 0; c < m_channels && frames > 0; ++c)
        if (channels[c] == nullptr)
            return kBadArgument;
    // Taken in pieces that fit; analysing the frames of one piece makes room for the next.
    int done = 0;
    // Ends because analyseFrames returns with fewer than m_fftSize samples waiting, so the next
    // piece always has room for at least one sample.
    while (done < frames)
    {
        done += appendMono (channels, done, frames - done);
        analyseFrames();
    }
    return kOk;
}

// Only stores; no frame is cut here, so once the input is full it takes nothing more until frames
// are analysed or input is discarded.
int COnsetTrackingIntern::appendPlanar (const float* const* channels, int count)
{
    if (channels == nullptr || count <= 0)
        return 0;
    return appendMono (channels, 0, count);
}

int COnsetTrackingIntern::appendInterleaved (const float* frames, int count)
{
    if (frames == nullptr || count <= 0)
        return 0;
    count = std::min (count, m_inputCapacity - m_fill);
    float* out = makeRoom (count);
    const float scale = 1.0f / static_cast<float> (m_channels);
    for (int i = 0; i < count; ++i)
    {
        float sum = 0.0f;
        for (int c = 0; c < m_channels; ++c)
            sum += frames[i * m_channels + c];
        out[i] = sum * scale;
    }
    m_fill += count;
    return count;
}

int COnsetTrackingIntern::discardInput (int n)
{
    // A batch holds consecutive frames only.
    flush();
    n = std::clamp (n, 0, m_fill);
    m_start += n;
    m_fill -= n;
    // Skipped samples still count as consumed, so later onsets keep their position in the stream.
    m_consumed += n;
    return n;
}

void COnsetTrackingIntern::analyseFrames()
{
    if (m_helper != nullptr)
    {
        while (m_fill >= m_fftSize)
            cutIntoBatch();
        return;
    }
    while (m_fill >= m_fftSize)
    {
        // The means of the frames already in the input, side by side: each is still summed from its
        // first sample to its last, but the sums no longer wait for one another.
        const int count = std::min (kMeanBatch, (m_fill - m_fftSize) / m_hop + 1);
        const float* first = m_input + m_start;
        double sums[kMeanBatch] = {};
        if (count == kMeanBatch)
            for (int i = 0; i < m_fftSize; ++i)
                for (int f = 0; f < kMeanBatch; ++f)
                    sums[f] += first[f * m_hop + i];
        else
            for (int f = 0; f < count; ++f)
                for (int i = 0; i < m_fftSize; ++i)
                    sums[f] += first[f * m_hop + i];
        for (int f = 0; f < count; ++f)
            analyseFrame (sums[f]);
    }
}

// Sums over the band how far the last two spectra stand above the one before them. A bin counts
// only if both exceed the reference: with a reference of 1, values 3 and 5 add 4, while 0.5 and 5
// add nothing, so a jump seen in a single frame is ignored until the next confirms it.
float COnsetTrackingIntern::detection (const Band& band) const
{
    const float* older = m_spectra[0];
    const float* previous = m_spectra[1];
    const float* current = m_spectra[2];
    const int first = band.firstBin;
    const int last = band.lastBin;

    // Energy that was already there two frames ago (in the bin or beside it) is no onset.
    const auto rise = [previous, current] (int k, float reference)
    {
        return previous[k] > reference && current[k] > reference
                   ? std::max (previous[k], current[k]) - reference
                   : 0.0f;
    };

    // The edge bins look only at neighbours inside the band; a band of one bin is compared with
    // itself alone.
    float sum = rise (first, first < last ? std::max (older[first], older[first + 1]) : older[first]);

    int k = first + 1;
#if defined(__SSE2__)
    // The inner bins four at a time: a branch per bin mispredicted on most of them. The comparisons and
    // maxima are the scalar ones (a maximum keeps its first operand on a tie), and the rises are still
    // added one by one in bin order, so the sum is the same to the bit.
    for (; k + 4 <= last; k += 4)
    {
        // The load at k + 1 reaches k + 4, which the loop condition keeps at or below last, so no
        // bin outside the band is read.
        const __m128 reference =
            _mm_max_ps (_mm_loadu_ps (older + k + 1),
                        _mm_max_ps (_mm_loadu_ps (older + k - 1), _mm_loadu_ps (older + k)));
        const __m128 p = _mm_loadu_ps (previous + k);
        const __m128 c = _mm_loadu_ps (current + k);
        const __m128 on = _mm_and_ps (_mm_cmpgt_ps (p, reference), _mm_cmpgt_ps (c, reference));
        if (_mm_movemask_ps (on) == 0)
            continue;
        alignas (16) float rises[4];
        // The mask turns bins that did not rise into 0, so adding all four lanes matches the
        // scalar result.
        _mm_store_ps (rises, _mm_and_ps (on, _mm_sub_ps (_mm_max_ps (c, p), reference)));
        for (const float r : rises)
            sum += r;
    }
#endif
    // Takes the one to four inner bins the vector loop leaves, or all of them without SSE2.
    for (; k < last; ++k)
        sum += rise (k, std::max (std::max (older[k], older[k - 1]), older[k + 1]));

    if (last > first)
        sum += rise (last, std::max (older[last], older[last - 1]));
    return sum;
}

void COnsetTrackingIntern::analyseFrame (double sum)
{
    ++m_framesCut;
    float* frame = m_spectra[2];
    // Works on a copy, because the transform overwrites its input and the next frame still needs
    // the overlapping samples.
    std::memcpy (frame, m_input + m_start, sizeof (float) * static_cast<size_t> (m_fftSize));
    float peak = 0.0f;
    int peakIndex = 0;
    computeSpectrum (frame, sum, *m_fft, frame, peak, peakIndex);
    detectOnset (peak, peakIndex, m_consumed);

    // The rows rotate by pointer after detection: current becomes previous, previous becomes
    // older, and the oldest row is overwritten by the next frame.
    float* oldest = m_spectra[0];
    m_spectra[0] = m_spectra[1];
    m_spectra[1] = m_spectra[2];
    m_spectra[2] = oldest;
    m_start += m_hop;
    m_fill -= m_hop;
    m_consumed += m_hop;
}

void COnsetTrackingIntern::computeSpectrum (float* frame, double sum, CostfFFT_If& fft, float* spectrum,
                                            float& peak, int& peakIndex) const
{
    peak = 0.0f;
    peakIndex = 0;
    // Only the first hop is searched, so neighbouring frames cover the stream without overlap and
    // each sample belongs to one peak. This must precede the transform, which overwrites the
    // frame. On a tie the earlier sample wins; silence gives 0 at index 0.
    for (int i = 0; i < m_hop; ++i)
        if (std::fabs (frame[i]) > peak)
        {
            peak = std::fabs (frame[i]);
            peakIndex = i;
        }

    double mean = sum;
    mean /= m_fftSize;
    // Adding the negated mean is the same subtraction to the bit, through the vector kernel.
    if (mean >= 1.0e-9)
        ostfAddC (frame, -static_cast<float> (mean), m_fftSize);

    fft.forward (frame, frame);
    ostfMagnitude (spectrum, frame, m_bins);
}

// Advances detection by one frame. Both the direct and the batch path call it strictly in frame
// order, as the histories and running means depend on it.
void COnsetTrackingIntern::detectOnset (float peak, int peakIndex, long long consumedAtFrame)
{
    ++m_frameCount;
    std::memmove (m_peakValues, m_peakValues + 1,
                  sizeof (float) * static_cast<size_t> (m_peakHistoryLength - 1));
    std::memmove (m_peakPositions, m_peakPositions + 1,
                  sizeof (int) * static_cast<size_t> (m_peakHistoryLength - 1));
    m_peakValues[m_peakHistoryLength - 1] = peak;
    m_peakPositions[m_peakHistoryLength - 1] = static_cast<int> (consumedAtFrame + peakIndex);

    m_statisticsCounter += m_hop;
    // Each sum shrinks to its average with a count of 1: four peaks adding up to 12 become one of
    // 3, and a following peak of 5 moves the average to 4 instead of 3.4.
    if (m_statisticsCounter > m_statisticsInterval)
    {
        // Older songs parts weigh as much as one fresh peak from here on.
        for (int b = 0; b < m_numBands; ++b)
        {
            Band& band = m_bands[b];
            if (band.acceptedCount > 0)
                band.acceptedSum /= static_cast<float> (band.acceptedCount);
            if (band.rejectedCount > 0)
                band.rejectedSum /= static_cast<float> (band.rejectedCount);
            band.acceptedCount = 1;
            band.rejectedCount = 1;
        }
        m_statisticsCounter = 0;
    }

    const int delay = m_historyLength / 2;
    float onset = 0.0f;
    bool candidateLocated = false;
    for (int b = 0; b < m_numBands; ++b)
    {
        Band& band = m_bands[b];
        const float smoothed = band.filter->step (detection (band));
        const float n = static_cast<float> (m_historyLength);
        // Swaps the value about to leave for the new one, so it has to run before the shift drops
        // history[0].
        band.mean = band.mean - band.history[0] / n + smoothed / n;
        std::memmove (band.history, band.history + 1,
                      sizeof (float) * static_cast<size_t> (m_historyLength - 1));
        band.history[m_historyLength - 1] = smoothed;

        // With 67 frames this is index 33, so a peak is judged with 33 later frames already in the
        // mean.
        const int centre = m_historyLength - 1 - delay;
        const float x0 = band.history[centre];
        if (x0 > band.history[centre - 1] && x0 > band.history[centre + 1] && !candidateLocated)
        {
            // The candidate comes from the sample peaks, not from a band, so one search per frame
            // serves all bands. It must run before pickPeak, which reads m_candidate and
            // m_currentMaximum.
            locateCandidate();
            candidateLocated = true;
        }
        onset += pickPeak (band);
    }

    // m_currentMaximum becomes the divisor of the next overshoot test, so a zero must not get
    // through.
    if (m_frameCount > delay && onset != 0.0f && m_currentMaximum > 0.0f)
    {
        m_onsets->addOnset (m_candidate, onset);
        m_previousOnsetMaximum = m_currentMaximum;
    }
}

// Switching back to one thread flushes first, so frames already cut still reach detection. If
// setting up the second thread fails, everything made for it is released, the single-threaded path
// stays in use and the exception goes on to the caller.
bool COnsetTrackingIntern::setSpectrumThreads (int numThreads)
{
    if (numThreads != 1 && numThreads != 2)
        return false;
    if (numThreads == getSpectrumThreads())
        return true;
    if (numThreads == 1)
    {
        flush();
        releaseBatches();
        return true;
    }
    try
    {
        for (auto& batch : m_batches)
        {
            batch.owner = this;
            batch.count = 0;
            // Overlapping frames are stored once as a single span: the first whole, each further
            // one adding a hop.
            batch.samples = allocateZeroed<float> ((kSpectrumBatch - 1) * m_hop + m_fftSize);
            batch.spectra = allocateZeroed<float> (kSpectrumBatch * m_bins);
        }
        for (auto*& scratch : m_frameScratch)
            scratch = allocateZeroed<float> (m_fftSize);
        if (ostfFFTCreateInstance (&m_helperFft, m_fftSize, 1, ostfFftWindowBlackman) != kOk ||
            m_helperFft == nullptr)
            throw std::bad_alloc();
        // Made last, once all the buffers and the FFT it will use exist.
        m_helper = std::make_unique<HelperThread>();
    }
    catch (...)
    {
        releaseBatches();
        throw;
    }
    m_cutting = &m_batches[0];
    m_inFlight = nullptr;
    return true;
}

// Drops frames that are cut but not yet detected; a caller that wants them must flush first. The
// helper is stopped before its buffers are freed.
void COnsetTrackingIntern::releaseBatches()
{
    if (m_helper != nullptr && m_inFlight != nullptr)
        m_helper->join();
    m_helper.reset();
    m_inFlight = nullptr;
    m_cutting = nullptr;
    if (m_helperFft != nullptr)
        ostfFFTDestroyInstance (&m_helperFft);
    for (auto& batch : m_batches)
    {
        ostfFree (batch.samples);
        ostfFree (batch.spectra);
        batch.samples = nullptr;
        batch.spectra = nullptr;
        batch.count = 0;
    }
    for (auto*& scratch : m_frameScratch)
    {
        ostfFree (scratch);
        scratch = nullptr;
    }
}

void COnsetTrackingIntern::cutIntoBatch()
{
    // Consecutive frames overlap: after the first, each adds its last hop to the span.
    SpectrumBatch& batch = *m_cutting;
    if (batch.count == 0)
        std::memcpy (batch.samples, m_input + m_start, sizeof (float) * static_cast<size_t> (m_fftSize));
    else
        std::memcpy (batch.samples + (batch.count - 1) * m_hop + m_fftSize,
                     m_input + m_start + m_fftSize - m_hop, sizeof (float) * static_cast<size_t> (m_hop));
    // Detection runs later, when m_consumed has moved on, so the frame's start position is stored
    // with it.
    batch.consumed[batch.count] = m_consumed;
    ++batch.count;
    ++m_framesCut;
    m_start += m_hop;
    m_fill -= m_hop;
    m_consumed += m_hop;
    if (batch.count < kSpectrumBatch)
        return;

    // The batch before goes first; this one is shared while the next is cut.
    completeBatchInFlight();
    // Reset before post, as the workers take their groups from this counter. The batch detected
    // just above is empty again, so cutting can move over to it.
    batch.nextGroup = 0;
    m_inFlight = &batch;
    m_cutting = &batch == &m_batches[0] ? &m_batches[1] : &m_batches[0];
    m_helper->post (&COnsetTrackingIntern::computeBatch, &batch);
}

// Run by the calling thread as worker 0 and by the helper, possibly at once. The atomic counter
// gives each group of kMeanBatch frames to one worker, and each worker has its own FFT and scratch
// frame, so they write to separate rows. Nothing here touches detection state.
void COnsetTrackingIntern::computeBatch (void* context, int worker)
{
    auto& batch = *static_cast<SpectrumBatch*> (context);
    const COnsetTrackingIntern& self = *batch.owner;
    CostfFFT_If& fft = worker == 0 ? *self.m_fft : *self.m_helperFft;
    float* const frame = self.m_frameScratch[worker == 0 ? 0 : 1];
    const int size = self.m_fftSize;
    const int hop = self.m_hop;
    for (;;)
    {
        const int first = kMeanBatch * batch.nextGroup.fetch_add (1);
        if (first >= batch.count)
            return;
        // The last group can be short when flush hands over a partly filled batch.
        const int count = std::min (kMeanBatch, batch.count - first);
        const float* frames = batch.samples + first * hop;
        // Each frame's sum runs from its first sample to its last, as in analyseFrames.
        double sums[kMeanBatch] = {};
        if (count == kMeanBatch)
            for (int i = 0; i < size; ++i)
                for (int f = 0; f < kMeanBatch; ++f)
                    sums[f] += frames[f * hop + i];
        else
            for (int f = 0; f < count; ++f)
                for (int i = 0; i < size; ++i)
                    sums[f] += frames[f * hop + i];
        for (int f = 0; f < count; ++f)
        {
            std::memcpy (frame, frames + f * hop, sizeof (float) * static_cast<size_t> (size));
            self.computeSpectrum (frame, sums[f], fft,
                                  batch.spectra +
                                      static_cast<size_t> (first + f) * static_cast<size_t> (self.m_bins),
                                  batch.peaks[first + f], batch.peakIndices[first + f]);
        }
    }
}

// Waits for the helper, then detects on the calling thread. A second batch is posted only after
// this, so frames reach detection in order.
void COnsetTrackingIntern::completeBatchInFlight()
{
    if (m_inFlight == nullptr)
        return;
    SpectrumBatch& batch = *m_inFlight;
    m_inFlight = nullptr;
    m_helper->join();
    detectBatch (batch);
}

void COnsetTrackingIntern::detectBatch (SpectrumBatch& batch)
{
    // The frames' spectra stand in for the rotating three; the last two are kept afterwards.
    float* const own[3] = {m_spectra[0], m_spectra[1], m_spectra[2]};
    const auto spectrum = [&batch, this] (int i)
    { return batch.spectra + static_cast<size_t> (i) * static_cast<size_t> (m_bins); };
    for (int i = 0; i < batch.count; ++i)
    {
        // Frame 0 looks back on the two kept spectra, frame 1 on the newer kept one and frame 0,
        // and later frames on the batch alone.
        m_spectra[0] = i >= 2 ? spectrum (i - 2) : own[i == 1 ? 1 : 0];
        m_spectra[1] = i >= 1 ? spectrum (i - 1) : own[1];
        m_spectra[2] = spectrum (i);
        detectOnset (batch.peaks[i], batch.peakIndices[i], batch.consumed[i]);
    }
    const size_t bytes = sizeof (float) * static_cast<size_t> (m_bins);
    if (batch.count >= 2)
    {
        // Saved by copy, since the batch rows are overwritten when it is used again. Detection
        // reads no more than m_bins values, so the rest of the row can stay stale.
        std::memcpy (own[0], spectrum (batch.count - 2), bytes);
        std::memcpy (own[1], spectrum (batch.count - 1), bytes);
    }
    else if (batch.count == 1)
    {
        std::memcpy (own[0], own[1], bytes);
        std::memcpy (own[1], spectrum (0), bytes);
    }
    // The members must point at their own rows again: release frees them through these pointers,
    // and the batch rows belong to the batch.
    m_spectra[0] = own[0];
    m_spectra[1] = own[1];
    m_spectra[2] = own[2];
    batch.count = 0;
}

// Brings detection up to the last frame cut: first the batch in flight, then the partly filled one
// on this thread. Without a helper nothing is ever pending.
void COnsetTrackingIntern::flush()
{
    if (m_helper == nullptr)
        return;
    completeBatchInFlight();
    SpectrumBatch& batch = *m_cutting;
    if (batch.count == 0)
        return;
    batch.nextGroup = 0;
    computeBatch (&batch, 0);
    detectBatch (batch);
}

// Places the onset at the loudest sample of the hop where the level jumps most, just ahead of the
// smoothed peak. Hop peaks of 0.1, 0.1, 0.6, 0.5 pick the third. It also notes the loudest level
// of that stretch for pickPeak.
void COnsetTrackingIntern::locateCandidate()
{
    // The oldest entries of the peak history belong to the frames the delayed peak stems from.
    const int span = std::min (m_distanceFrames, m_peakHistoryLength - 1);
    m_currentMaximum = 0.0f;
    for (int i = 0; i < span; ++i)
        m_currentMaximum = std::max (m_currentMaximum, m_peakValues[i]);

    float bestRise = 0.0f;
    int best = -1;
    for (int i = 1; i < span; ++i)
    {
        float rise = m_peakValues[i] - m_peakValues[i - 1];
        // With several bands a sudden drop in level counts as much as a rise.
        if (m_numBands > 1)
            rise = std::fabs (rise);
        if (rise > bestRise)
        {
            bestRise = rise;
            best = i;
        }
    }
    // Without any change in level the position falls back to index span, the frame of the smoothed
    // peak itself.
    m_candidate = m_peakPositions[best >= 0 ? best : span];
}

// Judges the delayed centre of the band's history and returns the onset's strength, or 0 if there
// is no peak or it is refused. Valleys are remembered on the way, because a peak's height is
// measured from the last one.
float COnsetTrackingIntern::pickPeak (Band& band)
{
    const int centre = m_historyLength - 1 - m_historyLength / 2;
    const float x0 = band.history[centre];
    const float before = band.history[centre - 1];
    const float after = band.history[centre + 1];
    if (x0 < before && x0 < after)
        band.lastMinimum = x0;
    if (!(x0 > before && x0 > after))
        return 0.0f;

    const float threshold = band.mean * kMeanFactor;
    const float ratio = threshold != 0.0f ? x0 / threshold : 0.0f;
    const float rejectedAverage = band.rejectedCount > 0 ? band.rejectedSum / band.rejectedCount : 0.0f;
    const float acceptedAverage = band.acceptedCount > 0 ? band.acceptedSum / band.acceptedCount : 0.0f;
    const float height = x0 - band.lastMinimum;
    // With several bands the level check against the previous onset is left out.
    const float overshoot =
        m_numBands > 1 ? 0.0f
                       : band.lastAcceptedPeak / (x0 + 1.0e-12f) * m_currentMaximum / m_previousOnsetMaximum;

    // Two ways in: above the mean threshold, higher than the average refused peak and not
    // overshot, or clearly above the mean with enough height. Overshoot grows when a peak is far
    // smaller than the last accepted one while the level has hardly dropped: 8 / 1 * 0.6 / 1 = 4.8
    // closes the first way.
    const bool accepted = (threshold < x0 && rejectedAverage < height && overshoot < 4.0f) ||
                          (ratio > kRatio && height > kHeightFraction * acceptedAverage);
    if (!accepted)
    {
        // Refused peaks raise the height that the next one has to beat.
        band.rejectedSum += height;
        ++band.rejectedCount;
        return 0.0f;
    }

    const int frame = m_candidate / m_hop;
    // A candidate at or before the last onset frame is masked as the nearest one after it.
    const int gap = std::max (frame - band.lastOnsetFrame, 1);
    // A height of 10 and a value of 12 give (8 + 12) / 2 = 10.
    const float value = (0.8f * height + x0) * 0.5f;
    // Soon after an onset a new one must reach its strength; later less is enough. With a mask of
    // 20 and a last value of 10, a gap of 5 frames asks for 10 and a gap of 20 for about 0.2. A
    // masked peak changes neither the averages nor the last onset.
    if (gap <= m_maskLength && value < m_mask[gap - 1] * band.lastOnsetValue)
        return 0.0f;
    band.lastOnsetValue = value;
    band.lastOnsetFrame = frame;
    band.lastAcceptedPeak = x0;
    // Peaks let in below the mean threshold stay out of the accepted average, so they do not lower
    // the bar.
    if (ratio > 1.0f)
    {
        band.acceptedSum += height;
        ++band.acceptedCount;
    }
    return value;
}

// To be called after the last input. Until then the marks hold raw strengths and may lie close
// together.
int COnsetTrackingIntern::finish()
{
    // Push zeros until the delayed peak picker has seen the end of the song.
    const int delay = m_historyLength / 2;
    const int target = m_framesCut + delay;
    // m_framesCut rises when a frame is cut, not when it is detected, so the loop ends the same
    // way with or without a helper. Each pass adds nine hops of zeros at 2048 / 256.
    while (m_framesCut < target)
    {
        int zeros = m_fftSize + m_hop;
        while (zeros > 0)
        {
            const int n = std::min (zeros, m_inputCapacity - m_fill);
            std::memset (makeRoom (n), 0, sizeof (float) * static_cast<size_t> (n));
            m_fill += n;
            zeros -= n;
            analyseFrames();
        }
    }
    // Batched frames can still add marks, so they are detected before the marks are read.
    flush();

    // Merge onsets closer than the minimum distance into the strongest of them; a merged onset
    // is marked by a negative strength.
    BeatMark* marks = getOnsetMarks();
    const int count = m_onsets->getNumMarks();
    float largest = 0.0f;
    // Each pass turns one positive mark negative and its neighbours to 0, so the loop ends. With a
    // distance of 2205, marks of 1 at 1000, 3 at 2000 and 2 at 5000 become 4 at 2000 and 2 at
    // 5000.
    for (;;)
    {
        int strongest = -1;
        for (int i = 0; i < count; ++i)
            if (marks[i].strength > 0.0f && (strongest < 0 || marks[i].strength > marks[strongest].strength))
                strongest = i;
        if (strongest < 0)
            break;
        float sum = marks[strongest].strength;
        const int position = marks[strongest].position;
        // The walk stops at the first mark far enough away. Marks already merged fail the strength
        // test and are passed over.
        for (int i = strongest - 1; i >= 0 && position - marks[i].position < m_minDistance; --i)
            if (marks[i].strength > 0.0f)
            {
                sum += marks[i].strength;
                marks[i].strength = 0.0f;
            }
        for (int i = strongest + 1; i < count && marks[i].position - position < m_minDistance; ++i)
            if (marks[i].strength > 0.0f)
            {
                sum += marks[i].strength;
                marks[i].strength = 0.0f;
            }
        marks[strongest].strength = -sum;
        largest = std::max (largest, sum);
    }

    int kept = 0;
    for (int i = 0; i < count; ++i)
        if (marks[i].strength < 0.0f)
        {
            BeatMark mark = marks[i];
            // Maps the sums into 0 ... 1 relative to the largest: sums of 4 and 2 give 1 - exp
            // (-3) = 0.95 and 1 - exp (-1.5) = 0.78. A negative mark exists only if largest is
            // above 0, so the division holds.
            mark.strength = 1.0f - std::exp (-3.0f * (-mark.strength) / largest);
            // kept never passes i, so no unread mark is overwritten and the order stays.
            marks[kept++] = mark;
        }
    m_onsets->setMarks (marks, kept); // the kept marks are already at the front
    return kOk;
}
