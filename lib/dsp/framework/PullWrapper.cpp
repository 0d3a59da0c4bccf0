/*
 * Delivers a chosen number of output samples per call, aligned with the input, by running an
 * algorithm inside a push wrapper and hiding that wrapper's latency. The push wrapper has to be
 * prepared first, because its latency and channel layout size the two scratch blocks. The first
 * process call feeds the latency on top and discards the matching output; later calls pass
 * straight through. finishProcessing stores the last partial input, and repeated flushBuffer calls
 * drive it and trailing silence through. preRollPending, finished and remaining track this
 * sequence until a reset or a new prepare starts it over.
 */
#include <dsp/framework/PullWrapper.h>

#include <dsp/framework/StandardParameters.h>

#include <algorithm>
#include <cstring>
#include <sstream>

namespace ostrel
{

namespace SP = StandardParameters;

PullWrapper::PullWrapper (const std::string& instanceName)
    : Algorithm ("PullWrapper", instanceName), pushWrapper ("")
{
    declareParameter (SP::pullWrapperChannelLayout);
    declareParameter (SP::pullWrapperMaxOutputBlockSize);
    // May change between calls, but only up to the maximum given to prepare, from which the blocks
    // are sized.
    declareRuntimeParameter (SP::pullWrapperOutputBlockSize);
    addChild (pushWrapper, ChildFlags{false, true, true});
}

PullWrapper::~PullWrapper() = default;

void PullWrapper::setAlgorithm (WrappedAlgorithm* algorithm, bool takeOwnership)
{
    pushWrapper.setAlgorithm (algorithm, takeOwnership);
}

void PullWrapper::setAlgorithm (WrappedAlgorithm* algorithm)
{
    pushWrapper.setAlgorithm (algorithm);
}

PullWrapper::WrappedAlgorithm& PullWrapper::getAlgorithm() const
{
    return pushWrapper.getAlgorithm();
}

// Works on a copy, so the caller's set keeps its values and all other entries are carried over.
// The maximum must be present as an int, which checkChild establishes before it calls this.
Parameters PullWrapper::pushWrapperParameters (const Parameters& parameters) const
{
    Parameters modified (parameters);
    const auto maximum = parameters.findTyped<int> (SP::pullWrapperMaxOutputBlockSize.getKey(), this);
    modified.set (SP::pushWrapperFixedOrMaxInputAndOutputBlockSize, any_cast<int> (maximum->second));
    // Block lengths vary: the first part of the pre-roll may be short, and the output size can
    // change at run time.
    modified.set (SP::pushWrapperExpectFixedBlockSize, false);
    return modified;
}

CheckResult PullWrapper::checkChild (const Parameters& parameters, AlgorithmBase& child)
{
    if (&child != &pushWrapper)
        return Algorithm::checkChild (parameters, child);
    const bool haveLayout = parameters.findTyped<ChannelLayoutReference> (
                                SP::pullWrapperChannelLayout.getKey(), this) != parameters.end();
    const bool haveMaximum =
        parameters.findTyped<int> (SP::pullWrapperMaxOutputBlockSize.getKey(), this) != parameters.end();
    // Without them this node's own check reports what is missing.
    if (!haveLayout || !haveMaximum)
        return CheckResult (false);
    // Checked with the same derived set that prepareChild passes on, so what is accepted here is
    // what gets prepared.
    return pushWrapper.check (pushWrapperParameters (parameters));
}

void PullWrapper::prepareChild (const Parameters& parameters, AlgorithmBase& child)
{
    if (&child != &pushWrapper)
    {
        Algorithm::prepareChild (parameters, child);
        return;
    }
    pushWrapper.prepare (pushWrapperParameters (parameters), false);
}

void PullWrapper::onPrepare (const Parameters& parameters)
{
    maximumOutputLength = parameters.getValue (SP::pullWrapperMaxOutputBlockSize, this);
    // Starts at the maximum, so discardBlock is allocated for the largest size that
    // onRuntimeParameter accepts later.
    outputLength = maximumOutputLength;
    preRollPending = true;
    // Both blocks are fed to or filled by the push wrapper, so they take its channel layout (the wrapped
    // algorithm may name only a channel count).
    auto discardShape = pushWrapper.getOutputRequirements();
    discardShape.elements = NumElementsSpecification (outputLength);
    discardShape.allocate (discardBlock);
    finished = false;
    auto tailShape = pushWrapper.getMaxInputRequirements();
    // The longest input one call can take: a latency of 1024 and a maximum of 256 give 1280
    // samples. finishProcessing accepts fewer than that, so the rest fits.
    tailShape.elements = NumElementsSpecification (pushWrapper.getLatency() + maximumOutputLength);
    tailShape.allocate (tailBlock);
    remaining = 0;
}

AlgorithmBase::FlaggedCheckResult PullWrapper::onRuntimeParameter (const std::string& name, const any& value)
{
    if (name != SP::pullWrapperOutputBlockSize.getKey())
        return Algorithm::onRuntimeParameter (name, value);
    // Has to come before the cast, which throws on a value of another type.
    const CheckResult typeCheck = SP::pullWrapperOutputBlockSize.check (value);
    if (!typeCheck.isOk())
        return FlaggedCheckResult (typeCheck, true);
    const int requested = any_cast<int> (value);
    // 0 would divide by zero in the pre-roll; more than the maximum exceeds the push wrapper's range.
    if (requested < 1 || requested > maximumOutputLength)
    {
        std::ostringstream message;
        message << "value: " << requested << "; violated condition: >= 1 and <= " << maximumOutputLength;
        return FlaggedCheckResult (CheckResult (false, message.str()), true);
    }
    // Counts from the next call on, also between finishProcessing and the flushes. A refused value
    // has returned above and leaves the old size in place.
    outputLength = requested;
    return FlaggedCheckResult (CheckResult (true), true);
}

// Only the stream state starts over; an output size set at run time survives.
void PullWrapper::reset()
{
    discardBlock.fill (0.0f);
    tailBlock.fill (0.0f);
    preRollPending = true;
    finished = false;
    remaining = 0;
}

void PullWrapper::release()
{
    discardBlock.allocate (MultiChannelLayout::Empty, NumElementsSpecification (0));
    tailBlock.allocate (MultiChannelLayout::Empty, NumElementsSpecification (0));
    preRollPending = true;
    finished = false;
    remaining = 0;
}

// inner is a copy, so it can be edited and returned. Its element count is replaced even when the
// wrapped algorithm fixes its own block length, because callers deal in this wrapper's lengths.
PullWrapper::BufferSpecification PullWrapper::shaped (BufferSpecification inner,
                                                      const BufferSpecification& outer, int count) const
{
    if (!inner.specifiesChannels())
    {
        inner.channels = outer.channels;
        inner.layout = outer.layout;
    }
    inner.elements = NumElementsSpecification (count);
    return inner;
}

// Includes the latency even after the pre-roll, because a reset makes the next call need it again.
PullWrapper::BufferSpecification PullWrapper::getMaxInputRequirements() const
{
    return shaped (getAlgorithm().getMaxInputRequirements(), pushWrapper.getMaxInputRequirements(),
                   pushWrapper.getLatency() + maximumOutputLength);
}

// With a latency of 1024 and an output size of 256, the first call needs 1280 samples and later
// ones 256.
int PullWrapper::currentInputLength() const
{
    return (preRollPending ? pushWrapper.getLatency() : 0) + outputLength;
}

PullWrapper::BufferSpecification PullWrapper::getInputRequirements() const
{
    return shaped (getAlgorithm().getInputRequirements(), pushWrapper.getInputRequirements(),
                   currentInputLength());
}

PullWrapper::BufferSpecification PullWrapper::getOutputRequirements() const
{
    return shaped (getAlgorithm().getOutputRequirements(), pushWrapper.getOutputRequirements(), outputLength);
}

CheckResult PullWrapper::canProcess (const Buffer& input, const Buffer& output) const
{
    CheckResult result = Algorithm::canProcess (input, output);
    if (finished)
        result.addError ("process() cannot be called after finishProcessing() was called.");
    return result;
}

void PullWrapper::process (const Buffer& input, Buffer& output)
{
    if (!preRollPending)
    {
        pushWrapper.checkAndProcess (input, output);
        return;
    }

    // First call: run the push wrapper's latency worth of input through it and throw that output away, so
    // that output sample i belongs to input sample i.
    const int latency = pushWrapper.getLatency();
    const int length = outputLength;
    // The odd part goes first, so that whole blocks follow. With latency 53 and length 20, parts
    // of 13, 20 and 20 are discarded and the last 20 are kept, 73 samples in all. When the latency
    // is a multiple of the length, this part is an empty block.
    const int firstPart = latency % length;
    int position = 0;
    {
        Buffer discarded = discardBlock.getSection (firstPart);
        pushWrapper.checkAndProcess (input.getSection (position, firstPart), discarded);
        position += firstPart;
    }
    // What is left is a multiple of length, so the count reaches exactly 0.
    for (int unfed = latency - firstPart; unfed > 0; unfed -= length)
    {
        Buffer discarded = discardBlock.getSection (length);
        pushWrapper.checkAndProcess (input.getSection (position, length), discarded);
        position += length;
    }
    // position now equals the latency, so this section ends where the input ends.
    pushWrapper.checkAndProcess (input.getSection (position, length), output);
    // From here on the reported input length no longer contains the latency. If a block above
    // throws, the flag stays set and the long input is still expected.
    preRollPending = false;
}

int PullWrapper::finishProcessing (const Buffer& remainingInput)
{
    if (finished)
        throw AlgorithmExceptions::InvalidState (this, "finishProcessing() must only be called once.");
    const int count = remainingInput.getLength();
    // The limit is the input length of the next call. Before the pre-roll that includes the
    // latency, so with 1024 and 256 up to 1279 samples are accepted.
    if (count >= getInputRequirements().elements.getFixedValue())
        throw AlgorithmExceptions::InvalidArgument (
            this, "Length of remainingInput must be less than the output block size.");
    // Refused before anything changes, so a wrong block does not end the stream.
    if (count > 0 && remainingInput.getNumChannels() < tailBlock.getNumChannels())
        throw AlgorithmExceptions::InvalidArgument (this, "channel index out of bounds");

    finished = true;
    // Silence behind the remainder fills up the last blocks and pushes out what the push wrapper
    // still holds.
    tailBlock.fill (0.0f);
    if (count > 0)
    {
        const Buffer target = tailBlock.getSection (count);
        for (int c = 0; c < target.getNumChannels(); ++c)
            std::memcpy (target.getChannel (c).getData(), remainingInput.getChannel (c).getData(),
                         sizeof (float) * static_cast<std::size_t> (count));
    }
    // After the pre-roll the push wrapper still holds a latency's worth of undelivered samples:
    // 100 more after some calls make 1124 at latency 1024. Before it nothing has been fed and the
    // first flush absorbs the latency itself, so 300 samples stay 300.
    remaining = count + (preRollPending ? 0 : pushWrapper.getLatency());
    return remaining;
}

int PullWrapper::flushBuffer (Buffer& output)
{
    if (!finished)
        throw AlgorithmExceptions::InvalidState (
            this, "flushBuffer() can only be called after finishProcessing() was called.");
    if (output.getLength() != getOutputRequirements().elements.getFixedValue())
        throw AlgorithmExceptions::InvalidArgument (
            this, "Length of output must be the same as reported by getOutputRequirements().");

    if (remaining > 0)
    {
        // Read before processing, since process clears the pre-roll flag and the length shrinks
        // with it. In the pre-roll case process is called directly, because canProcess refuses a
        // finished stream.
        const int taken = getInputRequirements().elements.getFixedValue();
        const Buffer input = tailBlock.getSection (taken);
        if (preRollPending)
            process (input, output);
        else
            pushWrapper.checkAndProcess (input, output);
        // The tail moves up by what was taken and silence follows it, so a block size lowered
        // between flushes still feeds every tail sample.
        const int total = tailBlock.getLength();
        for (int c = 0; c < tailBlock.getNumChannels(); ++c)
        {
            float* data = tailBlock.getChannel (c).getData();
            std::memmove (data, data + taken, sizeof (float) * static_cast<std::size_t> (total - taken));
            std::fill (data + (total - taken), data + total, 0.0f);
        }
    }
    // 1124 remaining samples in blocks of 256 give 256 four times, then 100, then 0. Samples past
    // the returned count are not part of the stream. Once nothing remains, output is left
    // untouched.
    const int valid = std::min (outputLength, remaining);
    remaining = std::max (remaining - outputLength, 0);
    return valid;
}

} // namespace ostrel
