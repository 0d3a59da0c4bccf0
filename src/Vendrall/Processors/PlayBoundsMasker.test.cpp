/*
 * Sends blocks of ones through the masker, so the output samples are the applied gains, and
 * compares them with a small model of the two fades. A fake play head sets where each block lies
 * in song time. The conversion from seconds to samples, on which the fades rest, has its own table
 * of saturating, truncated and NaN inputs.
 */
#include <Vendrall/Processors/PlayBoundsMasker.h>
#include <Vendrall/Processors/ProcessorTestSupport.h>

#include <gtest/gtest.h>

#include <limits>

namespace ostrel::Vendrall
{
namespace
{
using testing::kBlock;
using testing::kRate;
// As a start bound it saturates to the lowest sample position, which no block can begin before.
constexpr double kLowestDouble = std::numeric_limits<double>::lowest();
constexpr juce::int64 kMaxPosition = std::numeric_limits<juce::int64>::max();
constexpr juce::int64 kMinPosition = std::numeric_limits<juce::int64>::min();

// Expected gain of one sample of a block of ones after masking.
struct Expectation
{
    int fadeInLength = 0;  // ramp 0 → 1 over the first samples
    int fadeOutLength = 0; // ramp 1 → 0 over the last samples
    bool cleared = false;

    // Follows the ramp of applyGainRamp, which reaches its end gain one sample past its last: a
    // fade-in of 100 runs from 0 to 0.99.
    float gainAt (int i) const
    {
        if (cleared)
            return 0.0f;
        if (i < fadeInLength)
            return static_cast<float> (i) / fadeInLength;
        // For a fade-out of 100 in a block of 512, sample 412 gives 0 and so gain 1, and sample
        // 511 gives 99 and so gain 0.01.
        const int fromEnd = i - (kBlock - fadeOutLength);
        if (fadeOutLength > 0 && fromEnd >= 0)
            return 1.0f - static_cast<float> (fromEnd) / fadeOutLength;
        return 1.0f;
    }
};

TEST (PlayBoundsMaskerTest, FadesAtTheBoundsAndClearsOutsideThem)
{
    struct Case
    {
        const char* what;
        double start, end;    // seconds
        // Position of the block's first sample. With 512 samples, a block at 882000 - 212 ends 300
        // past the end bound, and one at 882000 - 482 ends 30 past it.
        juce::int64 position; // samples
        Expectation expected;
    };
    // Bounds 10 s to 20 s are samples 441000 to 882000.
    const Case cases[] = {
        {"starts 221 samples before the bound: 100 fade in, 121 at full level",
         10.0,
         20.0,
         440779,
         {100, 0, false}},
        {"starts 40 samples before the bound: the fade is 40 long", 10.0, 20.0, 440960, {40, 0, false}},
        {"wholly inside", 10.0, 20.0, 500000, {}},
        {"ends exactly at the end bound", 10.0, 20.0, 882000 - kBlock, {}},
        {"ends 300 samples after the end bound: the last 100 fade out",
         10.0,
         20.0,
         882000 - 212,
         {0, 100, false}},
        {"ends 30 samples after the end bound", 10.0, 20.0, 882000 - 482, {0, 30, false}},
        {"wholly before", 10.0, 20.0, 440000, {0, 0, true}},
        {"ends exactly at the start bound", 10.0, 20.0, 441000 - kBlock, {0, 0, true}},
        {"wholly after", 10.0, 20.0, 882000, {0, 0, true}},
        {"an end before the start counts as the start: empty", 20.0, 10.0, 882000 - 100, {0, 0, true}},
        {"empty bounds", 10.0, 10.0, 441000 - 100, {0, 0, true}},
        {"lowest start: only the end applies", kLowestDouble, 20.0, 0, {}},
        {"lowest start, negative position", kLowestDouble, 20.0, -1000000, {}},
        {"lowest start, lowest position", kLowestDouble, 20.0, kMinPosition, {}},
        {"lowest start, after the end", kLowestDouble, 20.0, 882000, {0, 0, true}},
        {"lowest start, across the end", kLowestDouble, 20.0, 882000 - 12, {0, 100, false}},
        {"unbounded end near the highest position", kLowestDouble, 1e300, kMaxPosition - 100, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        testing::FakePlayHead head;
        head.setTimeInSamples (c.position);
        // A new masker for each case, so that no bounds or rate carry over from the one before.
        PlayBoundsMasker masker;
        masker.setPlayHead (&head);
        // The rate has to be known before processBlock, but not before setBounds, because the
        // bounds are kept in seconds until a block is processed.
        masker.prepareToPlay (kRate, kBlock);
        masker.setBounds (c.start, c.end);

        auto block = testing::constantBlock (2, kBlock, 1.0f);
        juce::MidiBuffer midi;
        masker.processBlock (block, midi);
        // The assertion ends the whole test at the first wrong sample, so one bad gain doesn't
        // print up to 1024 failures. The tolerance absorbs float rounding along the ramps.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < kBlock; ++i)
                ASSERT_NEAR (block.getSample (ch, i), c.expected.gainAt (i), 1e-5f)
                    << "channel " << ch << " sample " << i;
    }
}

TEST (PlayBoundsMaskerTest, SilentWithoutAPlayPosition)
{
    testing::FakePlayHead head;
    // The block goes in as ones, so a magnitude of zero shows that the masker cleared both
    // channels.
    const auto silences = [] (PlayBoundsMasker& masker)
    {
        auto block = testing::constantBlock (2, 64, 1.0f);
        juce::MidiBuffer midi;
        masker.processBlock (block, midi);
        return block.getMagnitude (0, 64) == 0.0f;
    };

    PlayBoundsMasker masker;
    EXPECT_EQ (masker.getName(), "PlayBoundsMasker");
    masker.prepareToPlay (kRate, 64);
    // Bounds wide enough to hold any position used here, so the silence checked next comes from
    // the missing position and not from the range.
    masker.setBounds (kLowestDouble, 1e9);
    EXPECT_TRUE (silences (masker)) << "no play head";

    masker.setPlayHead (&head);
    head.setNoPosition();
    EXPECT_TRUE (silences (masker)) << "no position";
    head.setPositionWithoutTime();
    EXPECT_TRUE (silences (masker)) << "no time in samples";
    // The counter-check: same masker, same bounds, and sound passes once the head reports a time
    // in samples.
    head.setTimeInSamples (1000);
    EXPECT_FALSE (silences (masker)) << "with a position inside the bounds";

    PlayBoundsMasker unprepared; // sample rate 0: both bounds are sample 0
    unprepared.setPlayHead (&head);
    unprepared.setBounds (0.0, 100.0);
    // Position 0 would lie inside 0 s to 100 s at a real rate; at rate 0 the range ends where it
    // starts, so the block is cleared.
    head.setTimeInSamples (0);
    EXPECT_TRUE (silences (unprepared)) << "unprepared";
}

TEST (PlayBoundsMaskerTest, SecondsBecomeSaturatedSamplePositions)
{
    struct Case
    {
        double seconds, rate;
        juce::int64 expected;
    };
    // Both ways of leaving the range are covered: the lowest double times 44100 overflows to minus
    // infinity, while 9.3e18 stays finite and lies just above 2^63, about 9.22e18.
    const Case cases[] = {
        {10.0, 44100.0, 441000},
        {9.995, 44100.0, 440779}, // 440779.5 truncated
        {-1.5, 1000.0, -1500},
        {kLowestDouble, 44100.0, kMinPosition},
        {std::numeric_limits<double>::max(), 44100.0, kMaxPosition},
        {-std::numeric_limits<double>::infinity(), 44100.0, kMinPosition},
        {std::numeric_limits<double>::infinity(), 44100.0, kMaxPosition},
        {9.3e18, 1.0, kMaxPosition},
        {-9.3e18, 1.0, kMinPosition},
        {std::numeric_limits<double>::quiet_NaN(), 44100.0, 0},
        {kLowestDouble, 0.0, 0}, // unprepared: every bound is sample 0
        {20.0, 0.0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ (PlayBoundsMasker::toSamplePosition (c.seconds, c.rate), c.expected)
            << c.seconds << " s at " << c.rate << " Hz";
}
} // namespace
} // namespace ostrel::Vendrall
