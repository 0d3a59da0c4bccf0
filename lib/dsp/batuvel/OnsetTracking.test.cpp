/*
 * Exercises the onset detector from outside: a tracker comes from the factory, takes audio in
 * blocks, gets finish(), and is then asked for its onset list. Most checks compare that list with
 * a reference, either the click times of a synthetic song or the list of another run over the same
 * samples. finish() merges and rescales the list in place, so raw and finished results are
 * compared separately. The remaining tests go below process() and check derived settings, status
 * codes, the FIR filter and the input buffer, or put onsets straight into the list.
 */
#include <dsp/batuvel/OnsetTracking.h>
#include <dsp/batuvel/TestSongs.h>
#include <dsp/vector/MathConstants.h>
#include <dsp/vector/testing/TestSignals.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace ostBatuvel;

namespace
{
struct TrackerDeleter
{
    void operator() (COnsetTracking* t) const { destroyOnsetTracker (t); }
};
using TrackerPtr = std::unique_ptr<COnsetTracking, TrackerDeleter>;

// Mode 0, one band without edges, and a statistics length of 0, which selects the default 6000 ms.
// The status is checked with EXPECT because ASSERT needs a function returning void; after a
// failure the caller would get an empty pointer.
TrackerPtr makeTracker (int rate, int channels = 1)
{
    COnsetTracking* t = nullptr;
    EXPECT_EQ (createOnsetTracker (t, rate, channels, 0, 1, nullptr, 0), kOk);
    return TrackerPtr (t);
}

// The cast is unchecked and relies on the factory building a COnsetTrackingIntern. The reference
// lives only as long as the TrackerPtr.
COnsetTrackingIntern& intern (const TrackerPtr& t)
{
    return *static_cast<COnsetTrackingIntern*> (t.get());
}

// Feeds mono samples as `channels` identical channels in blocks of `block` frames.
void feed (COnsetTracking& t, const std::vector<float>& mono, int channels, int block)
{
    std::vector<const float*> pointers (static_cast<size_t> (channels));
    for (size_t start = 0; start < mono.size(); start += static_cast<size_t> (block))
    {
        // The last block carries the remainder: 2500 samples in blocks of 1000 go in as 1000, 1000
        // and 500.
        const int n = static_cast<int> (std::min (mono.size() - start, static_cast<size_t> (block)));
        for (auto& p : pointers)
            p = mono.data() + start;
        // A failure here leaves feed() only; the calling test carries on with whatever was
        // analysed so far.
        ASSERT_EQ (t.process (pointers.data(), n), kOk);
    }
}
} // namespace

TEST (OnsetTrackingTest, SettingsFollowTheSampleRate)
{
    struct Case
    {
        // All divisions are integer ones. At 44100 Hz with hop 256, 44100*384/256000 gives 66,
        // plus 1 is 67, and 44100*96/256000 gives 16. 48000 and 48001 straddle the step to the
        // next frame size: the hop doubles to 512, so the lengths counted in hops are roughly
        // halved while the distance in samples stays 2400.
        int rate, fft, hop, history, kernel, mask, distance;
    };
    // Values worked out by hand from the millisecond lengths: L = R*384/(H*1000) + 1,
    // K = R*96/(H*1000), M = R*120/(H*1000), D = R*50/1000.
    const Case cases[] = {
        {44100, 2048, 256, 67, 16, 20, 2205}, {48000, 2048, 256, 73, 18, 22, 2400},
        {48001, 4096, 512, 37, 9, 11, 2400},  {22050, 1024, 128, 67, 16, 20, 1102},
        {11025, 512, 64, 67, 16, 20, 551},
    };
    for (const auto& c : cases)
    {
        const auto t = makeTracker (c.rate);
        const auto& d = intern (t);
        EXPECT_EQ (d.getFftSize(), c.fft) << c.rate;
        EXPECT_EQ (d.getHop(), c.hop) << c.rate;
        EXPECT_EQ (d.getHistoryLength(), c.history) << c.rate;
        EXPECT_EQ (d.getHistoryDelay(), c.history / 2) << c.rate;
        EXPECT_EQ (d.getKernelLength(), c.kernel) << c.rate;
        EXPECT_EQ (d.getMaskLength(), c.mask) << c.rate;
        EXPECT_EQ (d.getMinimumDistance(), c.distance) << c.rate;
        EXPECT_EQ (d.getInputCapacity(), c.fft + 32768) << c.rate;
        EXPECT_EQ (d.getStatisticsInterval(), 6 * c.rate) << c.rate;
        // Whole Hz, rounded down: 44100/2048 is 21.5 and becomes 21. Band edges are turned into
        // bins with this value.
        EXPECT_EQ (d.getBinWidth(), c.rate / c.fft) << c.rate;
    }

    const auto t = makeTracker (44100);
    const auto& d = intern (t);
    // A sin² window over n + 1 = 17 steps, so neither end tap is zero: the first and last are
    // about 0.034, the two middle ones about 0.99.
    for (int j = 0; j < d.getKernelLength(); ++j)
        EXPECT_NEAR (d.getKernel()[j],
                     std::pow (std::sin ((j + 1) * ostf::MathConstants<double>::pi / 17.0), 2.0), 1e-6)
            << j;
    // The first half of the mask is held at 1, the second follows the falling side of the sin²
    // window, from about 0.994 at j = 10 down to 0.022 at j = 19.
    for (int j = 0; j < d.getMaskLength(); ++j)
        EXPECT_NEAR (
            d.getMask()[j],
            j < 10 ? 1.0 : std::pow (std::sin ((j + 1) * ostf::MathConstants<double>::pi / 21.0), 2.0), 1e-6)
            << j;
}

TEST (OnsetTrackingTest, FactoryStatusCodes)
{
    COnsetTracking* t = nullptr;
    EXPECT_EQ (createOnsetTracker (t, 8000, 2, 0, 1, nullptr, 0), kBadSampleRate);
    EXPECT_EQ (t, nullptr);
    EXPECT_EQ (createOnsetTracker (t, 44100, 0, 0, 1, nullptr, 0), kBadChannelCount);
    EXPECT_EQ (t, nullptr);
    // A failed creation left the pointer null, and destroying null is reported as a bad argument.
    EXPECT_EQ (destroyOnsetTracker (t), kBadArgument);

    // This entry point reports both a low rate and a missing channel as kBadArgument, where
    // createOnsetTracker has a separate code for each.
    EXPECT_EQ (COnsetTracking::createInstance (t, 8000.0f, 1), kBadArgument);
    EXPECT_EQ (COnsetTracking::createInstance (t, 44100.0f, 0), kBadArgument);
    ASSERT_EQ (COnsetTracking::createInstance (t, 44099.95f, 2), kOk);
    EXPECT_EQ (static_cast<COnsetTrackingIntern*> (t)->getFftSize(), 2048);
    EXPECT_EQ (COnsetTracking::destroyInstance (t), kOk);
    // The pointer is passed by reference and nulled on destruction, so t can be used again for the
    // next creation.
    EXPECT_EQ (t, nullptr);
    EXPECT_STREQ (COnsetTracking::getVersion(), "3.2.10+4b88184");
    EXPECT_STREQ (COnsetTracking::getBuildDate(), "Oct 17 2023");

    // Band edges in Hz become bins through the bin width (21 Hz at 44.1 kHz).
    const int edges[] = {210, 2100};
    // An edge belongs to the band above it: 210/21 = 10 starts band 1 and band 0 ends at 9. The
    // last band runs to bin 1023, the last one below half of the 2048-sample frame.
    ASSERT_EQ (createOnsetTracker (t, 44100, 1, 0, 3, edges, 0), kOk);
    const auto* d = static_cast<COnsetTrackingIntern*> (t);
    EXPECT_EQ (d->getNumBands(), 3);
    EXPECT_EQ (d->getBandEnd (0), 9);
    EXPECT_EQ (d->getBandStart (1), 10);
    EXPECT_EQ (d->getBandStart (2), 100);
    EXPECT_EQ (d->getBandEnd (2), 1023);
    destroyOnsetTracker (t);
}

TEST (OnsetTrackingTest, SilenceGivesNoOnsets)
{
    const auto t = makeTracker (44100);
    feed (*t, std::vector<float> (44100 * 3, 0.0f), 1, 4096);
    ASSERT_EQ (t->finish(), kOk);
    EXPECT_EQ (t->getNumOnsets(), 0);
}

TEST (OnsetTrackingTest, ClickOnsetsLieWithinOneHopOfTheClicks)
{
    for (const int rate : {44100, 48000})
    {
        ostBatuvelTest::SongSpec spec;
        spec.sampleRate = rate;
        spec.bars = 6;
        spec.accentDownbeats = false;
        const auto song = ostBatuvelTest::makeSong (spec);

        const auto t = makeTracker (rate, 2);
        feed (*t, song.samples, 2, 1000);
        ASSERT_EQ (t->finish(), kOk);
        const int hop = intern (t).getHop();

        // Must stop the test on a mismatch, since the loop below uses the onset index to look up
        // beatTimes.
        ASSERT_EQ (t->getNumOnsets(), static_cast<int> (song.beatTimes.size())) << rate;
        float strongest = 0.0f;
        for (int i = 0; i < t->getNumOnsets(); ++i)
        {
            const double click = song.beatTimes[static_cast<size_t> (i)] * rate;
            EXPECT_NEAR (t->getOnsetPosition (i), click, hop) << rate << " onset " << i;
            strongest = std::max (strongest, t->getOnsetStrength (i));
        }
        // Strengths are mapped so that the strongest onset reads 1 - e^-3.
        EXPECT_NEAR (strongest, 1.0 - std::exp (-3.0), 1e-6);
    }
}

TEST (OnsetTrackingTest, BlockSizeDoesNotChangeTheOnsets)
{
    ostBatuvelTest::SongSpec spec;
    spec.bars = 4;
    const auto song = ostBatuvelTest::makeSong (spec);
    std::vector<std::vector<BeatMark>> results;
    // One block far larger than the input buffer, odd sizes, and single frames.
    for (const int block : {static_cast<int> (song.samples.size()), 777, 1, 1024})
    {
        const auto t = makeTracker (44100);
        feed (*t, song.samples, 1, block);
        t->finish();
        // Copied out because the tracker and its list go away at the end of each pass.
        results.emplace_back (t->getOnsetMarks(), t->getOnsetMarks() + t->getNumOnsets());
    }
    // Without this, runs that all found nothing would count as equal.
    ASSERT_GT (results[0].size(), 0u);
    for (size_t r = 1; r < results.size(); ++r)
    {
        ASSERT_EQ (results[r].size(), results[0].size());
        for (size_t i = 0; i < results[0].size(); ++i)
        {
            EXPECT_EQ (results[r][i].position, results[0][i].position);
            // Bit for bit: how many frames the input holds at once must not change any sum.
            EXPECT_EQ (results[r][i].strength, results[0][i].strength);
        }
    }
}

// With a helper the spectra of a batch of frames are computed on two threads and the detection
// follows in frame order, so onsets, strengths and frame count are those of one thread to the bit,
// however the input is cut, flushed midway or reset with a batch in flight.
TEST (OnsetTrackingTest, SpectraSharedWithAHelperGiveTheSameOnsets)
{
    ostBatuvelTest::SongSpec spec;
    spec.bars = 6;
    spec.chords = true;
    auto song = ostBatuvelTest::makeSong (spec);
    // A noise floor changes every frame's spectrum, so a frame compared with the wrong neighbour
    // changes the detection everywhere, not only at the clicks.
    const auto floor = ostftest::noise (ostftest::Noise().seeded (7).gain (0.02f), song.samples.size());
    for (size_t i = 0; i < song.samples.size(); ++i)
        song.samples[i] += floor[i];
    const auto onsetsOf = [] (COnsetTracking& t)
    { return std::vector<BeatMark> (t.getOnsetMarks(), t.getOnsetMarks() + t.getNumOnsets()); };
    const auto sameBits = [] (const std::vector<BeatMark>& a, const std::vector<BeatMark>& b)
    { return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (BeatMark)) == 0; };

    const auto alone = makeTracker (44100, 2);
    feed (*alone, song.samples, 2, 1024);
    // Taken before finish() changes the list. With one thread each frame is analysed as it is cut,
    // so the raw list is already complete here and can be held against a flushed one.
    const auto beforeFinish = onsetsOf (*alone);
    alone->finish();
    const auto expected = onsetsOf (*alone);
    ASSERT_GT (expected.size(), 10u);

    for (const int block : {static_cast<int> (song.samples.size()), 777, 1, 1024})
    {
        const auto t = makeTracker (44100, 2);
        ASSERT_TRUE (intern (t).setSpectrumThreads (2));
        feed (*t, song.samples, 2, block);
        // Batched onsets may trail by two batches, 2 x 64 frames x hop 256 = 32768 samples or
        // about 0.74 s, so the raw lists match only after a flush.
        intern (t).flush();
        EXPECT_TRUE (sameBits (onsetsOf (*t), beforeFinish)) << block;
        t->finish();
        EXPECT_TRUE (sameBits (onsetsOf (*t), expected)) << block;
        EXPECT_EQ (intern (t).getFramesAnalysed(), intern (alone).getFramesAnalysed()) << block;
    }

    // Reset with a batch in flight, a flush in the middle, and back to one thread halfway.
    const auto t = makeTracker (44100, 2);
    ASSERT_TRUE (intern (t).setSpectrumThreads (2));
    const std::vector<float> firstPart (song.samples.begin(), song.samples.begin() + 100000);
    feed (*t, firstPart, 2, 1024);
    t->reset();
    // reset() keeps the onset list, so the onsets of the first part have to be cleared separately
    // or they would precede the expected ones.
    t->clearOnsets();
    const size_t half = song.samples.size() / 2;
    feed (*t, std::vector<float> (song.samples.begin(), song.samples.begin() + static_cast<long> (half)), 2,
          1000);
    intern (t).flush();
    // 20000 samples are about 78 hops, more than one batch of 64, so frames are still waiting when
    // the thread count changes. The three pieces join without gap or overlap, which is why the
    // whole song's result applies.
    feed (*t,
          std::vector<float> (song.samples.begin() + static_cast<long> (half),
                              song.samples.begin() + static_cast<long> (half) + 20000),
          2, 1000);
    ASSERT_TRUE (intern (t).setSpectrumThreads (1));
    feed (*t,
          std::vector<float> (song.samples.begin() + static_cast<long> (half) + 20000, song.samples.end()), 2,
          1000);
    t->finish();
    EXPECT_TRUE (sameBits (onsetsOf (*t), expected));
    EXPECT_FALSE (intern (t).setSpectrumThreads (3));
}

TEST (OnsetTrackingTest, FinishMergesOnsetsCloserThanFiftyMilliseconds)
{
    const auto t = makeTracker (44100);
    // 40 ms apart (merged into the stronger, strengths summed), 60 ms apart (kept), and a strong
    // lone onset that sets the scale of the normalisation.
    t->addOnset (10000, 0.3f);
    t->addOnset (10000 + 1764, 0.5f);
    t->addOnset (50000, 0.4f);
    t->addOnset (50000 + 2646, 0.2f);
    t->addOnset (100000, 1.6f);
    ASSERT_EQ (t->finish(), kOk);

    ASSERT_EQ (t->getNumOnsets(), 4);
    // The scale is the largest strength after merging, 1.6 here. The merged pair maps 0.3 + 0.5 =
    // 0.8 to 1 - e^-1.5, about 0.777.
    const auto mapped = [] (double s) { return static_cast<float> (1.0 - std::exp (-3.0 * s / 1.6)); };
    // The merged onset keeps the position of its stronger member, not the earlier one or an
    // average.
    EXPECT_EQ (t->getOnsetPosition (0), 11764);
    EXPECT_NEAR (t->getOnsetStrength (0), mapped (0.8), 1e-6);
    EXPECT_EQ (t->getOnsetPosition (1), 50000);
    EXPECT_NEAR (t->getOnsetStrength (1), mapped (0.4), 1e-6);
    EXPECT_EQ (t->getOnsetPosition (2), 52646);
    EXPECT_NEAR (t->getOnsetStrength (2), mapped (0.2), 1e-6);
    EXPECT_EQ (t->getOnsetPosition (3), 100000);
    EXPECT_NEAR (t->getOnsetStrength (3), mapped (1.6), 1e-6);
}

TEST (OnsetTrackingTest, ResetForgetsTheAudioButNotTheList)
{
    ostBatuvelTest::SongSpec spec;
    spec.bars = 2;
    const auto song = ostBatuvelTest::makeSong (spec);
    const auto t = makeTracker (44100);
    feed (*t, song.samples, 1, 512);
    t->finish();
    const int first = t->getNumOnsets();
    ASSERT_GT (first, 0);
    t->reset();
    EXPECT_EQ (intern (t).getFramesAnalysed(), 0);
    EXPECT_EQ (t->getNumOnsets(), first);

    // After clearing the list the same audio finds the same onsets again.
    std::vector<BeatMark> before (t->getOnsetMarks(), t->getOnsetMarks() + first);
    // Positions count from the start of the input, so the comparison below also shows that reset()
    // restarts that count; otherwise the second pass would be shifted by the length of the first.
    t->clearOnsets();
    feed (*t, song.samples, 1, 512);
    t->finish();
    ASSERT_EQ (t->getNumOnsets(), first);
    for (int i = 0; i < first; ++i)
        EXPECT_EQ (t->getOnsetPosition (i), before[static_cast<size_t> (i)].position);
}

TEST (OnsetTrackingTest, FirFilterSumsCoefficientsTimesDelayLine)
{
    const float coefficients[] = {0.5f, 0.25f, 0.125f};
    ostOnsetTracking::CFIRFilter* filter = nullptr;
    ASSERT_EQ (ostOnsetTracking::createFIRFilter (filter, coefficients, 3), kOk);
    const float input[] = {1.0f, 0.0f, 2.0f, 0.0f, 0.0f};
    float output[5] = {};
    filter->filter (input, output, 5);
    // The third value shows the newest sample meeting the first coefficient: 0.5*2 + 0.25*0 +
    // 0.125*1 = 1.125.
    const float expected[] = {0.5f, 0.25f, 1.125f, 0.5f, 0.25f};
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ (output[i], expected[i]) << i;
    filter->clear();
    EXPECT_FLOAT_EQ (filter->step (0.0f), 0.0f);
    delete filter;
}

TEST (OnsetTrackingTest, PlanarAndInterleavedAppendsMixWithoutAnalysing)
{
    const auto t = makeTracker (44100, 2);
    auto& d = intern (t);
    const float left[] = {1.0f, 2.0f}, right[] = {3.0f, 4.0f};
    const float* planar[] = {left, right};
    EXPECT_EQ (d.appendPlanar (planar, 2), 2);
    const float interleaved[] = {1.0f, 3.0f, 2.0f, 4.0f};
    // Counts are frames, not floats: four interleaved values of two channels are 2 frames.
    EXPECT_EQ (d.appendInterleaved (interleaved, 2), 2);
    EXPECT_EQ (d.discardInput (3), 3);
    EXPECT_EQ (d.getFramesAnalysed(), 0);
    // Far more than the input buffer holds: only what fits is taken.
    std::vector<float> big (100000, 0.0f);
    const float* bigPlanar[] = {big.data(), big.data()};
    // Of the four frames appended, three were discarded and one still occupies the buffer, so
    // 34816 - 1 = 34815 fit. The room of discarded samples is regained, as makeRoom() moves the
    // remaining ones to the front.
    EXPECT_EQ (d.appendPlanar (bigPlanar, 100000), d.getInputCapacity() - 1);
}
