#pragma once

#include <dsp/framework/Algorithm.h>
#include <dsp/framework/AlgorithmExtensions.h>

#include <dsp/vector/Vector.h>

#include <cstdint>
#include <string>

namespace ostrel
{

/** Cuts a mono stream into overlapping blocks: each call takes hopSize new samples and returns the latest
    blockSize samples of the stream, oldest first. Positions before the start of the stream read 0. */
class Hopping : public Algorithm<Vector<float>, Vector<float>>, public AlgorithmExtensions::IntroducesLatency
{
public:
    explicit Hopping (const std::string& instanceName = {});
    Hopping (const Hopping&) = delete;
    Hopping& operator= (const Hopping&) = delete;
    ~Hopping() override;

    /** The declared checks, and a hop that is not longer than the block: a longer hop would skip input. */
    CheckResult checkParameters (const Parameters& parameters) override;
    void onPrepare (const Parameters& parameters) override;
    /** Silence in the frame buffer; the process count stays. */
    void reset() override;
    void release() override;

    NumElementsSpecification getInputRequirements() const override;
    NumElementsSpecification getOutputRequirements() const override;

    void process (const Vector<float>& input, Vector<float>& output) override;

    /** blockSize − hopSize. */
    int getLatency() const override;

    int getBlockSize() const { return frame.getLength(); }
    int getHopSize() const { return hopSize; }
    /** How many trailing samples of the current block came from real input since prepare. */
    int getNumValidSamples() const;

private:
    Vector<float> frame;
    int hopSize = 0;
    std::uint64_t processCount = 0;
};

} // namespace ostrel
