/*
 * Feeds a rising ramp through the delay and compares the output with the same ramp shifted by the
 * delay and led by zeros. Because the samples count up from 1, a lost, repeated or swapped sample
 * shows up as a wrong number, and a zero can only stem from the initial fill. The block lengths
 * vary while the expected stream does not, so the results must not depend on how the input is cut
 * up.
 */
#include <dsp/framework/Delay.h>
#include <dsp/framework/StandardParameters.h>
#include <dsp/framework/WrapperTestSupport.h>

#include <gtest/gtest.h>

#include <limits>

using namespace ostrel;
using namespace ostrel::wrappertest;
namespace SP = ostrel::StandardParameters;

namespace
{
Parameters delayParameters (int samples)
{
    Parameters parameters;
    parameters.set (SP::delayInSamples, samples);
    return parameters;
}

/** Feeds 1, 2, 3 … in blocks of the given lengths and returns everything that came out. */
std::vector<float> runRamp (Delay& delay, const std::vector<int>& blockLengths, float& next)
{
    // The ramp position belongs to the caller, so a second run can continue the stream or restart
    // it at 1.
    std::vector<float> output;
    for (int length : blockLengths)
    {
        Vector<float> in (length);
        // A separate output vector is required: the delay writes its stored samples out before it
        // reads the input.
        Vector<float> out (length);
        for (int i = 0; i < length; ++i)
            in[i] = next++;
        delay.checkAndProcess (in, out);
        output.insert (output.end(), out.getData(), out.getData() + length);
    }
    return output;
}
} // namespace

TEST (Delay, OutputIsTheInputShiftedByTheDelay)
{
    struct Case
    {
        int delay;
        std::vector<int> blocks;
        std::vector<float> expected;
    };
    // The rows cover no delay, blocks shorter and longer than the delay, and empty blocks. With
    // delay 2 and blocks 0, 3, 0, 2 the empty ones add nothing, and the five samples come out as
    // 0, 0, 1, 2, 3.
    const Case cases[] = {
        {0, {3, 1, 5}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {3, {2, 4}, {0, 0, 0, 1, 2, 3}},
        {3, {8, 3}, {0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {5, {1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 1, 2}},
        {2, {0, 3, 0, 2}, {0, 0, 1, 2, 3}},
    };
    for (const auto& c : cases)
    {
        Delay delay;
        delay.prepare (delayParameters (c.delay), true);
        EXPECT_EQ (delay.getDelay(), c.delay);
        float next = 1.0f;
        EXPECT_EQ (runRamp (delay, c.blocks, next), c.expected) << "delay " << c.delay;
    }
}

TEST (Delay, RandomBlockLengthsKeepTheStreamAligned)
{
    Delay delay;
    delay.prepare (delayParameters (37), false);
    // The fixed seed repeats the same lengths on every run. They range from 0 to 89, on both sides
    // of the delay of 37.
    std::mt19937 random (5);
    std::vector<int> blocks;
    for (int i = 0; i < 200; ++i)
        blocks.push_back (static_cast<int> (random() % 90));
    float next = 1.0f;
    const auto output = runRamp (delay, blocks, next);
    // The first 37 outputs are zeros; index 37 then holds 37 - 36 = 1, the start of the ramp.
    for (std::size_t i = 0; i < output.size(); ++i)
        ASSERT_EQ (output[i], i < 37 ? 0.0f : static_cast<float> (i - 36)) << i;
}

TEST (Delay, ResetStartsWithTheDelayInZerosAgain)
{
    Delay delay;
    delay.prepare (delayParameters (3));
    float next = 1.0f;
    // Four samples in, the line still holds 2, 3 and 4; without the reset these would lead the
    // next output instead of zeros.
    runRamp (delay, {4}, next);
    delay.reset();
    next = 1.0f;
    EXPECT_EQ (runRamp (delay, {5}, next), (std::vector<float>{0, 0, 0, 1, 2}));
}

TEST (Delay, RefusalsAndDefaults)
{
    Delay delay;
    Vector<float> four (4);
    Vector<float> five (5);
    EXPECT_EQ (delay.canProcess (four, five).getMessage(), "input and output must be of the same length");
    // The length test replaces the prepared test; the line itself refuses work before prepare.
    EXPECT_TRUE (delay.canProcess (four, four).isOk());
    EXPECT_THROW (delay.process (four, four), std::runtime_error);

    delay.prepare (Parameters(), true); // the delay defaults to 0
    EXPECT_EQ (delay.getDelay(), 0);

    // For this value delay + 1 would overflow, so the delay passes length 0 and the refusal comes
    // from the line, hence its wording.
    Delay huge;
    EXPECT_EQ (textOf<std::runtime_error> (
                   [&] { huge.prepare (delayParameters (std::numeric_limits<int>::max())); }),
               "bufferLength must be greater than 0");

    Delay negative;
    const std::string text =
        textOf<AlgorithmExceptions::CannotPrepare> ([&] { negative.prepare (delayParameters (-1)); });
    // Looks for the violated condition alone, so the rest of the message may change freely.
    EXPECT_NE (text.find ("violated condition: >= 0"), std::string::npos) << text;
}
