// Cost per 512-sample stereo host block of the framework's block adaptation: the push wrapper around an
// identity algorithm of 2048-sample blocks (FIFO copies only).

#include <dsp/framework/PushWrapper.h>
#include <dsp/framework/StandardParameters.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

namespace
{
using namespace ostrel;
namespace SP = ostrel::StandardParameters;
using Buffer = MultiChannel<Vector<float>>;

constexpr int hostBlock = 512; // a common audio-host buffer
constexpr int innerBlock = 2048;

/** Copies stereo blocks of innerBlock samples. */
class Identity : public Algorithm<Buffer, Buffer>
{
public:
    Identity() : Algorithm ("Identity", "") {}
    Specification<Buffer> getInputRequirements() const override
    {
        Specification<Buffer> specification;
        specification.elements.setFixed (innerBlock);
        specification.channels.setFixed (2);
        return specification;
    }
    Specification<Buffer> getOutputRequirements() const override { return getInputRequirements(); }
    void process (const Buffer& input, Buffer& output) override
    {
        for (int c = 0; c < input.getNumChannels(); ++c)
            std::memcpy (output.getChannel (c).getData(), input.getChannel (c).getData(),
                         sizeof (float) * static_cast<std::size_t> (input.getLength()));
    }
};

void fillNoise (Buffer& buffer)
{
    std::mt19937 random (1);
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getLength(); ++i)
            buffer.getElement (c, i) = distribution (random);
}

void BM_PushWrapperIdentity (benchmark::State& state)
{
    PushWrapper wrapper;
    wrapper.setAlgorithm (new Identity(), true);
    Parameters parameters;
    parameters.set (SP::pushWrapperChannelLayout, SurroundChannelLayout::Stereo);
    parameters.set (SP::pushWrapperFixedOrMaxInputAndOutputBlockSize, hostBlock);
    parameters.set (SP::pushWrapperExpectFixedBlockSize, true);
    wrapper.prepare (parameters, true);
    Buffer input (SurroundChannelLayout::Stereo, NumElementsSpecification (hostBlock));
    Buffer output (SurroundChannelLayout::Stereo, NumElementsSpecification (hostBlock));
    fillNoise (input);
    for (auto _ : state)
    {
        wrapper.checkAndProcess (input, output);
        benchmark::DoNotOptimize (output.getChannel (0).getData());
    }
    state.SetItemsProcessed (state.iterations() * hostBlock);
    state.SetLabel ("per host block");
}
BENCHMARK (BM_PushWrapperIdentity);

} // namespace
