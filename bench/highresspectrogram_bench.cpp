// The high-resolution spectrogram (HighResSpectrogram::compute) over one minute of a generated stereo
// song, focus off and on, beside the bare transform work of any such spectrogram: an FFTW pass that
// mixes to mono, windows and takes 4096-point magnitudes every 256 samples over the same samples
// (fftw_magnitudes). Target: without focus at most 3x the FFTW pass.
//
// Counters: s_per_minute (run time per minute of range), x_fftw (our fastest run / the fastest FFTW
// pass, run alternately), peak_mb_per_minute (the largest resident growth of a run, measured
// in a forked child after resetting the kernel's high-water mark).

#include "ResidentGrowth.h"

#include <Vendrall/Processors/HighResSpectrogram.h>
#include <dsp/vector/MathConstants.h>

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace ostrel::Vendrall;
using ostrel::bench::peakMegabytes;

constexpr double kRate = 44100.0;
constexpr double kTwoPi = ostf::MathConstants<double>::twoPi;
constexpr double kRangeSeconds = 60.0;
// settingsFor puts the range at 1 s to 61 s, so the 62 s song leaves one second of samples on
// either side of it.
constexpr double kSongSeconds = kRangeSeconds + 2.0;
constexpr int kBlock = 4096;
constexpr int kHop = 256;

// Two hard-panned voices of ten partials changing pitch every two seconds, over a little noise.
const std::vector<std::vector<float>>& song()
{
    // Built once, on the first call, and shared from then on. The benchmarks call song() before
    // they measure, so that making it counts neither as run time nor as memory growth.
    static const std::vector<std::vector<float>> channels = []
    {
        const auto length = static_cast<size_t> (kSongSeconds * kRate);
        std::vector<std::vector<float>> c (2, std::vector<float> (length));
        const double left[] = {110.0, 146.8, 130.8, 98.0};
        const double right[] = {220.0, 293.7, 329.6, 261.6};
        // The fixed seed gives the same noise in every process, which keeps runs comparable.
        std::mt19937 rng (3);
        std::uniform_real_distribution<float> noise (-0.01f, 0.01f);
        double phaseL = 0.0, phaseR = 0.0;
        for (size_t n = 0; n < length; ++n)
        {
            // Each section is 88200 samples long: sample 88199 is still in section 0, sample 88200
            // starts section 1, and after 8 seconds the four pitches repeat. The phases are
            // accumulated rather than computed from n, so a pitch change makes no jump in the
            // waveform.
            const auto section = static_cast<size_t> (n / (2 * kRate)) % 4;
            phaseL += kTwoPi * left[section] / kRate;
            phaseR += kTwoPi * right[section] / kRate;
            double l = 0.0, r = 0.0;
            for (int k = 1; k <= 10; ++k)
            {
                // Partial k has amplitude 1/k. The ten amplitudes add up to about 2.93, so after
                // the factor 0.2 and the noise a sample stays below 0.6.
                l += std::sin (k * phaseL) / k;
                r += std::sin (k * phaseR) / k;
            }
            c[0][n] = static_cast<float> (0.2 * l) + noise (rng);
            c[1][n] = static_cast<float> (0.2 * r) + noise (rng);
        }
        return c;
    }();
    return channels;
}

class MemoryReader : public juce::AudioFormatReader
{
public:
    MemoryReader() : juce::AudioFormatReader (nullptr, "memory")
    {
        sampleRate = kRate;
        numChannels = 2;
        lengthInSamples = static_cast<juce::int64> (song()[0].size());
        bitsPerSample = 32;
        // With this flag set, the integer destination pointers of readSamples carry 32-bit floats,
        // which is why it casts them.
        usesFloatingPointData = true;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        for (int c = 0; c < numDestChannels; ++c)
        {
            if (destChannels[c] == nullptr)
                continue;
            auto* out = reinterpret_cast<float*> (destChannels[c]) + startOffsetInDestBuffer;
            // A request for more than two channels gets the right channel again in the extra ones.
            const auto& in = song()[static_cast<size_t> (std::min (c, 1))];
            // Only the part of the request that lies inside the song is copied; the rest stays at
            // the zeros filled in below. A read of 256 samples from -100 gives first 0 and last
            // 156, so 156 samples land at offset 100, after 100 zeros.
            const juce::int64 first = std::clamp<juce::int64> (startSampleInFile, 0, lengthInSamples);
            const juce::int64 last =
                std::clamp<juce::int64> (startSampleInFile + numSamples, 0, lengthInSamples);
            std::fill (out, out + numSamples, 0.0f);
            std::copy (in.data() + first, in.data() + last, out + (first - startSampleInFile));
        }
        return true;
    }
};

HighResSpectrogramSettings settingsFor (bool focus)
{
    HighResSpectrogramSettings settings;
    settings.startTime = 1.0;
    settings.endTime = 1.0 + kRangeSeconds;
    settings.focusEnabled = focus;
    settings.lowFrequency = ostrel::MusicTheory::Frequency (60.0);
    settings.highFrequency = ostrel::MusicTheory::Frequency (2000.0);
    settings.azimuthLow = -1.0;
    settings.azimuthHigh = -0.3;
    return settings;
}

// Reader and result are made anew on each call, so every run pays for its own allocations. The
// returned size gives the caller a value to keep the work from being optimised away.
size_t runOurs (bool focus)
{
    MemoryReader reader;
    auto settings = settingsFor (focus);
    HighResSpectrogramFrames frames;
    HighResSpectrogram::compute (
        reader, settings, [] { return false; }, frames);
    return frames.peaks.size();
}

// The same samples as the spectrogram reads (span, lead-in, mono mix), transformed by FFTW.
struct FftwPass
{
    FftwPass()
    {
        frame = fftwf_alloc_real (kBlock);
        spectrum = fftwf_alloc_complex (kBlock / 2 + 1);
        // Planning with FFTW_MEASURE overwrites both arrays, so it has to come before any data is
        // put in them. The plan is tied to these two buffers: run() must write its input into
        // frame and read the result from spectrum.
        plan = fftwf_plan_dft_r2c_1d (kBlock, frame, spectrum, FFTW_MEASURE);
        window.resize (kBlock);
        // Counting from i + 1 over kBlock + 1 leaves out the Hann window's two zero end points, so
        // every sample of a block has some weight.
        for (int i = 0; i < kBlock; ++i)
            window[static_cast<size_t> (i)] =
                static_cast<float> (0.5 * (1.0 - std::cos (kTwoPi * (i + 1) / (kBlock + 1))));
        // The transform yields 2049 bins; the last one, at half the sample rate, is left out.
        magnitudes.resize (kBlock / 2);
    }
    ~FftwPass()
    {
        fftwf_destroy_plan (plan);
        fftwf_free (spectrum);
        fftwf_free (frame);
    }

    float run()
    {
        const auto settings = settingsFor (false);
        const auto [start, length] =
            HighResSpectrogram::readSpan (settings, kRate, static_cast<juce::int64> (song()[0].size()));
        // The 3840 zeros in front let the first block end after just 256 samples of song. That
        // makes one block per full hop: 2560 samples give 10 blocks, and a remainder shorter than
        // a hop is dropped.
        std::vector<float> mono (static_cast<size_t> (kBlock - kHop), 0.0f);
        mono.reserve (static_cast<size_t> (length + kBlock));
        for (juce::int64 n = start; n < start + length; ++n)
            mono.push_back (0.5f * (song()[0][static_cast<size_t> (n)] + song()[1][static_cast<size_t> (n)]));
        float checksum = 0.0f;
        for (size_t end = kBlock; end <= mono.size(); end += kHop)
        {
            const float* block = mono.data() + end - kBlock;
            for (int i = 0; i < kBlock; ++i)
                frame[i] = block[i] * window[static_cast<size_t> (i)];
            fftwf_execute (plan);
            for (int k = 0; k < kBlock / 2; ++k)
                magnitudes[static_cast<size_t> (k)] =
                    std::sqrt (spectrum[k][0] * spectrum[k][0] + spectrum[k][1] * spectrum[k][1]);
            // One bin of each block goes into the returned sum, so the result depends on every
            // transform.
            checksum += magnitudes[100];
        }
        return checksum;
    }

    float* frame;
    fftwf_complex* spectrum;
    fftwf_plan plan;
    std::vector<float> window, magnitudes;
};

double secondsOf (const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

void HighResSpectrogram_minute (benchmark::State& state)
{
    const bool focus = state.range (0) != 0;
    song();
    FftwPass pass;
    // Taken before the timed loop, with the song already built, so the growth is that of the run
    // and not of the song.
    const double peak = peakMegabytes ([focus] { runOurs (focus); });
    // The FFTW pass runs between our runs, and the fastest of each counts: on a busy machine that
    // compares the two at the same load.
    double total = 0.0, fastest = 1e9, fastestFftw = 1e9;
    for (auto _ : state)
    {
        const double ours = secondsOf ([focus] { benchmark::DoNotOptimize (runOurs (focus)); });
        total += ours;
        fastest = std::min (fastest, ours);
        // Keeps the FFTW pass out of the time the benchmark library reports for our runs.
        state.PauseTiming();
        fastestFftw = std::min (fastestFftw, secondsOf ([&] { benchmark::DoNotOptimize (pass.run()); }));
        state.ResumeTiming();
    }
    const double minutes = kRangeSeconds / 60.0;
    // This is the mean over all iterations, whereas x_fftw compares the fastest runs: 0.6 s
    // against 0.3 s gives 2.
    state.counters["s_per_minute"] = total / static_cast<double> (state.iterations()) / minutes;
    state.counters["x_fftw"] = fastest / fastestFftw;
    state.counters["peak_mb_per_minute"] = peak / minutes;
    state.SetLabel (focus ? "focus on" : "focus off");
}

void fftw_magnitudes (benchmark::State& state)
{
    song();
    FftwPass pass;
    double total = 0.0;
    for (auto _ : state)
        total += secondsOf ([&] { benchmark::DoNotOptimize (pass.run()); });
    state.counters["s_per_minute"] =
        total / static_cast<double> (state.iterations()) / (kRangeSeconds / 60.0);
    state.counters["peak_mb_per_minute"] = peakMegabytes (
                                               []
                                               {
                                                   // A pass of its own, made inside the measured
                                                   // function, so that its buffers and plan count
                                                   // towards the growth.
                                                   FftwPass other;
                                                   benchmark::DoNotOptimize (other.run());
                                               }) /
                                           (kRangeSeconds / 60.0);
}

} // namespace

BENCHMARK (fftw_magnitudes)->Unit (benchmark::kMillisecond)->Iterations (3);
// The arguments 0 and 1 arrive as state.range (0) and select focus off and on.
BENCHMARK (HighResSpectrogram_minute)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->Iterations (5);
