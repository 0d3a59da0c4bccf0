#pragma once

// Small nodes and stream helpers shared by the wrapper tests.

#include <dsp/framework/Algorithm.h>
#include <dsp/framework/ExceptionTestSupport.h>
#include <dsp/framework/AlgorithmExtensions.h>
#include <dsp/framework/MultiChannel.h>

#include <dsp/vector/ComplexVector.h>
#include <dsp/vector/Vector.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace ostrel::wrappertest
{

using Buffer = MultiChannel<Vector<float>>;
using BufferSpec = Specification<Buffer>;
using Signal = std::vector<std::vector<float>>; // one vector per channel

using frameworktest::textOf;

inline const MultiChannelLayout& stereo = SurroundChannelLayout::Stereo;

/** Copies its input to its output. Fixed to blockLength samples when that is above 0, any length otherwise;
    the channel count is fixed when above 0. It reports, but does not apply, a latency. */
class CopyAlgorithm : public Algorithm<Buffer, Buffer>, public AlgorithmExtensions::IntroducesLatency
{
public:
    CopyAlgorithm (int blockLength, int numChannels, int reportedLatency = 0, int* destructions = nullptr)
        : Algorithm ("CopyAlgorithm", ""), inputLength (blockLength), outputLength (blockLength),
          channels (numChannels), latency (reportedLatency), destroyed (destructions)
    {
    }
    ~CopyAlgorithm() override
    {
        if (destroyed != nullptr)
            ++*destroyed;
    }

    BufferSpec getInputRequirements() const override { return requirement (inputLength); }
    BufferSpec getOutputRequirements() const override { return requirement (outputLength); }

    void process (const Buffer& input, Buffer& output) override
    {
        ++calls;
        for (int c = 0; c < input.getNumChannels(); ++c)
            std::memcpy (output.getChannel (c).getData(), input.getChannel (c).getData(),
                         sizeof (float) * static_cast<std::size_t> (input.getLength()));
    }

    int getLatency() const override { return latency; }

    int inputLength;
    int outputLength;
    int channels;
    int latency;
    int calls = 0;

private:
    BufferSpec requirement (int length) const
    {
        BufferSpec specification;
        if (length > 0)
            specification.elements.setFixed (length);
        if (channels > 0)
            specification.channels.setFixed (channels);
        return specification;
    }

    int* destroyed;
};

/** Hands every channel's spectrum on unchanged; it may report a latency it does not apply. */
class SpectrumCopy : public Algorithm<MultiChannel<ComplexVector>, MultiChannel<ComplexVector>>,
                     public AlgorithmExtensions::IntroducesLatency
{
public:
    explicit SpectrumCopy (int reportedLatency = 0)
        : Algorithm ("SpectrumCopy", ""), latency (reportedLatency)
    {
    }

    void process (const MultiChannel<ComplexVector>& input, MultiChannel<ComplexVector>& output) override
    {
        for (int c = 0; c < input.getNumChannels(); ++c)
            std::memcpy (output.getChannel (c).getData(), input.getChannel (c).getData(),
                         2 * sizeof (float) * static_cast<std::size_t> (input.getLength()));
    }

    int getLatency() const override { return latency; }

    int latency;
};

/** numChannels channels of uniform noise in [-1, 1), distinct per channel. */
inline Signal noise (int numChannels, int length, unsigned seed = 1)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
    Signal signal (static_cast<std::size_t> (numChannels),
                   std::vector<float> (static_cast<std::size_t> (length)));
    for (auto& channel : signal)
        for (float& x : channel)
            x = distribution (random);
    return signal;
}

inline void load (Buffer& block, const Signal& signal, int start)
{
    for (int c = 0; c < block.getNumChannels(); ++c)
        for (int i = 0; i < block.getLength(); ++i)
        {
            const auto index = static_cast<std::size_t> (start + i);
            block.getElement (c, i) = index < signal[static_cast<std::size_t> (c)].size()
                                          ? signal[static_cast<std::size_t> (c)][index]
                                          : 0.0f;
        }
}

inline void store (const Buffer& block, Signal& signal, int start)
{
    for (int c = 0; c < block.getNumChannels(); ++c)
        for (int i = 0; i < block.getLength(); ++i)
        {
            auto& channel = signal[static_cast<std::size_t> (c)];
            const auto index = static_cast<std::size_t> (start + i);
            if (index >= channel.size())
                channel.resize (index + 1, 0.0f);
            channel[index] = block.getElement (c, i);
        }
}

/** Runs the signal through the algorithm in blocks of the given lengths (same length in and out). */
inline Signal runInBlocks (Algorithm<Buffer, Buffer>& algorithm, const MultiChannelLayout& layout,
                           const Signal& input, const std::vector<int>& blockLengths)
{
    Signal output (input.size());
    int position = 0;
    int largest = 0;
    for (int length : blockLengths)
        largest = std::max (largest, length);
    Buffer in (layout, NumElementsSpecification (largest));
    Buffer out (layout, NumElementsSpecification (largest));
    for (int length : blockLengths)
    {
        Buffer inBlock = in.getSection (length);
        Buffer outBlock = out.getSection (length);
        load (inBlock, input, position);
        algorithm.checkAndProcess (inBlock, outBlock);
        store (outBlock, output, position);
        position += length;
    }
    return output;
}

/** The samples of a vector, for comparing with an expected list. */
inline std::vector<float> contents (const Vector<float>& vector)
{
    return std::vector<float> (vector.getData(), vector.getData() + vector.getLength());
}

/** The sample of the signal at index, or 0 before the start. */
inline float at (const std::vector<float>& signal, int index)
{
    return index < 0 ? 0.0f : signal[static_cast<std::size_t> (index)];
}

} // namespace ostrel::wrappertest
