#pragma once

#include <dsp/framework/PushWrapper.h>

#include <string>

namespace ostrel
{

/** The caller asks for "outputBlockSize" samples per call and gets them without delay: the first call
    takes the push wrapper's latency worth of extra input and throws away the matching output. At the end of
    a stream, finishProcessing takes the last partial block and flushBuffer drains what is still inside. */
class PullWrapper : public Algorithm<MultiChannelFloatBuffer, MultiChannelFloatBuffer>
{
public:
    using Buffer = MultiChannelFloatBuffer;
    using BufferSpecification = Specification<Buffer>;
    using WrappedAlgorithm = PushWrapper::WrappedAlgorithm;

    explicit PullWrapper (const std::string& instanceName = {});
    PullWrapper (const PullWrapper&) = delete;
    PullWrapper& operator= (const PullWrapper&) = delete;
    ~PullWrapper() override;

    /** The wrapped algorithm goes into the inner push wrapper's slot. */
    void setAlgorithm (WrappedAlgorithm* algorithm, bool takeOwnership);
    void setAlgorithm (WrappedAlgorithm* algorithm);
    WrappedAlgorithm& getAlgorithm() const;

    CheckResult checkChild (const Parameters& parameters, AlgorithmBase& child) override;
    void prepareChild (const Parameters& parameters, AlgorithmBase& child) override;
    void onPrepare (const Parameters& parameters) override;
    /** "outputBlockSize" must lie within 1 … "maxOutputBlockSize". */
    FlaggedCheckResult onRuntimeParameter (const std::string& name, const any& value) override;
    void reset() override;
    void release() override;

    BufferSpecification getMaxInputRequirements() const override;
    BufferSpecification getInputRequirements() const override;
    BufferSpecification getOutputRequirements() const override;

    CheckResult canProcess (const Buffer& input, const Buffer& output) const override;
    void process (const Buffer& input, Buffer& output) override;

    /** Takes the last input of a stream (fewer samples than one call needs); returns how many valid output
        samples are still to come. Only once per stream. */
    int finishProcessing (const Buffer& remainingInput);
    /** After finishProcessing: fills one output block; returns how many of its samples are valid (0 once
        everything has been delivered). */
    int flushBuffer (Buffer& output);

    int getOutputBlockSize() const { return outputLength; }
    int getPushLatency() const { return pushWrapper.getLatency(); }

private:
    Parameters pushWrapperParameters (const Parameters& parameters) const;
    /** The wrapped algorithm's requirement with its element count fixed to count; channels it leaves open
        come from the push wrapper's layout. */
    BufferSpecification shaped (BufferSpecification inner, const BufferSpecification& outer, int count) const;
    int currentInputLength() const;

    int maximumOutputLength = 0;
    int outputLength = 0;
    PushWrapper pushWrapper;
    bool preRollPending = true;
    Buffer discardBlock;
    bool finished = false;
    Buffer tailBlock;
    int remaining = 0;
};

} // namespace ostrel
