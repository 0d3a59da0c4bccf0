// The stereo focus (StereoSeparationAlgorithm) per hop at 44.1, 48 and 96 kHz, with a selection that
// attenuates part of the plane, beside the bare work any such processor does per hop: an FFTW forward
// and inverse real transform of the same size on both channels (fftw_stft). The counters give the hop's
// duration (hop_ms) and the share of it the processing takes (load = time per hop / hop duration).

#include <dsp/stereoseparation/StereoSeparationAlgorithm.h>

#include <dsp/framework/MultiChannelLayout.h>
#include <dsp/vector/MathConstants.h>

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <vector>

namespace
{
using namespace ostrel;
using Buffer = MultiChannel<Vector<float>>;

const float kRates[] = {44100.0f, 48000.0f, 96000.0f};
constexpr double kTwoPi = ostf::MathConstants<double>::twoPi;

void fillStereo (Buffer& block, float rate, int offset)
{
    for (int i = 0; i < block.getLength(); ++i)
    {
        const double t = (offset + i) / double (rate);
        block.getElement (0, i) =
            float (0.5 * std::sin (kTwoPi * 440.0 * t) + 0.1 * std::sin (kTwoPi * 5100.0 * t));
        block.getElement (1, i) =
            float (0.3 * std::sin (kTwoPi * 660.0 * t) + 0.1 * std::sin (kTwoPi * 5100.0 * t));
    }
}

void addCounters (benchmark::State& state, float rate, int hop)
{
    const double hopSeconds = hop / double (rate);
    state.counters["hop_ms"] = hopSeconds * 1e3;
    // elapsed / (iterations · hop duration): the share of real time one stream takes.
    state.counters["load"] = benchmark::Counter (hopSeconds * double (state.iterations()),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["rate"] = rate;
}

void StereoSeparationAlgorithm_hop (benchmark::State& state)
{
    const float rate = kRates[state.range (0)];
    StereoSeparationAlgorithm algorithm;
    algorithm.prepare (algorithm.makeWrapperParameters (rate), true);
    algorithm.getSeparator().setSelection ({{200.0f, 4000.0f}, {-0.3f, 0.6f}});
    const int hop = algorithm.getLatency();
    Buffer in (SurroundChannelLayout::Stereo, NumElementsSpecification (hop));
    Buffer out (SurroundChannelLayout::Stereo, NumElementsSpecification (hop));
    fillStereo (in, rate, 0);
    for (auto _ : state)
    {
        algorithm.checkAndProcess (in, out);
        benchmark::DoNotOptimize (out.getElement (0, 0));
    }
    addCounters (state, rate, hop);
}

void fftw_stft (benchmark::State& state)
{
    const float rate = kRates[state.range (0)];
    const int n = StereoSeparationAlgorithm::getBlockSize (rate);
    float* frame = fftwf_alloc_real (std::size_t (n));
    fftwf_complex* spectrum = fftwf_alloc_complex (std::size_t (n / 2 + 1));
    const fftwf_plan forward = fftwf_plan_dft_r2c_1d (n, frame, spectrum, FFTW_MEASURE);
    const fftwf_plan inverse = fftwf_plan_dft_c2r_1d (n, spectrum, frame, FFTW_MEASURE);
    std::vector<float> window (static_cast<std::size_t> (n));
    for (int i = 0; i < n; ++i)
        window[std::size_t (i)] = float (0.5 * (1.0 - std::cos (kTwoPi * (i + 1) / (n + 1))));
    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
        {
            for (int i = 0; i < n; ++i)
                frame[i] = window[std::size_t (i)] * float (c + i % 7);
            fftwf_execute (forward);
            fftwf_execute (inverse);
            benchmark::DoNotOptimize (frame[0]);
        }
    }
    fftwf_destroy_plan (forward);
    fftwf_destroy_plan (inverse);
    fftwf_free (frame);
    fftwf_free (spectrum);
    addCounters (state, rate, n / 2);
}
} // namespace

BENCHMARK (StereoSeparationAlgorithm_hop)->DenseRange (0, 2)->Unit (benchmark::kMicrosecond);
BENCHMARK (fftw_stft)->DenseRange (0, 2)->Unit (benchmark::kMicrosecond);
