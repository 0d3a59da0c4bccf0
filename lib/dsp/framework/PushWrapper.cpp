/*
 * Adapts the caller's block length to that of a wrapped algorithm by means of two FIFOs.
 * Preparation finds out whether the wrapped algorithm demands one fixed length and records it in
 * innerLength, which then selects buffered processing or a plain pass-through. The FIFOs and inner
 * buffers are sized from the prepared values, so canProcess compares the wrapped algorithm's
 * current lengths with the recorded one before a block is accepted.
 */
#include <dsp/framework/PushWrapper.h>

#include <dsp/framework/StandardParameters.h>

#include <algorithm>

namespace ostrel
{

namespace SP = StandardParameters;

namespace
{
/** The channel count a specification demands, or -1 when it leaves the channels open. */
int demandedChannels (const Specification<MultiChannelFloatBuffer>& specification)
{
    // The fixed count is looked at first, the same precedence Specification::getChannelLayout uses
    // when a layout is present too.
    if (specification.channels.isFixed())
        return specification.channels.getFixedValue();
    if (specification.layout.hasValue() && specification.layout.value() != nullptr)
        return specification.layout.value()->getNumChannels();
    return -1;
}

/** True when the element count is fixed and differs from the prepared inner length. */
bool lengthChanged (const NumElementsSpecification& elements, const optional<int>& innerLength)
{
    if (!elements.isFixed())
        return false;
    // Prepared for 512, a demand of 512 is unchanged and 256 is a change; prepared without a fixed
    // length, a newly fixed one is a change too.
    return !innerLength.hasValue() || elements.getFixedValue() != innerLength.value();
}
} // namespace

PushWrapper::PushWrapper (const std::string& instanceName)
    : Algorithm ("PushWrapper", instanceName), AlgorithmWrapper (static_cast<AlgorithmBase&> (*this))
{
    declareParameter (SP::pushWrapperChannelLayout);
    declareParameter (SP::pushWrapperExpectFixedBlockSize);
    declareParameter (SP::pushWrapperFixedOrMaxInputAndOutputBlockSize);
}

PushWrapper::~PushWrapper() = default;

CheckResult PushWrapper::checkParameters (const Parameters& parameters)
{
    CheckResult result = Algorithm::checkParameters (parameters);
    if (!hasAlgorithm())
        result.addError ("No algorithm was set");
    return result;
}

void PushWrapper::onPrepare (const Parameters& parameters)
{
    const MultiChannelLayout& layout = parameters.getValue (SP::pushWrapperChannelLayout, this).get();
    const int maximum = parameters.getValue (SP::pushWrapperFixedOrMaxInputAndOutputBlockSize, this);
    const bool fixed = parameters.getValue (SP::pushWrapperExpectFixedBlockSize, this);

    auto& algorithm = getAlgorithm();
    const auto inner = algorithm.getInputRequirements();
    const auto innerOut = algorithm.getOutputRequirements();
    if (!inner.elements.checkCompatibility (innerOut.elements).isOk())
        throw AlgorithmExceptions::CannotPrepare (this,
                                                  "The wrapped algorithm must have equal input and output "
                                                  "block sizes, or at least one must be optional");
    const int innerInChannels = demandedChannels (inner);
    if (innerInChannels >= 0 && innerInChannels != layout.getNumChannels())
        throw AlgorithmExceptions::CannotPrepare (
            this, "The wrapped algorithm requires an invalid number of input channels");
    const int innerOutChannels = demandedChannels (innerOut);
    if (innerOutChannels >= 0 && innerOutChannels != layout.getNumChannels())
        throw AlgorithmExceptions::CannotPrepare (
            this, "The wrapped algorithm requires an invalid number of output channels");

    // Assigned only after the checks above, so a refused configuration leaves these members as
    // they were. The layout is kept by address and must outlive its use in withChannels.
    channelLayout = &layout;
    maximumBlockLength = maximum;
    expectFixed = fixed;
    fixedCallerLength = fixed ? maximum : 0;

    const auto common = inner.elements.intersected (innerOut.elements);
    // One fixed side is enough: 512 intersected with an open count gives 512. A common range that
    // still spans several lengths leaves this empty.
    innerLength = common.isFixed() ? optional<int> (common.getFixedValue()) : optional<int>();

    if (innerLength.hasValue())
    {
        const int numChannels = layout.getNumChannels();
        const int blockLength = innerLength.value();
        // Room for a whole inner block minus one sample left over, plus the largest caller block.
        inputFifo.init (maximumBlockLength + blockLength - 1, numChannels, 0);
        // Reads innerLength, expectFixed and fixedCallerLength, so those must be set first. The
        // output FIFO needs the delay plus one largest caller block because process puts inner
        // blocks in before it takes the caller's block out.
        const int fifoLatency = getFifoLatency();
        outputFifo.init (fifoLatency + maximumBlockLength, numChannels, fifoLatency);
        const auto innerBlock = withChannels (NumElementsSpecification (blockLength));
        innerBlock.allocate (innerInput);
        innerBlock.allocate (innerOutput);
    }
    else
    {
        inputFifo.release();
        outputFifo.release();
    }

    // getLatency returns this stored sum, so a later change in the wrapped algorithm's latency
    // shows only after another prepare.
    latency = AlgorithmExtensions::getLatency (&algorithm) + getFifoLatency();
}

// The delay covers samples still waiting in the input FIFO. With a constant caller length of 256
// and an inner length of 512, the leftovers alternate between 256 and 0; with varying lengths up
// to N - 1 samples can wait, and N is used.
int PushWrapper::getFifoLatency() const
{
    if (!innerLength.hasValue())
        return 0;
    if (expectFixed)
        return maxBlockRemainder (fixedCallerLength, innerLength.value());
    return innerLength.value();
}

void PushWrapper::reset()
{
    if (!innerLength.hasValue())
        return;
    inputFifo.reset (0);
    outputFifo.reset (getFifoLatency());
}

void PushWrapper::release()
{
    inputFifo.release();
    outputFifo.release();
}

PushWrapper::BufferSpecification PushWrapper::withChannels (const NumElementsSpecification& elements) const
{
    BufferSpecification specification;
    specification.elements = elements;
    // Specification::check skips generic layouts, so a generic one is passed on as a fixed count;
    // otherwise a wrong channel number would go unnoticed.
    if (channelLayout->isGeneric())
        specification.channels.setFixed (channelLayout->getNumChannels());
    else
        specification.layout = channelLayout;
    return specification;
}

PushWrapper::BufferSpecification PushWrapper::getMaxInputRequirements() const
{
    return withChannels (NumElementsSpecification (maximumBlockLength));
}

PushWrapper::BufferSpecification PushWrapper::getMaxOutputRequirements() const
{
    return getMaxInputRequirements();
}

PushWrapper::BufferSpecification PushWrapper::getInputRequirements() const
{
    if (expectFixed)
        return withChannels (NumElementsSpecification (fixedCallerLength));
    // Clamping keeps the upper bound from falling below the lower bound of zero.
    return withChannels (
        NumElementsSpecification (optional<int> (0), optional<int> (std::max (maximumBlockLength, 0))));
}

PushWrapper::BufferSpecification PushWrapper::getOutputRequirements() const
{
    return getInputRequirements();
}

CheckResult PushWrapper::canProcess (const Buffer& input, const Buffer& output) const
{
    if (!hasAlgorithm())
        return CheckResult (false, "no algorithm was set");
    CheckResult result (true);
    try
    {
        const auto& algorithm = getAlgorithm();
        if (lengthChanged (algorithm.getInputRequirements().elements, innerLength) ||
            lengthChanged (algorithm.getOutputRequirements().elements, innerLength))
            result.addError ("required input or output block size of the wrapped algorithm has changed");
    }
    catch (const std::exception& e)
    {
        // Requirement getters may throw; the exception becomes a failed result here instead of
        // reaching the caller.
        return CheckResult (false, e.what());
    }
    result.combine (Algorithm::canProcess (input, output));
    return result;
}

void PushWrapper::process (const Buffer& input, Buffer& output)
{
    if (input.getLength() == 0 && output.getLength() == 0)
        return;
    auto& algorithm = getAlgorithm();
    if (!innerLength.hasValue())
    {
        algorithm.checkAndProcess (input, output);
        return;
    }
    inputFifo.put (input);
    // Runs zero or more times per call. With N = 4, a varying caller length and two calls of 3
    // samples, the first runs nothing and leaves 1 of the 4 preloaded samples; the second runs
    // once and leaves 1 + 4 - 3 = 2.
    while (inputFifo.canGet (innerLength.value()))
    {
        inputFifo.get (innerInput);
        algorithm.checkAndProcess (innerInput, innerOutput);
        outputFifo.put (innerOutput);
    }
    outputFifo.get (output);
}

} // namespace ostrel
