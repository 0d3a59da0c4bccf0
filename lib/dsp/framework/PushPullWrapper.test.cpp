/*
 * Runs noise through push and pull wrappers around a copying algorithm and compares the output
 * with the input sample by sample. Because the algorithm only copies, any difference beyond the
 * expected shift comes from the buffering. Push tests expect a shift by the buffering delay, while
 * pull tests expect none unless the algorithm reports a latency it does not apply. The remaining
 * tests cover refused setups, ownership of the wrapped algorithm, the end of a stream and block
 * sizes changed at run time. Prepare comes first in each streaming test, since the latency is read
 * from the prepared wrapper to size the input.
 */
#include <dsp/framework/PullWrapper.h>
#include <dsp/framework/PushWrapper.h>
#include <dsp/framework/StandardParameters.h>
#include <dsp/framework/WrapperTestSupport.h>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::wrappertest;
namespace SP = ostrel::StandardParameters;

namespace
{
// blockLength is the exact length of each block when fixed is true, and only an upper limit
// otherwise.
Parameters pushParameters (int blockLength, bool fixed, const MultiChannelLayout& layout = stereo)
{
    Parameters parameters;
    parameters.set (SP::pushWrapperChannelLayout, layout);
    parameters.set (SP::pushWrapperFixedOrMaxInputAndOutputBlockSize, blockLength);
    parameters.set (SP::pushWrapperExpectFixedBlockSize, fixed);
    return parameters;
}

// The output size starts at the maximum, so a test pulls maxOutput samples per call until it sets
// "outputBlockSize".
Parameters pullParameters (int maxOutput, const MultiChannelLayout& layout = stereo)
{
    Parameters parameters;
    parameters.set (SP::pullWrapperChannelLayout, layout);
    parameters.set (SP::pullWrapperMaxOutputBlockSize, maxOutput);
    return parameters;
}

// Output sample i must equal input sample i - delay. For i below delay the index is negative and
// stands for the silence before the stream. The loop runs over the output's length, so the input
// may be longer, as it is in the pull tests.
void expectDelayed (const Signal& input, const Signal& output, int delay, const std::string& what)
{
    ASSERT_EQ (output.size(), input.size());
    for (std::size_t c = 0; c < input.size(); ++c)
        for (std::size_t i = 0; i < output[c].size(); ++i)
            ASSERT_EQ (output[c][i], at (input[c], static_cast<int> (i) - delay))
                << what << ": channel " << c << ", sample " << i;
}

std::string messageOf (const CheckResult& result)
{
    return result.getMessage();
}

/** A stereo stream through a copying pull wrapper: pulled in blocks of 256 (the first block fed with the
    latency on top) as many times as asked, then finished with a remainder; the flushes are the test's. */
struct FinishedPullStream
{
    // Leaves the wrapper finished but not flushed, so a test can still change the block size in
    // between. With 0 calls the stream ends before the pre-roll has happened.
    FinishedPullStream (int callsBeforeFinish, int remainingLength)
    {
        wrapper.setAlgorithm (new CopyAlgorithm (1024, 2), true);
        wrapper.prepare (pullParameters (256), true);
        latency = wrapper.getPushLatency();
        // The latency is part of the input only if a first call took it. 3 calls and a remainder
        // of 100 give 1024 + 768 + 100 = 1892 samples; no call and a remainder of 300 give just
        // 300.
        total = callsBeforeFinish > 0 ? latency + 256 * callsBeforeFinish + remainingLength : remainingLength;
        input = noise (2, total);
        int fed = 0;
        for (int k = 0; k < callsBeforeFinish; ++k)
        {
            // The first block takes 1024 + 256 = 1280 samples and later ones 256, yet each call
            // yields 256. fed therefore runs ahead of produced by the latency.
            Buffer in (stereo, NumElementsSpecification (k == 0 ? latency + 256 : 256));
            Buffer out (stereo, NumElementsSpecification (256));
            load (in, input, fed);
            wrapper.checkAndProcess (in, out);
            store (out, output, produced);
            fed += in.getLength();
            produced += 256;
        }
        Buffer rest (stereo, NumElementsSpecification (remainingLength));
        load (rest, input, fed);
        toCome = wrapper.finishProcessing (rest);
    }

    // Tests unpack this struct with a structured binding, which goes by declaration order. Adding
    // or moving a member means changing those bindings too.
    PullWrapper wrapper;
    int latency = 0, total = 0;
    Signal input, output = Signal (2);
    /** The output samples so far, and how many the flushes are to deliver. */
    int produced = 0, toCome = 0;
};
} // namespace

TEST (PushWrapper, FixedHostBlocksAroundALongerInnerBlock)
{
    PushWrapper wrapper ("push");
    wrapper.setAlgorithm (new CopyAlgorithm (2048, 2), true);
    wrapper.prepare (pushParameters (512, true), true);
    // 2048 - 512: the inner block is complete only with the fourth caller block, so three blocks
    // of silence come out first.
    EXPECT_EQ (wrapper.getLatency(), 1536);

    const Signal input = noise (2, 512 * 12);
    const Signal output = runInBlocks (wrapper, stereo, input, std::vector<int> (12, 512));
    // Looks at the silence directly, so that this part does not rest on how the comparison helper
    // treats indices before the start.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 3 * 512; ++i)
            ASSERT_EQ (output[static_cast<std::size_t> (c)][static_cast<std::size_t> (i)], 0.0f) << i;
    expectDelayed (input, output, 1536, "fixed 512 around 2048");
}

TEST (PushWrapper, LatencyAddsTheWrappedAlgorithmsOwn)
{
    struct Case
    {
        int innerLength, callerLength;
        bool fixed;
        // The delay the wrapped algorithm reports for itself; it comes on top of the buffering
        // delay.
        int innerLatency, expected;
    };
    // With fixed blocks the buffering delay here equals the inner length minus the greatest common
    // divisor of both lengths: 2048 - 512 = 1536, 1024 - 1 = 1023 for 441, and 0 for equal
    // lengths. With variable blocks it is the whole inner length. An inner length of 0 accepts any
    // block and needs no buffering.
    const Case cases[] = {
        {2048, 512, true, 0, 1536}, {2048, 512, true, 100, 1636}, {1024, 512, false, 0, 1024},
        {1024, 441, true, 0, 1023}, {1024, 1024, true, 7, 7},     {0, 512, true, 33, 33},
    };
    for (const auto& c : cases)
    {
        PushWrapper wrapper;
        wrapper.setAlgorithm (new CopyAlgorithm (c.innerLength, 2, c.innerLatency), true);
        wrapper.prepare (pushParameters (c.callerLength, c.fixed));
        EXPECT_EQ (wrapper.getLatency(), c.expected) << c.innerLength << " " << c.callerLength;
    }
}

TEST (PushWrapper, AnyBlockLengthUpToTheMaximum)
{
    PushWrapper wrapper;
    wrapper.setAlgorithm (new CopyAlgorithm (1024, 2), true);
    wrapper.prepare (pushParameters (512, false), true);
    EXPECT_EQ (wrapper.getLatency(), 1024);

    // The seed is fixed and the generator's sequence is defined by the standard, so a failure can
    // be repeated with the same lengths.
    std::mt19937 random (11);
    std::vector<int> lengths;
    int total = 0;
    for (int i = 0; i < 120; ++i)
    {
        // Mostly arbitrary lengths, with the extremes 0 and 512 mixed in.
        const int choice = static_cast<int> (random() % 10);
        // One draw in ten gives an empty block and one a full block. The others use modulo 513, so
        // they cover 0 to 512 inclusive.
        lengths.push_back (choice == 0 ? 0 : choice == 1 ? 512 : static_cast<int> (random() % 513));
        total += lengths.back();
    }
    const Signal input = noise (2, total);
    expectDelayed (input, runInBlocks (wrapper, stereo, input, lengths), 1024, "varying lengths");

    // One sample above the maximum is already refused.
    Buffer tooLong (stereo, NumElementsSpecification (513));
    EXPECT_NE (messageOf (wrapper.canProcess (tooLong, tooLong)).find ("invalid input"), std::string::npos);
}

TEST (PushWrapper, AnAlgorithmOfAnyLengthGetsTheCallersBlocks)
{
    // The raw pointer is kept to read the call count later; it stays valid while the wrapper,
    // which owns the object, holds it.
    auto* inner = new CopyAlgorithm (0, 2, 12);
    PushWrapper wrapper;
    wrapper.setAlgorithm (inner, true);
    wrapper.prepare (pushParameters (256, false), true);
    EXPECT_EQ (wrapper.getLatency(), 12);
    const Signal input = noise (2, 600);
    // The 12 samples are only reported, since the copy algorithm does not apply them. The data
    // therefore arrives unshifted.
    expectDelayed (input, runInBlocks (wrapper, stereo, input, {100, 256, 0, 244}), 0, "no FIFO");
    EXPECT_EQ (inner->calls, 3); // the empty block is not passed on
}

TEST (PushWrapper, ResetRefillsTheFifos)
{
    PushWrapper wrapper;
    wrapper.setAlgorithm (new CopyAlgorithm (8, 2), true);
    wrapper.prepare (pushParameters (4, true), true);
    ASSERT_EQ (wrapper.getLatency(), 4);
    const Signal input = noise (2, 24);
    // Leaves samples of this first run in the FIFOs. Without a refill they would come out at the
    // start of the second run instead of silence.
    runInBlocks (wrapper, stereo, input, {4, 4, 4});
    wrapper.reset();
    // Starts again at the beginning of the same input and expects the initial 4 samples of silence
    // once more.
    expectDelayed (input, runInBlocks (wrapper, stereo, input, std::vector<int> (6, 4)), 4, "after reset");
}

TEST (PushWrapper, RefusesWrappedAlgorithmsItCannotServe)
{
    {
        PushWrapper wrapper ("push");
        const std::string text = textOf<AlgorithmExceptions::CannotPrepare> (
            [&] { wrapper.prepare (pushParameters (512, true)); });
        EXPECT_NE (text.find ("No algorithm was set"), std::string::npos) << text;
        Buffer block (stereo, NumElementsSpecification (512));
        // Asking whether a block can be processed returns the reason as a result, while fetching
        // the missing algorithm throws.
        EXPECT_EQ (messageOf (wrapper.canProcess (block, block)), "no algorithm was set");
        EXPECT_EQ (textOf<AlgorithmExceptions::InvalidState> ([&] { wrapper.getAlgorithm(); }),
                   "[PushWrapper] Instance is in an invalid state: no algorithm was set");
    }
    struct Case
    {
        int inLength, outLength, channels;
        const char* text;
    };
    // The first case has two fixed lengths that differ; the second wants three channels while the
    // layout is stereo.
    const Case cases[] = {
        {1024, 512, 2,
         "The wrapped algorithm must have equal input and output block sizes, or at least one must be "
         "optional"},
        {1024, 1024, 3, "The wrapped algorithm requires an invalid number of input channels"},
    };
    for (const auto& c : cases)
    {
        PushWrapper wrapper;
        auto* inner = new CopyAlgorithm (c.inLength, c.channels);
        // Changed before prepare, because that is where the lengths are compared.
        inner->outputLength = c.outLength;
        wrapper.setAlgorithm (inner, true);
        const std::string text = textOf<AlgorithmExceptions::CannotPrepare> (
            [&] { wrapper.prepare (pushParameters (512, true)); });
        // Searches for a part of the text, as the exception may wrap the reason in more words.
        EXPECT_NE (text.find (c.text), std::string::npos) << text;
    }
}

TEST (PushWrapper, NoticesAWrappedAlgorithmThatChangedItsBlockLength)
{
    auto* inner = new CopyAlgorithm (1024, 2);
    PushWrapper wrapper;
    wrapper.setAlgorithm (inner, true);
    wrapper.prepare (pushParameters (512, true), true);
    Buffer block (stereo, NumElementsSpecification (512));
    EXPECT_TRUE (wrapper.canProcess (block, block).isOk());
    // Happens after prepare, when the buffers are already laid out for 1024. canProcess has to ask
    // the wrapped algorithm again to notice it, and checkAndProcess turns the refusal into an
    // exception.
    inner->outputLength = 2048;
    EXPECT_EQ (messageOf (wrapper.canProcess (block, block)),
               "required input or output block size of the wrapped algorithm has changed");
    EXPECT_THROW (wrapper.checkAndProcess (block, block), AlgorithmExceptions::CannotProcess);
}

TEST (PushWrapper, TheSlotOwnsOnlyWhenAsked)
{
    int destroyed = 0;
    // Declared outside the inner scope so that it outlives the wrapper that borrows it, and after
    // the counter that its destructor still uses.
    CopyAlgorithm kept (0, 2, 0, &destroyed);
    {
        PushWrapper wrapper;
        wrapper.setAlgorithm (new CopyAlgorithm (0, 2, 0, &destroyed), true);
        ASSERT_EQ (wrapper.getChildren().size(), 1u);
        wrapper.setAlgorithm (&kept);
        EXPECT_EQ (destroyed, 1); // the owned one went when it was replaced
        ASSERT_EQ (wrapper.getChildren().size(), 1u);
        EXPECT_EQ (wrapper.getChildren()[0], &kept);
        EXPECT_EQ (&wrapper.getAlgorithm(), &kept);
        wrapper.setAlgorithm (new CopyAlgorithm (0, 2, 0, &destroyed), true);
        EXPECT_EQ (destroyed, 1); // the borrowed one is only detached
        EXPECT_EQ (wrapper.getChildren().size(), 1u);
    }
    // Counts the two heap objects only: the first went on replacement, the second with the
    // wrapper. The borrowed one is still alive here.
    EXPECT_EQ (destroyed, 2); // the owned one goes with the wrapper
}

TEST (PullWrapper, OutputIsAlignedWithTheInput)
{
    auto* inner = new CopyAlgorithm (1024, 2);
    PullWrapper wrapper ("pull");
    wrapper.setAlgorithm (inner, true);
    wrapper.prepare (pullParameters (256), true);
    const int pushLatency = wrapper.getPushLatency();
    EXPECT_EQ (pushLatency, 1024);
    // 1024 + 256 = 1280 before the first call. The maximum is the same, as the output size has not
    // been lowered.
    EXPECT_EQ (wrapper.getInputRequirements().elements.getFixedValue(), pushLatency + 256);
    EXPECT_EQ (wrapper.getMaxInputRequirements().elements.getFixedValue(), pushLatency + 256);
    EXPECT_EQ (wrapper.getOutputRequirements().elements.getFixedValue(), 256);

    // Enough for ten calls: 1280 samples for the first and 256 for each of the other nine, 3584 in
    // all.
    const Signal input = noise (2, pushLatency + 256 * 10);
    Signal output (2);
    Buffer first (stereo, NumElementsSpecification (pushLatency + 256));
    Buffer out (stereo, NumElementsSpecification (256));
    load (first, input, 0);
    wrapper.checkAndProcess (first, out);
    store (out, output, 0);
    EXPECT_EQ (wrapper.getInputRequirements().elements.getFixedValue(), 256);

    Buffer later (stereo, NumElementsSpecification (256));
    for (int k = 1; k < 10; ++k)
    {
        // Reading is ahead of writing by the push latency: for k = 1 the input starts at 1280,
        // while the output goes to 256.
        load (later, input, pushLatency + 256 * k);
        wrapper.checkAndProcess (later, out);
        store (out, output, 256 * k);
    }
    for (auto& channel : output)
        channel.resize (256 * 10);
    // Output sample i is input sample i, although the stream is fed ahead by the push latency.
    expectDelayed (input, output, 0, "pull");
}

// A pre-roll whose latency is not a multiple of the output length feeds the remainder first.
TEST (PullWrapper, PreRollWithARemainder)
{
    PullWrapper wrapper;
    wrapper.setAlgorithm (new CopyAlgorithm (48, 2, 5), true); // push latency 48 + 5
    wrapper.prepare (pullParameters (20), true);
    // 53 is no multiple of 20, so the pre-roll feeds 13 samples, then two blocks of 20, and keeps
    // the output of the next 20.
    ASSERT_EQ (wrapper.getPushLatency(), 53);
    const Signal input = noise (2, 53 + 20 * 6);
    Signal output (2);
    Buffer first (stereo, NumElementsSpecification (53 + 20));
    Buffer later (stereo, NumElementsSpecification (20));
    Buffer out (stereo, NumElementsSpecification (20));
    load (first, input, 0);
    wrapper.checkAndProcess (first, out);
    store (out, output, 0);
    for (int k = 1; k < 6; ++k)
    {
        // Call k continues behind the 53 extra samples: 73 for k = 1, up to 153 for k = 5, which
        // uses up the 173 samples of input.
        load (later, input, 53 + 20 * k);
        wrapper.checkAndProcess (later, out);
        store (out, output, 20 * k);
    }
    // The copy algorithm reports 5 samples it does not apply, so the output runs 5 samples early.
    for (std::size_t i = 0; i + 5 < output[0].size(); ++i)
        ASSERT_EQ (output[1][i], input[1][i + 5]) << i;
}

TEST (PullWrapper, FinishAndFlushDeliverTheTail)
{
    struct Case
    {
        int callsBeforeFinish;
        int remainingLength;
    };
    // Besides the ordinary case these are an empty remainder, the longest one allowed after the
    // pre-roll (255 of 256), a stream that ends before its first call, and one without any
    // samples. 300 is accepted in the fourth case because the limit is still 1280 there.
    for (const Case c : {Case{3, 100}, Case{1, 0}, Case{2, 255}, Case{0, 300}, Case{0, 0}})
    {
        FinishedPullStream stream (c.callsBeforeFinish, c.remainingLength);
        auto& [wrapper, latency, total, input, output, produced, toCome] = stream;
        // Once a call has been made, a latency's worth of samples is still inside the wrapper and
        // has to come out as well. Without a call only the remainder is due.
        EXPECT_EQ (toCome, c.remainingLength + (c.callsBeforeFinish > 0 ? latency : 0));
        // Nothing may be lost or added: 768 produced plus 1124 to come make the 1892 samples of
        // the first case.
        EXPECT_EQ (produced + toCome, total);

        Buffer out (stereo, NumElementsSpecification (256));
        int sum = 0;
        // A return of 0 ends the drain. For 1124 samples the loop body runs five times, with 256
        // four times and then 100.
        for (int valid = wrapper.flushBuffer (out); valid > 0; valid = wrapper.flushBuffer (out))
        {
            EXPECT_LE (valid, 256);
            // Only the valid part is kept; behind it lies padding that does not belong to the
            // stream.
            store (out.getSection (valid), output, produced);
            produced += valid;
            sum += valid;
        }
        EXPECT_EQ (sum, toCome);
        // Flushing a drained stream is allowed and keeps returning 0.
        EXPECT_EQ (wrapper.flushBuffer (out), 0);
        for (auto& channel : output)
            channel.resize (static_cast<std::size_t> (total));
        expectDelayed (input, output, 0, "flushed stream");
    }
}

// A block size lowered between finishProcessing and the flushes still gets every tail sample:
// the tail is fed on in the smaller blocks, not cut at the first one.
TEST (PullWrapper, FlushDeliversTheWholeTailAfterTheBlockSizeIsLowered)
{
    struct Case
    {
        int callsBeforeFinish;
        int remainingLength;
        int flushBlock;
    };
    // The first case has 1024 + 90 = 1114 samples to come: 37 blocks of 30 and a last one with 4.
    // The second still has its pre-roll ahead, so the first flush takes 1054 samples of input and
    // three flushes deliver the 90. The last two cases use a block of 7, which does not divide the
    // tail, and single samples.
    for (const Case c : {Case{2, 90, 30}, Case{0, 90, 30}, Case{1, 100, 7}, Case{3, 255, 1}})
    {
        SCOPED_TRACE (testing::Message() << c.callsBeforeFinish << " calls, tail " << c.remainingLength
                                         << ", flushed in " << c.flushBlock);
        FinishedPullStream stream (c.callsBeforeFinish, c.remainingLength);
        auto& [wrapper, latency, total, input, output, produced, toCome] = stream;

        // Set after finishProcessing has already fixed how many samples are to come; that number
        // must not change with the block size.
        ASSERT_TRUE (wrapper.setRuntimeParameter ("outputBlockSize", any (c.flushBlock)).isOk());
        // Sized to the lowered value, because flushBuffer wants exactly the length that is now
        // reported.
        Buffer out (stereo, NumElementsSpecification (c.flushBlock));
        int sum = 0;
        for (int valid = wrapper.flushBuffer (out); valid > 0; valid = wrapper.flushBuffer (out))
        {
            store (out.getSection (valid), output, produced);
            produced += valid;
            sum += valid;
        }
        EXPECT_EQ (sum, toCome);
        for (auto& channel : output)
            channel.resize (static_cast<std::size_t> (total));
        expectDelayed (input, output, 0, "flushed stream");
    }
}

TEST (PullWrapper, EndOfStreamErrors)
{
    PullWrapper wrapper ("pull");
    wrapper.setAlgorithm (new CopyAlgorithm (64, 2), true);
    wrapper.prepare (pullParameters (16), true);
    Buffer out (stereo, NumElementsSpecification (16));
    EXPECT_EQ (textOf<AlgorithmExceptions::InvalidState> ([&] { wrapper.flushBuffer (out); }),
               "[PullWrapper] Instance is in an invalid state: flushBuffer() can only be called after "
               "finishProcessing() was called.");
    // 80 samples are a complete first call, so they belong in process; a remainder has to be
    // shorter.
    Buffer tooLong (stereo, NumElementsSpecification (64 + 16));
    EXPECT_EQ (textOf<AlgorithmExceptions::InvalidArgument> ([&] { wrapper.finishProcessing (tooLong); }),
               "[PullWrapper] Invalid argument(s) given: Length of remainingInput must be less than the "
               "output block size.");
    // Short enough, but with one channel where two are needed. The refusal must not end the
    // stream, otherwise the valid remainder below would be turned away.
    Buffer monoRest (MultiChannelLayout::getGenericLayout (1), NumElementsSpecification (3));
    EXPECT_THROW (wrapper.finishProcessing (monoRest), AlgorithmExceptions::InvalidArgument);

    Buffer rest (stereo, NumElementsSpecification (3));
    // Just the 3 samples, not 64 + 3: no call was made, so the push wrapper holds nothing yet.
    EXPECT_EQ (wrapper.finishProcessing (rest), 3);
    EXPECT_EQ (textOf<AlgorithmExceptions::InvalidState> ([&] { wrapper.finishProcessing (rest); }),
               "[PullWrapper] Instance is in an invalid state: finishProcessing() must only be called once.");
    // Has the right length for a first call, so the finished stream is the reason for the refusal.
    Buffer first (stereo, NumElementsSpecification (64 + 16));
    EXPECT_NE (messageOf (wrapper.canProcess (first, out))
                   .find ("process() cannot be called after finishProcessing() was called."),
               std::string::npos);
    Buffer wrongOut (stereo, NumElementsSpecification (8));
    EXPECT_EQ (textOf<AlgorithmExceptions::InvalidArgument> ([&] { wrapper.flushBuffer (wrongOut); }),
               "[PullWrapper] Invalid argument(s) given: Length of output must be the same as reported by "
               "getOutputRequirements().");

    // Clears the finished state and brings the pre-roll back, so the same 80-sample block is
    // accepted again.
    wrapper.reset(); // a new stream
    EXPECT_TRUE (wrapper.canProcess (first, out).isOk());
}

TEST (PullWrapper, OutputBlockSizeChangesTheNextCallAndStaysInRange)
{
    PullWrapper wrapper;
    wrapper.setAlgorithm (new CopyAlgorithm (32, 2), true);
    wrapper.prepare (pullParameters (16), true);
    EXPECT_TRUE (wrapper.setRuntimeParameter ("outputBlockSize", any (8)).isOk());
    EXPECT_EQ (wrapper.getOutputRequirements().elements.getFixedValue(), 8);
    // The latency stays at 32, because the push wrapper was prepared for variable blocks of up to
    // 16; only the part on top follows the new size.
    EXPECT_EQ (wrapper.getInputRequirements().elements.getFixedValue(), 32 + 8);

    // One below the range, a negative value and one above the maximum of 16. After each refusal
    // the earlier size of 8 must still be in force.
    for (int refused : {0, -3, 17})
    {
        EXPECT_FALSE (wrapper.setRuntimeParameter ("outputBlockSize", any (refused)).isOk()) << refused;
        EXPECT_EQ (wrapper.getOutputBlockSize(), 8) << refused;
    }
    // A float is refused even though 8.0 is a valid size: run-time values are not converted.
    EXPECT_FALSE (wrapper.setRuntimeParameter ("outputBlockSize", any (8.0f)).isOk());

    const Signal input = noise (2, 32 + 8 * 5);
    Signal output (2);
    // 32 for the latency and 8 to deliver. The pre-roll runs in blocks of 8 here, not in blocks of
    // the maximum size.
    Buffer first (stereo, NumElementsSpecification (40));
    Buffer out (stereo, NumElementsSpecification (8));
    load (first, input, 0);
    wrapper.checkAndProcess (first, out);
    store (out, output, 0);
    // Raised in the middle of the stream, after the pre-roll, so the next input is 16 samples
    // without any latency on top.
    EXPECT_TRUE (wrapper.setRuntimeParameter ("outputBlockSize", any (16)).isOk());
    Buffer in16 (stereo, NumElementsSpecification (16));
    Buffer out16 (stereo, NumElementsSpecification (16));
    // Input goes on at 40, where the first call stopped, and output at 8. Together 8 + 16 = 24
    // samples are compared, and a gap or repeat at the switch would show as a shift.
    load (in16, input, 40);
    wrapper.checkAndProcess (in16, out16);
    store (out16, output, 8);
    for (auto& channel : output)
        channel.resize (24);
    expectDelayed (input, output, 0, "after a size change");
}

TEST (PullWrapper, ChecksTheInnerPushWrapperWithItsOwnParameters)
{
    PullWrapper wrapper ("pull");
    wrapper.setAlgorithm (new CopyAlgorithm (32, 2), true);
    Parameters missing;
    // The maximum is left out. The check of the inner push wrapper then fails without a text of
    // its own, so the message has to come from the pull wrapper's declared parameters.
    missing.set (SP::pullWrapperChannelLayout, stereo);
    const std::string text = textOf<AlgorithmExceptions::CannotPrepare> ([&] { wrapper.prepare (missing); });
    EXPECT_NE (text.find ("Missing required parameter: maxOutputBlockSize"), std::string::npos) << text;
    EXPECT_FALSE (wrapper.isPrepared());

    // All parameters are there but no algorithm is set, and the inner push wrapper's refusal has
    // to reach the caller.
    PullWrapper empty;
    EXPECT_THROW (empty.prepare (pullParameters (16)), AlgorithmExceptions::CannotPrepare);
}
