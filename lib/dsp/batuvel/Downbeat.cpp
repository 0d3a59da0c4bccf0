#include <dsp/batuvel/Downbeat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>

using namespace ostBatuvel;

CDownbeat::CDownbeat (int sampleRate, int channels, int reserved)
    : m_sampleRate (sampleRate), m_channels (channels), m_reserved (reserved)
{
    ostfInitCpuDispatch (-1);
    m_positions.init (1, kInitialBeats, true);
    m_work.init (4, kWorkLength, true);
    m_similarity.init (2, 1024, true);
    m_channelPointers.init (1, channels, true);
    if (CBassIntensity::createInstance (m_bass, sampleRate, channels, 100.0f, 0.08f) != kOk ||
        CChroma::createInstance (m_chroma, sampleRate, channels) != kOk)
    {
        CBassIntensity::destroyInstance (m_bass);
        CChroma::destroyInstance (m_chroma);
        throw std::bad_alloc();
    }
}

CDownbeat::~CDownbeat()
{
    CBassIntensity::destroyInstance (m_bass);
    CChroma::destroyInstance (m_chroma);
}

int CDownbeat::createInstance (CDownbeat*& out, int sampleRate, int channels, int reserved)
{
    out = nullptr;
    if (sampleRate < kMinSampleRate)
        return kBadSampleRate;
    if (channels <= 0)
        return kBadChannelCount;
    try
    {
        out = new CDownbeat (sampleRate, channels, reserved);
    }
    catch (const std::bad_alloc&)
    {
        return kNoMemory;
    }
    return kOk;
}

int CDownbeat::destroyInstance (CDownbeat*& instance)
{
    if (instance == nullptr)
        return kBadArgument;
    delete instance;
    instance = nullptr;
    return kOk;
}

int CDownbeat::setBassWeight (float weight)
{
    m_bassWeight = weight;
    return kOk;
}

int CDownbeat::setBeats (const BeatMark* marks, int count)
{
    if (marks == nullptr || count < 0)
        return kBadArgument;
    if (count == 0)
        return kOk;
    if (count > m_positions.getLength())
        m_positions.init (1, count, true);
    for (int i = 0; i < count; ++i)
        m_positions[0][i] = marks[i].position;
    m_numBeats = count;
    m_bass->setBeats (m_positions[0], m_numBeats, m_work[kBass], m_work.getLength());
    m_beatsPresent = true;
    return reset();
}

int CDownbeat::reset()
{
    if (!m_beatsPresent)
        return kOk;
    m_rangeSet = false;
    m_rangeComplete = false;
    m_resultReady = false;
    m_rangeStart = 0;
    m_rangeLength = 0;
    m_gridLength = 0;
    m_lastBeat = 0;
    m_currentBeat = 0;
    m_gridStep = 0.0f;
    m_nextBoundary = -1;
    for (int row = 0; row < 4; ++row)
        std::memset (m_work[row], 0, sizeof (float) * static_cast<size_t> (m_work.getLength()));
    std::fill (std::begin (m_newChroma), std::end (m_newChroma), 0.0f);
    std::fill (std::begin (m_previousChroma), std::end (m_previousChroma), 0.0f);
    m_bass->reset();
    m_chroma->reset();
    return kOk;
}

int CDownbeat::ensureWorkLength (int length)
{
    if (length <= m_work.getLength())
        return kOk;
    int status = kOk;
    try
    {
        m_work.init (4, length, true);
    }
    catch (const std::bad_alloc&)
    {
        // Too long for memory: the range is refused, the ordinary arrays are restored.
        status = kBadArgument;
        m_work.init (4, kWorkLength, true);
    }
    m_bass->setBeats (m_positions[0], m_numBeats, m_work[kBass], m_work.getLength());
    return status;
}

int CDownbeat::setRange (int startSample, int length)
{
    if (!m_beatsPresent)
        return kNotYetPossible;
    if (startSample < 0 || length < 0)
        return kBadArgument;
    if (length == 0)
        return kOk;
    reset();
    m_rangeStart = startSample;
    m_rangeLength = length;
    m_position = startSample;
    const int* p = m_positions[0];
    const long long end = static_cast<long long> (startSample) + length;
    m_firstBeat = static_cast<int> (std::upper_bound (p, p + m_numBeats, startSample) - p);
    m_lastBeat = static_cast<int> (std::lower_bound (p, p + m_numBeats, end) - p) - 1;
    m_currentBeat = m_firstBeat;
    m_nextBoundary = m_firstBeat + 1 <= m_lastBeat ? p[m_firstBeat + 1] : end;
    m_bass->setRange (length, startSample, m_firstBeat);
    m_rangeSet = true;
    return prepareGrid();
}

int CDownbeat::prepareGrid()
{
    if (!m_rangeSet || m_lastBeat <= m_firstBeat)
        return kNotYetPossible;
    const float fs = static_cast<float> (m_sampleRate);
    const int* p = m_positions[0];

    const int shortest = static_cast<int> (fs * 0.01f);
    const int longest = static_cast<int> (fs * 1000.0f);
    int lo = 0, hi = 0;
    bool any = false;
    for (int i = m_firstBeat; i < m_lastBeat && i + 1 < m_numBeats; ++i)
    {
        const int delta = p[i + 1] - p[i];
        if (delta < shortest || delta > longest)
            continue;
        lo = any ? std::min (lo, delta) : delta;
        hi = any ? std::max (hi, delta) : delta;
        any = true;
    }

    float step = fs / 32.0f;
    const int bins = any ? static_cast<int> ((hi - lo) / (fs * 0.001f) + 0.99f) : 0;
    if (any && bins == 0)
    {
        step = hi > 1 ? static_cast<float> (hi) : fs / 32.0f;
    }
    else if (any)
    {
        // Histogram of the intervals in 1 ms bins; the subdivision search then looks for the
        // finest interval that still holds a good share of the intervals.
        const int status = ensureWorkLength (bins + 1);
        if (status != kOk)
            return status;
        float* histogram = m_work[kCombined];
        std::memset (histogram, 0, sizeof (float) * static_cast<size_t> (bins + 1));
        const float width = static_cast<float> (hi - lo);
        int mode = 0;
        float highest = 0.0f;
        for (int i = m_firstBeat; i < m_lastBeat && i + 1 < m_numBeats; ++i)
        {
            const int delta = p[i + 1] - p[i];
            if (delta < shortest || delta > longest)
                continue;
            const int bin = static_cast<int> ((delta - lo) * static_cast<float> (bins) / width);
            histogram[bin] += 1.0f;
            if (histogram[bin] > highest)
            {
                highest = histogram[bin];
                mode = bin;
            }
        }
        const float r = mode * width / bins + lo;
        float t = r;
        const float share = std::floor (highest / 3.0f);
        for (int m = 2; m <= 16; ++m)
        {
            const int e = static_cast<int> ((r / m - lo) * bins / width + 0.5f);
            if (e < 0)
                break;
            float v = 0.0f;
            for (int bin = std::max (0, e - 2); bin <= std::min (bins, e + 2); ++bin)
                if (histogram[bin] >= share && histogram[bin] >= v)
                {
                    t = bin * width / bins + lo;
                    v = histogram[std::min (e, bins)];
                }
        }
        step = t;
        std::memset (histogram, 0, sizeof (float) * static_cast<size_t> (bins + 1));
    }
    // At most 31.25 ms per grid step.
    while (step > fs / 32.0f)
        step *= 0.5f;

    m_gridStep = step;
    m_gridLength = static_cast<int> (std::ceil ((p[m_lastBeat] - p[m_firstBeat]) / step) + 1);
    m_minLag = static_cast<int> (static_cast<double> (fs * 0.75f / step) + 0.5) - 1;
    m_maxLag = static_cast<int> (static_cast<double> (fs * 4.0f / step) + 0.5) - 1;
    return ensureWorkLength (std::max (m_gridLength, m_lastBeat - m_firstBeat + 1));
}

int CDownbeat::process (const float* const* channels, int frames)
{
    if (!m_rangeSet)
        return kNotYetPossible;
    if (m_lastBeat <= m_firstBeat || m_rangeComplete)
        return kOk;
    if (channels == nullptr || frames < 0 || frames > kMaxBlock)
        return kBadArgument;
    for (int c = 0; c < m_channels; ++c)
        if (channels[c] == nullptr)
            return kBadArgument;
    if (frames == 0)
        return kOk;

    const long long end = static_cast<long long> (m_rangeStart) + m_rangeLength;
    int n = frames;
    bool reachesEnd = false;
    if (m_position + n >= end)
    {
        n = static_cast<int> (std::max (end - m_position, 0LL));
        reachesEnd = true;
    }

    const float w = m_bassWeight;
    const int* p = m_positions[0];
    float** chunk = m_channelPointers[0];
    int offset = 0;
    while (offset < n && !m_rangeComplete)
    {
        long long length = n - offset;
        if (m_nextBoundary > m_position)
            length = std::min (length, m_nextBoundary - m_position);
        const int count = static_cast<int> (length);

        if (w < 1.0f)
        {
            // Harmonic change measures the audio from the current beat on.
            const long long skip =
                std::clamp (static_cast<long long> (p[m_currentBeat]) - m_position, 0LL, length);
            for (int c = 0; c < m_channels; ++c)
                chunk[c] = const_cast<float*> (channels[c]) + offset + skip;
            m_chroma->process (chunk, count - static_cast<int> (skip));
        }
        if (w > 0.0f)
        {
            for (int c = 0; c < m_channels; ++c)
                chunk[c] = const_cast<float*> (channels[c]) + offset;
            const int status = m_bass->process (chunk, count);
            if (status != kOk)
                return status;
        }
        m_position += length;
        offset += count;
        if (m_position >= m_nextBoundary)
            finishBeat();
    }
    if (reachesEnd)
        m_rangeComplete = true;
    return kOk;
}

void CDownbeat::finishBeat()
{
    if (m_bassWeight < 1.0f)
    {
        m_chroma->getChroma (m_newChroma);
        const int slot = m_currentBeat - m_firstBeat;
        float change = 0.0f;
        if (m_currentBeat != m_firstBeat)
        {
            float sum = 0.0f;
            for (int k = 0; k < 12; ++k)
                sum += (m_newChroma[k] - m_previousChroma[k]) * (m_newChroma[k] - m_previousChroma[k]);
            change = std::sqrt (sum / 12.0f);
        }
        if (slot >= 0 && slot < m_work.getLength())
            m_work[kHarmonic][slot] = change;
        std::memcpy (m_previousChroma, m_newChroma, sizeof (m_newChroma));
    }
    ++m_currentBeat;
    const long long end = static_cast<long long> (m_rangeStart) + m_rangeLength;
    m_nextBoundary = m_currentBeat < m_lastBeat ? m_positions[0][m_currentBeat + 1] : end;
    if (m_currentBeat >= m_numBeats - 1)
        m_rangeComplete = true;
}

void CDownbeat::renderGrid (float* feature) const
{
    // The per-beat values become a curve on the grid: from each beat the value falls linearly to
    // 0 at the midpoint to the next beat and rises from there to the next beat's value. The
    // curve overwrites the per-beat values, so they are read before being covered.
    const int* p = m_positions[0];
    float* curve = m_work[kCombined];
    std::memset (curve, 0, sizeof (float) * static_cast<size_t> (m_gridLength));
    int c = 0;
    float d = 0.0f;
    for (int j = m_firstBeat; j <= m_lastBeat; ++j)
    {
        const int g = static_cast<int> ((p[j] - p[m_firstBeat]) / m_gridStep + 0.5f);
        const float h = j < m_lastBeat ? feature[j - m_firstBeat] : 0.0f;
        const float halfSpan = (g - c) * 0.5f;
        const int middle = static_cast<int> (std::floor (halfSpan + c));
        for (int i = c; i <= middle && i < m_gridLength; ++i)
        {
            const float numerator = (i - c) * (0.0f - d);
            curve[i] = d + (numerator == 0.0f ? 0.0f : numerator / halfSpan);
        }
        const int rise = middle + 1;
        for (int i = rise; i <= g && i < m_gridLength; ++i)
            curve[i] = g == rise ? h : (i - rise) * h / (g - rise);
        c = g;
        d = h;
    }
    float largest = 0.0f;
    for (int i = 0; i < m_gridLength; ++i)
        largest = std::max (largest, curve[i]);
    for (int i = 0; i < m_gridLength; ++i)
        feature[i] = largest > 0.0f ? curve[i] / largest : curve[i];
}

void CDownbeat::lagSimilarity (const float* x, float* similarity, bool on) const
{
    const int n = m_maxLag - m_minLag + 1;
    for (int l = 0; l < n; ++l)
    {
        const int lag = m_minLag + l;
        const int span = m_gridLength - lag;
        if (!on || span <= 0)
        {
            similarity[l] = 0.0f;
            continue;
        }
        float sum = 0.0f;
        for (int j = 0; j < span; ++j)
            sum += 1.0f - std::fabs (x[j] - x[j + lag]);
        similarity[l] = sum / static_cast<float> (span);
    }
}

namespace
{
void standardise (float* x, int n)
{
    double mean = 0.0;
    for (int i = 0; i < n; ++i)
        mean += x[i];
    mean /= std::max (n, 1);
    double squares = 0.0;
    for (int i = 0; i < n; ++i)
        squares += (x[i] - mean) * (x[i] - mean);
    const double deviation = n > 1 ? std::sqrt (squares / (n - 1)) : 0.0;
    for (int i = 0; i < n; ++i)
    {
        double v = x[i] - mean;
        if (deviation > 0.0)
            v /= deviation;
        x[i] = static_cast<float> (std::max (v, 0.0));
    }
}

// Teeth whose rise above their neighbours is at most this many ripples of the comb, and small
// beside the similarity's range of 0 to 1, are a tie. The teeth of the odd metres the generated songs
// have stand at least 0.03 and 3 ripples above their neighbours; a comb flat between one and two bars
// shows teeth of 0.005 and 2 ripples.
constexpr float kTieRipples = 3.0f;
constexpr float kTieRise = 0.015f;
// A bar peak that tops the peak at half its lag by no more than one ripple and this much is a tie:
// two bars of a 4/4 song with a figure across the bar lines stand 0.002 above one bar, while one bar
// of 4/4 stands 0.007 and more above half a bar.
constexpr float kBarTieRipples = 1.0f;
constexpr float kBarTieRise = 0.005f;
// The shorter period of a tie is a bar only when four beats in it make a tempo the tracker keeps
// (quarter notes per minute); a shorter one is half a bar, which ties with the bar as often.
constexpr double kFastestFourBeatTempo = 165.0;

// How much the enhanced comb wanders from one lag to the next between the bar lag and its double
// (or half): the median step, which the comb's smooth slopes and its noise set, not its few teeth.
// `steps` holds at least `span` values of scratch.
float combRipple (const float* enhanced, int base, int span, int last, float* steps)
{
    int count = 0;
    for (int l = base + 1; l <= base + span && l <= last; ++l)
        steps[count++] = std::fabs (enhanced[l] - enhanced[l - 1]);
    if (count == 0)
        return 0.0f;
    std::nth_element (steps, steps + count / 2, steps + count);
    return steps[count / 2];
}
} // namespace

int CDownbeat::analyse()
{
    if (!m_rangeSet || !m_rangeComplete || m_lastBeat <= m_firstBeat)
        return kNotYetPossible;

    const float w = m_bassWeight;
    const bool chromaOn = w < 1.0f;
    const bool bassOn = w > 0.0f;
    if (chromaOn)
        renderGrid (m_work[kHarmonic]);
    if (bassOn)
        renderGrid (m_work[kBass]);

    const int n = m_maxLag - m_minLag + 1;
    if (n < 1)
        return kNoDownbeatResult;
    if (n > m_similarity.getLength())
    {
        try
        {
            m_similarity.init (2, n, true);
        }
        catch (const std::bad_alloc&)
        {
            m_similarity.init (2, 1024, true);
            return kNoMemory;
        }
    }
    float* simChroma = m_similarity[0];
    float* simBass = m_similarity[1];
    lagSimilarity (m_work[kHarmonic], simChroma, chromaOn);
    lagSimilarity (m_work[kBass], simBass, bassOn);

    // Bar period: the similarity comb, enhanced by its values at half and twice each lag.
    float* comb = m_work[kCombined];
    float* enhanced = m_work[kEnhanced];
    float combMax = 0.0f;
    int combArg = 0;
    for (int l = 0; l < n; ++l)
    {
        comb[l] = (1.0f - w) * simChroma[l] + w * simBass[l];
        if (l == 0 || comb[l] > combMax)
        {
            combMax = comb[l];
            combArg = l;
        }
    }
    float smallest = 1e31f;
    for (int l = 0; l < n; ++l)
    {
        const int lag = m_minLag + l;
        const int halfIndex = static_cast<int> (std::round (lag * 0.5 - m_minLag));
        const int doubleIndex = static_cast<int> (2.0 * lag + 0.5) - m_minLag;
        const bool doubleInRange = doubleIndex <= m_maxLag - m_minLag;
        float c = 0.0f;
        if (halfIndex < 0)
            c = doubleInRange ? comb[doubleIndex] : 0.0f;
        else
        {
            c = comb[halfIndex];
            if (doubleInRange && comb[doubleIndex] > c)
                c = comb[doubleIndex];
        }
        enhanced[l] = comb[l] + 0.5f * c;
        smallest = std::min (smallest, enhanced[l]);
    }
    int peak = 0;
    float peakValue = 0.0f;
    for (int l = 1; l + 1 < n; ++l)
        if (enhanced[l] >= enhanced[l - 1] && enhanced[l] >= enhanced[l + 1] && enhanced[l] > peakValue)
        {
            peakValue = enhanced[l];
            peak = l;
        }
    // Music that repeats every bar repeats every two bars as well, so the similarity at two bars
    // stands about as high as at one, and a hair above it when the chords or the figures run over
    // longer spans: a bar peak that tops the peak at half its lag by no more than the comb's ripple
    // is a tie, and the shorter period is the bar.
    if (peakValue > 0.0f && 2 * n <= m_work.getLength())
    {
        const int half = static_cast<int> (std::lround ((m_minLag + peak) * 0.5)) - m_minLag;
        int shorter = 0;
        for (int l = std::max (1, half - 2); l <= std::min (n - 2, half + 2); ++l)
            if (enhanced[l] >= enhanced[l - 1] && enhanced[l] >= enhanced[l + 1] &&
                (shorter == 0 || enhanced[l] > enhanced[shorter]))
                shorter = l;
        const double shortestBar = 4.0 * 60.0 * m_sampleRate / kFastestFourBeatTempo;
        if (shorter > 0 && (m_minLag + shorter) * static_cast<double> (m_gridStep) >= shortestBar)
        {
            const float rise = peakValue - enhanced[shorter];
            // The enhanced row is as long as the grid and holds the comb's n values: the rest is free.
            const float ripple = combRipple (enhanced, shorter, peak - shorter, n - 1, enhanced + n);
            if (rise <= kBarTieRipples * ripple && rise < kBarTieRise)
            {
                peak = shorter;
                peakValue = enhanced[shorter];
            }
        }
    }
    const float strength = peakValue > 0.0f ? peakValue : 0.5f * combMax;
    const int winner = peakValue > 0.0f ? peak : combArg;
    const int barLength = static_cast<int> ((m_minLag + winner) * m_gridStep + 0.5f);

    // Beats per bar: comb teeth between the bar lag and its double (or half).
    int beatsPerBar = 1;
    {
        const int last = n - 1;
        auto at = [last] (int i) { return std::clamp (i, 0, last); };
        int f = m_minLag + 2 * peak;
        const int g = static_cast<int> ((m_minLag + peak) * 0.5 - m_minLag + 0.5);
        if (f > m_maxLag - m_minLag)
            f = g;
        else if (g > 0 && enhanced[at (g)] > enhanced[at (f)])
            f = g;
        f = std::max (f, 0);
        const int base = std::min (peak, f);
        const int span = std::abs (f - peak);
        float bestScore = 0.0f, bestRise = 0.0f;
        for (int m = 2; m <= 8 && span > 0; ++m)
        {
            const float k = static_cast<float> (span) / m;
            const int width = static_cast<int> (std::max (2.0f, k * 0.5f + 0.5f));
            const int hw = width / 2;
            float sum = 0.0f, rise = 0.0f;
            for (int j = 1; j < m; ++j)
            {
                const int o = static_cast<int> (j * k + 0.5f);
                const int x = at (base + o);
                const int left = at (base + o - hw);
                const int right = at (base + (o + hw) % span);
                const float enhancedRise =
                    std::min (enhanced[x] - enhanced[left], enhanced[x] - enhanced[right]);
                const float combRise = std::min (comb[x] - comb[left], comb[x] - comb[right]);
                if (enhancedRise > 0.0f || combRise > 0.0f)
                {
                    sum += enhanced[x] - smallest + 1.0f;
                    rise = std::max ({rise, enhancedRise, combRise});
                }
            }
            const float score = sum / m;
            if (score > bestScore)
            {
                bestScore = score;
                bestRise = rise;
                beatsPerBar = m;
            }
        }
        // Each counted tooth weighs at least 1 however little it stands out, so on a comb that is
        // flat between one and two bars a reading of 3, 5, 6 or 7 can win on teeth a thousandth
        // above their neighbours. Teeth no higher above their neighbours than the comb's own ripple are a
        // tie, and a tie is read as four beats: the metre most songs have.
        if (beatsPerBar != 1 && beatsPerBar != 2 && beatsPerBar != 4 && beatsPerBar != 8 && span > 0 &&
            2 * n <= m_work.getLength())
        {
            // The enhanced row is as long as the grid and holds the comb's n values: the rest is free.
            const float ripple = combRipple (enhanced, base, span, last, enhanced + n);
            if (bestRise <= kTieRipples * ripple && bestRise < kTieRise)
                beatsPerBar = 4;
        }
    }

    // Downbeat phase over two bar lengths of the combined curve.
    standardise (simChroma, n);
    standardise (simBass, n);
    float chromaWeight = 0.5f, bassWeight = 0.5f;
    if (simChroma[winner] + simBass[winner] > 0.0f)
    {
        chromaWeight = 1.0f - w;
        bassWeight = w;
    }
    float* curve = m_work[kCombined];
    for (int i = 0; i < m_gridLength; ++i)
        curve[i] = chromaWeight * m_work[kHarmonic][i] + bassWeight * m_work[kBass][i];

    const int period = 2 * (m_minLag + winner);
    if (period < 1)
        return kNoDownbeatResult;
    static constexpr float kWindow[5] = {0.25f, 0.75f, 1.0f, 0.75f, 0.25f};
    static constexpr float kWindowEnergy = 2.25f; // sum of the squared window values
    const int lowest = static_cast<int> (0.1f * m_gridLength);
    const int highest = static_cast<int> (0.9f * m_gridLength);
    float bestScore = 0.0f;
    int bestPosition = 0;
    for (int phase = 0; phase < period; ++phase)
    {
        float sum = 0.0f, best = 0.0f;
        int count = 0, position = 0;
        bool started = false;
        for (int f = phase; f < m_gridLength; f += period)
        {
            if (!(f > 2 && f < m_gridLength - 2))
                continue;
            if (!started && curve[f] == 0.0f)
                continue;
            started = true;
            float h = 0.0f;
            for (int t = 0; t < 5; ++t)
                h += kWindow[t] * curve[f - 2 + t];
            sum += h;
            ++count;
            if (h > best && f > lowest && f < highest)
            {
                best = h;
                position = f;
            }
        }
        const float score = count > 0 ? sum / ((count + 1) * kWindowEnergy) : 0.0f;
        if (score > bestScore)
        {
            bestScore = score;
            bestPosition = position;
        }
    }

    m_result.barLength = barLength;
    m_result.strength = strength;
    m_result.downbeatPosition =
        m_positions[0][m_firstBeat] + static_cast<int> (bestPosition * m_gridStep + 0.5f);
    m_result.confidence = std::min (1.0f, bestScore);
    m_result.beatsPerBar = beatsPerBar;
    m_resultReady = true;
    return kOk;
}

int CDownbeat::getResult (DownbeatResult* result) const
{
    if (!m_resultReady)
        return kNotYetPossible;
    if (result == nullptr)
        return kBadArgument;
    *result = m_result;
    return kOk;
}
