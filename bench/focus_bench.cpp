// The focus processor (active, a selection of 200 Hz to 4 kHz right of centre) on ten seconds of
// 512-sample stereo blocks at 44.1 kHz, beside the stereo separation with the same selection
// driven directly through the push wrapper on the same blocks. Target: the processor within
// 1.1x of the direct run. Counter: realtime_x (audio seconds per second of processing).

#include <Vendrall/Processors/FocusProcessor.h>
#include <dsp/framework/MultiChannelLayout.h>
#include <dsp/framework/PushWrapper.h>
#include <dsp/framework/StandardParameters.h>
#include <dsp/stereoseparation/StereoSeparationAlgorithm.h>
#include <dsp/vector/testing/TestSignals.h>

#include <benchmark/benchmark.h>

namespace
{
constexpr double kRate = 44100.0;
constexpr int kBlock = 512;
// The cast drops the fraction: 441000 / 512 = 861.3 gives 861 blocks, or 440832 samples, just
// under ten seconds.
constexpr int kBlocks = static_cast<int> (10.0 * kRate / kBlock);

// Makes a single block, which both benchmarks replay for every step. The fixed seeds give them
// identical input, and the different seed per channel keeps left and right from being the same
// signal.
juce::AudioBuffer<float> signal()
{
    const auto left = ostftest::noise (ostftest::Noise().seeded (1).gain (0.3f), kBlock);
    const auto right = ostftest::noise (ostftest::Noise().seeded (2).gain (0.3f), kBlock);
    juce::AudioBuffer<float> b (2, kBlock);
    b.copyFrom (0, 0, left.data(), kBlock);
    b.copyFrom (1, 0, right.data(), kBlock);
    return b;
}

// The counter starts from the audio seconds in one iteration, 861 * 512 / 44100 = 9.996. The flag
// multiplies this by the iteration count and divides by the elapsed time, so an iteration of 50 ms
// reports about 200.
void report (benchmark::State& state)
{
    state.counters["realtime_x"] = benchmark::Counter (static_cast<double> (kBlocks) * kBlock / kRate,
                                                       benchmark::Counter::kIsIterationInvariantRate);
}

void processor (benchmark::State& state)
{
    ostrel::Vendrall::FocusProcessor focus;
    focus.prepareToPlay (kRate, kBlock);
    focus.getFreqLowParameter() = 200.0f;
    focus.getFreqHighParameter() = 4000.0f;
    // Only the left edge is set here. The direct run spells out the range as 0 to 1, so a change
    // to either selection has to be made in both functions.
    focus.getAzimuthLeftParameter() = 0.0f;
    const auto source = signal();
    juce::AudioBuffer<float> block (2, kBlock);
    juce::MidiBuffer midi;
    for (auto _ : state)
        for (int b = 0; b < kBlocks; ++b)
        {
            // processBlock works in place, so without this refill each pass would process the
            // previous output. The copy is timed, as is the sample copy in the direct run.
            block.makeCopyOf (source, true);
            focus.processBlock (block, midi);
            benchmark::DoNotOptimize (block.getReadPointer (0));
        }
    report (state);
}

void direct (benchmark::State& state)
{
    using namespace ostrel;
    // This pointer stays in use after the wrapper takes the algorithm: it supplies the parameters,
    // the separator settings and the point infos read in the loop.
    auto* separation = new StereoSeparationAlgorithm();
    PushWrapper push;
    push.setAlgorithm (separation, true);
    Parameters parameters = separation->makeWrapperParameters (static_cast<float> (kRate));
    parameters.set (StandardParameters::pushWrapperFixedOrMaxInputAndOutputBlockSize, kBlock);
    parameters.set (StandardParameters::pushWrapperExpectFixedBlockSize, true);
    push.prepare (parameters, true);
    separation->getSeparator().setAttenuationInDb (20.0f);
    separation->getSeparator().setTransitionLength (0.5f);
    separation->getSeparator().setSelection ({{200.0f, 4000.0f}, {0.0f, 1.0f}});
    const auto source = signal();
    MultiChannel<Vector<float>> in (SurroundChannelLayout::Stereo, NumElementsSpecification (kBlock));
    MultiChannel<Vector<float>> out (SurroundChannelLayout::Stereo, NumElementsSpecification (kBlock));
    for (auto _ : state)
        for (int b = 0; b < kBlocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < kBlock; ++i)
                    in.getElement (c, i) = source.getSample (c, i);
            push.process (in, out);
            benchmark::DoNotOptimize (separation->getSeparator().getPointInfos());
        }
    report (state);
}
} // namespace

BENCHMARK (processor)->Unit (benchmark::kMillisecond);
BENCHMARK (direct)->Unit (benchmark::kMillisecond);
