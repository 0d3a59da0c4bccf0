// The wrappers run on the audio thread: once prepared, processing a block must not allocate.

#include <dsp/framework/FftDomainAlgorithmWrapper.h>
#include <dsp/framework/PushWrapper.h>
#include <dsp/framework/StandardParameters.h>
#include <dsp/framework/WeightedOverlapAdd.h>
#include <dsp/framework/WrapperTestSupport.h>

#include <dsp/vector/testing/AllocationCounter.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace ostrel;
using namespace ostrel::wrappertest;
namespace SP = ostrel::StandardParameters;
using ostftest::AllocationProbe;

TEST (WrapperAllocation, PushWrapperAroundAnIdentityAllocatesNothingPerBlock)
{
    const auto& stereo = SurroundChannelLayout::Stereo;
    PushWrapper wrapper;
    wrapper.setAlgorithm (new CopyAlgorithm (2048, 2), true);
    Parameters parameters;
    parameters.set (SP::pushWrapperChannelLayout, stereo);
    parameters.set (SP::pushWrapperFixedOrMaxInputAndOutputBlockSize, 512);
    parameters.set (SP::pushWrapperExpectFixedBlockSize, true);
    wrapper.prepare (parameters, true);

    Buffer input (stereo, NumElementsSpecification (512));
    Buffer output (stereo, NumElementsSpecification (512));
    const Signal signal = noise (2, 512 * 8);

    const AllocationProbe probe;
    for (int block = 0; block < 8; ++block) // covers calls with and without an inner block
    {
        for (int c = 0; c < 2; ++c)
            std::copy_n (signal[static_cast<std::size_t> (c)].data() + 512 * block, 512,
                         input.getChannel (c).getData());
        wrapper.checkAndProcess (input, output);
    }
    probe.expectNone ("push wrapper blocks");
    EXPECT_EQ (output.getElement (1, 0), signal[1][static_cast<std::size_t> (512 * 7 - 1536)]);
}

// The playback focus chain with an identity in place of the separator: push wrapper at the host block
// size → weighted overlap-add 2048/1024 with Hann windows → FFT domain → identity, stereo.
TEST (WrapperAllocation, FocusChainReconstructsItsInputAtTheReportedLatency)
{
    constexpr int hostBlock = 512;
    constexpr int numBlocks = 40;
    const auto& stereo = SurroundChannelLayout::Stereo;

    auto* domain = new FftDomainAlgorithmWrapper ("domain");
    domain->setAlgorithm (new SpectrumCopy(), true);
    auto* overlapAdd = new WeightedOverlapAddWrapper ("wola");
    overlapAdd->setAlgorithm (domain, true);
    PushWrapper push ("focus");
    push.setAlgorithm (overlapAdd, true);

    Parameters parameters;
    parameters.set (SP::pushWrapperChannelLayout, stereo);
    parameters.set (SP::pushWrapperFixedOrMaxInputAndOutputBlockSize, hostBlock);
    parameters.set (SP::pushWrapperExpectFixedBlockSize, true);
    parameters.set (SP::overlapAddBlockSize, 2048); // the block size at 48 kHz
    parameters.set (SP::overlapAddHopSize, 1024);
    parameters["wola::analysisWindow"] = any (WindowFunction (hannWindow));
    parameters.set (SP::overlapAddSynthesisWindow, hannWindow);
    parameters.set (SP::fftAnalysisWindow, rectangularWindow);
    parameters.set (SP::fftZeroPadFactor, 1);
    parameters.set (SP::fftNormalizationMethod, FftNormalizationMethod::WindowSum);
    push.prepare (parameters, true);

    // FIFO delay of 512-sample blocks into 1024-sample hops, plus the overlap of the framing.
    const int latency = push.getLatency();
    EXPECT_EQ (latency, 512 + 1024);

    const Signal input = noise (2, hostBlock * numBlocks, 12);
    Signal output (2, std::vector<float> (static_cast<std::size_t> (hostBlock * numBlocks)));
    Buffer in (stereo, NumElementsSpecification (hostBlock));
    Buffer out (stereo, NumElementsSpecification (hostBlock));

    const AllocationProbe probe;
    for (int block = 0; block < numBlocks; ++block)
    {
        for (int c = 0; c < 2; ++c)
            std::copy_n (input[static_cast<std::size_t> (c)].data() + hostBlock * block, hostBlock,
                         in.getChannel (c).getData());
        push.checkAndProcess (in, out);
        for (int c = 0; c < 2; ++c)
            std::copy_n (out.getChannel (c).getData(), hostBlock,
                         output[static_cast<std::size_t> (c)].data() + hostBlock * block);
    }
    probe.expectNone ("focus chain blocks");

    float startUp = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < hostBlock * numBlocks; ++i)
        {
            const float sample = output[static_cast<std::size_t> (c)][static_cast<std::size_t> (i)];
            if (i < latency)
                startUp = std::max (startUp, std::abs (sample));
            else
                ASSERT_NEAR (
                    sample, input[static_cast<std::size_t> (c)][static_cast<std::size_t> (i - latency)], 2e-5)
                    << "channel " << c << " sample " << i;
        }
    // Before the input arrives, the first hop is weighted by a single window product, which is tiny near
    // the block edge; the transform's rounding, divided by it, is all that shows.
    EXPECT_LT (startUp, 0.01f);
}
