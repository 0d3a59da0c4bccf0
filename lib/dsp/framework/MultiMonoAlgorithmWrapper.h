/*
 * Splits a multichannel block into its channels and passes each one to the mono algorithm listed
 * for it. setAlgorithms() fills two lists: one entry per channel for processing, and each
 * algorithm once for the tree, deletion and comparisons. checkParameters() compares the layout's
 * channel count with the first list, and onPrepare() then stores the layout, from which the buffer
 * requirements are built together with the algorithms' own element requirements. canProcess()
 * tests buffers against these before process() runs through the channels. Algorithms therefore
 * have to be set before the wrapper is prepared.
 */
#pragma once

#include <dsp/framework/Algorithm.h>
#include <dsp/framework/AlgorithmExceptions.h>
#include <dsp/framework/AlgorithmExtensions.h>
#include <dsp/framework/MultiChannel.h>
#include <dsp/framework/Parameter.h>
#include <dsp/framework/Specification.h>

#include <dsp/vector/ComplexVector.h>
#include <dsp/vector/Vector.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace ostrel
{

namespace detail
{
/** The "channelLayout" descriptor of each multi-mono instance. */
template <class In, class Out> const Parameter<ChannelLayoutReference>& multiMonoChannelLayout();
// The primary template has no definition, so every In/Out pair needs its own specialisation,
// declared before its first use.
template <> const Parameter<ChannelLayoutReference>& multiMonoChannelLayout<Vector<float>, Vector<float>>();
template <> const Parameter<ChannelLayoutReference>& multiMonoChannelLayout<Vector<float>, ComplexVector>();
template <> const Parameter<ChannelLayoutReference>& multiMonoChannelLayout<ComplexVector, Vector<float>>();
} // namespace detail

/** Runs one mono algorithm per channel on views of the caller's multichannel blocks; no samples are copied.
    One algorithm may serve several channels. The per-channel algorithms are children of this node, so
    preparing the wrapper prepares them with its parameters; their requirements must agree. */
template <class In, class Out>
class MultiMonoAlgorithmWrapper : public Algorithm<MultiChannel<In>, MultiChannel<Out>>,
                                  public AlgorithmExtensions::IntroducesLatency
{
public:
    using ChannelAlgorithm = Algorithm<In, Out>;
    using InputBuffer = MultiChannel<In>;
    using OutputBuffer = MultiChannel<Out>;
    using Base = Algorithm<InputBuffer, OutputBuffer>;
    using InputSpecification = Specification<InputBuffer>;
    using OutputSpecification = Specification<OutputBuffer>;

    explicit MultiMonoAlgorithmWrapper (const std::string& instanceName)
        : Base ("MultiMonoAlgorithmWrapper", instanceName)
    {
        this->declareParameter (layoutDescriptor());
    }
    MultiMonoAlgorithmWrapper (const MultiMonoAlgorithmWrapper&) = delete;
    MultiMonoAlgorithmWrapper& operator= (const MultiMonoAlgorithmWrapper&) = delete;
    // Runs while the base class is still alive, so the children can be detached from the tree.
    ~MultiMonoAlgorithmWrapper() override { clearAlgorithms(); }

    /** Entry i processes channel i. The distinct algorithms become children (each once, whatever the
        order of the repeats); with takeOwnership they are deleted when replaced or with the wrapper. An
        empty list throws InvalidArgument and changes nothing. */
    void setAlgorithms (const std::vector<ChannelAlgorithm*>& algorithms, bool takeOwnership)
    {
        // Comes before clearAlgorithms() so that a rejected call leaves the previous algorithms in
        // place.
        if (algorithms.empty())
            throw AlgorithmExceptions::InvalidArgument (this, "You must set at least one algorithm!");
        // Uses the old owned flag to decide about deletion, so it has to run before the flag is
        // overwritten.
        clearAlgorithms();
        perChannel = algorithms;
        owned = takeOwnership;
        // Every algorithm once, in order of first use: attaching or deleting one twice would break the tree.
        for (auto* algorithm : perChannel)
            if (std::find (distinct.begin(), distinct.end(), algorithm) == distinct.end())
                distinct.push_back (algorithm);
        // Inserting at 0 puts the latest first: {a, a, b} gives the children b, a. Null entries
        // stay in the lists but are not attached.
        for (auto* algorithm : distinct)
            if (algorithm != nullptr)
                this->addChild (*algorithm, AlgorithmBase::ChildFlags::allSet(), 0);
    }

    /** The same algorithm for count channels. */
    void setAlgorithm (ChannelAlgorithm* algorithm, unsigned int count, bool takeOwnership)
    {
        // A count of 0 makes an empty list and so throws InvalidArgument.
        setAlgorithms (std::vector<ChannelAlgorithm*> (count, algorithm), takeOwnership);
    }

    // Detaches everything before deleting, so the tree never refers to a destroyed child. Going
    // through distinct deletes an algorithm once even if it serves several channels. Borrowed
    // algorithms are only detached. With the lists emptied and the flag reset, a repeated call
    // does nothing.
    void clearAlgorithms()
    {
        for (auto* algorithm : distinct)
            if (algorithm != nullptr)
                this->removeChild (*algorithm);
        if (owned)
            for (auto* algorithm : distinct)
                delete algorithm;
        perChannel.clear();
        distinct.clear();
        owned = false;
    }

    void requireAlgorithms() const
    {
        if (perChannel.empty())
            throw AlgorithmExceptions::InvalidState (this, "no algorithms were set");
    }

    const std::vector<ChannelAlgorithm*>& getAlgorithms() const { return perChannel; }
    const std::vector<ChannelAlgorithm*>& getDistinctAlgorithms() const { return distinct; }

    CheckResult checkParameters (const Parameters& parameters) override
    {
        if (perChannel.empty())
            return CheckResult (false, "no algorithm was set");
        // Reports a missing value as a result; only after this is getValue() called.
        const CheckResult present = parameters.checkValue (layoutDescriptor(), this);
        if (!present.isOk())
            return present;
        const MultiChannelLayout& layout = parameters.getValue (layoutDescriptor(), this).get();
        if (layout.getNumChannels() == static_cast<int> (perChannel.size()))
            return CheckResult (true);
        std::ostringstream message;
        message << "invalid number of channels: " << layout.getNumChannels()
                << "; expected: " << perChannel.size();
        return CheckResult (false, message.str());
    }

    void onPrepare (const Parameters& parameters) override
    {
        // Keeps the address, not a copy, because layouts are compared by identity; this relies on
        // them living for the whole run.
        channelLayout = &parameters.getValue (layoutDescriptor(), this).get();
    }

    // The four requirement getters differ only in the member function they hand to requirement()
    // and in the error text; all throw InvalidState when no algorithm is set.
    InputSpecification getMaxInputRequirements() const override
    {
        return requirement<InputBuffer> (&ChannelAlgorithm::getMaxInputRequirements,
                                         "all algorithms must have compatible maximum input specifications");
    }
    InputSpecification getInputRequirements() const override
    {
        return requirement<InputBuffer> (&ChannelAlgorithm::getInputRequirements,
                                         "all algorithms must have compatible input specifications");
    }
    OutputSpecification getMaxOutputRequirements() const override
    {
        return requirement<OutputBuffer> (&ChannelAlgorithm::getMaxOutputRequirements,
                                          "all algorithms must have compatible output specifications");
    }
    OutputSpecification getOutputRequirements() const override
    {
        return requirement<OutputBuffer> (&ChannelAlgorithm::getOutputRequirements,
                                          "all algorithms must have compatible output specifications");
    }

    CheckResult canProcess (const InputBuffer& input, const OutputBuffer& output) const override
    {
        CheckResult result (true);
        result.merge ("invalid input buffer", getInputRequirements().check (input));
        result.merge ("invalid output buffer", getOutputRequirements().check (output));
        if (!result.isOk() || input.getNumChannels() <= 0)
            return result;
        // Before prepare the buffers are not tested for their channel count; never run past the lists.
        if (input.getNumChannels() > static_cast<int> (perChannel.size()) ||
            output.getNumChannels() < input.getNumChannels())
        {
            result.addError ("invalid number of channels: the buffers do not match the algorithms");
            return result;
        }
        for (int i = 0; i < input.getNumChannels(); ++i)
        {
            auto outputChannel = output.getChannel (i);
            result.combine (
                perChannel[static_cast<std::size_t> (i)]->canProcess (input.getChannel (i), outputChannel));
        }
        return result;
    }

    // Handles the channels in order, so an algorithm listed for several is called several times
    // per block: with {a, a, b}, a runs for channels 0 and 1, then b for 2. The channel count is
    // not tested here; canProcess() does that.
    void process (const InputBuffer& input, OutputBuffer& output) override
    {
        for (int i = 0; i < input.getNumChannels(); ++i)
        {
            auto outputChannel = output.getChannel (i);
            perChannel[static_cast<std::size_t> (i)]->checkAndProcess (input.getChannel (i), outputChannel);
        }
    }

    /** The per-channel algorithms' common latency; InvalidState when they differ. */
    int getLatency() const override
    {
        requireAlgorithms();
        const int latency = AlgorithmExtensions::getLatency (perChannel.front());
        // Comparing the distinct algorithms is enough, since repeats are the same object.
        // Latencies of 256 and 0 throw, as one number could not describe both channels.
        for (auto* algorithm : distinct)
            if (AlgorithmExtensions::getLatency (algorithm) != latency)
                throw AlgorithmExceptions::InvalidState (this, "all algorithms must have the same latency");
        return latency;
    }

    static const Parameter<ChannelLayoutReference>& layoutDescriptor()
    {
        return detail::multiMonoChannelLayout<In, Out>();
    }

private:
    // Builds the wrapper's requirement for one side from the layout and the element requirement
    // that slot, a pointer to a member function, returns for each algorithm.
    template <class BufferType, class Slot>
    Specification<BufferType> requirement (Slot slot, const char* disagreement) const
    {
        requireAlgorithms();
        Specification<BufferType> specification;
        // A generic layout fixes only the number of channels; any other layout is required as that
        // very object.
        if (channelLayout->isGeneric())
            specification.channels.setFixed (channelLayout->getNumChannels());
        else
            specification.layout = channelLayout;
        specification.elements = (perChannel.front()->*slot)();
        if (perChannel.size() >= 2)
            for (auto* algorithm : distinct)
            {
                // Each requirement is tested against what the earlier ones left. An unrestricted
                // one followed by a fixed 64 narrows to 64, while 512 and 1024 are incompatible
                // and throw.
                const NumElementsSpecification elements = (algorithm->*slot)();
                if (!specification.elements.checkCompatibility (elements).isOk())
                    throw AlgorithmExceptions::InvalidState (this, disagreement);
                specification.elements.intersectWith (elements);
            }
        return specification;
    }

    std::vector<ChannelAlgorithm*> perChannel;
    // The algorithms of perChannel without repeats, in order of first use; these are attached,
    // detached and deleted.
    std::vector<ChannelAlgorithm*> distinct;
    bool owned = false;
    // Not null even before onPrepare(), so requirement() can dereference it.
    const MultiChannelLayout* channelLayout = &MultiChannelLayout::Empty;
};

extern template class MultiMonoAlgorithmWrapper<Vector<float>, Vector<float>>;
extern template class MultiMonoAlgorithmWrapper<Vector<float>, ComplexVector>;
extern template class MultiMonoAlgorithmWrapper<ComplexVector, Vector<float>>;

} // namespace ostrel
