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

    for (int i = first; i <= last; ++i)
    {
        PeakPartials& entry = peakPartials[i];
        entry.count = 0;
        int k = i;
        for (int j = 0; j < config.numPartials; ++j)
        {
            const float g = static_cast<float> (j + 1) * f[i];
            const float lower = g / q;
            const float upper = g * q;
            // The frequencies ascend, so a binary search finds the first peak of the window.
            k = static_cast<int> (std::lower_bound (f + k, f + n, lower) - f);
            if (k == n)
                break;
            // Only a peak inside the window counts; the next peak above it may belong to a
            // higher harmonic.
            if (!(f[k] < upper))
                continue;
            entry.peakIndices[entry.count] = static_cast<std::uint16_t> (k);
            entry.harmonics[entry.count] = static_cast<std::uint8_t> (j);
            ++entry.count;
            while (k < n && f[k] < upper)
                ++k;
        }
    }

    harmonicSums.setZero();
    std::memcpy (work, magnitudes.getData(), sizeof (float) * static_cast<size_t> (n));
    const float energy = magnitudes.getSection (0, n).sum();
    const float stopLevel = energy * config.thresholdFactor;
    float* sums = harmonicSums.getData();

    for (int round = 0; round < config.numIterations; ++round)
    {
        float remaining = 0.0f;
        for (int k = 0; k < n; ++k)
            remaining += work[k];
        if (!(remaining > stopLevel))
            break;

        int winner = -1;
        float best = 0.0f;
        for (int i = first; i <= last; ++i)
        {
            const PeakPartials& entry = peakPartials[i];
            float score = 0.0f;
            for (int e = 0; e < entry.count; ++e)
                score += partialWeights[entry.harmonics[e]] * work[entry.peakIndices[e]];
            if (score > best) // strictly: the lower index keeps a tie
            {
                best = score;
                winner = i;
            }
        }
        if (winner < 0)
            continue;

        const PeakPartials& entry = peakPartials[winner];
        float taken = 0.0f;
        for (int e = 0; e < entry.count; ++e)
        {
            const int k = entry.peakIndices[e];
            const float removed = work[k] * config.partialReduction;
            work[k] -= removed;
            taken += removed;
        }
        sums[winner] += taken;
    }
}

} // namespace ostrel::Vendrall
