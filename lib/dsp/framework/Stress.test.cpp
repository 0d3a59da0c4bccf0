// The playback focus chain (push wrapper → weighted overlap-add → FFT domain → spectrum copy) under
// random host block lengths and resets: with an identity in the spectral slot, every sample after
// the start-up is the input delayed by the reported latency. Fixed seeds; runs that once failed
// stay in the table.

#include <dsp/framework/FftDomainAlgorithmWrapper.h>
#include <dsp/framework/PushWrapper.h>
#include <dsp/framework/StandardParameters.h>
#include <dsp/framework/WeightedOverlapAdd.h>
#include <dsp/framework/WrapperTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

using namespace ostrel;
using namespace ostrel::wrappertest;
namespace SP = ostrel::StandardParameters;

namespace
{
struct ChainRun
{
    int channels;
    int maxHostBlock;
    int block;
    int hop;
    int zeroPad;
    uint32_t seed;
    int hostBlocks;
};

class FocusChainStress : public ::testing::TestWithParam<ChainRun>
{
};

TEST_P (FocusChainStress, RandomHostBlocksGiveTheDelayedInput)
{
    const ChainRun& run = GetParam();
    SCOPED_TRACE ("seed " + std::to_string (run.seed));
    const MultiChannelLayout& layout =
        run.channels == 1 ? static_cast<const MultiChannelLayout&> (SurroundChannelLayout::Mono)
                          : static_cast<const MultiChannelLayout&> (SurroundChannelLayout::Stereo);

    auto* domain = new FftDomainAlgorithmWrapper ("domain");
    domain->setAlgorithm (new SpectrumCopy(), true);
    auto* overlapAdd = new WeightedOverlapAddWrapper ("wola");
    overlapAdd->setAlgorithm (domain, true);
    PushWrapper push ("focus");
    push.setAlgorithm (overlapAdd, true);

    Parameters parameters;
    parameters.set (SP::pushWrapperChannelLayout, layout);
    parameters.set (SP::pushWrapperFixedOrMaxInputAndOutputBlockSize, run.maxHostBlock);
    parameters.set (SP::pushWrapperExpectFixedBlockSize, false);
    parameters.set (SP::overlapAddBlockSize, run.block);
    parameters.set (SP::overlapAddHopSize, run.hop);
    parameters["wola::analysisWindow"] = any (WindowFunction (hannWindow));
    parameters.set (SP::overlapAddSynthesisWindow, hannWindow);
    parameters.set (SP::fftAnalysisWindow, rectangularWindow);
    parameters.set (SP::fftZeroPadFactor, run.zeroPad);
    parameters.set (SP::fftNormalizationMethod, FftNormalizationMethod::WindowSum);
    push.prepare (parameters, true);
    const int latency = push.getLatency();
    // A hop in the FIFO for blocks of any length, and the framing overlap of block - hop.
    EXPECT_EQ (latency, run.block);

    std::mt19937 rng (run.seed);
    auto integer = [&rng] (int lo, int hi)
    { return lo + static_cast<int> (rng() % static_cast<uint32_t> (hi - lo + 1)); };

    Buffer in (layout, NumElementsSpecification (run.maxHostBlock));
    Buffer out (layout, NumElementsSpecification (run.maxHostBlock));
    // Input and output since the last reset.
    Signal input (static_cast<size_t> (run.channels));
    std::uniform_real_distribution<float> noiseSample (-1.0f, 1.0f);
    int sinceReset = 0;
    for (int b = 0; b < run.hostBlocks; ++b)
    {
        SCOPED_TRACE ("host block " + std::to_string (b));
        if (integer (1, 60) == 1)
        {
            push.reset();
            for (auto& channel : input)
                channel.clear();
            sinceReset = 0;
        }
        const int pick = integer (0, 9);
        const int length = pick == 0 ? 0 : pick == 1 ? run.maxHostBlock : integer (1, run.maxHostBlock);
        Buffer inBlock = in.getSection (length);
        Buffer outBlock = out.getSection (length);
        for (int c = 0; c < run.channels; ++c)
            for (int i = 0; i < length; ++i)
            {
                const float x = noiseSample (rng);
                inBlock.getElement (c, i) = x;
                input[static_cast<size_t> (c)].push_back (x);
            }
        push.checkAndProcess (inBlock, outBlock);
        for (int c = 0; c < run.channels; ++c)
            for (int i = 0; i < length; ++i)
            {
                const float y = outBlock.getElement (c, i);
                const int position = sinceReset + i;
                ASSERT_TRUE (std::isfinite (y)) << "channel " << c << ", sample " << position;
                if (position < latency)
                    continue; // the start-up: windows that do not yet overlap
                // Division by the window product sum loses a few bits where the sum is small.
                ASSERT_NEAR (y, input[static_cast<size_t> (c)][static_cast<size_t> (position - latency)],
                             1e-4)
                    << "channel " << c << ", sample " << position;
            }
        sinceReset += length;
    }
}

const ChainRun kChainRuns[] = {
    {2, 512, 2048, 1024, 1, 1u, 400}, {2, 1024, 4096, 2048, 1, 2u, 200}, {1, 64, 256, 64, 1, 3u, 800},
    {2, 1, 64, 32, 1, 4u, 2000},      {1, 700, 1024, 256, 2, 5u, 300},   {2, 333, 512, 128, 1, 6u, 400},
};

INSTANTIATE_TEST_SUITE_P (Seeds, FocusChainStress, ::testing::ValuesIn (kChainRuns));
} // namespace
