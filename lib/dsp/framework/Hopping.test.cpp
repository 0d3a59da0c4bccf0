/*
 * Exercises the framing node with short ramps and noise whose output blocks can be worked out by
 * hand. The tests build a parameter set, call prepare, and then feed hop-sized inputs through
 * checkAndProcess, comparing the returned block with the newest samples of the stream. Later tests
 * follow the life cycle: reset silences the frame but not the count of processed blocks, release
 * drops the frame, and refused settings leave the object unprepared. Each test makes its own
 * objects, so no state passes between tests.
 */
#include <dsp/framework/Hopping.h>
#include <dsp/framework/StandardParameters.h>
#include <dsp/framework/WrapperTestSupport.h>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::wrappertest;
namespace SP = ostrel::StandardParameters;
// (The algorithm is named with its namespace below: the algorithm-base tests of this program declare
// a Hopping node of their own outside it.)

namespace
{
// Does no checking itself, so the tests can also use it to build pairs that prepare must refuse,
// such as 4/8 or 0/1.
Parameters hoppingParameters (int blockSize, int hopSize)
{
    Parameters parameters;
    parameters.set (SP::hoppingBlockSize, blockSize);
    parameters.set (SP::hoppingHopSize, hopSize);
    return parameters;
}

} // namespace

TEST (Hopping, EightByFourFramesTheStream)
{
    ostrel::Hopping hopping ("framer");
    hopping.prepare (hoppingParameters (8, 4), true);
    EXPECT_EQ (hopping.getLatency(), 4);
    EXPECT_EQ (hopping.getBlockSize(), 8);

    Vector<float> input (4);
    Vector<float> output (8);
    input.fillRamp (1.0f, 4.0f);
    hopping.checkAndProcess (input, output);
    // Only 4 of the 8 positions have been fed, so the older half still reads 0 and the new hop
    // sits at the end.
    EXPECT_EQ (contents (output), (std::vector<float>{0, 0, 0, 0, 1, 2, 3, 4}));
    input.fillRamp (5.0f, 8.0f);
    hopping.checkAndProcess (input, output);
    // The second hop pushes the zeros out: 1 to 4 move to the front, which is the 4-sample latency
    // seen in the output.
    EXPECT_EQ (contents (output), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}));
}

// Block k holds stream samples (k+1)·hop − block … (k+1)·hop − 1, zeros before the start.
TEST (Hopping, EveryBlockHoldsTheLatestStreamSamples)
{
    // The pairs cover hops that divide the block (8/4, 12/3), one that does not (7/2), blocks
    // without overlap and so without latency (5/5), and single-sample steps (16/1).
    struct Case
    {
        int blockSize, hopSize;
    };
    for (const Case c : {Case{8, 4}, Case{12, 3}, Case{5, 5}, Case{7, 2}, Case{16, 1}})
    {
        ostrel::Hopping hopping;
        hopping.prepare (hoppingParameters (c.blockSize, c.hopSize), true);
        EXPECT_EQ (hopping.getLatency(), c.blockSize - c.hopSize);
        // Twenty hops of samples, exactly what the loop below consumes.
        const auto stream = noise (1, 20 * c.hopSize)[0];
        Vector<float> input (c.hopSize);
        Vector<float> output (c.blockSize);
        for (int k = 0; k < 20; ++k)
        {
            for (int i = 0; i < c.hopSize; ++i)
                input[i] = stream[static_cast<std::size_t> (k * c.hopSize + i)];
            hopping.checkAndProcess (input, output);
            // Negative while the frame is still filling: for 12/3, block 0 starts at 3 - 12 = -9,
            // so nine zeros precede samples 0 to 2. Block 3 starts at 12 - 12 = 0 and is the first
            // one made wholly of input.
            const int first = (k + 1) * c.hopSize - c.blockSize;
            for (int i = 0; i < c.blockSize; ++i)
                ASSERT_EQ (output[i], at (stream, first + i))
                    << c.blockSize << "/" << c.hopSize << " block " << k;
        }
    }
}

TEST (Hopping, ResetRestartsFromSilenceAndKeepsTheCount)
{
    ostrel::Hopping hopping;
    hopping.prepare (hoppingParameters (8, 4), true);
    Vector<float> input (4);
    Vector<float> output (8);
    input.fillRamp (1.0f, 4.0f);

    // Each call adds a hop of 4 until the block length caps the number: 4, 8, then still 8 after
    // the third call.
    const int expectedValid[] = {4, 8, 8};
    EXPECT_EQ (hopping.getNumValidSamples(), 0);
    for (int expected : expectedValid)
    {
        hopping.checkAndProcess (input, output);
        EXPECT_EQ (hopping.getNumValidSamples(), expected);
    }
    hopping.reset();
    // Still 8 although the frame is now silent, because the number follows the process count,
    // which reset leaves alone. The next block shows the silence: its older half is 0 again.
    EXPECT_EQ (hopping.getNumValidSamples(), 8);
    hopping.checkAndProcess (input, output);
    EXPECT_EQ (contents (output), (std::vector<float>{0, 0, 0, 0, 1, 2, 3, 4}));
}

TEST (Hopping, APrepareWithoutResetStartsFromSilence)
{
    for (int round = 0; round < 2; ++round) // a second prepare must not see the first one's samples
    {
        // Built anew in each round and destroyed at its end, so the second frame may be given
        // memory that the first one has just freed.
        ostrel::Hopping hopping;
        hopping.prepare (hoppingParameters (6, 2), false);
        Vector<float> input (2);
        Vector<float> output (6);
        input.fillRamp (7.0f, 8.0f);
        hopping.checkAndProcess (input, output);
        // With 6/2 a single hop fills the last two places, and the 6 - 2 = 4 places before it must
        // be 0 even though prepare was called with false.
        EXPECT_EQ (contents (output), (std::vector<float>{0, 0, 0, 0, 7, 8}));
    }
}

TEST (Hopping, RefusesWhatItCannotRun)
{
    ostrel::Hopping hopping ("h");
    Vector<float> input (4);
    Vector<float> output (8);
    // canProcess reports the problem in its result instead of throwing, so the message can be read
    // directly.
    EXPECT_EQ (hopping.canProcess (input, output).getMessage(), "was not prepared");

    // A hop longer than the block would skip input; it is refused before anything is allocated.
    const std::string longHop =
        textOf<AlgorithmExceptions::CannotPrepare> ([&] { hopping.prepare (hoppingParameters (4, 8)); });
    EXPECT_NE (longHop.find ("hopSize must not be greater than blockSize"), std::string::npos) << longHop;
    // A refused prepare must not leave the object looking usable.
    EXPECT_FALSE (hopping.isPrepared());

    // A block of 0 with a hop of 1 breaks the range condition and the hop rule alike; the message
    // has to contain at least the range condition.
    const std::string zero =
        textOf<AlgorithmExceptions::CannotPrepare> ([&] { hopping.prepare (hoppingParameters (0, 1)); });
    EXPECT_NE (zero.find ("violated condition: > 0"), std::string::npos) << zero;

    Parameters missingHop;
    missingHop.set (SP::hoppingBlockSize, 8);
    const std::string missing =
        textOf<AlgorithmExceptions::CannotPrepare> ([&] { hopping.prepare (missingHop); });
    EXPECT_NE (missing.find ("Missing required parameter: hopSize"), std::string::npos) << missing;

    // Reached without the check (as a direct call would), onPrepare refuses the long hop as well.
    EXPECT_THROW (hopping.onPrepare (hoppingParameters (4, 8)), AlgorithmExceptions::InvalidParameterValue);

    // The same object accepts valid settings after the refusals above, so a failed prepare is not
    // final.
    hopping.prepare (hoppingParameters (8, 4));
    // One sample short of the hop of 4, while the output has the right length of 8, so only the
    // input can be at fault.
    Vector<float> wrongInput (3);
    const std::string wrong =
        textOf<AlgorithmExceptions::CannotProcess> ([&] { hopping.checkAndProcess (wrongInput, output); });
    EXPECT_NE (wrong.find ("invalid input"), std::string::npos) << wrong;
}

TEST (Hopping, ReleaseForgetsTheFrame)
{
    ostrel::Hopping hopping;
    hopping.prepare (hoppingParameters (8, 4));
    hopping.release();
    // The block size is read from the frame's length, so 0 here means the frame itself is empty.
    EXPECT_EQ (hopping.getBlockSize(), 0);
    EXPECT_EQ (hopping.getHopSize(), 0);
    hopping.reset(); // nothing to clear, nothing to crash
}
