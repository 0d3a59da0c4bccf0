/*
 * Checks the gain and mute stage from outside: its parameters as a host sees them, and the samples
 * it makes of known blocks. The ramp test sends one fader through a chain of steps, and each block
 * begins at the gain the earlier steps left behind, so a step moved or removed changes what the
 * later ones must expect.
 */
#include <Vendrall/Processors/FaderProcessor.h>
#include <Vendrall/Processors/ProcessorTestSupport.h>

#include <gtest/gtest.h>

namespace ostrel::Vendrall
{
namespace
{
TEST (FaderProcessorTest, ParametersInOrderWithTheirRangesAndDefaults)
{
    FaderProcessor fader;
    EXPECT_EQ (fader.getName(), "Fader");
    EXPECT_FALSE (fader.acceptsMidi());
    const auto& parameters = fader.getParameters();
    ASSERT_EQ (parameters.size(), 2);
    EXPECT_EQ (parameters[0], &fader.getGainParameter());
    EXPECT_EQ (parameters[1], &fader.getMuteParameter());

    auto& gain = fader.getGainParameter();
    EXPECT_EQ (gain.getParameterID(), "gain");
    EXPECT_EQ (gain.getName (100), "Gain");
    EXPECT_EQ (gain.range.start, 0.0f);
    EXPECT_EQ (gain.range.end, 1.0f);
    EXPECT_EQ (gain.get(), 1.0f);
    EXPECT_EQ (gain.getVersionHint(), 0);

    auto& mute = fader.getMuteParameter();
    EXPECT_EQ (mute.getParameterID(), "mute");
    EXPECT_EQ (mute.getName (100), "Mute");
    EXPECT_FALSE (mute.get());
}

// Each step sets gain and mute, then runs a block of ones; its samples must be
// from + (to - from) · i / n, the fader's linear ramp over the block.
TEST (FaderProcessorTest, RampsAcrossOneBlockAndMuteKeepsTheLastGain)
{
    struct Step
    {
        const char* what;
        float gain;
        bool mute;
        float from, to; // expected ramp
    };
    const Step steps[] = {
        {"unity from the start: unchanged", 1.0f, false, 1.0f, 1.0f},
        {"gain 1 to 0: falls across the block", 0.0f, false, 1.0f, 0.0f},
        {"gain stays 0: silent", 0.0f, false, 0.0f, 0.0f},
        {"gain 0 to 0.5: rises", 0.5f, false, 0.0f, 0.5f},
        {"mute: cleared whatever the gain", 0.5f, true, 0.0f, 0.0f},
        {"unmute, gain unchanged: no ramp", 0.5f, false, 0.5f, 0.5f},
        {"gain changed while muted", 0.25f, true, 0.0f, 0.0f},
        {"unmute: ramps from the gain before the mute", 0.25f, false, 0.5f, 0.25f},
    };

    // The ramp divides by n, not n − 1, so the target is not reached inside the block: from 1 to 0
    // over 8 samples the last one is 1 − 7/8 = 0.125, and the next block starts at 0.
    constexpr int n = 8;
    FaderProcessor fader;
    fader.prepareToPlay (44100.0, n);
    juce::MidiBuffer midi;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        fader.getGainParameter() = step.gain;
        fader.getMuteParameter() = step.mute;
        // With ones as input, each output sample is the gain applied to it. A new block per step
        // keeps one step's output out of the next one's input.
        auto block = testing::constantBlock (2, n, 1.0f);
        fader.processBlock (block, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                EXPECT_NEAR (block.getSample (c, i), step.from + (step.to - step.from) * i / n, 1e-6f)
                    << "channel " << c << " sample " << i;
    }
}
} // namespace
} // namespace ostrel::Vendrall
