// The framework's push and pull wrappers driven through their public calls in any order, around a
// copying node of any block length: a call they cannot serve is refused with the framework's
// exception, and the samples they deliver are the input, in order, delayed by the latency they
// report (none for the pull wrapper, whose finishProcessing and flushBuffer deliver the whole rest).

#include "FuzzInput.h"

#include <dsp/framework/Algorithm.h>
#include <dsp/framework/AlgorithmExceptions.h>
#include <dsp/framework/MultiChannel.h>
#include <dsp/framework/PullWrapper.h>
#include <dsp/framework/PushWrapper.h>
#include <dsp/framework/StandardParameters.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

using namespace ostrel;
using vendrallfuzz::FuzzInput;
namespace SP = ostrel::StandardParameters;

namespace
{
using Buffer = MultiChannelFloatBuffer;
using BufferSpec = Specification<Buffer>;
const MultiChannelLayout& stereo = SurroundChannelLayout::Stereo;

// Aborts because libFuzzer takes an abort as a crash and keeps the input that led to it.
[[noreturn]] void fail (const char* what, long long at)
{
    std::fprintf (stderr, "framework_wrappers_fuzz: %s (sample %lld)\n", what, at);
    std::abort();
}

/** Copies its input to its output in blocks of a fixed length (any length for 0). */
class CopyNode : public Algorithm<Buffer, Buffer>
{
public:
    explicit CopyNode (int blockLength) : Algorithm ("CopyNode", ""), length (blockLength) {}

    BufferSpec getInputRequirements() const override { return requirement(); }
    BufferSpec getOutputRequirements() const override { return requirement(); }

    void process (const Buffer& input, Buffer& output) override
    {
        for (int c = 0; c < input.getNumChannels(); ++c)
            std::memcpy (output.getChannel (c).getData(), input.getChannel (c).getData(),
                         sizeof (float) * static_cast<std::size_t> (input.getLength()));
    }

private:
    // Input and output share this one specification, so a block leaves with the length it came in.
    // At length 0 only the channel count is fixed.
    BufferSpec requirement() const
    {
        BufferSpec specification;
        if (length > 0)
            specification.elements.setFixed (length);
        specification.channels.setFixed (2);
        return specification;
    }

    int length;
};

// Sample i of channel c of the stream: exact in float for every index the runs reach.
float sampleAt (long long i, int c)
{
    // A negative index is the silence before the first input sample, which push meets while the
    // latency lasts. The half added to the second channel makes swapped channels show. The
    // remainder keeps values small enough for float to hold the half: index 1000003 gives 0 and
    // 0.5 again.
    return i < 0 ? 0.0f : static_cast<float> (i % 1000003) + (c == 0 ? 0.0f : 0.5f);
}

// Both counters run on across blocks, so a lost, repeated or reordered sample shows wherever the
// block borders fall.
struct Stream
{
    long long fed = 0;       // input samples handed in
    long long delivered = 0; // output samples checked

    void load (Buffer& block)
    {
        for (int c = 0; c < block.getNumChannels(); ++c)
            for (int i = 0; i < block.getLength(); ++i)
                block.getElement (c, i) = sampleAt (fed + i, c);
        fed += block.getLength();
    }

    // Output sample n must equal input sample n - delay. With a delay of 64, outputs 0 to 63 must
    // be zero and output 64 must be input 0. The delivered count moves once per sample position,
    // not once per channel.
    void check (const Buffer& block, int valid, int delay)
    {
        for (int i = 0; i < valid; ++i, ++delivered)
            for (int c = 0; c < block.getNumChannels(); ++c)
                if (block.getElement (c, i) != sampleAt (delivered - delay, c))
                    fail ("a delivered sample is not the input's", delivered);
    }
};

// Only the framework's exception counts as a refusal. Anything else thrown by the call escapes and
// ends the run as a finding.
bool refused (const std::function<void()>& call)
{
    try
    {
        call();
        return false;
    }
    catch (const AlgorithmExceptions::Error&)
    {
        return true;
    }
}

// Answers -1 when no fixed length is asked for, which pull takes as nothing to feed and skips the
// step.
int requiredLength (const BufferSpec& specification)
{
    return specification.elements.isFixed() ? specification.elements.getFixedValue() : -1;
}

void pull (FuzzInput& in)
{
    PullWrapper wrapper;
    wrapper.setAlgorithm (new CopyNode (in.integer (0, 2048)), true);
    const int maxOutput = in.integer (0, 1100);
    Parameters parameters;
    parameters.set (SP::pullWrapperChannelLayout, stereo);
    parameters.set (SP::pullWrapperMaxOutputBlockSize, maxOutput);
    // A configuration refused here is a valid answer, and the run ends without a finding.
    if (refused ([&] { wrapper.prepare (parameters, true); }))
        return;

    Stream stream;
    bool finished = false;
    int toCome = 0;
    int flushed = 0;
    for (int step = 0; step < 48 && !in.empty(); ++step)
    {
        switch (in.integer (0, 3))
        {
        case 0:
            // The range reaches one past each end: for a maximum of 512 it draws -1 to 513. The
            // call stands outside refused, so an exception from it would end the run.
            wrapper.setRuntimeParameter ("outputBlockSize", any (in.integer (-1, maxOutput + 1)));
            break;
        case 1:
        {
            const int needed = requiredLength (wrapper.getInputRequirements());
            // Half of the draws use exactly the length the wrapper asks for now, the others nearly
            // always a wrong one, so both the serving and the refusing path are reached.
            const int length = in.flag() ? needed : in.integer (0, 4096);
            if (finished || length < 0)
                break;
            Buffer input (stereo, NumElementsSpecification (length));
            Buffer output (stereo, NumElementsSpecification (wrapper.getOutputBlockSize()));
            // load moves the fed count before the wrapper has accepted the block. After a refusal
            // the count goes back, so the next block carries the same samples again: 1024 becomes
            // 1536, then 1024. This holds the wrapper to keeping nothing of a block it refused.
            const long long before = stream.fed;
            stream.load (input);
            if (refused ([&] { wrapper.checkAndProcess (input, output); }))
                stream.fed = before;
            else
                stream.check (output, output.getLength(), 0);
            break;
        }
        case 2:
        {
            if (finished)
                break;
            const int needed = requiredLength (wrapper.getInputRequirements());
            // The rest is shorter than a full block: with 512 needed it has 0 to 511 samples. With
            // no fixed length it is empty.
            const int length = in.integer (0, needed > 0 ? needed - 1 : 0);
            Buffer rest (stereo, NumElementsSpecification (length));
            const long long before = stream.fed;
            stream.load (rest);
            int answer = 0;
            if (refused ([&] { answer = wrapper.finishProcessing (rest); }))
                stream.fed = before;
            else
            {
                // Set only on success, so a refused finish leaves the stream open for more input
                // or another try. The answer is the number of samples the flushes must add up to.
                finished = true;
                toCome = answer;
            }
            break;
        }
        default:
        {
            if (!finished)
                break;
            Buffer output (stereo, NumElementsSpecification (wrapper.getOutputBlockSize()));
            int valid = 0;
            if (refused ([&] { valid = wrapper.flushBuffer (output); }))
                break;
            // Must come before the check, which would otherwise read past the end of the block.
            if (valid < 0 || valid > output.getLength())
                fail ("flushBuffer answered a count outside its block", stream.delivered);
            stream.check (output, valid, 0);
            flushed += valid;
            break;
        }
        }
    }
    // An unfinished stream is not judged here, since the wrapper may still hold samples it has not
    // delivered.
    if (finished)
    {
        // The rest of the tail, in blocks of whatever size is set now.
        Buffer output (stereo, NumElementsSpecification (wrapper.getOutputBlockSize()));
        for (int valid = wrapper.flushBuffer (output); valid > 0; valid = wrapper.flushBuffer (output))
        {
            stream.check (output, valid, 0);
            flushed += valid;
        }
        // Two separate promises: the flushes gave as many samples as finishProcessing announced,
        // and processing and flushing together gave back every sample fed.
        if (flushed != toCome || stream.delivered != stream.fed)
            fail ("the tail was not delivered whole", stream.delivered);
    }
}

void push (FuzzInput& in)
{
    PushWrapper wrapper;
    wrapper.setAlgorithm (new CopyNode (in.integer (0, 2048)), true);
    const int blockSize = in.integer (0, 1100);
    const bool fixed = in.flag();
    Parameters parameters;
    parameters.set (SP::pushWrapperChannelLayout, stereo);
    parameters.set (SP::pushWrapperFixedOrMaxInputAndOutputBlockSize, blockSize);
    parameters.set (SP::pushWrapperExpectFixedBlockSize, fixed);
    if (refused ([&] { wrapper.prepare (parameters, true); }))
        return;
    const int latency = wrapper.getLatency();

    Stream stream;
    for (int step = 0; step < 48 && !in.empty(); ++step)
    {
        // About one step in eight resets. The counters start again with the wrapper, so the next
        // output must open with the full latency of zeros, and a sample left from before the reset
        // fails the check.
        if (in.integer (0, 7) == 0)
        {
            wrapper.reset();
            stream = Stream();
            continue;
        }
        // Lengths up to two past the block size reach the refusals, and so do shorter ones when a
        // fixed size is expected. The output always has the input's length.
        const int length = in.flag() ? blockSize : in.integer (0, blockSize + 2);
        Buffer input (stereo, NumElementsSpecification (length));
        Buffer output (stereo, NumElementsSpecification (length));
        const long long before = stream.fed;
        stream.load (input);
        if (refused ([&] { wrapper.checkAndProcess (input, output); }))
            stream.fed = before;
        else
            stream.check (output, length, latency);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzInput in (data, size);
    if (in.flag())
        pull (in);
    else
        push (in);
    return 0;
}
