#include <dsp/batuvel/BeatFeatures.h>
#include <dsp/batuvel/TestRate.h>
#include <dsp/vector/testing/TestSignals.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace ostBatuvel;

namespace
{
using ostBatuvelTest::kRate;

std::vector<float> tones (const std::vector<double>& frequencies, int frames, double amplitude = 0.2)
{
    std::vector<float> x (static_cast<size_t> (frames), 0.0f);
    for (const double f : frequencies)
        for (int i = 0; i < frames; ++i)
            x[static_cast<size_t> (i)] +=
                static_cast<float> (ostftest::Tone().hz (f).rate (kRate).gain (amplitude).valueAt (i));
    return x;
}

using ostftest::midiToHz;

void feedChroma (CChroma& chroma, const std::vector<float>& x, int block)
{
    for (size_t start = 0; start < x.size(); start += static_cast<size_t> (block))
    {
        const float* channels[] = {x.data() + start};
        ASSERT_EQ (chroma.process (
                       channels, static_cast<int> (std::min (x.size() - start, static_cast<size_t> (block)))),
                   kOk);
    }
}

int strongestClass (const float* chroma)
{
    return static_cast<int> (std::max_element (chroma, chroma + 12) - chroma);
}
} // namespace

TEST (BeatFeaturesTest, LengthsFollowTheSampleRate)
{
    struct Case
    {
        int rate, fft, hop;
    };
    // hop = int(rate * 0.02322 + 0.5); FFT 4096 per 44.1 kHz step, rounded up to a power of two.
    const Case cases[] = {{44100, 4096, 1024}, {48000, 4096, 1115},   {88200, 8192, 2048},
                          {96000, 8192, 2229}, {192000, 16384, 4458}, {22050, 2048, 512},
                          {11025, 1024, 256}};
    for (const auto& c : cases)
    {
        CChroma* chroma = nullptr;
        ASSERT_EQ (CChroma::createInstance (chroma, c.rate, 1), kOk);
        EXPECT_EQ (chroma->getFftSize(), c.fft) << c.rate;
        EXPECT_EQ (chroma->getHop(), c.hop) << c.rate;
        EXPECT_EQ (chroma->getRingLength(), 2 * std::max (4096, c.fft)) << c.rate;
        CChroma::destroyInstance (chroma);
    }

    CBassIntensity* bass = nullptr;
    ASSERT_EQ (CBassIntensity::createInstance (bass, kRate, 2, 100.0f, 0.08f), kOk);
    EXPECT_EQ (bass->getWindowLength(), 3528);
    EXPECT_EQ (bass->getPrimingLength(), 1764);
    EXPECT_EQ (CBassIntensity::destroyInstance (bass), kOk);
    EXPECT_EQ (CBassIntensity::destroyInstance (bass), kBadArgument);

    // C3 at 4096 points: 130.81 Hz * 2^(-+1/24) * 4096 / 44100 = 11.80 ... 12.50, rounded to bins
    // 12 ... 13 (bin 12 is centred on 129.2 Hz); A4 at 440 Hz: 39.69 ... 42.05, bins 40 ... 42.
    int lo = 0, hi = 0;
    CChroma::bandOf (3, 0, 4096, kRate, &lo, &hi);
    EXPECT_EQ (lo, 12);
    EXPECT_EQ (hi, 13);
    CChroma::bandOf (4, 9, 4096, kRate, &lo, &hi);
    EXPECT_EQ (lo, 40);
    EXPECT_EQ (hi, 42);
}

TEST (BeatFeaturesTest, ChromaNamesThePitchClassesOfHeldTones)
{
    struct Case
    {
        std::vector<int> notes;
        std::vector<int> classes; // the pitch classes that must read above 0.5
    };
    // Above C4 a bin is narrower than half a semitone, so a tone's peak bin lies in one band.
    const Case cases[] = {{{69}, {9}}, {{72, 76, 79}, {0, 4, 7}}, {{74, 78, 81}, {2, 6, 9}}};
    for (const auto& c : cases)
    {
        CChroma* chroma = nullptr;
        ASSERT_EQ (CChroma::createInstance (chroma, kRate, 1), kOk);
        std::vector<double> frequencies;
        for (const int n : c.notes)
            frequencies.push_back (midiToHz (n));
        feedChroma (*chroma, tones (frequencies, kRate), 1024);
        float vector[12] = {};
        ASSERT_EQ (chroma->getChroma (vector), kOk);
        EXPECT_FLOAT_EQ (*std::max_element (vector, vector + 12), 1.0f);
        for (int k = 0; k < 12; ++k)
        {
            const bool expected = std::find (c.classes.begin(), c.classes.end(), k) != c.classes.end();
            if (expected)
                EXPECT_GT (vector[k], 0.5f) << "class " << k;
            else
                EXPECT_LT (vector[k], 0.5f) << "class " << k;
        }
        CChroma::destroyInstance (chroma);
    }
}

TEST (BeatFeaturesTest, ShortSegmentRepeatsThePreviousChromaAndCarriesItsSamples)
{
    CChroma* chroma = nullptr;
    ASSERT_EQ (CChroma::createInstance (chroma, kRate, 1), kOk);
    float vector[12] = {};
    EXPECT_EQ (chroma->getChroma (nullptr), kBadArgument);

    feedChroma (*chroma, tones ({midiToHz (69)}, 8192), 1024);
    ASSERT_EQ (chroma->getChroma (vector), kOk);
    EXPECT_EQ (strongestClass (vector), 9);

    // Less than one frame of C: the A vector again, and no frame counted yet.
    const auto c = tones ({midiToHz (60)}, 20000);
    feedChroma (*chroma, std::vector<float> (c.begin(), c.begin() + 3000), 1024);
    EXPECT_EQ (chroma->getFrameCount(), 0);
    ASSERT_EQ (chroma->getChroma (vector), kOk);
    EXPECT_EQ (strongestClass (vector), 9);
    // The carried samples join the next segment, which now reads C.
    feedChroma (*chroma, std::vector<float> (c.begin() + 3000, c.end()), 1024);
    ASSERT_EQ (chroma->getChroma (vector), kOk);
    EXPECT_EQ (strongestClass (vector), 0);

    // Silence: no peak passes the thresholds, the vector is all zeros.
    feedChroma (*chroma, std::vector<float> (10000, 0.0f), 1024);
    ASSERT_EQ (chroma->getChroma (vector), kOk);
    for (const float v : vector)
        EXPECT_EQ (v, 0.0f);
    CChroma::destroyInstance (chroma);
}

TEST (BeatFeaturesTest, ChromaTakesBlocksLongerThanItsRing)
{
    const auto x = tones ({midiToHz (64)}, 3 * kRate);
    float a[12] = {}, b[12] = {};
    for (const int block : {1024, static_cast<int> (x.size())})
    {
        CChroma* chroma = nullptr;
        ASSERT_EQ (CChroma::createInstance (chroma, kRate, 1), kOk);
        feedChroma (*chroma, x, block);
        chroma->getChroma (block == 1024 ? a : b);
        CChroma::destroyInstance (chroma);
    }
    for (int k = 0; k < 12; ++k)
        EXPECT_NEAR (a[k], b[k], 1e-5) << k;
    EXPECT_EQ (strongestClass (a), 4);
}

TEST (BeatFeaturesTest, BassIntensityMeasuresTheLowPassedWindowAfterEachBeat)
{
    // Beats every 0.25 s over 2 s of a 50 Hz sine, stereo, with a quiet 2 kHz tone on top.
    const int frames = 2 * kRate;
    const auto low = tones ({50.0}, frames, 0.5);
    const auto high = tones ({2000.0}, frames, 0.5);
    std::vector<float> left (low), right (low);
    for (int i = 0; i < frames; ++i)
        right[static_cast<size_t> (i)] += high[static_cast<size_t> (i)];

    std::vector<int> beats;
    for (int b = 1; b < 8; ++b)
        beats.push_back (b * kRate / 4);
    std::vector<float> values (beats.size(), -1.0f);

    CBassIntensity* bass = nullptr;
    ASSERT_EQ (CBassIntensity::createInstance (bass, kRate, 2, 100.0f, 0.08f), kOk);
    EXPECT_EQ (bass->setRange (-1, 0, 0), kBadArgument);
    EXPECT_EQ (bass->setBeats (nullptr, 0, values.data(), 7), kBadArgument);
    ASSERT_EQ (bass->setBeats (beats.data(), 7, values.data(), 7), kOk);
    ASSERT_EQ (bass->setRange (79380, 0, 0), kOk);
    EXPECT_EQ (bass->process (nullptr, 10), kBadArgument);
    const float* channels[] = {left.data(), right.data()};
    ASSERT_EQ (bass->process (channels, 79380), kOk);

    // The mean of 0.5 sin and (0.5 sin + 0.5 sin 2k): 0.5 at 50 Hz, 0.25 at 2 kHz. A second-order
    // Butterworth at 100 Hz passes 50 Hz by 1 / sqrt(1 + 0.5^4) and 2 kHz by 1 / 400.
    const double expected = 0.5 / std::sqrt (1.0 + std::pow (0.5, 4.0)) / std::sqrt (2.0);
    for (size_t b = 0; b + 1 < beats.size(); ++b)
        EXPECT_NEAR (values[b], expected, 0.02 * expected) << b;
    // The last beat's window runs past the range end: it keeps its old value.
    EXPECT_EQ (values.back(), -1.0f);
    CBassIntensity::destroyInstance (bass);
}
