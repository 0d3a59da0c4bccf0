// A 5-minute generated stereo song at 44.1 kHz in blocks of 1024 frames (the analysis' block size):
// the level, waveform, spectrogram and normalisation-spectrum processors driven together by the
// parallel block processor, and each processor alone on the calling thread over the same blocks.
// Target: the parallel pass takes at most 1.25x the slowest processor alone (on 4 or more cores).

#include <Vendrall/Processors/LevelProcessors.h>
#include <Vendrall/Processors/SpectrumProcessors.h>
#include <dsp/vector/MathConstants.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using namespace ostrel::Vendrall;

constexpr double kSampleRate = 44100.0;
constexpr int kBlock = 1024;
constexpr int kFrames = static_cast<int> (kSampleRate) * 60 * 5;

const juce::AudioBuffer<float>& song()
{
    static const juce::AudioBuffer<float> buffer = []
    {
        juce::AudioBuffer<float> b (2, kFrames);
        for (int i = 0; i < kFrames; ++i)
        {
            const double t = i / kSampleRate;
            const double bass = 0.4 * std::sin (2 * ostf::MathConstants<double>::pi * 55.0 * t);
            const double melody =
                0.2 * std::sin (2 * ostf::MathConstants<double>::pi * (440.0 + 40.0 * std::sin (t)) * t);
            b.setSample (0, i, static_cast<float> (bass + melody));
            b.setSample (1, i, static_cast<float> (bass - 0.5 * melody));
        }
        return b;
    }();
    return buffer;
}

/** Views of the song, one block at a time, as the file provider hands them out. */
class SongProvider : public AudioBlockProcessor::Provider
{
public:
    bool getNextBlock (std::unique_ptr<juce::AudioBuffer<float>>& slot) override
    {
        if (position >= kFrames)
            return false;
        const auto n = std::min (kBlock, kFrames - position);
        float* channels[] = {const_cast<float*> (song().getReadPointer (0, position)),
                             const_cast<float*> (song().getReadPointer (1, position))};
        slot = std::make_unique<juce::AudioBuffer<float>> (channels, 2, n);
        position += n;
        return true;
    }

private:
    int position = 0;
};

/** Where the processors leave their results. */
struct Results
{
    double rms = 0.0;
    std::unique_ptr<ostColoredWaveform::WaveformContainer> waveform;
    float waveformGain = 0.0f;
    std::vector<SpectrogramFrame> spectrogram;
    std::unique_ptr<NormalizationSpectrum> normalization;
};

using Factory = std::function<std::unique_ptr<AudioBlockProcessor::Processor> (Results&)>;

const std::vector<Factory>& factories()
{
    static const std::vector<Factory> all = {
        [] (Results& r) { return std::make_unique<RmsProcessor> (r.rms); },
        [] (Results& r)
        { return std::make_unique<WaveformProcessor> (kSampleRate, r.waveform, r.waveformGain); },
        [] (Results& r) { return std::make_unique<SpectrogramProcessor> (kSampleRate, r.spectrogram); },
        [] (Results& r)
        { return std::make_unique<NormalizationSpectrumProcessor> (kSampleRate, r.normalization); },
    };
    return all;
}

void BM_AllFourInParallel (benchmark::State& state)
{
    song();
    for (auto _ : state)
    {
        Results results;
        AudioBlockProcessor driver (std::make_unique<SongProvider>(), {});
        for (auto& make : factories())
            driver.addProcessor (make (results));
        benchmark::DoNotOptimize (driver.run ({}));
    }
}

void BM_OneAlone (benchmark::State& state)
{
    song();
    const auto& make = factories()[static_cast<size_t> (state.range (0))];
    for (auto _ : state)
    {
        Results results;
        auto processor = make (results);
        SongProvider provider;
        std::unique_ptr<juce::AudioBuffer<float>> block;
        while (provider.getNextBlock (block))
            processor->process (*block);
        AudioBlockProcessor owner (nullptr, {});
        processor->finish (owner);
    }
}
} // namespace

BENCHMARK (BM_AllFourInParallel)->Unit (benchmark::kMillisecond)->UseRealTime();
// 0 level, 1 waveform, 2 spectrogram, 3 normalisation spectrum
BENCHMARK (BM_OneAlone)->DenseRange (0, 3)->Unit (benchmark::kMillisecond)->UseRealTime();
