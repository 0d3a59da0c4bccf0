/*
 * Runs the loop finder on click tracks of known tempo, on silence and at several sample rates, and
 * checks the band edges, frame counts and folded tempo that come out. A test that needs a finder
 * builds it with createLoopFinder, feeds at most one buffer through findLoop before reading
 * results, and gives it back with deleteLoopFinder, which has to null the pointer.
 */
#include <dsp/batuvel/LoopFinder.h>
#include <dsp/batuvel/TestSongs.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST (LoopFinderTest, BandsFollowTheNyquistFrequency)
{
    CDaLoopa* finder = nullptr;
    ASSERT_EQ (createLoopFinder (finder, 3, 2048, 256, 24 * 44100, 44100), 0);
    ASSERT_NE (finder, nullptr);
    EXPECT_EQ (finder->getNumBands(), 3);
    EXPECT_NEAR (finder->getBinWidth(), 21.533, 1e-3);
    // Edges in Hz round to bins of 21.533 Hz; the lower edge starts one bin lower.
    EXPECT_EQ (finder->getBand (0)->getFirstBin(), 0);
    EXPECT_EQ (finder->getBand (0)->getLastBin(), 9);
    // 800 / 21.533 = 37.2 rounds to 37, less one is 36; the top edge 2200 / 21.533 = 102.2 rounds
    // to 102 and is not lowered.
    EXPECT_EQ (finder->getBand (1)->getFirstBin(), 36);
    EXPECT_EQ (finder->getBand (1)->getLastBin(), 102);
    EXPECT_EQ (finder->getBand (2)->getFirstBin(), 185);
    EXPECT_EQ (finder->getBand (2)->getLastBin(), 697);
    // (24 * 44100 - 2048) / 256 frames; twice the next power of two for the autocorrelation.
    EXPECT_EQ (finder->getNumFrames(), 4126);
    EXPECT_EQ (finder->getBand (1)->getFftSize(), 16384);
    EXPECT_EQ (finder->getBand (1)->getBestLag(), -1);
    deleteLoopFinder (finder);
    EXPECT_EQ (finder, nullptr);

    struct Case
    {
        int rate, requested, bands;
    };
    // A band is expected only while its top edge fits below half the rate: 22050 Hz leaves 11025
    // Hz, under 15 kHz, so the treble goes. At 300 Hz no band is left, yet the finder must still
    // be built.
    for (const Case c :
         {Case{22050, 3, 2}, Case{4000, 3, 1}, Case{4000, 2, 1}, Case{300, 3, 0}, Case{44100, 1, 1}})
    {
        createLoopFinder (finder, c.requested, 2048, 256, 4 * c.rate, c.rate);
        ASSERT_NE (finder, nullptr);
        EXPECT_EQ (finder->getNumBands(), c.bands) << c.rate << " " << c.requested;
        deleteLoopFinder (finder);
    }
}

TEST (LoopFinderTest, HelpersAndTempoFolding)
{
    EXPECT_EQ (nextPowerOfTwo (1), 1);
    EXPECT_EQ (nextPowerOfTwo (4126), 8192);
    EXPECT_EQ (nextPowerOfTwo (4096), 4096);
    EXPECT_FLOAT_EQ (foldLoopTempo (40.0f), 80.0f);
    EXPECT_FLOAT_EQ (foldLoopTempo (400.0f), 100.0f);
    EXPECT_FLOAT_EQ (foldLoopTempo (-120.0f), 0.0f);
    EXPECT_FLOAT_EQ (foldLoopTempo (180.0f), 180.0f);
    float window[4] = {};
    makeHannWindow (window, 4);
    EXPECT_NEAR (window[0], 0.0f, 1e-7);
    // The divisor is n, not n - 1, so with n = 4 the peak of 1 falls exactly on index 2.
    EXPECT_NEAR (window[1], 0.5f, 1e-7);
    EXPECT_NEAR (window[2], 1.0f, 1e-7);
}

TEST (LoopFinderTest, ClickTrackGivesItsTempo)
{
    for (const double tempo : {120.0, 100.0})
    {
        ostBatuvelTest::SongSpec spec;
        spec.tempo = tempo;
        // One bar more than fills 24 s: at 120 a bar of four beats lasts 2 s, so 12 + 1 bars give
        // 26 s and cover the samples findLoop reads.
        spec.bars = static_cast<int> (24.0 / (4 * 60.0 / tempo)) + 1;
        spec.beatKickLevel = 0.4;
        const auto song = ostBatuvelTest::makeSong (spec);
        const int samples = 24 * 44100;
        ASSERT_GE (static_cast<int> (song.samples.size()), samples);
        CDaLoopa* finder = nullptr;
        createLoopFinder (finder, 3, 2048, 256, samples, 44100);
        finder->findLoop (song.samples.data());
        const float found = finder->getLoopTempo();
        // Any octave of the tempo folds to it within 50 ... 180; a hop (5.8 ms) of period error.
        EXPECT_NEAR (found, tempo, 0.02 * tempo) << tempo;
        EXPECT_GT (finder->getLoopLength(), 0);
        EXPECT_LE (finder->getLoopLength(), samples);
        deleteLoopFinder (finder);
    }
}

TEST (LoopFinderTest, SilenceHasNoPeriod)
{
    const std::vector<float> silence (6 * 44100, 0.0f);
    CDaLoopa* finder = nullptr;
    createLoopFinder (finder, 3, 2048, 256, static_cast<int> (silence.size()), 44100);
    finder->findLoop (silence.data());
    // getPeriod clamps, so -1 also stands for any stored period below it.
    EXPECT_EQ (finder->getBand (2)->getPeriod(), -1);
    EXPECT_FLOAT_EQ (finder->getBand (2)->getRatio(), 1.0f);
    EXPECT_FLOAT_EQ (finder->getLoopTempo(), 0.0f);
    deleteLoopFinder (finder);
}
