/*
 * Finds a loop's start, length and tempo from how regularly onsets repeat in up to three frequency
 * bands. findLoop turns the audio into windowed magnitude spectra, and each band's COnset reduces
 * them to an onset curve, autocorrelates it and scores how far its best period stands out from the
 * rest. The band with the highest score then supplies the phase, period and length. The steps
 * share the buffers and peak lists inside COnset, and toSamples changes phase and period from
 * frames to samples in place, so it must come last and run once.
 */
#include <dsp/batuvel/LoopFinder.h>

#include <dsp/vector/Fft.h>
#include <dsp/vector/MathConstants.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

using namespace ostBatuvel;

// Returns the smallest power of two not below a, for example 1024 for 1000, and 1 for zero or
// negative input. The cap at 2^30 keeps the doubling from overflowing an int.
int nextPowerOfTwo (int a)
{
    int p = 1;
    while (p < a && p < (1 << 30))
        p *= 2;
    return p;
}

// Dividing by n, not n - 1, gives the periodic form: for n = 4 the values are 0, 0.5, 1, 0.5.
void makeHannWindow (float* values, int n)
{
    for (int i = 0; i < n; ++i)
        values[i] = static_cast<float> (0.5 - 0.5 * std::cos (2.0 * ostf::MathConstants<double>::pi * i / n));
}

// ---------------------------------------------------------------------------------------------

namespace
{
int edgeBin (double hz, float binWidth)
{
    return static_cast<int> (hz / binWidth + 0.5);
}
} // namespace

COnset::COnset (int band, float binWidth, int frameSize, int frames) : m_frames (std::max (frames, 1))
{
    // Bass up to 200 Hz, the middle from 800 to 2200 Hz, the treble from 4 to 15 kHz.
    static constexpr double kEdges[3][2] = {{0.0, 200.0}, {800.0, 2200.0}, {4000.0, 15000.0}};
    const auto& edges = kEdges[std::min (band, 2)];
    const int low = edgeBin (edges[0], binWidth);
    // One bin is added below the lower edge because addFrame compares neighbours and never scores
    // the first bin. With bins 21.53 Hz wide, 800 Hz falls on bin 37 and the band starts at 36.
    m_firstBin = band == 0 || low < 2 ? 0 : low - 1;
    m_lastBin = std::min (edgeBin (edges[1], binWidth), frameSize / 2 - 1);
    m_firstBin = std::min (m_firstBin, m_lastBin);
    m_bins = m_lastBin - m_firstBin + 1;

    // Padding to at least twice the frame count keeps the circular autocorrelation from wrapping
    // round into the lags that are read. 1000 frames give 2048.
    m_fftSize = 2 * nextPowerOfTwo (m_frames);
    m_spectra.init (CDaLoopa::kSpectraPerBand, m_bins, true);
    m_buffer.init (1, m_fftSize, true);
    m_peakValues.init (1, m_frames, true);
    m_peakLags.init (1, m_frames, true);
    // Has to hold up to ceil(lag / 25) - 1 fractions and (m_frames - 1) / lag multiples of one
    // lag, see scorePeriod.
    m_latticeLags.init (1, m_frames + 32, true);
    m_folded.init (1, m_frames, true);
    if (ostfFFTCreateInstance (&m_fft, m_fftSize, 1, ostfFftWindowRectangular) != kOk || m_fft == nullptr)
        throw std::bad_alloc();
}

COnset::~COnset()
{
    if (m_fft != nullptr)
        ostfFFTDestroyInstance (&m_fft);
}

// Returns the onset strength of the frame before the current one. A bin counts only if that frame
// and the lowest of three current neighbours both exceed the reference, the loudest of the older
// values around it, so a one-frame spike adds nothing. With reference 1, previous 3, current 4 and
// a floor of 2, the bin adds 3.
float COnset::addFrame (const float* spectrum, int i)
{
    // The oldest of the four spectra becomes the current one.
    m_newest = (m_newest + 1) % CDaLoopa::kSpectraPerBand;
    float* current = m_spectra[m_newest];
    std::memcpy (current, spectrum + m_firstBin, sizeof (float) * static_cast<size_t> (m_bins));
    // Three earlier spectra are needed, so frames 0 to 2 only fill the ring.
    if (i <= 2)
        return 0.0f;
    // Going forward from the newest slot in a ring of four reaches the oldest first, so + 3 is one
    // frame back and + 1 is three back.
    const float* previous = m_spectra[(m_newest + 3) % 4];
    const float* twoBack = m_spectra[(m_newest + 2) % 4];
    const float* threeBack = m_spectra[(m_newest + 1) % 4];
    float sum = 0.0f;
    for (int j = 1; j + 1 < m_bins; ++j)
    {
        const float reference = std::max ({twoBack[j - 1], twoBack[j], twoBack[j + 1], threeBack[j]});
        const float currentFloor = std::min ({current[j - 1], current[j], current[j + 1]});
        if (reference < previous[j] && reference < currentFloor)
            sum += std::max (previous[j], current[j]) - reference;
    }
    return sum;
}

// Leaves the autocorrelation in m_buffer, with the lag as index, where scorePeriod reads it. Any
// constant scale from the transforms cancels in the ratio of periodicityRatio.
void COnset::autocorrelate (const float* curve)
{
    float* buffer = m_buffer[0];
    std::memset (buffer, 0, sizeof (float) * static_cast<size_t> (m_fftSize));
    std::memcpy (buffer, curve, sizeof (float) * static_cast<size_t> (m_frames));
    m_fft->forward (buffer, buffer);
    // Spectrum times its conjugate: the power, with no imaginary part.
    buffer[0] *= buffer[0];
    // Slot 1 of the packed spectrum is the Nyquist bin, real like the DC value in slot 0, so it is
    // squared by itself.
    buffer[1] *= buffer[1];
    for (int k = 1; k < m_fftSize / 2; ++k)
    {
        const float re = buffer[2 * k], im = buffer[2 * k + 1];
        buffer[2 * k] = re * re + im * im;
        buffer[2 * k + 1] = 0.0f;
    }
    m_fft->inverse (buffer, buffer);
}

// Lists strict local maxima in ascending order, starting at the first minimum from index 2 so that
// the slope down from lag 0 is skipped. In 9 5 2 4 7 3 the minimum is at 2 and the only peak at 4.
// Flat tops and inputs of fewer than three values give none. Each call overwrites the previous
// list.
int COnset::findPeaks (const float* values, int count)
{
    int start = count - 2;
    for (int l = 2; l + 1 < count; ++l)
        if (values[l] <= values[l - 1] && values[l] <= values[l + 1])
        {
            start = l;
            break;
        }
    int peaks = 0;
    for (int l = std::max (start, 1); l <= count - 2; ++l)
        if (values[l] > values[l - 1] && values[l] > values[l + 1])
        {
            m_peakValues[0][peaks] = values[l];
            m_peakLags[0][peaks] = l;
            ++peaks;
        }
    return peaks;
}

// Takes the strongest positive peak as the period and returns the mean autocorrelation over its
// lattice of fractions and multiples. Without a positive peak it returns 0 and leaves m_bestLag
// alone, which periodicityRatio relies on.
float COnset::scorePeriod (int numPeaks)
{
    int best = -1;
    for (int p = 0; p < numPeaks; ++p)
        if (m_peakValues[0][p] > 0.0f && (best < 0 || m_peakValues[0][p] > m_peakValues[0][best]))
            best = p;
    if (best < 0)
        return 0.0f;
    const int lag = m_peakLags[0][best];
    m_bestLag = lag;
    // Limits the fractions so that the shortest is at most 25 frames. Lag 100 in 450 frames gives
    // 25, 33, 50, then 100, 200, 300, 400; a lag up to 25 has no fractions.
    const int below = static_cast<int> (std::ceil (lag / 25.0));
    const int above = (m_frames - 1) / lag;
    int* lattice = m_latticeLags[0];
    int count = 0;
    for (int k = below; k >= 2; --k)
        lattice[count++] = lag / k;
    for (int j = 1; j <= above && count < m_latticeLags.getLength(); ++j)
        lattice[count++] = j * lag;

    const float* a = m_buffer[0];
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
    {
        // Keeps both neighbours within the valid lags. This needs at least three frames; findLoop
        // asks for four. Taking the largest of the three allows for periods that are not a whole
        // number of frames.
        const int l = std::clamp (lattice[i], 1, m_frames - 2);
        sum += std::max ({a[l - 1], a[l], a[l + 1]});
    }
    m_latticeCount = count;
    return count > 0 ? static_cast<float> (sum / count) : 0.0f;
}

float COnset::periodicityRatio()
{
    const int numPeaks = findPeaks (m_buffer[0], m_frames);
    m_bestLag = -1;
    const float periodic = scorePeriod (numPeaks);
    if (m_bestLag < 0)
    {
        m_ratio = 1.0f;
        return m_ratio;
    }
    m_period = m_bestLag;

    // Peaks on the period's lattice are taken out; the best remaining one scores the rest.
    const int* lattice = m_latticeLags[0];
    // The walk below moves through peaks and lattice together, so both must ascend.
    std::sort (m_latticeLags[0], m_latticeLags[0] + m_latticeCount);
    int li = 0;
    for (int p = 0; p < numPeaks; ++p)
    {
        const int lag = m_peakLags[0][p];
        while (li < m_latticeCount && lattice[li] < lag - 1)
            ++li;
        // One frame of slack: with a period of 100, a peak at 201 is removed and one at 150 stays.
        // Zero is enough to remove it, since scorePeriod skips values that are not positive.
        if (li < m_latticeCount && std::abs (lattice[li] - lag) <= 1)
            m_peakValues[0][p] = 0.0f;
    }
    const int keepLag = m_bestLag;
    // Overwrites m_bestLag and the lattice, but averages over the same unchanged autocorrelation;
    // only the peak list was thinned out.
    const float rest = scorePeriod (numPeaks);
    // The band's period stays the most periodic lag, not the best of the rest.
    m_bestLag = keepLag;
    // The tiny terms prevent a division by zero. If no peak is left, rest is 0 and the ratio
    // becomes huge, so a band with a single clear period wins.
    m_ratio = (periodic + 1e-37f) / (rest + 1e-37f);
    return m_ratio;
}

float COnset::measurePeriodicity (const float* curve)
{
    autocorrelate (curve);
    return periodicityRatio();
}

void COnset::unbiasAutocorrelation()
{
    float* a = m_buffer[0];
    // Must be read before the loop, which overwrites lag 0.
    const float c0 = a[0];
    if (c0 == 0.0f)
        return;
    const int twoThirds = 2 * m_frames / 3;
    for (int i = 0; i < m_frames; ++i)
    {
        // Makes up for the shrinking overlap at longer lags, but only below two thirds of the
        // frames. With 900 frames, lag 300 is divided by two thirds of c0, while lag 700 is
        // divided by c0 alone, so that the few products there are not blown up.
        const float ramp = c0 / m_frames * static_cast<float> (i < twoThirds ? m_frames - i : m_frames);
        a[i] /= ramp;
    }
}

// Adds up the curve at steps of one period and takes the strongest peak within the first period as
// the phase, in frames. Without a period or a peak the earlier phase stays. It reuses the peak
// lists, so the scoring must be finished.
int COnset::findPhase (const float* curve)
{
    const int period = m_period;
    if (period <= 0)
        return m_phase;
    float* folded = m_folded[0];
    const int repeats = m_frames / period;
    for (int i = 0; i < m_frames; ++i)
    {
        float sum = 0.0f;
        // Wrapping at the end gives each phase the same number of terms: with 100 frames and
        // period 30, phase 20 adds frames 20, 50, 80 and 10.
        for (int j = 0; j <= repeats; ++j)
            sum += curve[(i + static_cast<long long> (j) * period) % m_frames];
        folded[i] = sum;
    }
    const int numPeaks = findPeaks (folded, std::min (period, m_frames));
    int best = -1;
    for (int p = 0; p < numPeaks; ++p)
        if (best < 0 || m_peakValues[0][p] > m_peakValues[0][best])
            best = p;
    if (best >= 0)
        m_phase = m_peakLags[0][best];
    return m_phase;
}

int COnset::toSamples (int sampleCount, int hop)
{
    m_phase *= hop;
    if (m_period <= 0)
    {
        m_period = -1;
        return 0;
    }
    m_period *= hop;
    // The length is a whole number of periods, limited by the total sample count and not by what
    // follows the start. For 100000 samples and period 30000, start 5000 gives q = 3, and as four
    // periods do not fit, the length is 90000. Start 15000 gives q = 2, and three periods fit,
    // again 90000.
    const int q = (sampleCount - m_phase) / m_period;
    const long long length = static_cast<long long> (q + 1) * m_period;
    return length <= sampleCount ? static_cast<int> (length) : q * m_period;
}

// ---------------------------------------------------------------------------------------------

CDaLoopa::CDaLoopa (int bandCount, int frameSize, int hop, int sampleCount, int sampleRate)
    : m_frameSize (frameSize), m_half (frameSize / 2), m_hop (std::max (hop, 1)), m_sampleCount (sampleCount),
      m_sampleRate (sampleRate), m_binWidth (static_cast<float> (sampleRate) / frameSize)
{
    ostfInitCpuDispatch (-1);
    const float nyquist = sampleRate * 0.5f;
    int bands = std::clamp (bandCount, 0, kMaxBands);
    // Drops bands whose upper edge in COnset lies above half the sample rate: at 22050 Hz the 15
    // kHz edge is out of reach and two bands remain.
    if (bands > 2 && nyquist < 15000.0f)
        bands = nyquist < 2200.0f ? 1 : 2;
    else if (bands > 1 && nyquist < 2200.0f)
        bands = 1;
    if (nyquist < 200.0f)
        bands = 0;
    m_numBands = bands;
    // The last frame starts at (m_frames - 1) * m_hop, so its window ends inside the samples.
    // Input shorter than a frame gives 0.
    m_frames = std::max ((sampleCount - frameSize) / m_hop, 0);

    m_window.init (1, frameSize, true);
    for (int i = 0; i < frameSize; ++i)
        m_window[0][i] = static_cast<float> (
            0.42 - 0.5 * std::cos (2.0 * ostf::MathConstants<double>::pi * i / frameSize) +
            0.08 * std::cos (4.0 * ostf::MathConstants<double>::pi * i / frameSize));
    m_frame.init (1, frameSize, true);
    m_curves.init (std::max (m_numBands, 1), std::max (m_frames, 1), true);
    try
    {
        if (ostfFFTCreateInstance (&m_fft, frameSize, 1, ostfFftWindowCustom) != kOk || m_fft == nullptr)
            throw std::bad_alloc();
        m_fft->setWindow (m_window[0]);
        for (int b = 0; b < m_numBands; ++b)
            m_bands[b] = new COnset (b, m_binWidth, frameSize, m_frames);
    }
    catch (...)
    {
        // A constructor that throws gets no destructor call, so the bands and the transform are
        // released here.
        for (auto*& band : m_bands)
        {
            delete band;
            band = nullptr;
        }
        if (m_fft != nullptr)
            ostfFFTDestroyInstance (&m_fft);
        throw;
    }
}

CDaLoopa::~CDaLoopa()
{
    for (auto* band : m_bands)
        delete band;
    if (m_fft != nullptr)
        ostfFFTDestroyInstance (&m_fft);
}

// Reads m_sampleCount samples. On an early return the loop values keep what they held before.
void CDaLoopa::findLoop (const float* samples)
{
    // Without a band or a whole frame there is nothing to find.
    if (m_numBands == 0 || m_frames < 4 || samples == nullptr)
        return;
    float* frame = m_frame[0];
    for (int i = 0; i < m_frames; ++i)
    {
        m_fft->forward (frame, samples + static_cast<long long> (i) * m_hop);
        ostfMagnitude (frame, frame, m_half);
        // The upper half still holds leftovers of the transform, since only m_half magnitudes are
        // written back.
        std::memset (frame + m_half, 0, sizeof (float) * static_cast<size_t> (m_frameSize - m_half));
        for (int k = 0; k < m_half; ++k)
            if (frame[k] < 1e-37f)
                frame[k] = 0.0f;
        for (int b = 0; b < m_numBands; ++b)
        {
            const float value = m_bands[b]->addFrame (frame, i);
            // addFrame scores the frame before the one it was given, hence i - 1. It is still
            // called for frame 0 to fill the ring.
            if (i >= 1)
                m_curves[b][i - 1] = value;
        }
    }

    int best = 0;
    for (int b = 0; b < m_numBands; ++b)
    {
        // The score is a ratio, so a loud band gains nothing from its level. A band without any
        // peak scores 1.
        m_scores[b] = m_bands[b]->measurePeriodicity (m_curves[b]);
        if (m_scores[b] >= m_scores[best])
            best = b; // a later band wins a tie
    }
    COnset& band = *m_bands[best];
    // Has to come before toSamples, because findPhase folds with the period in frames.
    m_loopStart = band.findPhase (m_curves[best]) * m_hop;
    m_loopLength = band.toSamples (m_sampleCount, m_hop);
    const int period = band.getPeriod() > 0 ? band.getPeriod() : -m_hop;
    // A period counts as two beats in the lowest band, four in the next and eight in the third.
    // One second gives 120 in band 0 and 240 in band 1, which foldLoopTempo halves. Without a
    // period the negative divisor gives a negative tempo, folded to 0.
    m_tempo = static_cast<float> (std::pow (2.0, best) * 120.0 * m_sampleRate / period);
}

float foldLoopTempo (float tempo)
{
    // Also catches NaN, and keeps zero and infinity out of the loops below, which would never end
    // for them.
    if (!(tempo > 0.0f) || !std::isfinite (tempo))
        return 0.0f;
    // Halving stops above 90, so the doubling loop cannot undo it: 200 becomes 100, and 40 becomes
    // 80.
    while (tempo > 180.0f)
        tempo *= 0.5f;
    while (tempo < 50.0f)
        tempo *= 2.0f;
    return tempo;
}

float CDaLoopa::getLoopTempo()
{
    // Stores the folded value; folding it again changes nothing, so repeated calls agree.
    m_tempo = foldLoopTempo (m_tempo);
    return m_tempo;
}

// Running out of memory shows as a null out while the status stays kOk, so callers have to test
// the pointer.
int createLoopFinder (CDaLoopa*& out, int bandCount, int frameSize, int hop, int sampleCount, int sampleRate)
{
    out = nullptr;
    try
    {
        out = new CDaLoopa (bandCount, frameSize, hop, sampleCount, sampleRate);
    }
    catch (const std::bad_alloc&)
    {
        out = nullptr;
    }
    return kOk;
}

int deleteLoopFinder (CDaLoopa*& loopFinder)
{
    delete loopFinder;
    // Clears the caller's pointer, so a second call deletes null, which does nothing.
    loopFinder = nullptr;
    return kOk;
}
