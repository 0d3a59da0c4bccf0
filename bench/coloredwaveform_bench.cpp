// The overview waveform of ten seconds of mono audio at 44.1 kHz, fed in blocks of 4096 frames:
// the application's setting (min/max, monochrome) and the multicoloured rule, beside the same
// reductions done with JUCE's min/max search and JUCE's IIR filters.

#include <dsp/coloredwaveform/ColoredWaveform.h>
#include <dsp/vector/MathConstants.h>

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using ostf::MathConstants;

namespace
{
constexpr double kSampleRate = 44100.0;
constexpr int kBlock = 4096;
constexpr int kSamplesPerWaveformSample = 30; // the application's overview resolution
constexpr int kSeconds = 10;
constexpr int kFrames = static_cast<int> (kSampleRate) * kSeconds;

// Bass, middle and treble together, so every band of the colour rule has work.
std::vector<float> makeSignal()
{
    std::vector<float> x (static_cast<size_t> (kFrames));
    for (int n = 0; n < kFrames; ++n)
    {
        const double t = n / kSampleRate;
        x[static_cast<size_t> (n)] =
            static_cast<float> (0.5 * std::sin (2 * MathConstants<double>::pi * 60 * t) +
                                0.3 * std::sin (2 * MathConstants<double>::pi * 700 * t) +
                                0.1 * std::sin (2 * MathConstants<double>::pi * 5000 * t));
    }
    return x;
}

void runColoredWaveform (benchmark::State& state, int colorMode)
{
    const std::vector<float> signal = makeSignal();
    for (auto _ : state)
    {
        // A fresh extractor per pass keeps the growing container at one pass's size.
        state.PauseTiming();
        auto extractor = std::make_unique<ostColoredWaveform::ColoredWaveform> (
            static_cast<float> (kSampleRate), 1, kSamplesPerWaveformSample, colorMode, 1);
        state.ResumeTiming();
        for (int start = 0; start < kFrames; start += kBlock)
        {
            const float* channels[] = {signal.data() + start};
            extractor->process (channels, std::min (kBlock, kFrames - start));
        }
        benchmark::DoNotOptimize (extractor->getWaveform().getNumWaveformSamples());
        state.PauseTiming();
        extractor.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed (state.iterations() * kFrames);
}

void BM_ColoredWaveformMinMaxMonochrome (benchmark::State& state)
{
    runColoredWaveform (state, 0);
}
BENCHMARK (BM_ColoredWaveformMinMaxMonochrome)->Unit (benchmark::kMillisecond);

void BM_ColoredWaveformMinMaxMulticoloured (benchmark::State& state)
{
    runColoredWaveform (state, 1);
}
BENCHMARK (BM_ColoredWaveformMinMaxMulticoloured)->Unit (benchmark::kMillisecond);

// The min/max reduction alone, by JUCE, into a preallocated array.
void BM_JuceFindMinAndMax (benchmark::State& state)
{
    const std::vector<float> signal = makeSignal();
    std::vector<juce::Range<float>> ranges (static_cast<size_t> (kFrames / kSamplesPerWaveformSample));
    for (auto _ : state)
    {
        for (size_t j = 0; j < ranges.size(); ++j)
            ranges[j] = juce::FloatVectorOperations::findMinAndMax (
                signal.data() + j * kSamplesPerWaveformSample, kSamplesPerWaveformSample);
        benchmark::DoNotOptimize (ranges.data());
    }
    state.SetItemsProcessed (state.iterations() * kFrames);
}
BENCHMARK (BM_JuceFindMinAndMax)->Unit (benchmark::kMillisecond);

// The colour rule's four Butterworth sections with rectification, by JUCE's IIR filters.
void BM_JuceIirFourBandSplit (benchmark::State& state)
{
    const std::vector<float> signal = makeSignal();
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    juce::dsp::IIR::Filter<float> bass (Coefficients::makeLowPass (kSampleRate, 150.0f));
    juce::dsp::IIR::Filter<float> midHigh (Coefficients::makeHighPass (kSampleRate, 200.0f));
    juce::dsp::IIR::Filter<float> midLow (Coefficients::makeLowPass (kSampleRate, 2000.0f));
    juce::dsp::IIR::Filter<float> treble (Coefficients::makeHighPass (kSampleRate, 2000.0f));
    for (auto _ : state)
    {
        double sums[3] = {0.0, 0.0, 0.0};
        for (float x : signal)
        {
            sums[0] += std::fabs (bass.processSample (x));
            sums[1] += std::fabs (midLow.processSample (midHigh.processSample (x)));
            sums[2] += std::fabs (treble.processSample (x));
        }
        benchmark::DoNotOptimize (sums);
    }
    state.SetItemsProcessed (state.iterations() * kFrames);
}
BENCHMARK (BM_JuceIirFourBandSplit)->Unit (benchmark::kMillisecond);
} // namespace
