/*
 * Turns blocks of audio into two kinds of per-beat measurement. For the bass level, mixed and
 * low-passed samples go into a ring while a running energy sum gains the newest square and loses
 * the oldest. Its timing counts samples since reset, so a new range needs reset first, then
 * setRange and setBeats, then audio. For the chroma, a ring feeds overlapping FFT frames whose
 * confirmed peaks are summed per bin. Requesting the vector folds these sums into twelve classes
 * and, if a frame was analysed, starts a new segment.
 */
#include <dsp/batuvel/BeatFeatures.h>

#include <dsp/batuvel/ChannelPointers.h>
#include <dsp/effects/ParametricEqIf.h>
#include <dsp/vector/Fft.h>
#include <dsp/vector/MathConstants.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>

using namespace ostBatuvel;

namespace
{
using ostBatuvel::detail::validChannels;

// Channel mean of frames [offset, offset + n) into out.
void mixDown (const float* const* channels, int numChannels, int offset, int n, float* out)
{
    // Channel 0 is copied unconditionally, so numChannels must be at least 1, which both
    // constructors ensure. Stereo samples 0.5 and 0.3 sum to 0.8 and leave as 0.4.
    std::memcpy (out, channels[0] + offset, sizeof (float) * static_cast<size_t> (n));
    for (int c = 1; c < numChannels; ++c)
        for (int i = 0; i < n; ++i)
            out[i] += channels[c][offset + i];
    if (numChannels > 1)
    {
        const float scale = 1.0f / static_cast<float> (numChannels);
        for (int i = 0; i < n; ++i)
            out[i] *= scale;
    }
}
} // namespace

// ---------------------------------------------------------------------------------------------
// CBassIntensity
// ---------------------------------------------------------------------------------------------

CBassIntensity::CBassIntensity (int sampleRate, int channels, float cutoff, float windowSeconds)
    : m_sampleRate (sampleRate), m_channels (std::max (channels, 1)),
      m_window (std::max (static_cast<int> (static_cast<float> (sampleRate) * windowSeconds + 0.5f), 2))
{
    ostfInitCpuDispatch (-1);
    m_mono.init (1, kMaxBlock, true);
    // Failure is thrown as bad_alloc because that is the exception createInstance turns into
    // kNoMemory.
    if (CParametricEqIf::createInstance (m_eq, static_cast<float> (sampleRate), 1) != 0 || m_eq == nullptr)
        throw std::bad_alloc();
    m_eq->setFilterType (CParametricEqIf::LowPass2);
    m_eq->setParameter (CParametricEqIf::kFrequency, cutoff);
    m_eq->setParameter (CParametricEqIf::kQ, 0.70710677f); // Butterworth
    // Twice the window, so the oldest sample of the window is never overwritten by the newest.
    m_ring.create (2 * m_window + 2);
}

CBassIntensity::~CBassIntensity()
{
    if (m_eq != nullptr)
        CParametricEqIf::destroyInstance (m_eq);
}

int CBassIntensity::createInstance (CBassIntensity*& out, int sampleRate, int channels, float cutoff,
                                    float windowSeconds)
{
    out = nullptr;
    try
    {
        out = new CBassIntensity (sampleRate, channels, cutoff, windowSeconds);
    }
    catch (const std::bad_alloc&)
    {
        return kNoMemory;
    }
    return kOk;
}

int CBassIntensity::destroyInstance (CBassIntensity*& instance)
{
    // A second call with the same pointer ends here, because the first one sets it to null.
    if (instance == nullptr)
        return kBadArgument;
    delete instance;
    instance = nullptr;
    return kOk;
}

int CBassIntensity::setRange (int length, int start, int firstBeatIndex)
{
    if (length < 0 || start < 0)
        return kBadArgument;
    // Only the range and the beat cursor change; filter, ring and energy carry on. Steps are
    // compared with positions relative to start, so the first sample processed after reset must be
    // the one at start.
    m_rangeLength = length;
    m_rangeStart = start;
    m_firstBeat = std::max (firstBeatIndex, 0);
    m_nextBeat = m_firstBeat;
    return kOk;
}

int CBassIntensity::setBeats (const int* positions, int beatCount, float* output, int outputCapacity)
{
    if (positions == nullptr || output == nullptr || beatCount < 0 || outputCapacity < 0)
        return kBadArgument;
    // Both arrays are kept by pointer and used in later process calls, so they must stay valid
    // until then. The beat cursor stays where it was.
    m_positions = positions;
    m_numBeats = beatCount;
    m_output = output;
    m_outputCapacity = outputCapacity;
    return kOk;
}

void CBassIntensity::reset()
{
    m_steps = 0;
    m_gathered = 0;
    m_energy = 0.0;
    m_primed = false;
    // The cursor returns to 0, not to the first beat of the range. Beats below that one then get a
    // negative slot in processPiece and are passed over without a write.
    m_nextBeat = 0;
    std::memset (m_mono[0], 0, sizeof (float) * static_cast<size_t> (kMaxBlock));
    m_ring.clear();
    m_eq->reset();
}

int CBassIntensity::process (const float* const* channels, int frames)
{
    if (frames < 0 || !validChannels (channels, m_channels))
        return kBadArgument;
    for (int done = 0; done < frames;)
    {
        // Pieces are capped at the length of m_mono, which holds the mixed and then the filtered
        // samples.
        const int n = std::min (frames - done, kMaxBlock);
        const int status = processPiece (channels, done, n);
        if (status != kOk)
            return status;
        done += n;
    }
    return kOk;
}

float CBassIntensity::sampleAt (long long index)
{
    // Before the range start the first half-window stands mirrored.
    if (index < 0)
        index = -index - 1;
    // Masking equals a modulo only for a ring length that is a power of two. Sample n of the range
    // must lie in slot n modulo that length.
    m_ring.setReadIndex (static_cast<int> (index & m_ring.getMask()));
    return m_ring.readSample();
}

int CBassIntensity::processPiece (const float* const* channels, int offset, int frames)
{
    float* mono = m_mono[0];
    mixDown (channels, m_channels, offset, frames, mono);
    float* io[] = {mono};
    const int status = m_eq->process (io, io, frames);
    if (status != 0)
        return status;

    // At least 1, since the constructor keeps the window at 2 or more. With 0 the test m_gathered
    // == half could not succeed after the increment, and no level would be reported.
    const int half = m_window / 2;
    for (int i = 0; i < frames; ++i)
    {
        const float x = mono[i];
        m_ring.writeSample (x);
        ++m_gathered;
        if (!m_primed)
        {
            m_energy += static_cast<double> (x) * x;
            if (m_gathered == half)
            {
                m_energy *= 2.0; // the first half-window counts as if mirrored before the start
                m_primed = true;
            }
            continue;
        }
        // Step s takes in sample half + s. A beat at range sample p is due at step p + half, when
        // sample p + 2 * half arrives. With a window of 3528 and p = 11025 that is step 12789 and
        // sample 14553, so the window lies wholly after the beat. A beat not yet due waits for the
        // next block.
        const long long step = m_steps++;
        // With half = 1764, step 0 adds sample 1764 and drops index -1764, which is mirrored to
        // sample 1763. The sum thus keeps spanning 2 * half samples.
        const float oldest = sampleAt (step - half);
        m_energy += static_cast<double> (x) * x - static_cast<double> (oldest) * oldest;
        // The level is only wanted at beats, a few samples in tens of thousands.
        while (m_positions != nullptr && m_nextBeat < m_numBeats &&
               step >= static_cast<long long> (m_positions[m_nextBeat]) - m_rangeStart + half)
        {
            // Repeated adding and subtracting leaves a rounding residue that can fall slightly
            // below zero in silence; the floor makes it read as 0.
            const float rms =
                m_energy > 1.0e-35 ? static_cast<float> (std::sqrt (std::fabs (m_energy / m_window))) : 0.0f;
            // A beat outside the caller's array is not written, but the cursor still moves on, so
            // it cannot hold up the beats behind it.
            const int slot = m_nextBeat - m_firstBeat;
            if (slot >= 0 && slot < m_outputCapacity)
                m_output[slot] = rms;
            ++m_nextBeat;
        }
    }
    return kOk;
}

// ---------------------------------------------------------------------------------------------
// CChroma
// ---------------------------------------------------------------------------------------------

namespace
{
constexpr int kMixBlock = 4096;

int chromaFftSize (int fs)
{
    // The small offset keeps exact multiples of 44100 from being cut one too low. 96000 gives 2
    // and 8192 points; 132300 gives 3, which is raised to 4, so 16384 points.
    const int b = static_cast<int> (fs / 44100.0 + 1e-5);
    if (b >= 1)
    {
        int p = 1;
        while (p < b)
            p *= 2;
        return 4096 * p;
    }
    if (fs >= 22050)
        return 2048;
    if (fs >= 11025)
        return 1024;
    return 512;
}

// Row numbers of m_work. The constructor allocates four rows, so a further entry needs a larger
// count there.
enum WorkRow
{
    kMagnitude = 0,
    kAccumulated = 1,
    kPhase = 2,
    kPreviousPhase = 3,
};
} // namespace

CChroma::CChroma (int sampleRate, int channels)
    : m_sampleRate (sampleRate), m_channels (std::max (channels, 1)), m_fftSize (chromaFftSize (sampleRate)),
      m_hop (static_cast<int> (sampleRate * 0.02322 + 0.5))
{
    ostfInitCpuDispatch (-1);
    // A hop of 0 would rewind the ring by the whole frame just read, and the loop in process would
    // not end. A hop above the FFT size would skip samples.
    m_hop = std::clamp (m_hop, 1, m_fftSize);
    m_frame.init (1, m_fftSize, true);
    m_work.init (4, m_fftSize, true);
    m_mono.init (1, kMixBlock, true);
    m_ring.create (2 * std::max (4096, m_fftSize));
    if (ostfFFTCreateInstance (&m_fft, m_fftSize, 1, ostfFftWindowHann) != kOk || m_fft == nullptr)
        throw std::bad_alloc();
    reset();
}

CChroma::~CChroma()
{
    if (m_fft != nullptr)
        ostfFFTDestroyInstance (&m_fft);
}

int CChroma::createInstance (CChroma*& out, int sampleRate, int channels)
{
    out = nullptr;
    try
    {
        out = new CChroma (sampleRate, channels);
    }
    catch (const std::bad_alloc&)
    {
        return kNoMemory;
    }
    return kOk;
}

int CChroma::destroyInstance (CChroma*& instance)
{
    if (instance == nullptr)
        return kBadArgument;
    delete instance;
    instance = nullptr;
    return kOk;
}

// Leaves m_lastChroma alone, so that a following segment too short for a frame can repeat it. With
// m_frames at 0 the next frame skips the phase test, having no predecessor in its segment.
void CChroma::resetAccumulation()
{
    m_frames = 0;
    std::memset (m_work[kAccumulated], 0, sizeof (float) * static_cast<size_t> (m_fftSize));
    std::memset (m_work[kPhase], 0, sizeof (float) * static_cast<size_t> (m_fftSize));
    std::memset (m_work[kPreviousPhase], 0, sizeof (float) * static_cast<size_t> (m_fftSize));
    std::memset (m_frame[0], 0, sizeof (float) * static_cast<size_t> (m_fftSize));
    m_ring.clear();
}

void CChroma::reset()
{
    resetAccumulation();
    std::fill (std::begin (m_lastChroma), std::end (m_lastChroma), 0.0f);
}

int CChroma::process (const float* const* channels, int frames)
{
    if (frames < 0 || !validChannels (channels, m_channels))
        return kBadArgument;
    // Appended in pieces that fit the ring's free space; analysing frames makes room again.
    for (int done = 0; done < frames;)
    {
        // The inner loop leaves fewer than m_fftSize samples in a ring of at least twice that
        // length, so room is positive on each turn and the outer loop advances.
        const int room = m_ring.getLength() - 1 - m_ring.getFillLevel();
        const int n = std::min ({frames - done, room, kMixBlock});
        mixDown (channels, m_channels, done, n, m_mono[0]);
        m_ring.write (m_mono[0], n);
        done += n;
        while (m_ring.getFillLevel() >= m_fftSize)
            analyseFrame();
    }
    return kOk;
}

void CChroma::analyseFrame()
{
    // Frames from process are full. The last one of a segment, requested by getChroma, may be
    // shorter and is padded with zeros.
    const int available = std::min (m_fftSize, m_ring.getFillLevel());
    if (available <= 0)
        return;
    float* frame = m_frame[0];
    m_ring.read (frame, available);
    std::memset (frame + available, 0, sizeof (float) * static_cast<size_t> (m_fftSize - available));
    m_fft->forward (frame, frame);

    const int half = m_fftSize / 2;
    float* magnitude = m_work[kMagnitude];
    float* accumulated = m_work[kAccumulated];
    float* phase = m_work[kPhase];
    float* previous = m_work[kPreviousPhase];
    ostfMagnitude (magnitude, frame, half);
    ostfPhase (phase, frame, half);

    float meanAll = 0.0f;
    ostfMean (magnitude, &meanAll, half);
    auto meanOf = [magnitude] (int from, int count)
    {
        float m = 0.0f;
        ostfMean (magnitude + from, &m, count);
        return m;
    };

    // Peaks must stand above the local spectral level of their band.
    int edges[] = {0, 28, 60, 100, 158, 254, 440, 800, half};
    // Small FFTs have fewer bins than the table covers: with 512 points half is 256, and the edges
    // 440 and 800 both become 256.
    for (int& e : edges)
        e = std::min (e, half);
    constexpr int kLastBand = 7;
    int band = 0;
    float threshold = std::max (meanAll, meanOf (0, std::max (edges[1], 1)));

    const double hopPhase = m_hop * 2.0 * ostf::MathConstants<double>::pi;
    const int halfRate = m_sampleRate / 2;
    const double binStep = static_cast<double> (halfRate) / (half - 1);
    const double tolerance = halfRate * 0.5 / (half - 1);
    for (int j = 0; j < half; ++j)
    {
        // The switch comes one bin before the edge: band 1 takes over at bin 27, with a mean over
        // the 31 bins 28 to 58. The mean of the whole spectrum stays the lower limit in each band.
        while (band < kLastBand && j == edges[band + 1] - 1 && j < half - 1)
        {
            ++band;
            const int count = edges[band + 1] - edges[band] - 1;
            if (count > 0)
                threshold = std::max (meanAll, meanOf (edges[band], count));
        }

        const float c = magnitude[j];
        // The shape test below reads two bins to either side, hence the limits on j. Requiring c >
        // 0 keeps out silence, where the threshold is 0 as well.
        bool keep = c >= threshold && c > 0.0f && j >= 2 && j <= half - 3;
        if (keep && m_frames > 0)
        {
            // The phase advance over one hop must put the frequency into this bin.
            const double expected = j * hopPhase / m_fftSize;
            const double f =
                static_cast<double> (phase[j]) - previous[j] - expected + ostf::MathConstants<double>::pi;
            // Wraps the difference between measured and expected advance into (-pi, pi], since
            // phases are known only up to whole turns.
            const double deviation = f + ostf::MathConstants<double>::pi +
                                     2.0 * ostf::MathConstants<double>::pi *
                                         std::floor (-f / (2.0 * ostf::MathConstants<double>::pi));
            const double instantaneous = (deviation + expected) * m_sampleRate / hopPhase;
            // At 44.1 kHz the bin step is 22050 / 2047, about 10.77 Hz, and the tolerance half of
            // it, 5.39 Hz. A 440 Hz tone passes in bin 41, at 441.6 Hz, but fails in bin 40, at
            // 430.9 Hz.
            keep = std::fabs (j * binStep - instantaneous) <= tolerance;
        }
        if (keep)
        {
            const double m0 = c;
            // The magnitudes must fall over two bins on both sides: 1, 3, 7, 4, 2 is a peak, 1, 3,
            // 7, 4, 4 is not. The margin is absolute, so very faint peaks drop out.
            keep = m0 - magnitude[j - 1] >= 0.001 && m0 - magnitude[j + 1] >= 0.001 &&
                   static_cast<double> (magnitude[j - 1]) - magnitude[j - 2] >= 0.001 &&
                   static_cast<double> (magnitude[j + 1]) - magnitude[j + 2] >= 0.001;
        }
        if (keep)
            accumulated[j] += c;
    }

    // Saved after the loop, which still compares against the phases of the frame before.
    std::memcpy (previous, phase, sizeof (float) * static_cast<size_t> (half));
    // The distance assumes a full frame was read. After a padded frame getChroma clears the ring,
    // so its position no longer matters.
    m_ring.moveReadIndex (-(m_fftSize - m_hop)); // frames overlap and advance by one hop
    ++m_frames;
}

void CChroma::bandOf (int octave, int pitchClass, int n, int fs, int* lo, int* hi)
{
    // 440 * 2^-4.75 is C0, about 16.35 Hz. Octave 4 and class 9 raise it by 4.75 octaves, back to
    // 440 Hz.
    const double f =
        440.0 * std::pow (2.0, -4.75) * std::pow (2.0, (1200.0 * octave + 100.0 * pitchClass) / 1200.0);
    const double half = n / 2;
    // Bin j is centred on j * fs / n (bin 0 holds DC), so the band edges round to bins directly.
    *lo = static_cast<int> (std::min (half, f * std::pow (2.0, -1.0 / 24.0) * n / fs + 0.5));
    *hi = std::min (static_cast<int> (std::min (half, f * std::pow (2.0, 1.0 / 24.0) * n / fs + 0.5)),
                    n / 2 - 1);
}

int CChroma::getChroma (float* destination)
{
    if (destination == nullptr)
        return kBadArgument;
    // Returning before any reset keeps the collected samples in the ring, where they join the next
    // segment.
    if (m_frames == 0)
    {
        std::memcpy (destination, m_lastChroma, sizeof (m_lastChroma));
        return kOk;
    }
    while (m_ring.getFillLevel() >= m_fftSize)
        analyseFrame();
    if (m_ring.getFillLevel() > 0)
        analyseFrame();

    float* accumulated = m_work[kAccumulated];
    const int half = m_fftSize / 2;
    // Taken after the padded frame above, which has also raised m_frames and the sums.
    const float scale = 1.0f / static_cast<float> (m_frames);
    for (int j = 0; j < half; ++j)
    {
        // Squaring the mean magnitude makes the band sum an energy: bins of 6 and 8 give 36 + 64,
        // and the root below gives 10.
        const float a = accumulated[j] * scale;
        accumulated[j] = a * a;
    }

    float chroma[12] = {};
    float largest = 0.0f;
    for (int k = 0; k < 12; ++k)
    {
        double sum = 0.0;
        for (int octave = 3; octave <= 8; ++octave)
        {
            int lo = 0, hi = 0;
            bandOf (octave, k, m_fftSize, m_sampleRate, &lo, &hi);
            for (int j = std::max (lo, 0); j <= hi && j < half; ++j)
                sum += accumulated[j];
        }
        chroma[k] = static_cast<float> (std::sqrt (sum));
        largest = std::max (largest, chroma[k]);
    }
    // Without any peak the vector stays all zeros instead of being divided by zero.
    if (largest > 0.0f)
        for (float& v : chroma)
            v /= largest;
    std::memcpy (m_lastChroma, chroma, sizeof (chroma));
    std::memcpy (destination, chroma, sizeof (chroma));
    resetAccumulation();
    return kOk;
}
