/*
 * Drives the weighted overlap-add wrapper, and its mono synthesis step alone, with noise and with
 * settings they must refuse. The streaming tests set a copying algorithm as the child, prepare the
 * wrapper, feed it one hop per call and compare the output with the input shifted by the latency.
 * As the child changes nothing, a deviation beyond the tolerance comes from the framing, the
 * windows or the overlap-add. The remaining tests check reported latency, block requirements and
 * the error texts for settings that cannot run.
 */
#include <dsp/framework/StandardParameters.h>
#include <dsp/framework/WeightedOverlapAdd.h>
#include <dsp/framework/WrapperTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace ostrel;
using namespace ostrel::wrappertest;
namespace SP = ostrel::StandardParameters;

namespace
{
// Fills the keys the wrapper reads. The layout is fixed to stereo, so the child algorithms below
// are built for 2 channels.
Parameters overlapAddParameters (int blockSize, int hopSize, WindowFunction analysis,
                                 WindowFunction synthesis)
{
    Parameters parameters;
    parameters.set (SP::overlapAddChannelLayout, stereo);
    parameters.set (SP::overlapAddBlockSize, blockSize);
    parameters.set (SP::overlapAddHopSize, hopSize);
    parameters.set (SP::overlapAddAnalysisWindow, analysis);
    parameters.set (SP::overlapAddSynthesisWindow, synthesis);
    return parameters;
}

/** Adds a constant, so a block that is passed through unchanged shows up as an error. */
void fillWithTwoThirds (Vector<float>& window)
{
    // With a constant other than 1, a divisor that left out the analysis window would scale the
    // output by 2/3 instead of rebuilding the input.
    for (int i = 0; i < window.getLength(); ++i)
        window[i] = 2.0f / 3.0f;
}
} // namespace

TEST (WeightedOverlapAdd, PassThroughIsTheInputDelayedByTheLatency)
{
    struct Case
    {
        int blockSize, hopSize;
        WindowFunction analysis, synthesis;
    };
    // The cases cover equal and different window pairs, and overlaps from none to four blocks. In
    // 8/8 each sample is weighted by a single block, so it can only be rebuilt because this Hann
    // window has no zero end points.
    const Case cases[] = {
        {8, 4, hannWindow, hannWindow},
        {8, 4, hannWindow, rectangularWindow},
        {12, 3, hannWindow, hannWindow},
        {8, 8, hannWindow, hannWindow},
        {16, 4, rectangularWindow, hannWindow},
        {10, 4, fillWithTwoThirds, hannWindow}, // 4 does not divide 10
    };
    for (const auto& c : cases)
    {
        WeightedOverlapAddWrapper wrapper ("wola");
        // Length 0 leaves the child open to any block length, so one child setup fits every case.
        wrapper.setAlgorithm (new CopyAlgorithm (0, 2), true);
        wrapper.prepare (overlapAddParameters (c.blockSize, c.hopSize, c.analysis, c.synthesis), true);
        // A sample comes out once no later block can still add to it. For 12/3 that is 9 samples:
        // outputs 0 to 8 must be 0, and output 9 is input 0.
        const int latency = c.blockSize - c.hopSize;
        EXPECT_EQ (wrapper.getLatency(), latency);
        const Signal input = noise (2, 40 * c.hopSize, 2);
        const Signal output = runInBlocks (wrapper, stereo, input, std::vector<int> (40, c.hopSize));
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 40 * c.hopSize; ++i)
                ASSERT_NEAR (output[static_cast<std::size_t> (ch)][static_cast<std::size_t> (i)],
                             at (input[static_cast<std::size_t> (ch)], i - latency), 1e-5)
                    << c.blockSize << "/" << c.hopSize << " channel " << ch << " sample " << i;
    }
}

TEST (WeightedOverlapAdd, ResetRestartsTheStream)
{
    WeightedOverlapAddWrapper wrapper;
    wrapper.setAlgorithm (new CopyAlgorithm (0, 2), true);
    wrapper.prepare (overlapAddParameters (8, 4, hannWindow, hannWindow), true);
    const Signal input = noise (2, 40, 3);
    // Three hops of unrelated noise fill the framing history and the accumulators. Anything left
    // of them after the reset would show up in the first outputs below.
    runInBlocks (wrapper, stereo, noise (2, 12, 5), {4, 4, 4});
    wrapper.resetTree();
    const Signal output = runInBlocks (wrapper, stereo, input, std::vector<int> (10, 4));
    // The first 4 outputs are compared with 0, as after a fresh start, and the rest with the new
    // input 4 samples earlier.
    for (int i = 0; i < 40; ++i)
        ASSERT_NEAR (output[0][static_cast<std::size_t> (i)], at (input[0], i - 4), 1e-5) << i;
}

TEST (WeightedOverlapAdd, LatencyAddsTheWrappedAlgorithmsOwn)
{
    WeightedOverlapAddWrapper wrapper ("wola");
    // The total includes the child's latency, so there is no answer without a child. The query
    // throws, while the parameter check below reports the same cause as a failed result.
    EXPECT_EQ (textOf<AlgorithmExceptions::InvalidState> ([&] { wrapper.getLatency(); }),
               "[WeightedOverlapAddWrapper] Instance is in an invalid state: no algorithm was set");
    EXPECT_EQ (wrapper.checkParameters (overlapAddParameters (8, 4, hannWindow, hannWindow)).getMessage(),
               "no algorithm was set");
    // The child reports 7 samples but does not delay by them, so only the reported sum is tested
    // here: 16 - 4 = 12 from the overlap, plus 7.
    wrapper.setAlgorithm (new CopyAlgorithm (0, 2, 7), true);
    wrapper.prepare (overlapAddParameters (16, 4, hannWindow, hannWindow), true);
    EXPECT_EQ (wrapper.getLatency(), 12 + 7);
    // Callers exchange one hop per call, 4 samples, although the child works on blocks of 16.
    EXPECT_EQ (wrapper.getInputRequirements().elements, NumElementsSpecification (4));
    EXPECT_EQ (wrapper.getOutputRequirements().elements, NumElementsSpecification (4));
    // Compares addresses: the requirement must refer to the very layout object passed in, not to
    // an equal one.
    EXPECT_EQ (&wrapper.getInputRequirements().getChannelLayout(), &stereo);
}

TEST (WeightedOverlapAdd, RefusesParametersItCannotRun)
{
    {
        WeightedOverlapAddWrapper wrapper;
        wrapper.setAlgorithm (new CopyAlgorithm (16, 2), true); // wants other blocks than 8
        // A child whose fixed length differs from the block size fails with InvalidArgument,
        // unlike the two cases below, which fail with CannotPrepare.
        EXPECT_NE (textOf<AlgorithmExceptions::InvalidArgument> (
                       [&] { wrapper.prepare (overlapAddParameters (8, 4, hannWindow, hannWindow)); })
                       .find ("these specifications are not compatible"),
                   std::string::npos);
    }
    {
        WeightedOverlapAddWrapper wrapper;
        wrapper.setAlgorithm (new CopyAlgorithm (0, 2), true);
        const std::string text = textOf<AlgorithmExceptions::CannotPrepare> (
            [&] { wrapper.prepare (overlapAddParameters (4, 8, hannWindow, hannWindow)); });
        EXPECT_NE (text.find ("hopSize must not be greater than blockSize"), std::string::npos) << text;
    }
    {
        WeightedOverlapAddWrapper wrapper;
        wrapper.setAlgorithm (new CopyAlgorithm (0, 2), true);
        // A null window function must be refused during prepare, with a message that names the
        // parameter.
        const std::string text = textOf<AlgorithmExceptions::CannotPrepare> (
            [&] { wrapper.prepare (overlapAddParameters (8, 4, hannWindow, nullptr)); });
        EXPECT_NE (text.find ("synthesisWindow"), std::string::npos) << text;
    }
}

// On its own the synthesis step must refuse a hop longer than its block too: its output would run past the
// accumulators.
TEST (WeightedOverlapAdd, StepRefusesAHopLongerThanItsBlock)
{
    struct Case
    {
        int blockSize;
        int hopSize;
        bool accepted;
    };
    // 8/9 and 8/8 sit on either side of the limit: a hop equal to the block is still accepted.
    const Case cases[] = {{4, 8, false}, {8, 9, false}, {8, 8, true}, {8, 4, true}};
    for (const auto& c : cases)
    {
        WeightedOverlapAddStep step ("step");
        Parameters parameters;
        // Used alone, the step has its own set of keys, separate from the wrapper's.
        parameters.set (SP::overlapAddStepBlockSize, c.blockSize);
        parameters.set (SP::overlapAddStepHopSize, c.hopSize);
        parameters.set (SP::overlapAddStepAnalysisWindow, hannWindow);
        parameters.set (SP::overlapAddStepSynthesisWindow, hannWindow);
        const CheckResult result = step.check (parameters);
        EXPECT_EQ (result.isOk(), c.accepted) << c.blockSize << "/" << c.hopSize;
        if (!c.accepted)
        {
            EXPECT_EQ (result.getMessage(),
                       "[WeightedOverlapAddStep] step: hopSize must not be greater than blockSize");
            EXPECT_EQ (
                textOf<AlgorithmExceptions::CannotPrepare> ([&] { step.prepare (parameters); }),
                "[WeightedOverlapAddStep] Cannot prepare instance: [WeightedOverlapAddStep] step: hopSize "
                "must not be greater than blockSize");
            // Reached without the check (as a default reset does), the read refuses it as well.
            EXPECT_NE (
                textOf<AlgorithmExceptions::InvalidParameterValue> ([&] { step.onPrepare (parameters); })
                    .find ("key: hopSize; hopSize must not be greater than blockSize"),
                std::string::npos);
            // Neither failed attempt above may leave the step marked as prepared.
            EXPECT_FALSE (step.isPrepared());
        }
    }
}

// Windows with zero end points leave positions that no block weights; those come out as 0, never NaN.
TEST (WeightedOverlapAdd, UncoveredPositionsGiveZero)
{
    WeightedOverlapAddWrapper wrapper;
    wrapper.setAlgorithm (new CopyAlgorithm (0, 2), true);
    wrapper.prepare (overlapAddParameters (8, 4, triangularWindow, triangularWindow), true);
    const Signal input = noise (2, 80, 6);
    const Signal output = runInBlocks (wrapper, stereo, input, std::vector<int> (20, 4));
    for (const auto& channel : output)
        for (float x : channel)
            ASSERT_TRUE (std::isfinite (x));
    // Only the first block reaches output 0, and its triangular windows are 0 there, so the
    // product sum is 0 and a plain division would give NaN. Later hop starts also get element 4 of
    // the block before, 6/7 in each window, so their sum is 36/49 and the division works.
    EXPECT_EQ (output[0][0], 0.0f);
    // Where the product sum is positive the stream is still rebuilt exactly.
    for (int i = 4; i < 80; ++i)
        ASSERT_NEAR (output[0][static_cast<std::size_t> (i)], input[0][static_cast<std::size_t> (i - 4)],
                     1e-5)
            << i;
}
