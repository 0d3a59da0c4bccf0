#include <dsp/tensilo/CPSOLAAnalysis.h>
#include <dsp/vector/MathConstants.h>
#include <dsp/vector/testing/TestSignals.h>

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

using ostftest::Partials;

using ostftest::Tone;

using ostf::MathConstants;

namespace
{

struct MarksHolder
{
    CPitchMarksIf* p = nullptr;
    explicit MarksHolder (int capacity = 4096)
    {
        EXPECT_EQ (CPitchMarksIf::createInstance (p), 0);
        if (capacity > 0)
        {
            EXPECT_EQ (p->allocate (capacity), 0);
        }
    }
    ~MarksHolder() { CPitchMarksIf::destroyInstance (p); }
};

struct AnalysisHolder
{
    CPSOLAAnalysisIf* p = nullptr;
    ~AnalysisHolder() { CPSOLAAnalysisIf::destroyInstance (p); }
    CPSOLAAnalysisEnhIf* enh() const { return static_cast<CPSOLAAnalysisEnhIf*> (p); }
};

// Feeds mono input as `channels` identical channels (each at 1 / channels) in blocks.
void feed (CPSOLAAnalysisIf& analysis, const std::vector<float>& x, int block, int channels = 1)
{
    std::vector<std::vector<float>> scaled (static_cast<size_t> (channels), std::vector<float> (x.size()));
    for (auto& ch : scaled)
        for (size_t i = 0; i < x.size(); ++i)
            ch[i] = x[i] / static_cast<float> (channels);
    size_t pos = 0;
    while (pos < x.size())
    {
        const int n = std::min (block, static_cast<int> (x.size() - pos));
        std::vector<const float*> ptrs;
        for (auto& ch : scaled)
            ptrs.push_back (ch.data() + pos);
        ASSERT_LE (n, analysis.getFreeSpace());
        ASSERT_EQ (analysis.process (ptrs.data(), n), 0);
        pos += static_cast<size_t> (n);
    }
}

std::vector<int> positions (CPitchMarksIf& marks)
{
    std::vector<int> p;
    for (int i = 0; i < marks.getNumMarks(); ++i)
        p.push_back (marks.getPosition (i));
    return p;
}
} // namespace

TEST (PitchMarkAnalysis, MarksArePeriodsApartOnAPeriodicSignal)
{
    struct Case
    {
        const char* name;
        float sampleRate;
        int baseLength;
        bool tracking;
        double f0;
        bool sawtooth;
        int periodsPerMark;
        double stepTolerance;
        int channels;
    };
    // Untracked marks: every step is the period within one sample (the pro core analyses the
    // band above 1500 Hz; on a low pure sine the broad correlation peak and the shrinking
    // overlap of longer lags would move its maximum towards shorter lags). Tracked marks are also pulled
    // towards the strongest sample of their period, two samples at a time. Either way the marks keep their
    // place on the waveform: the mean step is the period. Untracked, the correlation is largest at the
    // multiple of the period nearest half the window (256 samples for the pro core, 384 for
    // the untracked solo analysis at 44100 Hz).
    const Case cases[] = {
        {"solo, tracked, sine", 44100.0f, 2048, true, 200.0, false, 1, 2.5, 2},
        {"pro core, sawtooth", 44100.0f, -1, false, 200.0, true, 1, 1.0, 1},
        {"pro core, sine at 2 kHz", 44100.0f, -1, false, 2000.0, false, 12, 1.0, 1},
        {"solo, untracked, sawtooth", 44100.0f, 0, false, 200.0, true, 2, 1.0, 2},
        {"solo, tracked, sawtooth", 44100.0f, 2048, true, 200.0, true, 1, 2.5, 1},
        {"tracked at 48 kHz, sawtooth", 48000.0f, 2048, true, 130.0, true, 1, 4.0, 1},
        {"pro core at 96 kHz, sawtooth", 96000.0f, -1, false, 300.0, true, 1, 1.0, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MarksHolder marks;
        AnalysisHolder analysis;
        ASSERT_EQ (CPSOLAAnalysisIf::createInstance (analysis.p, marks.p, c.sampleRate, c.baseLength,
                                                     c.channels, c.tracking, 1, 0),
                   0);
        analysis.p->reset();
        const int n = static_cast<int> (c.sampleRate);
        feed (*analysis.p,
              c.sawtooth ? ostftest::sawtooth (Tone().hz (c.f0).rate (c.sampleRate).gain (0.3),
                                               Partials().below (5000.0), n)
                         : ostftest::sine (Tone().hz (c.f0).rate (c.sampleRate).gain (0.5), n),
              1000, c.channels);

        const auto p = positions (*marks.p);
        ASSERT_GT (p.size(), 30u);
        EXPECT_EQ (p[0], 0);
        const double step = c.periodsPerMark * c.sampleRate / c.f0;
        // After the start-up (the tracker first has to see the tone).
        constexpr size_t kFirst = 12;
        for (size_t i = kFirst; i + 1 < p.size(); ++i)
            EXPECT_NEAR (p[i + 1] - p[i], step, c.stepTolerance) << "mark " << i << " at " << p[i];
        const double meanStep =
            static_cast<double> (p.back() - p[kFirst]) / static_cast<double> (p.size() - 1 - kFirst);
        EXPECT_NEAR (meanStep, step, 0.5);
        const int last = static_cast<int> (p.size()) - 1;
        if (c.tracking)
        {
            EXPECT_GT (marks.p->getVoicing (last), 3.5f);
            EXPECT_NEAR (marks.p->getPeriod (last), step, 2.0);
        }
        else
        {
            EXPECT_EQ (marks.p->getVoicing (last), 12.0f);
        }
    }
}

TEST (PitchMarkAnalysis, TrackedMarksSitOnThePulsesOfAPulseTrain)
{
    constexpr int kPeriod = 300;
    MarksHolder marks;
    AnalysisHolder analysis;
    ASSERT_EQ (CPSOLAAnalysisIf::createInstance (analysis.p, marks.p, 44100.0f, 2048, 1, true, 1, 0), 0);
    analysis.p->reset();
    // Narrow raised-cosine pulses at 17 + k * 300.
    std::vector<float> x (44100, 0.0f);
    for (int k = 0; 17 + k * kPeriod + 3 < 44100; ++k)
        for (int j = -3; j <= 3; ++j)
            x[static_cast<size_t> (17 + k * kPeriod + j)] =
                static_cast<float> (0.5 + 0.5 * std::cos (MathConstants<double>::pi * j / 4.0));
    feed (*analysis.p, std::vector<float> (x.begin(), x.begin() + 20000), 512);
    // A skip must not shift the later marks against the signal.
    analysis.p->skipUnvoiced();
    const int skipped = marks.p->getLastPosition();
    EXPECT_EQ (skipped, analysis.enh()->getCurrentPosition());
    feed (*analysis.p, std::vector<float> (x.begin() + 20000, x.end()), 512);

    // Tracked marks move onto the strongest sample of their period. The skip of 1024 samples
    // lands between pulses; from there the marks walk back onto the pulses, which they can
    // only find if the skip also moved the analysed input on.
    auto onPulse = [] (int position)
    {
        const int phase = ((position - 17) % kPeriod + kPeriod) % kPeriod;
        return phase <= 1 || phase >= kPeriod - 1;
    };
    const auto p = positions (*marks.p);
    ASSERT_GT (p.size(), 120u);
    size_t before = 0, after = 0;
    for (size_t i = 10; i < p.size() && p[i] < skipped; ++i, ++before)
        EXPECT_TRUE (onPulse (p[i])) << "mark " << i << " at " << p[i];
    for (size_t i = p.size() - 15; i < p.size(); ++i, ++after)
        EXPECT_TRUE (onPulse (p[i])) << "mark " << i << " at " << p[i];
    EXPECT_GT (before, 30u);
    EXPECT_EQ (after, 15u);
    EXPECT_EQ (skipped % kPeriod == 17, false); // the skip itself is off the pulses
}

TEST (PitchMarkAnalysis, SilenceMarksEveryHalfWindowAsUnvoiced)
{
    struct Case
    {
        int baseLength;
        bool tracking;
        int halfWindow;
    };
    // At 44100 Hz: the pro core's N = 512; tracked silence shrinks the window to N / 4.
    for (const auto& c : {Case{-1, false, 256}, Case{2048, true, 256}, Case{0, false, 384}})
    {
        MarksHolder marks;
        AnalysisHolder analysis;
        ASSERT_EQ (CPSOLAAnalysisIf::createInstance (analysis.p, marks.p, 44100.0f, c.baseLength, 1,
                                                     c.tracking, 1, 0),
                   0);
        analysis.p->reset();
        feed (*analysis.p, std::vector<float> (30000, 0.0f), 700);
        const auto p = positions (*marks.p);
        ASSERT_GT (p.size(), 20u) << c.baseLength;
        for (size_t i = 10; i + 1 < p.size(); ++i)
            EXPECT_EQ (p[i + 1] - p[i], c.halfWindow) << c.baseLength << " mark " << i;
        for (int i = 1; i < marks.p->getNumMarks(); ++i)
        {
            EXPECT_EQ (marks.p->getVoicing (i), 0.0f);
            EXPECT_EQ (marks.p->getTransient (i), 0.0f);
            EXPECT_EQ (marks.p->getEnergy (i), 0.0f);
        }
    }
}

TEST (PitchMarkAnalysis, FlushEndsWithOneMarkAtTheEndOfTheInput)
{
    for (bool tracking : {false, true})
    {
        MarksHolder marks;
        AnalysisHolder analysis;
        ASSERT_EQ (CPSOLAAnalysisIf::createInstance (analysis.p, marks.p, 44100.0f, tracking ? 2048 : -1, 1,
                                                     tracking, 1, 0),
                   0);
        analysis.p->reset();
        constexpr int kLength = 12345;
        feed (*analysis.p,
              ostftest::sawtooth (Tone().hz (180.0).rate (44100.0).gain (0.3), Partials().below (5000.0),
                                  kLength),
              1000);
        analysis.p->flush();
        const auto p = positions (*marks.p);
        ASSERT_GE (p.size(), 3u);
        EXPECT_EQ (p.back(), kLength);
        EXPECT_LT (p[p.size() - 2], kLength);
        // The marks reach the end: the last period before the end mark is no longer than the tone's.
        EXPECT_LE (p.back() - p[p.size() - 2], 44100 / 180 + 1);
        for (size_t i = 0; i + 1 < p.size(); ++i)
            EXPECT_LT (p[i], p[i + 1]);
        EXPECT_EQ (marks.p->getVoicing (static_cast<int> (p.size()) - 1), 0.0f);
    }
}

TEST (PitchMarkAnalysis, EnergyAndTransientDescribeThePeriods)
{
    MarksHolder marks;
    AnalysisHolder analysis;
    ASSERT_EQ (CPSOLAAnalysisIf::createInstance (analysis.p, marks.p, 44100.0f, -1, 1, false, 1, 0), 0);
    analysis.p->reset();
    // Silence, then a sine of amplitude 0.5 starting abruptly.
    auto x = ostftest::sine (ostftest::Tone().hz (441.0).rate (44100.0).gain (0.5), 40000);
    std::fill (x.begin(), x.begin() + 10000, 0.0f);
    feed (*analysis.p, x, 512);

    float strongest = 0.0f;
    int strongestAt = -1;
    for (int i = 1; i < marks.p->getNumMarks(); ++i)
    {
        if (marks.p->getTransient (i) > strongest)
        {
            strongest = marks.p->getTransient (i);
            strongestAt = marks.p->getPosition (i);
        }
    }
    EXPECT_GT (strongest, 0.7f);
    EXPECT_GE (strongestAt, 10000);
    EXPECT_LT (strongestAt, 10000 + 1024);
    // In the steady tone: mean square 0.125, no transients.
    const int last = marks.p->getNumMarks() - 1;
    for (int i = last - 20; i <= last; ++i)
    {
        EXPECT_NEAR (marks.p->getEnergy (i), 0.125f, 0.01f);
        EXPECT_EQ (marks.p->getTransient (i), 0.0f);
        EXPECT_EQ (marks.p->getVoicing (i), 12.0f);
    }
}

TEST (PitchMarkAnalysis, AFullListPausesTheAnalysisUntilTrimmed)
{
    constexpr int kCapacity = 16;
    MarksHolder marks (kCapacity);
    AnalysisHolder analysis;
    ASSERT_EQ (CPSOLAAnalysisIf::createInstance (analysis.p, marks.p, 44100.0f, -1, 1, false, 1, 0), 0);
    analysis.p->reset();
    const auto x =
        ostftest::sawtooth (Tone().hz (200.0).rate (44100.0).gain (0.3), Partials().below (5000.0), 30000);
    const int freeAtStart = analysis.p->getFreeSpace();
    std::vector<int> all;
    size_t pos = 0;
    bool sawFull = false;
    int minFree = freeAtStart;
    for (int iteration = 1; pos < x.size(); ++iteration)
    {
        const int n =
            std::min (analysis.p->getFreeSpace(), std::min (2000, static_cast<int> (x.size() - pos)));
        if (n > 0)
        {
            const float* in[] = {x.data() + pos};
            ASSERT_EQ (analysis.p->process (in, n), 0);
        }
        pos += static_cast<size_t> (n);
        ASSERT_LE (marks.p->getNumMarks(), kCapacity);
        sawFull = sawFull || marks.p->getNumMarks() == kCapacity;
        minFree = std::min (minFree, analysis.p->getFreeSpace());
        // The reader comes by now and then and takes all but the last mark; the analysis
        // then goes on with what it has buffered.
        if (iteration % 4 == 0 || n == 0)
        {
            for (int i = 0; i + 1 < marks.p->getNumMarks(); ++i)
                all.push_back (marks.p->getPosition (i));
            marks.p->keepLast (1);
            ASSERT_EQ (analysis.p->process (nullptr, 0), 0);
        }
    }
    // The rest of the buffered input follows as the reader keeps taking marks.
    while (marks.p->getNumMarks() == kCapacity)
    {
        for (int i = 0; i + 1 < marks.p->getNumMarks(); ++i)
            all.push_back (marks.p->getPosition (i));
        marks.p->keepLast (1);
        ASSERT_EQ (analysis.p->process (nullptr, 0), 0);
    }
    for (int i = 0; i < marks.p->getNumMarks(); ++i)
        all.push_back (marks.p->getPosition (i));
    EXPECT_TRUE (sawFull);
    EXPECT_LT (minFree, freeAtStart - 4000);
    // Nothing was lost: the marks cover the input a period apart.
    EXPECT_GT (all.back(), 30000 - 2 * 512 - 256);
    ASSERT_GT (all.size(), 100u);
    for (size_t i = 20; i + 1 < all.size(); ++i)
        EXPECT_NEAR (all[i + 1] - all[i], 220.5, 1.0) << i;

    // More than the free space is refused without taking any of it.
    std::vector<float> big (static_cast<size_t> (analysis.p->getFreeSpace() + 1), 0.1f);
    const float* in[] = {big.data()};
    const int before = analysis.p->getFreeSpace();
    EXPECT_EQ (analysis.p->process (in, static_cast<int> (big.size())), 5000003);
    EXPECT_EQ (analysis.p->getFreeSpace(), before);
}

TEST (PitchMarkAnalysis, ConfigurationFollowsTheSampleRateClass)
{
    struct Case
    {
        float sampleRate;
        int baseLength;
        bool tracking;
        int N;
        int minWin;
        int unvoicedStep;
        int capacity;
        bool trackingOn;
    };
    const Case cases[] = {
        {22050.0f, 2048, true, 2048, 16, 512, 16384, true},
        {44100.0f, 2048, true, 2048, 32, 1024, 32768, true},
        {96000.0f, 2048, true, 4096, 64, 2048, 65536, true},
        {192000.0f, 2048, false, 8192, 512, 4096, 131072, false},
        {44100.0f, 0, true, 768, 768, 1024, 32768, false},
        {44100.0f, -1, false, 512, 128, 256, 32768, false},
        {300000.0f, -1, false, 4096, 1024, 2048, 262144, false},
        {44100.0f, 256, true, 256, 32, 1024, 32768, true},
    };
    for (const auto& c : cases)
    {
        MarksHolder marks;
        AnalysisHolder analysis;
        ASSERT_EQ (CPSOLAAnalysisIf::createInstance (analysis.p, marks.p, c.sampleRate, c.baseLength, 1,
                                                     c.tracking, 1, 0),
                   0);
        const auto* e = analysis.enh();
        EXPECT_EQ (e->getAnalysisLength(), c.N) << c.sampleRate << " " << c.baseLength;
        EXPECT_EQ (e->getWindowLength(), c.N);
        EXPECT_EQ (e->getMinWindow(), c.minWin) << c.sampleRate << " " << c.baseLength;
        EXPECT_EQ (e->getUnvoicedStep(), c.unvoicedStep) << c.sampleRate << " " << c.baseLength;
        EXPECT_EQ (e->getCapacity(), c.capacity);
        EXPECT_EQ (e->isTracking(), c.trackingOn);
        EXPECT_EQ (analysis.p->getFreeSpace(), c.capacity);
        // The list gets its first mark at creation.
        EXPECT_EQ (marks.p->getNumMarks(), 1);
    }
    // A capacity too small for the analysis length is raised to four lengths.
    MarksHolder marks;
    AnalysisHolder analysis;
    ASSERT_EQ (CPSOLAAnalysisIf::createInstance (analysis.p, marks.p, 44100.0f, 2048, 1, true, 1, 1000), 0);
    EXPECT_EQ (analysis.enh()->getCapacity(), 4 * 2048);
}

TEST (PitchMarkAnalysis, FactoryRefusesBadArgumentsAndReportsItsVersion)
{
    MarksHolder marks;
    struct Case
    {
        bool withMarks;
        float sampleRate;
        int baseLength;
        int channels;
        int type;
    };
    const Case cases[] = {
        {false, 44100.0f, -1, 1, 1}, {true, 512000.0f, -1, 1, 1}, {true, 0.0f, -1, 1, 1},
        {true, 44100.0f, -1, 0, 1},  {true, 44100.0f, -2, 1, 1},  {true, 44100.0f, 8, 1, 1},
        {true, 512000.0f, -1, 1, 0},
    };
    for (const auto& c : cases)
    {
        CPSOLAAnalysisIf* a = reinterpret_cast<CPSOLAAnalysisIf*> (0x1);
        EXPECT_EQ (CPSOLAAnalysisIf::createInstance (a, c.withMarks ? marks.p : nullptr, c.sampleRate,
                                                     c.baseLength, c.channels, false, c.type, 0),
                   5000003);
        EXPECT_EQ (a, nullptr);
    }
    // Tracking needs the tracker, which needs at least 8000 Hz.
    CPSOLAAnalysisIf* a = nullptr;
    EXPECT_EQ (CPSOLAAnalysisIf::createInstance (a, marks.p, 6000.0f, 256, 1, true, 1, 0), 1000001);
    EXPECT_EQ (a, nullptr);
    EXPECT_STREQ (CPSOLAAnalysisIf::getVersion(), "2.2.6+047da8a");
    EXPECT_STREQ (CPSOLAAnalysisIf::getBuildDate(), "Oct 17 2023");
}

TEST (PitchMarkList, RecordsAndQueries)
{
    MarksHolder marks (8);
    CPitchMarksIf& m = *marks.p;
    EXPECT_EQ (m.getLastPosition(), -1);
    EXPECT_EQ (m.allocate (8), 5000002);
    const int pos[] = {0, 100, 210, 300, 420};
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ (m.addMark (pos[i], 1.0f * i, 2.0f * i, 0.1f * i, 3.0f * i, 99.9f), 0);
    ASSERT_EQ (m.addMark (500, 1.0f, 1.0f, 1.0f, 1.0f), 0);
    EXPECT_EQ (m.getNumMarks(), 6);
    EXPECT_EQ (m.getPeriod (5), 0);
    EXPECT_EQ (m.getPeriod (4), 99);
    EXPECT_EQ (m.getPosition (2), 210);
    EXPECT_FLOAT_EQ (m.getVoicing (3), 3.0f);
    EXPECT_FLOAT_EQ (m.getEnergy (3), 6.0f);
    EXPECT_FLOAT_EQ (m.getTransient (3), 0.3f);
    EXPECT_FLOAT_EQ (m.getFlatness (3), 9.0f);
    EXPECT_EQ (m.getDistanceToNext (1), 110);
    EXPECT_EQ (m.getLastPosition(), 500);

    // Out-of-range indices.
    for (int i : {-1, 6, 100})
    {
        EXPECT_EQ (m.getPosition (i), -1);
        EXPECT_EQ (m.getPeriod (i), -1);
        EXPECT_EQ (m.getEnergy (i), -1.0f);
        EXPECT_EQ (m.getVoicing (i), -1.0f);
        EXPECT_EQ (m.getTransient (i), -1.0f);
        EXPECT_EQ (m.getFlatness (i), -1.0f);
    }
    EXPECT_EQ (m.getDistanceToNext (5), -1);

    struct Nearest
    {
        int from;
        int target;
        int expected;
    };
    const Nearest nearest[] = {
        {0, 205, 2},   // falls to 210, rises at 300
        {0, 10000, 5}, // keeps approaching: the last mark
        {2, 215, 2},   // already nearest at the start
        {5, 0, -1},    // no mark after the last
        {0, 290, 3},
    };
    for (const auto& n : nearest)
        EXPECT_EQ (m.findNearestAfter (n.from, n.target), n.expected) << n.from << " " << n.target;

    int index = 1;
    EXPECT_EQ (m.findNextBeyond (index, 150), 200);
    EXPECT_EQ (index, 3);
    index = 4;
    EXPECT_EQ (m.findNextBeyond (index, 100), -1);
    EXPECT_EQ (index, 4);

    PitchMark* data = nullptr;
    EXPECT_EQ (m.getData (&data), 6);
    EXPECT_EQ (data[4].position, 420);

    // Full: refused, nothing grows.
    ASSERT_EQ (m.addMark (600, 0, 0, 0, 0), 0);
    ASSERT_EQ (m.addMark (700, 0, 0, 0, 0), 0);
    EXPECT_EQ (m.addMark (800, 0, 0, 0, 0), 5000003);
    EXPECT_EQ (m.getNumMarks(), 8);

    EXPECT_EQ (m.keepLast (3), 0);
    EXPECT_EQ (m.getNumMarks(), 3);
    EXPECT_EQ (m.getPosition (0), 500);
    EXPECT_EQ (m.getPosition (2), 700);
    m.removeLast();
    EXPECT_EQ (m.getLastPosition(), 600);
    m.clear();
    EXPECT_EQ (m.getNumMarks(), 0);
    m.removeLast();
    EXPECT_EQ (m.getNumMarks(), 0);

    const PitchMark records[] = {{5, 1, 0, 12, 0, 50}, {55, 1, 0, 12, 0, 50}};
    EXPECT_EQ (m.setData (records, 2), 0);
    EXPECT_EQ (m.getNumMarks(), 2);
    EXPECT_EQ (m.getCapacity(), 2);
    EXPECT_EQ (m.getDistanceToNext (0), 50);

    // An unallocated list accepts any count; a second list never allocated has no room.
    MarksHolder unallocated (0);
    EXPECT_EQ (unallocated.p->addMark (1, 0, 0, 0, 0), 5000003);
    EXPECT_EQ (unallocated.p->setData (records, 2), 0);
    EXPECT_EQ (unallocated.p->allocate (4), 5000002);
}

TEST (PitchMarkAnalysis, LightweightVariantMarksEveryTrackedPeriod)
{
    struct Case
    {
        float sampleRate;
        int N;
        int capacity;
        int minWin;
    };
    for (const auto& c :
         {Case{44100.0f, 1024, 8192, 32}, Case{96000.0f, 2048, 16384, 64}, Case{300000.0f, 8192, 65536, 256}})
    {
        MarksHolder marks;
        AnalysisHolder analysis;
        ASSERT_EQ (CPSOLAAnalysisIf::createInstance (analysis.p, marks.p, c.sampleRate, 0, 1, false, 0, 0),
                   0);
        EXPECT_EQ (analysis.enh()->getAnalysisLength(), c.N);
        EXPECT_EQ (analysis.enh()->getCapacity(), c.capacity);
        EXPECT_EQ (analysis.enh()->getMinWindow(), c.minWin);
    }

    MarksHolder marks;
    AnalysisHolder analysis;
    ASSERT_EQ (CPSOLAAnalysisIf::createInstance (analysis.p, marks.p, 44100.0f, 0, 2, false, 2, 0), 0);
    analysis.p->reset();
    constexpr int kLength = 44100;
    feed (
        *analysis.p,
        ostftest::sawtooth (Tone().hz (200.0).rate (44100.0).gain (0.3), Partials().below (5000.0), kLength),
        512, 2);
    const auto p = positions (*marks.p);
    ASSERT_GT (p.size(), 150u);
    // Once the tracker has the tone, marks follow its period (the fractional position is kept).
    for (size_t i = p.size() - 100; i + 1 < p.size(); ++i)
        EXPECT_NEAR (p[i + 1] - p[i], 220.5, 1.0) << i;
    for (int i = static_cast<int> (p.size()) - 100; i < static_cast<int> (p.size()); ++i)
    {
        EXPECT_NEAR (marks.p->getPeriod (i), 220, 1);
        EXPECT_GT (marks.p->getVoicing (i), 3.5f);
        EXPECT_GT (marks.p->getEnergy (i), 0.1f); // the tracker's frame level
    }
    EXPECT_LT (p.back(), kLength);
    analysis.p->flush();
    EXPECT_EQ (marks.p->getLastPosition(), kLength);
    EXPECT_LT (marks.p->getPosition (marks.p->getNumMarks() - 2), kLength);
}

TEST (PitchMarkHelpers, FiltersFollowTheirDifferenceEquations)
{
    CSimpleFIRFilter* fir = nullptr;
    CSimpleIIRFilter* iir = nullptr;
    ASSERT_EQ (CSimpleFIRFilter::createInstance (fir, -0.5f), 0);
    ASSERT_EQ (CSimpleIIRFilter::createInstance (iir, -0.9f), 0);
    const float x[] = {1.0f, 0.0f, -2.0f, 3.0f, 0.5f, 0.5f, -1.0f};
    float firOut[7], iirOut[7];
    // Block, in-place and single-sample forms share the state.
    fir->process (x, firOut, 3);
    std::copy (x + 3, x + 6, firOut + 3);
    fir->process (firOut + 3, 3);
    firOut[6] = fir->process (x[6]);
    iir->process (x, iirOut, 4);
    for (int i = 4; i < 7; ++i)
        iirOut[i] = iir->process (x[i]);

    double previousInput = 0.0, previousOutput = 0.0;
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_NEAR (firOut[i], 0.5 * x[i] - 0.5 * previousInput, 1e-6) << i;
        const double y = 0.1 * x[i] + 0.9 * previousOutput + 1e-24;
        EXPECT_NEAR (iirOut[i], y, 1e-6) << i;
        previousInput = x[i];
        previousOutput = y;
    }
    delete fir;
    delete iir;
}

TEST (PitchMarkHelpers, CorrelationAdapterCentresLagZero)
{
    ostSPAdapter::CKKF* kkf = nullptr;
    ASSERT_EQ (ostSPAdapter::CKKF::createInstance (kkf, 64), 0);
    EXPECT_EQ (kkf->getSize(), 64);
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    for (int n : {32, 20, 1})
    {
        std::vector<float> x (static_cast<size_t> (n)), y (static_cast<size_t> (n));
        for (int i = 0; i < n; ++i)
        {
            x[static_cast<size_t> (i)] = dist (rng);
            y[static_cast<size_t> (i)] = dist (rng);
        }
        const float* out = kkf->correlate (x.data(), y.data(), n);
        for (int index = 0; index < 64; ++index)
        {
            const int lag = index - 32;
            double expected = 0.0;
            for (int i = 0; i < n; ++i)
                if (i + lag >= 0 && i + lag < n)
                    expected +=
                        static_cast<double> (x[static_cast<size_t> (i + lag)]) * y[static_cast<size_t> (i)];
            EXPECT_NEAR (out[index], expected, 1e-4) << "n " << n << " lag " << lag;
        }
    }
    delete kkf;
    EXPECT_EQ (ostSPAdapter::CKKF::createInstance (kkf, 2), 1000001);
    EXPECT_EQ (kkf, nullptr);
}

TEST (PitchMarkAnalysis, UntrackedMarksOnALowSineFollowTheRawCorrelationPeak)
{
    // The untracked solo analysis (768-frame window at 44.1 kHz) steps to the largest
    // unnormalised correlation of the window with the one half a window on. The overlap shrinks
    // with the lag, so on a sine whose period exceeds half the window (110 Hz: 400.9 frames) the
    // peak moves towards lag 0: the marks come out about 1 % short of the period and swing with
    // the sine's phase at the mark. Each step is checked against a direct double-precision sum
    // of the correlation over the search range, from the analysis' own previous mark.
    constexpr int kWindow = 768;
    constexpr int kHalf = kWindow / 2;
    // The search range of an untracked window: the offset stays 0, so lags -W/2 - 2 ... W/2 - 2.
    constexpr int kLowestLag = -kHalf - 2;
    constexpr int kHighestLag = kHalf - 2;
    for (double hz : {110.0, 130.0})
    {
        SCOPED_TRACE (hz);
        const auto x = ostftest::sine (Tone().hz (hz).rate (44100.0).gain (0.5), 20000);
        MarksHolder marks;
        AnalysisHolder analysis;
        ASSERT_EQ (CPSOLAAnalysisIf::createInstance (analysis.p, marks.p, 44100.0f, 0, 1, false, 1, 0), 0);
        analysis.p->reset();
        feed (*analysis.p, x, 512);
        const auto p = positions (*marks.p);
        ASSERT_GT (p.size(), 30u);

        const auto modelStep = [&] (int mark)
        {
            double best = 0.0;
            int bestLag = 0;
            for (int lag = kLowestLag; lag <= kHighestLag; ++lag)
            {
                double r = 0.0;
                for (int n = std::max (0, -lag); n < kWindow && n + lag < kWindow; ++n)
                    r += static_cast<double> (x[static_cast<size_t> (mark + n + lag)]) *
                         x[static_cast<size_t> (mark + kHalf + n)];
                if (r > best)
                {
                    best = r;
                    bestLag = lag;
                }
            }
            return kHalf - bestLag;
        };
        double steps = 0.0;
        for (size_t i = 1; i + 1 < p.size() && p[i] + 2 * kWindow < static_cast<int> (x.size()); ++i)
        {
            // The analysis compares float sums at 1e-4 of a unit, the model exact ones: a flat
            // peak may fall one frame apart.
            EXPECT_NEAR (p[i + 1] - p[i], modelStep (p[i]), 1) << "mark " << i << " at " << p[i];
            steps += 1.0;
        }
        ASSERT_GT (steps, 20.0);
    }
    // The mean step at 110 Hz: 1 % short (17 cents sharp as a period), as the model has it.
    MarksHolder marks;
    AnalysisHolder analysis;
    ASSERT_EQ (CPSOLAAnalysisIf::createInstance (analysis.p, marks.p, 44100.0f, 0, 1, false, 1, 0), 0);
    analysis.p->reset();
    feed (*analysis.p, ostftest::sine (Tone().hz (110.0).rate (44100.0).gain (0.5), 44100), 512);
    const auto p = positions (*marks.p);
    const double mean = static_cast<double> (p[p.size() - 2] - p[4]) / static_cast<double> (p.size() - 6);
    EXPECT_GT (mean, 0.985 * 44100.0 / 110.0);
    EXPECT_LT (mean, 0.995 * 44100.0 / 110.0);
}
