/*
 * Exercises the whole separation chain, both directly and inside a push wrapper fed with
 * host-sized blocks. The direct tests cover block sizes, the parameter map, refused blocks and
 * keyed access to the separator. The others build a Focus, generate tones and compare the output
 * with the input by sample or by energy, allowing for latency and start-up. The last one repeats
 * the per-block calls under an allocation probe.
 */
#include <dsp/stereoseparation/StereoSeparationAlgorithm.h>

#include <dsp/framework/ExceptionTestSupport.h>
#include <dsp/framework/MultiChannelLayout.h>
#include <dsp/framework/PushWrapper.h>
#include <dsp/framework/StandardParameters.h>
#include <dsp/framework/WindowFunctions.h>

#include <dsp/vector/testing/AllocationCounter.h>
#include <dsp/vector/testing/TestSignals.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace ostrel;

namespace
{
using Buffer = MultiChannel<Vector<float>>;
using Rectangle = StereoSeparationIf::FrequencyAzimuthRectangle;
using Signal = std::vector<std::vector<float>>;
// A quarter of the 2048-sample hop used at 44.1 and 48 kHz, so the push wrapper has to collect
// four host blocks for each hop.
constexpr int kHostBlock = 512;

// The focus processor's use: the algorithm inside a push wrapper fed host blocks of a fixed size.
struct Focus
{
    // Handed to push with ownership in the constructor, so there is no delete here, and the
    // pointer is good for as long as push lives.
    StereoSeparationAlgorithm* algorithm = new StereoSeparationAlgorithm();
    PushWrapper push;
    explicit Focus (float rate)
    {
        push.setAlgorithm (algorithm, true);
        // The map from the algorithm covers its own chain; the two entries added below are for the
        // push wrapper around it. All of them must be in place before prepare.
        Parameters parameters = algorithm->makeWrapperParameters (rate);
        parameters.set (StandardParameters::pushWrapperFixedOrMaxInputAndOutputBlockSize, kHostBlock);
        parameters.set (StandardParameters::pushWrapperExpectFixedBlockSize, true);
        push.prepare (parameters, true);
    }
    FrequencyAzimuthSeparator& separator() { return algorithm->getSeparator(); }
};

// Sines at the given frequencies, each with its own (left, right) gains.
struct Tone
{
    double frequency, left, right;
};

Signal tones (const std::vector<Tone>& list, double rate, int frames)
{
    Signal s (2, std::vector<float> (static_cast<std::size_t> (frames)));
    for (int n = 0; n < frames; ++n)
        for (const auto& t : list)
        {
            // The value depends on the absolute sample index, so the tones run on without a phase
            // jump when run cuts the signal into host blocks.
            const double v = ostftest::Tone().hz (t.frequency).rate (rate).valueAt (n);
            s[0][static_cast<std::size_t> (n)] += static_cast<float> (t.left * v);
            s[1][static_cast<std::size_t> (n)] += static_cast<float> (t.right * v);
        }
    return s;
}

// Feeds the signal through focus in host blocks and returns an output of the same length, not
// shifted for latency. A null selection leaves the separator's current one in place. Samples after
// the last whole host block are not processed and stay zero in the output, which is why callers
// pass multiples of kHostBlock.
Signal run (Focus& focus, const Signal& input, const Rectangle* selection = nullptr, bool invert = false)
{
    const int frames = static_cast<int> (input[0].size());
    Signal output (2, std::vector<float> (static_cast<std::size_t> (frames)));
    Buffer in (SurroundChannelLayout::Stereo, NumElementsSpecification (kHostBlock));
    Buffer out (SurroundChannelLayout::Stereo, NumElementsSpecification (kHostBlock));
    for (int start = 0; start + kHostBlock <= frames; start += kHostBlock)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kHostBlock; ++i)
                in.getElement (c, i) =
                    input[static_cast<std::size_t> (c)][static_cast<std::size_t> (start + i)];
        // Set again before every block, as the focus processor does before each hop; repeating the
        // same selection must not disturb the sound.
        if (selection != nullptr)
            focus.separator().setSelection (*selection);
        focus.separator().setSelectionShouldBeInverted (invert);
        focus.push.checkAndProcess (in, out);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kHostBlock; ++i)
                output[static_cast<std::size_t> (c)][static_cast<std::size_t> (start + i)] =
                    out.getElement (c, i);
    }
    return output;
}

// Sum of squares over [from, to), accumulated in double so that thousands of small float terms do
// not lose precision.
double energy (const std::vector<float>& x, int from, int to)
{
    double sum = 0.0;
    for (int n = from; n < to; ++n)
        sum += static_cast<double> (x[static_cast<std::size_t> (n)]) * x[static_cast<std::size_t> (n)];
    return sum;
}
} // namespace

TEST (StereoSeparationAlgorithm, BlockSizeByRateAndLatency)
{
    struct Case
    {
        float rate;
        int blockSize;
    };
    // Rates just below and exactly on an edge are paired, such as 31999 with 2048 and 32000 with
    // 4096, to pin down that each edge belongs to the larger size.
    const Case cases[] = {{22050.0f, 2048},   {31999.0f, 2048},   {32000.0f, 4096},   {44100.0f, 4096},
                          {48000.0f, 4096},   {63999.0f, 4096},   {64000.0f, 8192},   {96000.0f, 8192},
                          {192000.0f, 16384}, {255999.0f, 16384}, {256000.0f, 32768}, {384000.0f, 32768}};
    for (const auto& c : cases)
        EXPECT_EQ (StereoSeparationAlgorithm::getBlockSize (c.rate), c.blockSize) << c.rate;

    for (float rate : {44100.0f, 96000.0f})
    {
        StereoSeparationAlgorithm algorithm;
        algorithm.prepare (algorithm.makeWrapperParameters (rate), true);
        // 2048 samples at 44.1 kHz and 4096 at 96 kHz. The same number is expected as latency and
        // as input block length, since the hop is half a frame.
        const int half = StereoSeparationAlgorithm::getBlockSize (rate) / 2;
        EXPECT_EQ (algorithm.getLatency(), half);
        EXPECT_EQ (algorithm.getInputRequirements().elements.getFixedValue(), half);
    }
}

TEST (StereoSeparationAlgorithm, MapEntriesAndWindows)
{
    StereoSeparationAlgorithm algorithm;
    const Parameters map = algorithm.makeWrapperParameters (48000.0f);
    // 48 kHz lies in the band that starts at 32 kHz, hence 4096 for the block and the FFT, and
    // half of that for the hop.
    EXPECT_EQ (any_cast<int> (map.at ("blockSize")), 4096);
    EXPECT_EQ (any_cast<int> (map.at ("hopSize")), 2048);
    EXPECT_EQ (any_cast<int> (map.at ("fftLength")), 4096);
    EXPECT_EQ (any_cast<int> (map.at ("zeroPadFactor")), 1);
    EXPECT_EQ (any_cast<float> (map.at ("sampleRate")), 48000.0f);
    EXPECT_EQ (static_cast<int> (any_cast<FftNormalizationMethod::Enum> (map.at ("normalizationMethod"))), 1);

    // The tapered window (scoped to the overlap-add wrapper, and for synthesis) and the FFT's rectangle;
    // tapered values of length 4 and 3 typed in: 0.5 (1 - cos (2π (i + 1) / (n + 1))).
    const std::string scoped = algorithm.getChildren().front()->getName() + "::analysisWindow";
    const WindowFunction tapered[] = {any_cast<WindowFunction> (map.at (scoped)),
                                      any_cast<WindowFunction> (map.at ("synthesisWindow"))};
    for (WindowFunction window : tapered)
    {
        // Two lengths show that the divisor follows the window's length. For n = 4 the first value
        // is 0.5 (1 - cos 72°) = 0.3454915, and for n = 3 it is 0.5 (1 - cos 90°) = 0.5. Neither
        // end reaches zero.
        Vector<float> four (4), three (3);
        window (four);
        window (three);
        const float expectedFour[] = {0.3454915f, 0.9045085f, 0.9045085f, 0.3454915f};
        const float expectedThree[] = {0.5f, 1.0f, 0.5f};
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR (four[i], expectedFour[i], 1e-6f) << i;
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR (three[i], expectedThree[i], 1e-6f) << i;
    }
    Vector<float> flat (5);
    any_cast<WindowFunction> (map.at ("analysisWindow")) (flat);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (flat[i], 1.0f);
}

TEST (StereoSeparationAlgorithm, WholePlaneReturnsTheInputDelayed)
{
    // Tones far from half the sample rate: the Hann-windowed frames put no measurable energy into the top
    // bin (the only one the default selection removes), so the output is the input delayed by the latency.
    constexpr float rate = 44100.0f;
    Focus focus (rate);
    const int latency = focus.push.getLatency();
    // The algorithm's half frame, plus the push wrapper's FIFO: a hop less one host block.
    EXPECT_EQ (latency, 2048 + (2048 - kHostBlock));
    // 20480 samples, of which the first 3584 are latency; the comparison below starts after them
    // and covers the rest.
    const int frames = kHostBlock * 40;
    // The tones differ in balance as well as in pitch: one leans left, one is only in the right
    // channel and one is centred. The default selection has to pass all these positions unchanged.
    const Signal input = tones ({{440.0, 0.5, 0.1}, {3150.0, 0.0, 0.4}, {97.0, 0.3, 0.3}}, rate, frames);
    const Signal output = run (focus, input);
    double worst = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int n = latency; n < frames; ++n)
            worst = std::max (
                worst,
                std::fabs (
                    static_cast<double> (output[static_cast<std::size_t> (c)][static_cast<std::size_t> (n)]) -
                    input[static_cast<std::size_t> (c)][static_cast<std::size_t> (n - latency)]));
    // Single-precision transforms of 4096 points on unit-level signals.
    EXPECT_LT (worst, 1e-4);
}

TEST (StereoSeparationAlgorithm, HardLeftContentFollowsTheSelection)
{
    // Left: 1 kHz only in the left channel; right: 2.5 kHz only in the right one.
    constexpr float rate = 48000.0f;
    const int frames = kHostBlock * 60;
    const Signal input = tones ({{1000.0, 0.5, 0.0}, {2500.0, 0.0, 0.5}}, rate, frames);
    // Hard right is azimuth 1, which the half-open range itself excludes. It still gets 0 dB,
    // because it sits on the inner edge of the upper transition zone. Hard left at -1 lies below
    // the lower zone and gets the full attenuation.
    const Rectangle rightHalf{{0.0f, rate / 2}, {0.0f, 1.0f}};
    const int from = frames / 2, to = frames; // well past the start-up

    Focus selected (rate);
    const Signal kept = run (selected, input, &rightHalf, false);
    // A second instance, so that no overlap or FIFO content from the first run leaks into this
    // one.
    Focus inverted (rate);
    const Signal removed = run (inverted, input, &rightHalf, true);

    // The offset need not equal the latency of 3584. The window of 15360 samples holds 320 whole
    // periods of 1 kHz and 800 of 2.5 kHz, so its energy is the same wherever it starts.
    const double leftIn = energy (input[0], from - 4000, to - 4000);
    const double rightIn = energy (input[1], from - 4000, to - 4000);
    // Right half selected: the hard-left tone is 20 dB down (the default attenuation), the right one kept.
    EXPECT_LT (energy (kept[0], from, to), leftIn * 0.0101);
    // Energy goes with the square of the weight: 20 dB is a factor of 0.1, or 0.01 in energy, and
    // the limit above leaves one percent of room on that.
    EXPECT_NEAR (energy (kept[1], from, to) / rightIn, 1.0, 0.01);
    // Inverted: the hard-left tone is kept at 1 - 0.1 (its weight far outside the range), the right one gone.
    EXPECT_NEAR (energy (removed[0], from, to) / leftIn, 0.81, 0.01);
    // The weight inside the range is 1, so its inversion is 1 - 1 = 0, and what remains is
    // rounding and window leakage.
    EXPECT_LT (energy (removed[1], from, to), rightIn * 1e-6);
}

TEST (StereoSeparationAlgorithm, RefusedBlocksAndAuxTexts)
{
    StereoSeparationAlgorithm algorithm;
    algorithm.prepare (algorithm.makeWrapperParameters (44100.0f), true);
    using PointList = FrequencyAzimuthSeparator::PointList;
    // Asked on the outer algorithm before any block, so the separator's own message has to come up
    // through both wrappers.
    EXPECT_EQ (
        algorithm.queryAuxOutput ("frequencyAndAzimuthPointInfos", &typeid (const PointList*)).getMessage(),
        "process() was not called yet");

    // One sample more than the 2048-sample hop at 44.1 kHz. Both the query and a direct call to
    // process must refuse it.
    Buffer tooLong (SurroundChannelLayout::Stereo, NumElementsSpecification (2049));
    EXPECT_FALSE (algorithm.canProcess (tooLong, tooLong).isOk());
    EXPECT_THROW (algorithm.process (tooLong, tooLong), AlgorithmExceptions::CannotProcess);

    Buffer hop (SurroundChannelLayout::Stereo, NumElementsSpecification (2048));
    Buffer out (SurroundChannelLayout::Stereo, NumElementsSpecification (2048));
    algorithm.checkAndProcess (hop, out);
    EXPECT_TRUE (
        algorithm.queryAuxOutput ("frequencyAndAzimuthPointInfos", &typeid (const PointList*)).isOk());
    const auto* points = getAuxOutput<const PointList*> (algorithm, "frequencyAndAzimuthPointInfos");
    ASSERT_NE (points, nullptr);
    // A 4096-point transform has 4096 / 2 + 1 = 2049 bins, with one point for each. That this
    // equals the refused block length above is a coincidence.
    EXPECT_EQ (points->size(), std::size_t (2049));

    // Keyed runtime parameters reach the separator through the tree.
    EXPECT_TRUE (algorithm.setRuntimeParameter ("attenuationInDb", any (40.0f)).isOk());
    // Still 1 with 40 dB set, because the default selection covers the whole plane and nothing at
    // this point is attenuated.
    EXPECT_EQ (algorithm.getSeparator().getWeight (100.0f, -1.0f), 1.0f);
    EXPECT_TRUE (
        algorithm.setRuntimeParameter ("selection", any (Rectangle{{0.0f, 22050.0f}, {0.5f, 1.0f}})).isOk());
    // With azimuths [0.5, 1) selected, -1 is far outside and gets the full 40 dB: 10^(-40 / 20) =
    // 0.01. This shows that both keyed values arrived.
    EXPECT_NEAR (algorithm.getSeparator().getWeight (100.0f, -1.0f), 0.01f, 1e-6f);
}

TEST (StereoSeparationAlgorithm, AudioThreadUseAllocatesNothing)
{
    Focus focus (48000.0f);
    // The signal and both buffers are built before the probe starts, because creating them
    // allocates.
    const Signal input = tones ({{700.0, 0.4, 0.2}}, 48000.0, kHostBlock * 12);
    Buffer in (SurroundChannelLayout::Stereo, NumElementsSpecification (kHostBlock));
    Buffer out (SurroundChannelLayout::Stereo, NumElementsSpecification (kHostBlock));
    const Rectangle selection{{200.0f, 5000.0f}, {-0.5f, 0.7f}};
    std::size_t pointCount = 0;
    {
        const ostftest::AllocationProbe probe;
        // 12 blocks of 512 samples make 6144, which is three hops of 2048.
        for (int block = 0; block < 12; ++block) // several hops, with and without a frame
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < kHostBlock; ++i)
                    in.getElement (c, i) = input[static_cast<std::size_t> (c)]
                                                [static_cast<std::size_t> (block * kHostBlock + i)];
            focus.separator().setSelection (selection);
            // The inversion flips on every block and the other settings are written again each
            // time, so the setters are measured along with the processing.
            focus.separator().setSelectionShouldBeInverted (block % 2 == 0);
            focus.separator().setAttenuationInDb (20.0f);
            focus.separator().setTransitionLength (0.5f);
            focus.push.checkAndProcess (in, out);
            // The points are null until the separator has processed its first frame. The count
            // goes into a local so that the test's own checking happens after the probe has ended.
            if (const auto* points = focus.separator().getPointInfos())
                pointCount = points->size();
        }
        probe.expectNone ("focus blocks");
    }
    // Also proves that at least one frame reached the separator while the probe was active;
    // otherwise the count would still be 0.
    EXPECT_EQ (pointCount, std::size_t (2049));
}
