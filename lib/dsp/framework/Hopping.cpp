/*
 * Turns a stream of short hops into overlapping blocks. The frame member keeps the latest
 * blockSize samples; each process call shifts it left, appends the new hop at the end and copies
 * the frame out. Preparing sizes and clears the frame, so the first blocks begin with silence.
 */
#include <dsp/framework/Hopping.h>

#include <dsp/framework/HopSizeError.h>
#include <dsp/framework/StandardParameters.h>

#include <dsp/vector/Assert.h>

#include <algorithm>
#include <cstring>

namespace ostrel
{

namespace SP = StandardParameters;

namespace
{
using detail::hopLongerThanBlock;
}

Hopping::Hopping (const std::string& instanceName) : Algorithm ("Hopping", instanceName)
{
    declareParameter (SP::hoppingBlockSize);
    declareParameter (SP::hoppingHopSize);
}

Hopping::~Hopping() = default;

CheckResult Hopping::checkParameters (const Parameters& parameters)
{
    // The values are read further down just when the base check passed, because reading a missing
    // parameter throws.
    CheckResult result = Algorithm::checkParameters (parameters);
    if (!result.isOk())
        return result;
    const int blockSize = parameters.getValue (SP::hoppingBlockSize, this);
    const int hop = parameters.getValue (SP::hoppingHopSize, this);
    if (hop > blockSize)
        result.addError (hopLongerThanBlock);
    return result;
}

void Hopping::onPrepare (const Parameters& parameters)
{
    const int hop = parameters.getValue (SP::hoppingHopSize, this);
    const int blockSize = parameters.getValue (SP::hoppingBlockSize, this);
    // Repeated from checkParameters for callers that reach onPrepare directly. It comes before any
    // member changes, so a refusal keeps the previous state.
    if (hop > blockSize)
        detail::throwInvalidParameterValue (this, SP::hoppingHopSize.getKey(), hopLongerThanBlock);

    hopSize = hop;
    frame.setSize (0, false);
    // Zeroed, so a prepare without reset still starts from silence.
    if (blockSize > 0)
        frame.setSize (blockSize, true);
    processCount = 0;
}

void Hopping::reset()
{
    // Skipped when there is no frame, as after release.
    if (frame.getData() != nullptr && frame.getLength() > 0)
        frame.setZero();
}

void Hopping::release()
{
    frame.setSize (0, false);
    hopSize = 0;
}

NumElementsSpecification Hopping::getInputRequirements() const
{
    return NumElementsSpecification (hopSize);
}

NumElementsSpecification Hopping::getOutputRequirements() const
{
    return NumElementsSpecification (frame.getLength());
}

void Hopping::process (const Vector<float>& input, Vector<float>& output)
{
    const int blockSize = frame.getLength();
    const int count = input.getLength();
    // A longer input would make the append offset below negative.
    VENDRALL_ASSERT (count <= blockSize);
    float* samples = frame.getData();
    // The ranges overlap, hence memmove. With a block of 8 and a hop of 2, six samples move to the
    // front and the new ones land at index 6. When the hop equals the block, nothing is kept.
    if (blockSize > count)
        std::memmove (samples, samples + count,
                      sizeof (float) * static_cast<std::size_t> (blockSize - count));
    if (count > 0)
        std::memcpy (samples + (blockSize - count), input.getData(),
                     sizeof (float) * static_cast<std::size_t> (count));
    // Copies no more than the output can hold.
    const int outputLength = std::min (output.getLength(), blockSize);
    if (outputLength > 0)
        std::memcpy (output.getData(), samples, sizeof (float) * static_cast<std::size_t> (outputLength));
    ++processCount;
}

int Hopping::getLatency() const
{
    // A block of 1024 with a hop of 256 gives 768 samples.
    return frame.getLength() - hopSize;
}

int Hopping::getNumValidSamples() const
{
    const int blockSize = frame.getLength();
    if (hopSize <= 0)
        return 0;
    // Kept as a fraction so a partly filled block is not counted as full. A block of 1000 with a
    // hop of 300 needs 3.33 calls: three give 900 valid samples, the fourth gives 1000.
    const float blocksToFill = static_cast<float> (blockSize) / static_cast<float> (hopSize);
    if (static_cast<float> (processCount) >= blocksToFill)
        return blockSize;
    return hopSize * static_cast<int> (processCount);
}

} // namespace ostrel
