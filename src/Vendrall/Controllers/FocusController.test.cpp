/*
 * Checks the focus ranges through the model, as the application would see them. One test changes
 * the transposition and expects the controller, as a listener, to update the applied range while
 * the user's range stays put. The other sets ranges for the transposed song and expects the
 * untransposed ones to be stored.
 */
#include "FocusController.h"

#include <Vendrall/Application/ControllerTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>

namespace ostrel::Vendrall
{
namespace
{
using MusicTheory::Frequency;
using FrequencyRange = FocusController::FrequencyRange;

const double cent = std::pow (2.0, 1.0 / 1200.0);

FrequencyRange hz (double lo, double hi)
{
    return {Frequency (lo), Frequency (hi)};
}

void expectRange (FrequencyRange actual, double lo, double hi, const std::string& what)
{
    // The tolerance is relative, 8e-6 Hz at 8000 Hz, but at least 1e-9, so that an expected 0
    // still has some room.
    EXPECT_NEAR (actual.getStart().getHz(), lo, 1e-9 * std::max (1.0, lo)) << what;
    EXPECT_NEAR (actual.getEnd().getHz(), hi, 1e-9 * std::max (1.0, hi)) << what;
}

struct FocusTest : testing::ControllerTest
{
    // Initialised after the base fixture, whose application it needs. Creating the controller also
    // makes it listen, which the first test relies on.
    FocusController& controller =
        application->addController (std::make_unique<FocusController> (*application));
    Model::EngineState& engineState() { return model().file.getEngineState(); }
    Model::Focus& focus() { return engineState().getFocus(); }
};

TEST_F (FocusTest, TheAppliedRangeFollowsTheTranspositionWithinTheLimits)
{
    struct Case
    {
        const char* what;
        int transpose;
        bool octaveUp;
        double lo, hi; // the user's range, untransposed
        double appliedLo, appliedHi;
    };
    const double down = std::pow (2.0, -6.0 / 12.0);
    // Three semitones plus the octave's twelve, a ratio of about 2.378, so 100 Hz becomes about
    // 237.8 Hz.
    const double up15 = std::pow (2.0, 15.0 / 12.0);
    const Case cases[] = {
        {"none", 0, false, 100.0, 1000.0, 100.0, 1000.0},
        {"an octave up doubles both ends", 0, true, 100.0, 1000.0, 200.0, 2000.0},
        {"held at 8 kHz", 0, true, 3000.0, 6000.0, 6000.0, 8000.0},
        {"wholly above: one cent below 8 kHz", 0, true, 5000.0, 7000.0, 8000.0 / cent, 8000.0},
        {"a tritone down, held at 50 Hz", -6, false, 60.0, 1000.0, 50.0, 1000.0 * down},
        {"wholly below: one cent above 50 Hz", -6, false, 40.0, 60.0, 50.0, 50.0 * cent},
        {"three semitones and an octave", 3, true, 100.0, 200.0, 100.0 * up15, 200.0 * up15},
        {"an empty range stays empty", 0, true, 500.0, 500.0, 0.0, 0.0},
    };
    for (const auto& c : cases)
    {
        // From another transposition, so that the case's one is a change.
        engineState().transpose.set (1);
        engineState().octaveUp.set (false);
        // Storing this range does not update the applied one, since the controller listens only to
        // transpose and octaveUp. The changes below must do it; in the first case that is
        // transpose going from 1 to 0.
        focus().untransposedFrequencyRange.set (hz (c.lo, c.hi));
        engineState().transpose.set (c.transpose);
        engineState().octaveUp.set (c.octaveUp);
        expectRange (focus().frequencyRange.get(), c.appliedLo, c.appliedHi, c.what);
        expectRange (controller.transposeRange (hz (c.lo, c.hi)), c.appliedLo, c.appliedHi, c.what);
        // The user's own range is left as it was.
        expectRange (focus().untransposedFrequencyRange.get(), c.lo, c.hi, c.what);
    }
}

TEST_F (FocusTest, SettingTheRangesStoresTheUntransposedRange)
{
    engineState().octaveUp.set (true);
    controller.setFocusRanges (hz (200.0, 2000.0), {-0.5, 0.25});
    expectRange (focus().untransposedFrequencyRange.get(), 100.0, 1000.0, "untransposed");
    expectRange (focus().frequencyRange.get(), 200.0, 2000.0, "applied");
    EXPECT_EQ (focus().azimuthRange.get(), juce::Range<double> (-0.5, 0.25));

    // Untransposing clamps too: 60 Hz an octave down is below 50 Hz.
    expectRange (controller.untransposeRange (hz (60.0, 400.0)), 50.0, 200.0, "untransposed and held");

    // No width means no region: the result is 0 to 0 Hz, neither 150 Hz nor the lower limit.
    controller.setFocusRanges (hz (300.0, 300.0), {-1.0, 1.0});
    expectRange (focus().untransposedFrequencyRange.get(), 0.0, 0.0, "empty");
    expectRange (focus().frequencyRange.get(), 0.0, 0.0, "empty applied");
}

} // namespace
} // namespace ostrel::Vendrall
