/*
 * Implements weighted overlap-add as a per-channel step and a wrapper around an inner algorithm.
 * The wrapper's framing stage forms blocks, which are multiplied by the analysis window and given
 * to the inner algorithm; the overlapAdd stage then turns its result into output. Each step
 * applies the synthesis window, sums overlapping blocks and divides by the equally summed product
 * of both windows. Preparation creates one algorithm per channel in both stages and allocates the
 * two block buffers that process depends on.
 */
#include <dsp/framework/WeightedOverlapAdd.h>

#include <dsp/framework/HopSizeError.h>
#include <dsp/framework/Hopping.h>
#include <dsp/framework/StandardParameters.h>

#include <dsp/vector/VectorLib.h>

#include <cstring>
#include <memory>
#include <vector>

namespace ostrel
{

namespace SP = StandardParameters;

WeightedOverlapAddStep::WeightedOverlapAddStep (const std::string& instanceName)
    : Algorithm ("WeightedOverlapAddStep", instanceName)
{
    declareParameter (SP::overlapAddStepBlockSize);
    declareParameter (SP::overlapAddStepHopSize);
    declareParameter (SP::overlapAddStepAnalysisWindow);
    declareParameter (SP::overlapAddStepSynthesisWindow);
}

WeightedOverlapAddStep::~WeightedOverlapAddStep() = default;

namespace
{
using detail::hopLongerThanBlock;
}

// The base check runs first, so the two sizes are compared only once they have passed it. A hop
// equal to the block is allowed and means no overlap: with block 512, hop 512 passes and 513 is an
// error.
CheckResult WeightedOverlapAddStep::checkParameters (const Parameters& parameters)
{
    CheckResult result = Algorithm::checkParameters (parameters);
    if (!result.isOk())
        return result;
    if (parameters.getValue (SP::overlapAddStepHopSize, this) >
        parameters.getValue (SP::overlapAddStepBlockSize, this))
        result.addError (hopLongerThanBlock);
    return result;
}

void WeightedOverlapAddStep::onPrepare (const Parameters& parameters)
{
    const int blockSize = parameters.getValue (SP::overlapAddStepBlockSize, this);
    const int hop = parameters.getValue (SP::overlapAddStepHopSize, this);
    // The rule is enforced again here because process converts blockSize - hop to an unsigned
    // size; a negative difference would become a huge byte count.
    if (hop > blockSize)
        detail::throwInvalidParameterValue (this, SP::overlapAddStepHopSize.getKey(), hopLongerThanBlock);
    const WindowFunction analysis = parameters.getValue (SP::overlapAddStepAnalysisWindow, this);
    const WindowFunction synthesis = parameters.getValue (SP::overlapAddStepSynthesisWindow, this);

    block.setSize (blockSize, true);
    signalSum.setSize (blockSize, true);
    windowSum.setSize (blockSize, true);
    hopSize = hop;
    productWindow.setSize (blockSize, true);
    synthesisWindow.setSize (blockSize, true);
    // The analysis window is written into productWindow and then multiplied in place by the
    // synthesis window. It is not kept separately, since the step needs it only as part of the
    // weight.
    analysis (productWindow);
    synthesis (synthesisWindow);
    if (blockSize > 0)
        ostfMul (productWindow.getData(), synthesisWindow.getData(), blockSize);
}

// Leaves a block length of 0, with which process returns before touching its output.
void WeightedOverlapAddStep::release()
{
    block.setSize (0, false);
    signalSum.setSize (0, false);
    windowSum.setSize (0, false);
    productWindow.setSize (0, false);
    synthesisWindow.setSize (0, false);
    hopSize = 0;
}

NumElementsSpecification WeightedOverlapAddStep::getInputRequirements() const
{
    return NumElementsSpecification (block.getLength());
}

// Each call takes a whole block but completes only one hop of output; the remaining samples still
// wait for later blocks.
NumElementsSpecification WeightedOverlapAddStep::getOutputRequirements() const
{
    return NumElementsSpecification (hopSize);
}

// Adds one block to the running sums, outputs the first hop samples and shifts the sums by one
// hop. signalSum and windowSum must always move together, because index i has to mean the same
// output sample in both.
void WeightedOverlapAddStep::process (const Vector<float>& input, Vector<float>& output)
{
    const int blockSize = block.getLength();
    // Taken from the output's length, which getOutputRequirements ties to hopSize.
    const int hop = output.getLength();
    if (blockSize <= 0)
        return;
    // The input is const, so the synthesis window is applied to a copy.
    std::memcpy (block.getData(), input.getData(), sizeof (float) * static_cast<std::size_t> (blockSize));
    ostfMul (block.getData(), synthesisWindow.getData(), blockSize);
    ostfAdd (signalSum.getData(), block.getData(), blockSize);
    // The input already carries the analysis window, so its weight is the product of both. If an
    // unchanged sample x is covered with products 0.2 and 0.6, the sums are 0.8x and 0.8, and the
    // quotient is x again.
    ostfAdd (windowSum.getData(), productWindow.getData(), blockSize);

    const float* signal = signalSum.getData();
    const float* weight = windowSum.getData();
    float* out = output.getData();
    // The weight is zero where the windows covering a sample are zero, as may happen at block
    // edges; silence is written there instead of dividing by zero.
    for (int i = 0; i < hop; ++i)
        out[i] = weight[i] > 0.0f ? signal[i] / weight[i] : 0.0f;

    // With block 2048 and hop 512, 1536 entries move to the front. Source and destination overlap,
    // which requires memmove, and the last 512 entries are cleared because the next block is added
    // onto them. With hop equal to block nothing is kept and both sums are cleared.
    const auto kept = static_cast<std::size_t> (blockSize - hop);
    std::memmove (signalSum.getData(), signalSum.getData() + hop, sizeof (float) * kept);
    std::memmove (windowSum.getData(), windowSum.getData() + hop, sizeof (float) * kept);
    std::fill (signalSum.getData() + kept, signalSum.getData() + blockSize, 0.0f);
    std::fill (windowSum.getData() + kept, windowSum.getData() + blockSize, 0.0f);
}

// ---------------------------------------------------------------------------------------------------------

WeightedOverlapAddWrapper::WeightedOverlapAddWrapper (const std::string& instanceName)
    : Algorithm ("WeightedOverlapAddWrapper", instanceName),
      AlgorithmWrapper (static_cast<AlgorithmBase&> (*this)), framing ("hopping"), overlapAdd ("overlapAdd")
{
    declareParameter (SP::overlapAddChannelLayout);
    declareParameter (SP::overlapAddBlockSize);
    declareParameter (SP::overlapAddHopSize);
    declareParameter (SP::overlapAddAnalysisWindow);
    declareParameter (SP::overlapAddSynthesisWindow);
    // Both stages are members registered as children; checkChild and prepareChild recognise them
    // by address.
    addChild (framing, ChildFlags());
    addChild (overlapAdd, ChildFlags());
}

WeightedOverlapAddWrapper::~WeightedOverlapAddWrapper() = default;

CheckResult WeightedOverlapAddWrapper::checkParameters (const Parameters&)
{
    // The declared parameters are tested through the stages' stand-ins and when they are read.
    if (!hasAlgorithm())
        return CheckResult (false, "no algorithm was set");
    return CheckResult (true);
}

// Resolves the values as seen by this instance and stores them under the plain keys that the step
// reads. A caller can thus give this wrapper its own window, as with "wola::analysisWindow",
// beside a plain "analysisWindow" meant for an FFT inside.
Parameters WeightedOverlapAddWrapper::stepParameters (const Parameters& parameters) const
{
    Parameters step;
    step.set (SP::overlapAddChannelLayout, parameters.getValue (SP::overlapAddChannelLayout, this));
    step.set (SP::overlapAddBlockSize, parameters.getValue (SP::overlapAddBlockSize, this));
    step.set (SP::overlapAddHopSize, parameters.getValue (SP::overlapAddHopSize, this));
    step.set (SP::overlapAddAnalysisWindow, parameters.getValue (SP::overlapAddAnalysisWindow, this));
    step.set (SP::overlapAddSynthesisWindow, parameters.getValue (SP::overlapAddSynthesisWindow, this));
    return step;
}

CheckResult WeightedOverlapAddWrapper::checkChild (const Parameters& parameters, AlgorithmBase& child)
{
    // The stages are filled only at prepare; a stand-in of their per-channel algorithm is checked instead.
    if (&child == &framing)
    {
        Hopping standIn ("");
        return standIn.check (parameters);
    }
    if (&child == &overlapAdd)
    {
        WeightedOverlapAddStep standIn ("");
        return standIn.check (stepParameters (parameters));
    }
    return Algorithm::checkChild (parameters, child);
}

// Builds the per-channel algorithms for the two stages; the wrapped algorithm takes the base class
// path.
void WeightedOverlapAddWrapper::prepareChild (const Parameters& parameters, AlgorithmBase& child)
{
    if (&child != &framing && &child != &overlapAdd)
    {
        Algorithm::prepareChild (parameters, child);
        return;
    }
    const int numChannels = parameters.getValue (SP::overlapAddChannelLayout, this).get().getNumChannels();
    // Holds ownership while the list is built, so an exception during construction frees what was
    // already created.
    std::vector<std::unique_ptr<Stage::ChannelAlgorithm>> created;
    for (int i = 0; i < numChannels; ++i)
    {
        if (&child == &framing)
            created.push_back (std::make_unique<Hopping> (""));
        else
            created.push_back (std::make_unique<WeightedOverlapAddStep> (""));
    }
    std::vector<Stage::ChannelAlgorithm*> algorithms;
    for (auto& algorithm : created)
        algorithms.push_back (algorithm.get());
    Stage& stage = &child == &framing ? framing : overlapAdd;
    stage.setAlgorithms (algorithms, true);
    for (auto& algorithm : created)
        algorithm.release(); // the stage owns them now

    // Must match checkChild: framing gets the full parameter set and overlapAdd the reduced one,
    // so that what was checked is what gets prepared.
    if (&child == &framing)
        stage.prepare (parameters, true);
    else
        stage.prepare (stepParameters (parameters), true);
}

void WeightedOverlapAddWrapper::onPrepare (const Parameters& parameters)
{
    const MultiChannelLayout& layout = parameters.getValue (SP::overlapAddChannelLayout, this).get();
    const int blockSize = parameters.getValue (SP::overlapAddBlockSize, this);
    const WindowFunction window = parameters.getValue (SP::overlapAddAnalysisWindow, this);

    Specification<Buffer> blockRequirement;
    blockRequirement.elements = NumElementsSpecification (blockSize);
    // A generic layout fixes only the number of channels, while a specific one is required by its
    // address.
    if (layout.isGeneric())
        blockRequirement.channels.setFixed (layout.getNumChannels());
    else
        blockRequirement.layout = &layout;

    auto& algorithm = getAlgorithm();
    // The buffers must suit both the inner algorithm and the two stages, so its requirements are
    // intersected with the block shape before allocation.
    auto analysisShape = algorithm.getInputRequirements();
    analysisShape.intersectWith (blockRequirement);
    analysisShape.allocate (analysisBlock);
    auto synthesisShape = algorithm.getOutputRequirements();
    synthesisShape.intersectWith (blockRequirement);
    synthesisShape.allocate (synthesisBlock);

    analysisWindow.setSize (blockSize, true);
    window (analysisWindow);
}

// Callers see framing on the input side and overlapAdd on the output side; the inner algorithm's
// requirements concern only the internal block buffers.
Specification<WeightedOverlapAddWrapper::Buffer> WeightedOverlapAddWrapper::getMaxInputRequirements() const
{
    return framing.getMaxInputRequirements();
}

Specification<WeightedOverlapAddWrapper::Buffer> WeightedOverlapAddWrapper::getInputRequirements() const
{
    return framing.getInputRequirements();
}

Specification<WeightedOverlapAddWrapper::Buffer> WeightedOverlapAddWrapper::getMaxOutputRequirements() const
{
    return overlapAdd.getMaxOutputRequirements();
}

Specification<WeightedOverlapAddWrapper::Buffer> WeightedOverlapAddWrapper::getOutputRequirements() const
{
    return overlapAdd.getOutputRequirements();
}

void WeightedOverlapAddWrapper::process (const Buffer& input, Buffer& output)
{
    framing.checkAndProcess (input, analysisBlock);
    const int blockSize = analysisBlock.getLength();
    // This window must come from the same function as the one in the step's productWindow,
    // otherwise the division there no longer cancels it. Both are read from
    // overlapAddAnalysisWindow.
    for (int c = 0; c < analysisBlock.getNumChannels(); ++c)
        ostfMul (analysisBlock.getChannel (c).getData(), analysisWindow.getData(), blockSize);
    getAlgorithm().checkAndProcess (analysisBlock, synthesisBlock);
    overlapAdd.checkAndProcess (synthesisBlock, output);
}

// overlapAdd adds no term, as each call already outputs the first hop of the block it has just
// received.
int WeightedOverlapAddWrapper::getLatency() const
{
    const auto& algorithm = getAlgorithm();
    return framing.getLatency() + AlgorithmExtensions::getLatency (&algorithm);
}

} // namespace ostrel
