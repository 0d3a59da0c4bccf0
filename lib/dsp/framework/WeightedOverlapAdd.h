#pragma once

#include <dsp/framework/Algorithm.h>
#include <dsp/framework/AlgorithmExtensions.h>
#include <dsp/framework/AlgorithmWrapper.h>
#include <dsp/framework/MultiChannel.h>
#include <dsp/framework/MultiMonoAlgorithmWrapper.h>

#include <dsp/vector/Vector.h>

#include <string>

namespace ostrel
{

/** Mono synthesis step of the weighted overlap-add: windows each processed block with the synthesis window,
    overlap-adds it and divides by the running sum of analysis × synthesis window products, so any pair of
    windows with a positive product sum reconstructs exactly. Positions the windows do not cover (a product
    sum not above 0) give 0. */
class WeightedOverlapAddStep : public Algorithm<Vector<float>, Vector<float>>
{
public:
    explicit WeightedOverlapAddStep (const std::string& instanceName = {});
    WeightedOverlapAddStep (const WeightedOverlapAddStep&) = delete;
    WeightedOverlapAddStep& operator= (const WeightedOverlapAddStep&) = delete;
    ~WeightedOverlapAddStep() override;

    /** The declared checks, and a hop that is not longer than the block: a longer hop would emit samples
        the accumulators do not hold. */
    CheckResult checkParameters (const Parameters& parameters) override;
    void onPrepare (const Parameters& parameters) override;
    void release() override;

    NumElementsSpecification getInputRequirements() const override;
    NumElementsSpecification getOutputRequirements() const override;

    void process (const Vector<float>& input, Vector<float>& output) override;

private:
    Vector<float> block;
    Vector<float> signalSum;
    Vector<float> windowSum;
    int hopSize = 0;
    Vector<float> productWindow;
    Vector<float> synthesisWindow;
};

/** Runs a block algorithm on overlapping, windowed blocks of a multichannel stream and rebuilds a
    continuous stream from what it returns: one hop in, one hop out per call, latency blockSize − hopSize
    plus the wrapped algorithm's own. */
class WeightedOverlapAddWrapper
    : public Algorithm<MultiChannel<Vector<float>>, MultiChannel<Vector<float>>>,
      public AlgorithmWrapper<MultiChannel<Vector<float>>, MultiChannel<Vector<float>>>,
      public AlgorithmExtensions::IntroducesLatency
{
public:
    using Buffer = MultiChannel<Vector<float>>;
    using Stage = MultiMonoAlgorithmWrapper<Vector<float>, Vector<float>>;

    explicit WeightedOverlapAddWrapper (const std::string& instanceName = {});
    WeightedOverlapAddWrapper (const WeightedOverlapAddWrapper&) = delete;
    WeightedOverlapAddWrapper& operator= (const WeightedOverlapAddWrapper&) = delete;
    ~WeightedOverlapAddWrapper() override;

    CheckResult checkParameters (const Parameters& parameters) override;
    CheckResult checkChild (const Parameters& parameters, AlgorithmBase& child) override;
    void prepareChild (const Parameters& parameters, AlgorithmBase& child) override;
    void onPrepare (const Parameters& parameters) override;

    Specification<Buffer> getMaxInputRequirements() const override;
    Specification<Buffer> getInputRequirements() const override;
    Specification<Buffer> getMaxOutputRequirements() const override;
    Specification<Buffer> getOutputRequirements() const override;

    void process (const Buffer& input, Buffer& output) override;

    int getLatency() const override;

private:
    /** The five keys the synthesis steps read, taken from the wrapper's view of the set. */
    Parameters stepParameters (const Parameters& parameters) const;

    Stage framing;
    Stage overlapAdd;
    Buffer analysisBlock;
    Buffer synthesisBlock;
    Vector<float> analysisWindow;
};

} // namespace ostrel
