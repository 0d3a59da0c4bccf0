#include <dsp/features/HarmonicSum.h>

#include <dsp/vector/VectorLib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace ostrel::Vendrall
{

namespace
{
// Peak indices are stored in 16 bits and harmonic numbers in 8 bits.
constexpr int largestPeakCount = 65535;
constexpr int largestPartialCount = 255;
constexpr int alignment = 8;

// The first index in [from, end) whose value is not below the bound (end when none), as
// std::lower_bound, but searching outwards from `from` first: the next harmonic's window usually
// starts a few peaks further on, so this costs the logarithm of that distance, not of the list.
int firstNotBelow (const float* values, int from, int end, float bound)
{
    // Most windows start within a few peaks: look there one by one first.
    const int near = std::min (from + 8, end);
    for (; from < near; ++from)
        if (!(values[from] < bound))
            return from;
    int step = 1;
    int low = from;
    while (low + step < end && values[low + step - 1] < bound)
    {
        low += step;
        step *= 2;
    }
    const int high = std::min (low + step, end);
    return static_cast<int> (std::lower_bound (values + low, values + high, bound) - values);
}

// The first index from `from` whose value is not below the bound, for a bound usually reached within
// a step or two: those steps are taken without branches, whose outcome is a coin toss here.
inline int stepWhileBelow (const float* values, int from, int end, float bound)
{
    if (end <= 0)
        return from;
    for (int s = 0; s < 2; ++s)
        from += static_cast<int> ((from < end) & (values[std::min (from, end - 1)] < bound));
    while (from < end && values[from] < bound)
        ++from;
    return from;
}

template <typename T> T* allocateZeroed (int count)
{
    const int bytes = std::max (count, 1) * static_cast<int> (sizeof (T));
    void* p = ostfMalloc (bytes, alignment);
    std::memset (p, 0, static_cast<size_t> (bytes));
    return static_cast<T*> (p);
}
} // namespace

HarmonicSumSettings::PeakPartials::~PeakPartials()
{
    if (owner)
    {
        ostfFree (peakIndices);
        ostfFree (harmonics);
    }
}

HarmonicSumSettings::~HarmonicSumSettings()
{
    releaseTables();
}

void HarmonicSumSettings::releaseTables()
{
    ostfFree (partialWeights);
    partialWeights = nullptr;
    numWeights = 0;
    if (peakPartials != nullptr)
    {
        for (int i = 0; i < numPeakPartials; ++i)
            peakPartials[i].~PeakPartials();
        ostfFree (peakPartials);
    }
    peakPartials = nullptr;
    numPeakPartials = 0;
    ostfFree (work);
    work = nullptr;
    for (void* table : {static_cast<void*> (lowerEdges), static_cast<void*> (upperEdges),
                        static_cast<void*> (scores), static_cast<void*> (stale),
                        static_cast<void*> (candidatesStart), static_cast<void*> (candidatesFill),
                        static_cast<void*> (candidatesOfPeak), static_cast<void*> (bucketFirst),
                        static_cast<void*> (windowStarts), static_cast<void*> (windowEnds)})
        ostfFree (table);
    lowerEdges = upperEdges = scores = nullptr;
    stale = nullptr;
    candidatesStart = candidatesFill = candidatesOfPeak = bucketFirst = windowStarts = windowEnds = nullptr;
    state = 0;
}

void HarmonicSumSettings::prepare (const Config& newConfig)
{
    releaseTables();
    config = newConfig;
    config.maxNumPeaks = std::clamp (config.maxNumPeaks, 0, largestPeakCount);
    config.numPartials = std::clamp (config.numPartials, 0, largestPartialCount);

    partialWeights = allocateZeroed<float> (config.numPartials);
    numWeights = config.numPartials;
    for (int k = 1; k <= numWeights; ++k)
        partialWeights[k - 1] =
            1.0f / static_cast<float> (static_cast<int> (std::sqrt (static_cast<double> (k))));

    const int n = config.maxNumPeaks;
    peakPartials = allocateZeroed<PeakPartials> (n);
    for (int i = 0; i < n; ++i)
    {
        // Counted as it goes so a failed allocation below still releases what was made.
        new (peakPartials + i) PeakPartials();
        ++numPeakPartials;
        PeakPartials& entry = peakPartials[i];
        entry.owner = true;
        entry.capacity = n - i;
        entry.peakIndices = allocateZeroed<std::uint16_t> (entry.capacity);
        entry.harmonics = allocateZeroed<std::uint8_t> (entry.capacity);
    }

    work = allocateZeroed<float> (n);
    lowerEdges = allocateZeroed<float> (config.numPartials);
    upperEdges = allocateZeroed<float> (config.numPartials);
    scores = allocateZeroed<float> (n);
    stale = allocateZeroed<bool> (n);
    candidatesStart = allocateZeroed<int> (n + 1);
    candidatesFill = allocateZeroed<int> (n);
    // Every candidate has at most one entry per partial.
    candidatesOfPeak = allocateZeroed<int> (n * std::max (config.numPartials, 1));
    bucketFirst = allocateZeroed<int> (n + 1);
    windowStarts = allocateZeroed<int> (config.numPartials);
    windowEnds = allocateZeroed<int> (config.numPartials);
    state = 1;
}

void HarmonicSumSettings::calculate (const Vector<float>& frequencies, const Vector<float>& magnitudes,
                                     Vector<float>& harmonicSums)
{
    if (state != 1)
        return;
    const int n = std::min (
        {frequencies.getLength(), magnitudes.getLength(), harmonicSums.getLength(), config.maxNumPeaks});
    if (n <= 0)
        return;
    const float* f = frequencies.getData();

    int first = 0;
    while (first < n && !(f[first] >= config.minF0FrequencyInHz))
        ++first;
    if (first == n)
        return;
    int c = first;
    while (c < n && !(f[c] > config.maxF0FrequencyInHz))
        ++c;
    if (c == first)
        return;
    // Without a peak above the highest fundamental the top peak has no room for harmonics, so
    // it is no candidate unless it is the only peak.
    const int last = c < n ? c - 1 : std::max (n - 2, 0);

    const float q =
        static_cast<float> (std::pow (2.0, static_cast<double> (config.toleranceInCents) / 1200.0));

    // Where each window's search starts: the peaks of every bucket below the window's lower edge lie
    // below that edge, since the bucket number never decreases with the frequency. A window then
    // costs a step or two instead of a search through the list.
    const float top = f[n - 1];
    const bool bucketed = top > 0.0f && std::isfinite (top);
    // As many buckets as peaks.
    const int numBuckets = n;
    const float bucketsPerHz = bucketed ? static_cast<float> (numBuckets) / top : 0.0f;
    const auto bucketOf = [numBuckets, bucketsPerHz] (float hz)
    {
        const float b = hz * bucketsPerHz;
        return b >= static_cast<float> (numBuckets) ? numBuckets : (b > 0.0f ? static_cast<int> (b) : 0);
    };
    if (bucketed)
    {
        int peak = 0;
        for (int b = 0; b <= numBuckets; ++b)
        {
            while (peak < n && bucketOf (f[peak]) < b)
                ++peak;
            bucketFirst[b] = peak;
        }
    }

    for (int i = first; i <= last; ++i)
    {
        // The edges first, in a loop of their own: its divisions overlap, which they cannot inside the
        // search's hard-to-predict branches.
        for (int j = 0; j < config.numPartials; ++j)
        {
            const float g = static_cast<float> (j + 1) * f[i];
            lowerEdges[j] = g / q;
            upperEdges[j] = g * q;
        }
        PeakPartials& entry = peakPartials[i];
        entry.count = 0;
        int k = i;
        if (bucketed)
        {
            // Each window's first peaks looked up on their own, so the lookups do not wait on one
            // another; the walk below then only takes the later of those and where it stands. The
            // list ascends, so the first peak not below an edge at or after k is the later of k and
            // the first such peak of the whole list.
            const auto firstNotBelowFromBucket = [&] (float bound)
            { return stepWhileBelow (f, bucketFirst[bucketOf (bound)], n, bound); };
            for (int j = 0; j < config.numPartials; ++j)
            {
                windowStarts[j] = firstNotBelowFromBucket (lowerEdges[j]);
                windowEnds[j] = firstNotBelowFromBucket (upperEdges[j]);
            }
            for (int j = 0; j < config.numPartials; ++j)
            {
                k = std::max (k, windowStarts[j]);
                if (k == n)
                    break;
                // Only a peak inside the window counts; the next peak above it may belong to a
                // higher harmonic.
                if (!(f[k] < upperEdges[j]))
                    continue;
                entry.peakIndices[entry.count] = static_cast<std::uint16_t> (k);
                entry.harmonics[entry.count] = static_cast<std::uint8_t> (j);
                ++entry.count;
                k = std::max (k, windowEnds[j]);
            }
            continue;
        }
        for (int j = 0; j < config.numPartials; ++j)
        {
            const float lower = lowerEdges[j];
            const float upper = upperEdges[j];
            // The frequencies ascend, so the first peak of the window lies at or after k.
            k = firstNotBelow (f, k, n, lower);
            if (k == n)
                break;
            if (!(f[k] < upper))
                continue;
            entry.peakIndices[entry.count] = static_cast<std::uint16_t> (k);
            entry.harmonics[entry.count] = static_cast<std::uint8_t> (j);
            ++entry.count;
            k = stepWhileBelow (f, k, n, upper);
        }
    }

    // Which candidates hold each peak among their partials.
    std::fill (candidatesStart, candidatesStart + n + 1, 0);
    for (int i = first; i <= last; ++i)
        for (int e = 0; e < peakPartials[i].count; ++e)
            ++candidatesStart[peakPartials[i].peakIndices[e] + 1];
    for (int k = 0; k < n; ++k)
    {
        candidatesStart[k + 1] += candidatesStart[k];
        candidatesFill[k] = candidatesStart[k];
    }
    for (int i = first; i <= last; ++i)
        for (int e = 0; e < peakPartials[i].count; ++e)
            candidatesOfPeak[candidatesFill[peakPartials[i].peakIndices[e]]++] = i;

    harmonicSums.setZero();
    std::memcpy (work, magnitudes.getData(), sizeof (float) * static_cast<size_t> (n));
    const float energy = magnitudes.getSection (0, n).sum();
    const float stopLevel = energy * config.thresholdFactor;
    float* sums = harmonicSums.getData();

    for (int i = first; i <= last; ++i)
        stale[i] = true;
    // Each score is its own sum in its own order; scoring four candidates side by side only lets the
    // four sums proceed at once.
    const auto rescoreStale = [&]
    {
        int lanes[4];
        int numLanes = 0;
        const auto flush = [&]
        {
            float acc[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            int common = peakPartials[lanes[0]].count;
            for (int l = 1; l < numLanes; ++l)
                common = std::min (common, peakPartials[lanes[l]].count);
            if (numLanes == 4)
            {
                const PeakPartials& a = peakPartials[lanes[0]];
                const PeakPartials& b = peakPartials[lanes[1]];
                const PeakPartials& c = peakPartials[lanes[2]];
                const PeakPartials& d = peakPartials[lanes[3]];
                for (int e = 0; e < common; ++e)
                {
                    acc[0] += partialWeights[a.harmonics[e]] * work[a.peakIndices[e]];
                    acc[1] += partialWeights[b.harmonics[e]] * work[b.peakIndices[e]];
                    acc[2] += partialWeights[c.harmonics[e]] * work[c.peakIndices[e]];
                    acc[3] += partialWeights[d.harmonics[e]] * work[d.peakIndices[e]];
                }
            }
            else
            {
                common = 0;
            }
            for (int l = 0; l < numLanes; ++l)
            {
                const PeakPartials& entry = peakPartials[lanes[l]];
                float score = acc[l];
                for (int e = common; e < entry.count; ++e)
                    score += partialWeights[entry.harmonics[e]] * work[entry.peakIndices[e]];
                scores[lanes[l]] = score;
                stale[lanes[l]] = false;
            }
            numLanes = 0;
        };
        for (int i = first; i <= last; ++i)
        {
            if (!stale[i])
                continue;
            lanes[numLanes++] = i;
            if (numLanes == 4)
                flush();
        }
        if (numLanes > 0)
            flush();
    };

    // What is left only shrinks by what each round takes, so it is kept up to date instead of being
    // summed over every peak again in each round.
    float remaining = energy;
    for (int round = 0; round < config.numIterations; ++round)
    {
        if (!(remaining > stopLevel))
            break;

        // A score is recomputed whole, in the same order, so it is the same number a full recomputation
        // would give; the others' partials did not change.
        rescoreStale();
        int winner = -1;
        float best = 0.0f;
        for (int i = first; i <= last; ++i)
        {
            if (scores[i] > best) // strictly: the lower index keeps a tie
            {
                best = scores[i];
                winner = i;
            }
        }
        // Nothing changes without a winner, so no later round can find one.
        if (winner < 0)
            break;

        const PeakPartials& entry = peakPartials[winner];
        float taken = 0.0f;
        for (int e = 0; e < entry.count; ++e)
        {
            const int k = entry.peakIndices[e];
            const float removed = work[k] * config.partialReduction;
            work[k] -= removed;
            taken += removed;
            for (int c = candidatesStart[k]; c < candidatesStart[k + 1]; ++c)
                stale[candidatesOfPeak[c]] = true;
        }
        sums[winner] += taken;
        remaining -= taken;
    }
}

} // namespace ostrel::Vendrall
