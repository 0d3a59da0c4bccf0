#include <dsp/features/FeaturesTestSupport.h>
#include <dsp/features/HarmonicSum.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace
{
using ostrel::Vendrall::HarmonicSumSettings;

using featurestest::makeVector;

Vector<float> filled (int n, float value)
{
    Vector<float> v (n);
    for (int i = 0; i < n; ++i)
        v[i] = value;
    return v;
}

TEST (HarmonicSumSettings, DefaultsAndPreparedTables)
{
    const HarmonicSumSettings::Config defaults;
    EXPECT_EQ (defaults.maxNumPeaks, 2048);
    EXPECT_EQ (defaults.minF0FrequencyInHz, 20.0f);
    EXPECT_EQ (defaults.maxF0FrequencyInHz, 1000.0f);
    EXPECT_EQ (defaults.maxPartialFrequencyInHz, 10000.0f);
    EXPECT_EQ (defaults.toleranceInCents, 29.0f);
    EXPECT_EQ (defaults.numPartials, 40);
    EXPECT_EQ (defaults.thresholdFactor, 0.01f);
    EXPECT_EQ (defaults.numIterations, 30);
    EXPECT_EQ (defaults.partialReduction, 0.5f);

    HarmonicSumSettings settings;
    EXPECT_EQ (settings.getState(), 0);
    HarmonicSumSettings::Config config;
    config.maxNumPeaks = 16;
    settings.prepare (config);
    EXPECT_EQ (settings.getState(), 1);

    // Weight of harmonic k is 1 / floor(sqrt(k)).
    const float* w = settings.getPartialWeights();
    for (int k = 1; k <= 40; ++k)
    {
        const double expected = k <= 3    ? 1.0
                                : k <= 8  ? 0.5
                                : k <= 15 ? 1.0 / 3.0
                                : k <= 24 ? 0.25
                                : k <= 35 ? 0.2
                                          : 1.0 / 6.0;
        EXPECT_FLOAT_EQ (w[k - 1], static_cast<float> (expected)) << "harmonic " << k;
    }
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (settings.getPeakPartials (i).capacity, 16 - i);

    // Harmonic numbers are stored in 8 bits: more partials are held at the largest count.
    config.numPartials = 300;
    settings.prepare (config);
    EXPECT_EQ (settings.getConfig().numPartials, 255);
}

TEST (HarmonicSumSettings, CreditsAHarmonicSeriesToItsFundamental)
{
    // 220 Hz with ten harmonics of magnitude 1 / h. The fundamental's partial list holds every
    // peak, so it wins each round and takes half of all that remains; the remaining energy falls
    // to 1 % after seven rounds. Its sum is therefore E (1 - 2^-7), every other peak keeps 0.
    std::vector<float> f, m;
    double energy = 0.0;
    for (int h = 1; h <= 10; ++h)
    {
        f.push_back (220.0f * h);
        m.push_back (1.0f / h);
        energy += 1.0f / h;
    }
    HarmonicSumSettings settings;
    settings.prepare (HarmonicSumSettings::Config());
    Vector<float> frequencies = makeVector (f);
    Vector<float> magnitudes = makeVector (m);
    Vector<float> sums = filled (10, 7.0f);
    settings.calculate (frequencies, magnitudes, sums);

    EXPECT_NEAR (sums[0], energy * (1.0 - std::pow (0.5, 7)), 1e-5);
    for (int i = 1; i < 10; ++i)
        EXPECT_EQ (sums[i], 0.0f) << "peak " << i;

    const HarmonicSumSettings::PeakPartials& partials = settings.getPeakPartials (0);
    ASSERT_EQ (partials.count, 10);
    for (int e = 0; e < 10; ++e)
    {
        EXPECT_EQ (partials.peakIndices[e], e);
        EXPECT_EQ (partials.harmonics[e], e);
    }
}

TEST (HarmonicSumSettings, OnlyPeaksInsideAHarmonicWindowAreCollected)
{
    // Candidate 100 Hz with one other peak at 1000 Hz: that peak is its tenth harmonic and
    // nothing else, however many harmonics below it find no peak of their own.
    HarmonicSumSettings::Config config;
    config.maxF0FrequencyInHz = 500.0f;
    HarmonicSumSettings settings;
    settings.prepare (config);
    Vector<float> frequencies = makeVector ({100.0f, 1000.0f, 1013.0f});
    Vector<float> magnitudes = makeVector ({1.0f, 1.0f, 1.0f});
    Vector<float> sums (3);
    settings.calculate (frequencies, magnitudes, sums);

    const HarmonicSumSettings::PeakPartials& partials = settings.getPeakPartials (0);
    ASSERT_EQ (partials.count, 2);
    EXPECT_EQ (partials.peakIndices[0], 0);
    EXPECT_EQ (partials.harmonics[0], 0);
    EXPECT_EQ (partials.peakIndices[1], 1); // 1013 Hz shares the window but joins no harmonic twice
    EXPECT_EQ (partials.harmonics[1], 9);
}

TEST (HarmonicSumSettings, EqualScoresGoToTheLowerCandidate)
{
    // 100 and 150 Hz share no harmonics; both score 1 in the first round.
    HarmonicSumSettings::Config config;
    config.numIterations = 1;
    HarmonicSumSettings settings;
    settings.prepare (config);
    Vector<float> frequencies = makeVector ({100.0f, 150.0f, 5000.0f});
    Vector<float> magnitudes = makeVector ({1.0f, 1.0f, 0.0f});
    Vector<float> sums (3);
    settings.calculate (frequencies, magnitudes, sums);
    EXPECT_FLOAT_EQ (sums[0], 0.5f);
    EXPECT_EQ (sums[1], 0.0f);

    // A second round goes to the stronger remaining candidate.
    config.numIterations = 2;
    settings.prepare (config);
    settings.calculate (frequencies, magnitudes, sums);
    EXPECT_FLOAT_EQ (sums[0], 0.5f);
    EXPECT_FLOAT_EQ (sums[1], 0.5f);
}

TEST (HarmonicSumSettings, CandidateRangeAndEarlyReturns)
{
    struct Case
    {
        const char* name;
        std::vector<float> frequencies;
        std::vector<float> magnitudes;
        float minF0;
        float maxF0;
        std::vector<float> expected; // 7 marks an untouched value
    };
    const float full = static_cast<float> (1.0 - std::pow (0.5, 7)); // seven halvings to reach 1 %
    const Case cases[] = {
        {"no peak reaches the lowest fundamental", {5.0f, 10.0f}, {1.0f, 1.0f}, 20.0f, 1000.0f, {7, 7}},
        {"first peak already above the highest", {2000.0f, 3000.0f}, {1.0f, 1.0f}, 20.0f, 1000.0f, {7, 7}},
        // The top peak's energy never goes, so all 30 rounds run: 1 - 2^-30.
        {"top peak is no candidate without a peak above",
         {100.0f, 170.0f},
         {1.0f, 1.0f},
         20.0f,
         1000.0f,
         {1.0f, 0.0f}},
        {"a single peak is its own candidate", {100.0f}, {1.0f}, 20.0f, 1000.0f, {full}},
        {"all-zero magnitudes", {100.0f, 200.0f, 300.0f}, {0.0f, 0.0f, 0.0f}, 20.0f, 1000.0f, {0, 0, 0}},
        {"peaks below the lowest fundamental keep 0",
         {10.0f, 100.0f, 2000.0f},
         {1.0f, 1.0f, 1.0f},
         20.0f,
         1000.0f,
         {0.0f, -1.0f, 0.0f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HarmonicSumSettings::Config config;
        config.minF0FrequencyInHz = c.minF0;
        config.maxF0FrequencyInHz = c.maxF0;
        HarmonicSumSettings settings;
        settings.prepare (config);
        const int n = static_cast<int> (c.frequencies.size());
        Vector<float> frequencies = makeVector (c.frequencies);
        Vector<float> magnitudes = makeVector (c.magnitudes);
        Vector<float> sums = filled (n, 7.0f);
        settings.calculate (frequencies, magnitudes, sums);
        for (int i = 0; i < n; ++i)
            if (c.expected[static_cast<size_t> (i)] >= 0.0f)
                EXPECT_NEAR (sums[i], c.expected[static_cast<size_t> (i)], 1e-6) << "peak " << i;
            else
                EXPECT_GT (sums[i], 0.0f) << "peak " << i;
    }
}

// A plain reference for the fast sums: linear searches, every score summed afresh in every round. It
// does the same float operations in the same order as the fast code, so the results must agree to the
// bit; any difference is a fault of the fast path's bookkeeping, not of rounding.
std::vector<float> plainHarmonicSums (const std::vector<float>& f, const std::vector<float>& m,
                                      const HarmonicSumSettings::Config& config)
{
    const int n = static_cast<int> (f.size());
    std::vector<float> sums (f.size(), 0.0f);
    int first = 0;
    while (first < n && !(f[static_cast<size_t> (first)] >= config.minF0FrequencyInHz))
        ++first;
    int c = first;
    while (c < n && !(f[static_cast<size_t> (c)] > config.maxF0FrequencyInHz))
        ++c;
    if (first == n || c == first)
        return sums;
    const int last = c < n ? c - 1 : std::max (n - 2, 0);
    const float q = static_cast<float> (std::pow (2.0, config.toleranceInCents / 1200.0));
    const auto at = [&f] (int k) { return f[static_cast<size_t> (k)]; };

    std::vector<std::vector<std::pair<int, int>>> partials (f.size()); // (peak, harmonic - 1)
    for (int i = first; i <= last; ++i)
    {
        int k = i;
        for (int j = 0; j < config.numPartials; ++j)
        {
            const float g = static_cast<float> (j + 1) * at (i);
            const float lower = g / q;
            const float upper = g * q;
            while (k < n && at (k) < lower)
                ++k;
            if (k == n)
                break;
            if (!(at (k) < upper))
                continue;
            partials[static_cast<size_t> (i)].push_back ({k, j});
            while (k < n && at (k) < upper)
                ++k;
        }
    }

    std::vector<float> work = m;
    float energy = 0.0f;
    for (const float v : m)
        energy += v;
    float remaining = energy;
    for (int round = 0; round < config.numIterations && remaining > energy * config.thresholdFactor; ++round)
    {
        int winner = -1;
        float best = 0.0f;
        for (int i = first; i <= last; ++i)
        {
            float score = 0.0f;
            for (const auto& [k, j] : partials[static_cast<size_t> (i)])
                score += 1.0f /
                         static_cast<float> (static_cast<int> (std::sqrt (static_cast<double> (j + 1)))) *
                         work[static_cast<size_t> (k)];
            if (score > best)
            {
                best = score;
                winner = i;
            }
        }
        if (winner < 0)
            break;
        float taken = 0.0f;
        for (const auto& entry : partials[static_cast<size_t> (winner)])
        {
            float& w = work[static_cast<size_t> (entry.first)];
            const float removed = w * config.partialReduction;
            w -= removed;
            taken += removed;
        }
        sums[static_cast<size_t> (winner)] += taken;
        remaining -= taken;
    }
    return sums;
}

TEST (HarmonicSumSettings, DenseListsAgreeWithThePlainCalculation)
{
    // Spectrum-like lists: noise peaks about every other bin of a 4096-point transform at 44.1 kHz,
    // with harmonic series among them. The cases take the candidates below 64 and above (where the
    // calculation keeps its bookkeeping differently), crowded frequencies (many peaks per bucket), an
    // infinite top frequency (no buckets at all), and windows that never or nearly always overlap the
    // next harmonic's.
    struct Case
    {
        const char* name;
        float maxF0;
        int numPeaks;
        bool crowded;
        bool infiniteTop;
        float toleranceInCents;
    };
    const Case cases[] = {
        {"few candidates", 1200.0f, 550, false, false, 29.0f},
        {"more than 64 candidates", 5000.0f, 550, false, false, 29.0f},
        {"crowded frequencies", 1200.0f, 700, true, false, 29.0f},
        {"infinite top frequency", 1200.0f, 400, false, true, 29.0f},
        {"narrow windows, none overlapping", 1200.0f, 550, false, false, 3.0f},
        {"wide windows, overlapping from the third harmonic", 1200.0f, 550, false, false, 300.0f},
    };
    std::mt19937 rng (17);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::uniform_real_distribution<float> anywhere (20.0f, c.crowded ? 3000.0f : 22000.0f);
        std::exponential_distribution<float> level (4.0f);
        std::vector<float> f;
        for (int i = 0; i < c.numPeaks; ++i)
            f.push_back (anywhere (rng));
        for (const float fundamental : {98.0f, 146.8f, 220.0f, 261.6f})
            for (int h = 1; h <= 12; ++h)
                f.push_back (fundamental * static_cast<float> (h));
        if (c.crowded)
            for (int i = 0; i < 40; ++i)
                f.push_back (f[static_cast<size_t> (i)]); // equal frequencies
        std::sort (f.begin(), f.end());
        if (c.infiniteTop)
            f.back() = std::numeric_limits<float>::infinity();
        std::vector<float> m;
        for (size_t i = 0; i < f.size(); ++i)
            m.push_back (level (rng) + (std::fmod (f[i], 98.0f) < 0.01f ? 1.0f : 0.0f));

        HarmonicSumSettings::Config config;
        config.maxNumPeaks = 1023;
        config.maxF0FrequencyInHz = c.maxF0;
        config.numIterations = 15;
        config.toleranceInCents = c.toleranceInCents;
        HarmonicSumSettings settings;
        settings.prepare (config);
        const int n = static_cast<int> (f.size());
        Vector<float> frequencies = makeVector (f);
        Vector<float> magnitudes = makeVector (m);
        Vector<float> sums = filled (n, 7.0f);
        settings.calculate (frequencies, magnitudes, sums);

        const std::vector<float> expected = plainHarmonicSums (f, m, config);
        int credited = 0;
        for (int i = 0; i < n; ++i)
        {
            ASSERT_EQ (sums[i], expected[static_cast<size_t> (i)])
                << "peak " << i << " at " << f[static_cast<size_t> (i)];
            credited += static_cast<int> (sums[i] > 0.0f);
        }
        EXPECT_GT (credited, 3);
    }
}

TEST (HarmonicSumSettings, IgnoresPeaksBeyondItsCapacityAndTheOutput)
{
    HarmonicSumSettings::Config config;
    config.maxNumPeaks = 4;
    HarmonicSumSettings settings;
    settings.prepare (config);
    Vector<float> frequencies = makeVector ({100, 200, 300, 400, 500, 600, 700, 800});
    Vector<float> magnitudes = filled (8, 1.0f);
    Vector<float> sums = filled (8, 7.0f);
    settings.calculate (frequencies, magnitudes, sums);
    // Peaks 0 ... 3 only: the top of those is no candidate, and 4 ... 7 are merely cleared.
    EXPECT_GT (sums[0], 0.0f);
    EXPECT_NEAR (sums[0] + sums[1] + sums[2], 4.0 * (1.0 - std::pow (0.5, 7)), 1e-5);
    for (int i = 3; i < 8; ++i)
        EXPECT_EQ (sums[i], 0.0f);

    // A short output bounds the peaks used as well.
    Vector<float> store = filled (8, 7.0f);
    Vector<float>::Section shortSums = store.getSection (0, 2);
    settings.calculate (frequencies, magnitudes, shortSums);
    EXPECT_NEAR (shortSums[0], 2.0 * (1.0 - std::pow (0.5, 7)), 1e-6); // both peaks are its partials
    for (int i = 2; i < 8; ++i)
        EXPECT_EQ (store[i], 7.0f);

    // Unprepared: nothing is written.
    HarmonicSumSettings unprepared;
    Vector<float> untouched = filled (8, 7.0f);
    unprepared.calculate (frequencies, magnitudes, untouched);
    EXPECT_EQ (untouched[0], 7.0f);
}

} // namespace
