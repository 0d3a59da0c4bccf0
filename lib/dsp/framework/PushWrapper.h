#pragma once

#include <dsp/framework/Algorithm.h>
#include <dsp/framework/AlgorithmExtensions.h>
#include <dsp/framework/AlgorithmWrapper.h>
#include <dsp/framework/MultiChannel.h>
#include <dsp/framework/MultiChannelFifo.h>
#include <dsp/framework/Optional.h>

#include <string>

namespace ostrel
{

using MultiChannelFloatBuffer = MultiChannel<Vector<float>>;

/** Lets callers pass blocks of any length up to a maximum (or of one fixed length) to an algorithm that
    needs a fixed block length N: an input FIFO collects N samples per inner call, an output FIFO pre-loaded
    with silence hands back as many samples as came in. The delay this costs is reported as latency. */
class PushWrapper : public Algorithm<MultiChannelFloatBuffer, MultiChannelFloatBuffer>,
                    public AlgorithmWrapper<MultiChannelFloatBuffer, MultiChannelFloatBuffer>,
                    public AlgorithmExtensions::IntroducesLatency
{
public:
    using Buffer = MultiChannelFloatBuffer;
    using BufferSpecification = Specification<Buffer>;

    explicit PushWrapper (const std::string& instanceName = {});
    PushWrapper (const PushWrapper&) = delete;
    PushWrapper& operator= (const PushWrapper&) = delete;
    ~PushWrapper() override;

    CheckResult checkParameters (const Parameters& parameters) override;
    void onPrepare (const Parameters& parameters) override;
    void reset() override;
    void release() override;

    BufferSpecification getMaxInputRequirements() const override;
    BufferSpecification getInputRequirements() const override;
    BufferSpecification getMaxOutputRequirements() const override;
    BufferSpecification getOutputRequirements() const override;

    /** Also refuses to run when the wrapped algorithm's fixed block length differs from the prepared one. */
    CheckResult canProcess (const Buffer& input, const Buffer& output) const override;
    void process (const Buffer& input, Buffer& output) override;

    /** The FIFO delay plus the wrapped algorithm's own latency, in samples. */
    int getLatency() const override { return latency; }

private:
    int getFifoLatency() const;
    BufferSpecification withChannels (const NumElementsSpecification& elements) const;

    int maximumBlockLength = 0;
    int fixedCallerLength = 0;
    bool expectFixed = false;
    optional<int> innerLength;
    const MultiChannelLayout* channelLayout = &MultiChannelLayout::Empty;
    MultiChannelFifo inputFifo;
    MultiChannelFifo outputFifo;
    Buffer innerInput;
    Buffer innerOutput;
    int latency = 0;
};

} // namespace ostrel
