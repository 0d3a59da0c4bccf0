#include <dsp/features/HarmonicSum.h>

#include <dsp/features/HarmonicSumKernels.h>
#include <dsp/vector/VectorLib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace ostrel::Vendrall
{

namespace
{
// Peak indices are stored in 16 bits and harmonic numbers in 8 bits.
constexpr int largestPeakCount = 65535;
constexpr int largestPartialCount = 255;
constexpr int alignment = 16;
// Frequency buckets per peak: fine enough that a bucket rarely holds more than one peak of a spectrum's
// list, so a window's first peak is one step from its bucket's first peak.
constexpr int bucketsPerPeak = 2;
constexpr int candidatesPerWord = 64;

inline int countTrailingZeros (std::uint64_t bits)
{
    return __builtin_ctzll (bits);
}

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
// a step: that step is taken without a branch, whose outcome is a coin toss here.
inline int stepWhileBelow (const float* values, int from, int end, float bound)
{
    if (end <= 0)
        return from;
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
    std::free (partialIndexBlock);
    std::free (partialHarmonicBlock);
    partialIndexBlock = nullptr;
    partialHarmonicBlock = nullptr;
    ostfFree (work);
    work = nullptr;
    for (void* table :
         {static_cast<void*> (lowerEdges), static_cast<void*> (upperEdges), static_cast<void*> (scores),
          static_cast<void*> (stale), static_cast<void*> (candidatesStart),
          static_cast<void*> (candidatesFill), static_cast<void*> (candidatesOfPeak),
          static_cast<void*> (bucketFirst), static_cast<void*> (windowStarts),
          static_cast<void*> (windowEnds), static_cast<void*> (lowerBuckets),
          static_cast<void*> (upperBuckets), static_cast<void*> (entryPeaks),
          static_cast<void*> (entryWeights), static_cast<void*> (candidateBitsOfPeak)})
        ostfFree (table);
    lowerEdges = upperEdges = scores = entryWeights = nullptr;
    stale = nullptr;
    candidatesStart = candidatesFill = candidatesOfPeak = bucketFirst = windowStarts = windowEnds = nullptr;
    lowerBuckets = upperBuckets = entryPeaks = nullptr;
    candidateBitsOfPeak = nullptr;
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
    // Every entry's arrays lie in two zeroed blocks: one allocation each instead of two per entry, and
    // the pages that no calculation reaches (most of them: a candidate fills at most numPartials entries)
    // are never touched. Each entry has one element more than its capacity: the search writes each
    // window's peak before it knows whether the peak lies inside, and counts it only then.
    const std::size_t slots =
        static_cast<std::size_t> (n) * static_cast<std::size_t> (n + 1) / 2 + static_cast<std::size_t> (n);
    partialIndexBlock =
        static_cast<std::uint16_t*> (std::calloc (std::max<std::size_t> (slots, 1), sizeof (std::uint16_t)));
    partialHarmonicBlock = static_cast<std::uint8_t*> (std::calloc (std::max<std::size_t> (slots, 1), 1));
    if (partialIndexBlock == nullptr || partialHarmonicBlock == nullptr)
    {
        releaseTables();
        throw std::bad_alloc();
    }
    peakPartials = allocateZeroed<PeakPartials> (n);
    std::size_t offset = 0;
    for (int i = 0; i < n; ++i)
    {
        new (peakPartials + i) PeakPartials();
        ++numPeakPartials;
        PeakPartials& entry = peakPartials[i];
        entry.capacity = n - i;
        entry.peakIndices = partialIndexBlock + offset;
        entry.harmonics = partialHarmonicBlock + offset;
        offset += static_cast<std::size_t> (entry.capacity) + 1;
    }

    // The window tables are filled four partials at a time.
    const int partialSlots = (config.numPartials + 3) / 4 * 4;
    // One cell more than the peaks, always 0: the padding of the partial rows reads it.
    work = allocateZeroed<float> (n + 1);
    lowerEdges = allocateZeroed<float> (partialSlots);
    upperEdges = allocateZeroed<float> (partialSlots);
    scores = allocateZeroed<float> (n);
    stale = allocateZeroed<bool> (n);
    candidatesStart = allocateZeroed<int> (n + 1);
    candidatesFill = allocateZeroed<int> (n);
    // Every candidate has at most one entry per partial.
    candidatesOfPeak = allocateZeroed<int> (n * std::max (config.numPartials, 1));
    bucketFirst = allocateZeroed<int> (bucketsPerPeak * n + 2);
    windowStarts = allocateZeroed<int> (partialSlots);
    windowEnds = allocateZeroed<int> (partialSlots);
    lowerBuckets = allocateZeroed<int> (partialSlots);
    upperBuckets = allocateZeroed<int> (partialSlots);
    // A row per candidate, four candidates' rows interleaved (entry e of the four lies side by side),
    // the last group's lanes without a candidate padding.
    const int rowGroups = (n + 3) / 4;
    entryPeaks = allocateZeroed<int> (rowGroups * 4 * std::max (config.numPartials, 1));
    entryWeights = allocateZeroed<float> (rowGroups * 4 * std::max (config.numPartials, 1));
    candidateBitsOfPeak = allocateZeroed<std::uint64_t> (n);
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
    int first = 0, last = 0;
    if (!findCandidates (f, n, first, last))
        return;
    const float q =
        static_cast<float> (std::pow (2.0, static_cast<double> (config.toleranceInCents) / 1200.0));
    float bucketsPerHz = 0.0f;
    const bool bucketed = fillBuckets (f, n, bucketsPerHz);
    for (int i = first; i <= last; ++i)
    {
        const int count = bucketed ? findPartialsByBuckets (f, n, i, first, q, bucketsPerHz)
                                   : findPartials (f, n, i, first, q);
        peakPartials[i].count = count;
        padRow (i - first, count);
    }
    // The lanes of the last group that hold no candidate are padding throughout.
    const int numCandidates = last - first + 1;
    for (int row = numCandidates; row < (numCandidates + 3) / 4 * 4; ++row)
        padRow (row, 0);
    const bool fewCandidates = indexCandidatesOfPeaks (n, first, last);
    extract (magnitudes, harmonicSums, n, first, last, fewCandidates);
}

bool HarmonicSumSettings::findCandidates (const float* f, int n, int& first, int& last) const
{
    first = 0;
    while (first < n && !(f[first] >= config.minF0FrequencyInHz))
        ++first;
    if (first == n)
        return false;
    int c = first;
    while (c < n && !(f[c] > config.maxF0FrequencyInHz))
        ++c;
    if (c == first)
        return false;
    // Without a peak above the highest fundamental the top peak has no room for harmonics, so
    // it is no candidate unless it is the only peak.
    last = c < n ? c - 1 : std::max (n - 2, 0);
    return true;
}

bool HarmonicSumSettings::fillBuckets (const float* f, int n, float& bucketsPerHz)
{
    // Where each window's search starts: the peaks of every bucket below the window's lower edge lie
    // below that edge, since the bucket number never decreases with the frequency. A window then
    // costs a step or two instead of a search through the list. The first peak of bucket b is the
    // count of peaks in the buckets below it.
    const float top = f[n - 1];
    if (!(top > 0.0f && std::isfinite (top)))
        return false;
    const int numBuckets = bucketsPerPeak * n;
    bucketsPerHz = static_cast<float> (numBuckets) / top;
    const auto bucketOf = [numBuckets, bucketsPerHz] (float hz)
    {
        const float b = hz * bucketsPerHz;
        return b >= static_cast<float> (numBuckets) ? numBuckets : (b > 0.0f ? static_cast<int> (b) : 0);
    };
    std::fill (bucketFirst, bucketFirst + numBuckets + 2, 0);
    for (int p = 0; p < n; ++p)
        ++bucketFirst[bucketOf (f[p]) + 1];
    for (int b = 1; b <= numBuckets; ++b)
        bucketFirst[b] += bucketFirst[b - 1];
    return true;
}

int HarmonicSumSettings::findPartialsByBuckets (const float* f, int n, int i, int first, float q,
                                                float bucketsPerHz)
{
    const int numPartials = config.numPartials;
    PeakPartials& entry = peakPartials[i];
    int* const peaksOfEntry = entryPeaks + rowStart (i - first);
    float* const weightsOfEntry = entryWeights + rowStart (i - first);

    // The edges and their buckets four partials at a time, then each window's first peaks looked up on
    // their own, so the lookups do not wait on one another; the walk below then only takes the later of
    // those and where it stands.
    ostf::features::detail::harmonicWindowEdgesSse2 (f[i], q, bucketsPerHz, bucketsPerPeak * n,
                                                     (numPartials + 3) / 4 * 4, lowerEdges, upperEdges,
                                                     lowerBuckets, upperBuckets);
    // The list ascends, so the first peak not below an edge at or after k is the later of k and the first
    // such peak of the whole list. A window that ends at or below the next window's start (the lower
    // harmonics' windows) needs no end: the next window's start lies at or after it, and the walk takes
    // the later of the two anyway.
    for (int j = 0; j < numPartials; ++j)
    {
        windowStarts[j] = stepWhileBelow (f, bucketFirst[lowerBuckets[j]], n, lowerEdges[j]);
        const bool overlapsNext = j + 1 < numPartials && lowerEdges[j + 1] < upperEdges[j];
        windowEnds[j] = overlapsNext ? stepWhileBelow (f, bucketFirst[upperBuckets[j]], n, upperEdges[j]) : 0;
    }
    // Only a peak inside the window counts; the next peak above it may belong to a higher harmonic. Each
    // window's peak is written and counted only when it lies inside, and a peak at or above the upper
    // edge already lies at or after that edge's first peak, so stepping there changes nothing: no branch
    // depends on the peaks' values.
    int count = 0;
    int k = i;
    for (int j = 0; j < numPartials; ++j)
    {
        k = std::max (k, windowStarts[j]);
        if (k == n)
            break;
        const int inside = static_cast<int> (f[k] < upperEdges[j]);
        entry.peakIndices[count] = static_cast<std::uint16_t> (k);
        entry.harmonics[count] = static_cast<std::uint8_t> (j);
        peaksOfEntry[4 * count] = k;
        weightsOfEntry[4 * count] = partialWeights[j];
        count += inside;
        k = std::max (k, windowEnds[j]);
    }
    return count;
}

int HarmonicSumSettings::findPartials (const float* f, int n, int i, int first, float q)
{
    PeakPartials& entry = peakPartials[i];
    int* const peaksOfEntry = entryPeaks + rowStart (i - first);
    float* const weightsOfEntry = entryWeights + rowStart (i - first);
    int count = 0;
    int k = i;
    for (int j = 0; j < config.numPartials; ++j)
    {
        const float g = static_cast<float> (j + 1) * f[i];
        const float lower = g / q;
        const float upper = g * q;
        // The frequencies ascend, so the first peak of the window lies at or after k.
        k = firstNotBelow (f, k, n, lower);
        if (k == n)
            break;
        if (!(f[k] < upper))
            continue;
        entry.peakIndices[count] = static_cast<std::uint16_t> (k);
        entry.harmonics[count] = static_cast<std::uint8_t> (j);
        peaksOfEntry[4 * count] = k;
        weightsOfEntry[4 * count] = partialWeights[j];
        ++count;
        k = stepWhileBelow (f, k, n, upper);
    }
    return count;
}

int HarmonicSumSettings::rowStart (int row) const
{
    return (row / 4 * config.numPartials) * 4 + row % 4;
}

void HarmonicSumSettings::padRow (int row, int count)
{
    // A row's slots after its partials read the cell of work that stays 0, with weight 0.
    for (int e = rowStart (row) + 4 * count, end = rowStart (row) + 4 * config.numPartials; e < end; e += 4)
    {
        entryPeaks[e] = config.maxNumPeaks;
        entryWeights[e] = 0.0f;
    }
}

bool HarmonicSumSettings::indexCandidatesOfPeaks (int n, int first, int last)
{
    // Which candidates hold each peak among their partials: a round rescores only the candidates that
    // share a peak with its winner. Up to 64 candidates (every spectrum of 4096 points at 44.1 kHz and
    // above) a peak's candidates are the bits of one word, so marking them takes no branch; beyond,
    // each peak lists them.
    if (last - first + 1 <= candidatesPerWord)
    {
        std::fill (candidateBitsOfPeak, candidateBitsOfPeak + n, std::uint64_t{0});
        for (int i = first; i <= last; ++i)
        {
            const std::uint16_t* peaksOfEntry = peakPartials[i].peakIndices;
            const std::uint64_t bit = std::uint64_t{1} << (i - first);
            for (int e = 0; e < peakPartials[i].count; ++e)
                candidateBitsOfPeak[peaksOfEntry[e]] |= bit;
        }
        return true;
    }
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
    return false;
}

void HarmonicSumSettings::scoreGroup (int group, int first, int last)
{
    // Each score is its own sum in its own order; the four candidates of a group are scored side by side,
    // which only lets their four sums proceed at once. Every row is padded after its partials (and lanes
    // without a candidate throughout): a padding term is 0 x 0 = +0, which leaves any sum as it was (a sum
    // is never -0), so each lane can run to the longest row of its group. Scoring a candidate that is not
    // stale again gives the same number.
    const int firstOfGroup = first + 4 * group;
    const int numLanes = std::min (4, last + 1 - firstOfGroup);
    int longest = 0;
    for (int l = 0; l < numLanes; ++l)
        longest = std::max (longest, peakPartials[firstOfGroup + l].count);
    float sums[4];
    ostf::features::detail::scoreFourRowsSse2 (entryPeaks + 4 * group * config.numPartials,
                                               entryWeights + 4 * group * config.numPartials, work, longest,
                                               sums);
    for (int l = 0; l < numLanes; ++l)
        scores[firstOfGroup + l] = sums[l];
}

void HarmonicSumSettings::extract (const Vector<float>& magnitudes, Vector<float>& harmonicSums, int n,
                                   int first, int last, bool fewCandidates)
{
    harmonicSums.setZero();
    std::memcpy (work, magnitudes.getData(), sizeof (float) * static_cast<size_t> (n));
    const float energy = magnitudes.getSection (0, n).sum();
    const float stopLevel = energy * config.thresholdFactor;
    const float reduction = config.partialReduction;
    float* sums = harmonicSums.getData();

    const int numCandidates = last - first + 1;
    const int numGroups = (numCandidates + 3) / 4;
    std::uint64_t staleBits =
        fewCandidates && numCandidates > 0 ? ~std::uint64_t{0} >> (candidatesPerWord - numCandidates) : 0;
    if (!fewCandidates)
        for (int i = first; i <= last; ++i)
            stale[i] = true;
    const auto rescoreStale = [&]
    {
        for (int group = 0; group < numGroups; ++group)
        {
            const int firstOfGroup = first + 4 * group;
            bool anyStale = false;
            if (fewCandidates)
                anyStale = ((staleBits >> (4 * group)) & 0xf) != 0;
            else
                for (int i = firstOfGroup; i < std::min (firstOfGroup + 4, last + 1); ++i)
                {
                    anyStale = anyStale || stale[i];
                    stale[i] = false;
                }
            if (anyStale)
                scoreGroup (group, first, last);
        }
        staleBits = 0;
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

        const int count = peakPartials[winner].count;
        const std::uint16_t* peaksOfWinner = peakPartials[winner].peakIndices;
        float taken = 0.0f;
        for (int e = 0; e < count; ++e)
        {
            const int k = peaksOfWinner[e];
            const float removed = work[k] * reduction;
            work[k] -= removed;
            taken += removed;
            if (fewCandidates)
                staleBits |= candidateBitsOfPeak[k];
            else
                for (int c = candidatesStart[k]; c < candidatesStart[k + 1]; ++c)
                    stale[candidatesOfPeak[c]] = true;
        }
        sums[winner] += taken;
        remaining -= taken;
    }
}

} // namespace ostrel::Vendrall
