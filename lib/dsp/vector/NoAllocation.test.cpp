// Transforms, reads and correlations must not allocate: they run on the audio thread.

#include <dsp/vector/BuffSrc.h>
#include <dsp/vector/Ccf.h>
#include <dsp/vector/Fft.h>
#include <dsp/vector/FftTestSupport.h>
#include <dsp/vector/VectorLib.h>
#include <dsp/vector/testing/AllocationCounter.h>

#include <gtest/gtest.h>

#include <vector>

using namespace ostftest;

namespace
{
// Adds nothing to LevelTest; the separate type gives these tests their own suite, which the
// instantiation at the end ties to allLevels.
class NoAllocationTest : public LevelTest
{
};

// The instance and both vectors exist before the probe is made, and the instance is destroyed
// after expectNone, so set-up and teardown stay outside the checked stretch.
TEST_P (NoAllocationTest, TransformsDoNotAllocate)
{
    for (int n : {4, 64, 4096})
    {
        // With zeroPad 2 the spectrum buffer is twice the frame: n = 4096 takes 8192 floats.
        for (int zeroPad : {1, 2})
        {
            CostfFFT_If* fft = nullptr;
            ASSERT_EQ (ostfFFTCreateInstance (&fft, n, zeroPad, 2), 0);
            std::vector<float> frame = randomSignal (n, 1);
            std::vector<float> spectrum (static_cast<std::size_t> (n * zeroPad));
            const AllocationProbe probe;
            fft->forward (spectrum.data(), frame.data()); // the first call builds lazy tables too
            fft->inverse (frame.data(), spectrum.data());
            fft->forward (spectrum.data(), frame.data());
            probe.expectNone ("fft");
            ostfFFTDestroyInstance (&fft);
        }
    }
}

TEST_P (NoAllocationTest, CorrelationDoesNotAllocate)
{
    // Two inputs of 256 samples overlap at 2 * 256 - 1 = 511 offsets, hence the size of out. The
    // second compute passes a null output, so that path is checked too.
    CostfCcf_If* ccf = nullptr;
    ASSERT_EQ (ostfCcfCreateInstance (&ccf, 256, 1), 0);
    const std::vector<float> x = randomSignal (256, 2);
    std::vector<float> out (511);
    const int lengths[2] = {256, 200};
    const AllocationProbe probe;
    ccf->compute (out.data(), x.data(), x.data(), lengths);
    ccf->compute (nullptr, x.data(), x.data(), lengths);
    probe.expectNone ("ccf");
    ostfCcfDestroyInstance (&ccf);
}

TEST_P (NoAllocationTest, SourceReadsDoNotAllocate)
{
    CBuffSrc src;
    ASSERT_TRUE (src.init (2, 300, 10, true));
    std::vector<float> a (200, 1.0f), b (200, 2.0f), o0 (400), o1 (400), mono (400);
    const float* in[2] = {a.data(), b.data()};
    float* out[2] = {o0.data(), o1.data()};
    const AllocationProbe probe;
    // Later rounds start from the state earlier reads and flushes left; the reset after the loop
    // is checked as well.
    for (int round = 0; round < 10; ++round)
    {
        src.setInput (in, 200);
        src.read (out, 50);
        src.peekMono (mono.data(), 100);
        src.flushInput();
        src.readMono (mono.data(), 60);
        src.readBuffered (out);
    }
    src.reset (false);
    probe.expectNone ("source");
}

INSTANTIATE_TEST_SUITE_P (Levels, NoAllocationTest, ::testing::ValuesIn (allLevels));
} // namespace
