// Per-frame cost of the spectral feature code:
// - the peak analyser on 4096-sample blocks at 44.1 kHz (Hann, no frequency limit), beside the
//   same pipeline (window, FFTW r2c, magnitudes, strict maxima, parabola) on an FFTW plan;
// - the harmonic sums of 2048 peaks over all 30 rounds (no peer library does this);
// - the log-frequency chain of the chord and key analyses (11025 Hz, 4096-sample blocks, 256
//   bands, whitening, 30-round harmonic sums), reported per block and as seconds of audio per
//   second at a hop of one block; its log-frequency step beside the same step on FFTW.

#include <dsp/features/HarmonicSum.h>
#include <dsp/vector/MathConstants.h>
#include <dsp/features/IterativeHSS.h>
#include <dsp/features/LogFreqSpectrum.h>
#include <dsp/features/PeakSpectrum.h>
#include <dsp/features/SpectralWhitening.h>
#include <dsp/vector/Fft.h>
#include <dsp/vector/VectorLib.h>

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <random>
#include <vector>

using ostf::MathConstants;

namespace
{

// A chord of harmonic tones plus a little noise: many peaks, like music.
Vector<float> musicLikeBlock (int n, double sampleRate)
{
    // The fixed seed gives every benchmark that asks for the same size and rate an identical
    // block, so the FFTW variants analyse the same data.
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> noise (-0.01f, 0.01f);
    Vector<float> block (n);
    for (int i = 0; i < n; ++i)
    {
        // Sums 4 * 12 = 48 partials, with harmonic h at level 0.1 / h and a phase offset of h
        // radians. The highest is 12 * 220 = 2640 Hz, below half of even the 11025 Hz rate. Some
        // coincide, as 220 Hz is also the second harmonic of 110 Hz.
        double x = 0.0;
        for (const double f0 : {110.0, 138.6, 164.8, 220.0})
            for (int h = 1; h <= 12; ++h)
                x += 0.1 / h * std::sin (2.0 * MathConstants<double>::pi * f0 * h * i / sampleRate + h);
        block[i] = static_cast<float> (x) + noise (rng);
    }
    return block;
}

/** The magnitude spectrum of a Hann-windowed block on an FFTW r2c plan: the peer pipeline the
    feature code's own transforms are compared with. */
class FftwHannMagnitudes
{
public:
    explicit FftwHannMagnitudes (int size)
        : n (size), in (fftwf_alloc_real (static_cast<size_t> (size))),
          out (fftwf_alloc_complex (static_cast<size_t> (size / 2 + 1))),
          plan (fftwf_plan_dft_r2c_1d (size, in, out, FFTW_MEASURE)), window (static_cast<size_t> (size)),
          magnitudes (static_cast<size_t> (size / 2))
    {
        // Divides by n rather than n - 1, which gives the periodic Hann window: for n = 4096 the
        // value is 0 at index 0 and exactly 1 at 2048. Filling it after planning is fine because
        // the window is not one of the plan's arrays.
        for (int i = 0; i < n; ++i)
            window[static_cast<size_t> (i)] =
                static_cast<float> (0.5 - 0.5 * std::cos (2.0 * MathConstants<double>::pi * i / n));
    }
    // The buffers came from FFTW's aligned allocator, so they must go back through fftwf_free, not
    // free or delete.
    ~FftwHannMagnitudes()
    {
        fftwf_destroy_plan (plan);
        fftwf_free (in);
        fftwf_free (out);
    }
    // The object owns raw buffers and a plan bound to their addresses; a member-wise copy would
    // release them twice.
    FftwHannMagnitudes (const FftwHannMagnitudes&) = delete;
    FftwHannMagnitudes& operator= (const FftwHannMagnitudes&) = delete;

    /** Magnitudes of bins 0 .. n/2 - 1, each multiplied by scale. */
    const std::vector<float>& compute (const Vector<float>& block, float scale)
    {
        // The block must hold at least n samples. The result is a reference to a member, so the
        // next call overwrites it.
        for (int i = 0; i < n; ++i)
            in[i] = block[i] * window[static_cast<size_t> (i)];
        fftwf_execute (plan);
        // A real transform of 4096 samples yields 2049 bins; the last one, at half the sample
        // rate, is left out, so 2048 magnitudes remain.
        for (int k = 0; k < n / 2; ++k)
            magnitudes[static_cast<size_t> (k)] =
                scale * std::sqrt (out[k][0] * out[k][0] + out[k][1] * out[k][1]);
        return magnitudes;
    }

private:
    // Members are initialised in this order, which the constructor relies on: in and out must be
    // allocated before plan is made from them. FFTW_MEASURE also overwrites both arrays while
    // planning, so no input may be placed in them earlier.
    const int n;
    float* in;
    fftwf_complex* out;
    fftwf_plan plan;
    std::vector<float> window;
    std::vector<float> magnitudes;
};

// ---------------------------------------------------------------------------------------------
// Peak analyser
// ---------------------------------------------------------------------------------------------

constexpr float peakSampleRate = 44100.0f;
constexpr int peakBlockSize = 4096;

void BM_PeakSpectrum (benchmark::State& state)
{
    // The last argument is the largest finite float, so as a frequency limit it cuts nothing off.
    PeakSpectrum analyser (peakSampleRate, peakBlockSize, 1, ostfFftWindowHann, 3.4028235e38f);
    const Vector<float> block = musicLikeBlock (peakBlockSize, peakSampleRate);
    // Sized once from the analyser's own upper bound; process() returns how many entries are
    // filled.
    Vector<float> frequencies (analyser.getMaxNumPeaks());
    Vector<float> magnitudes (analyser.getMaxNumPeaks());
    int peaks = 0;
    for (auto _ : state)
    {
        peaks = analyser.process (frequencies, magnitudes, block);
        benchmark::DoNotOptimize (peaks);
        // Makes the compiler treat the output arrays as read by someone, so the writes to them
        // cannot be dropped.
        benchmark::ClobberMemory();
    }
    // Holds the count from the last iteration. Comparing it with the FFTW variant's counter shows
    // whether both found a similar number of peaks.
    state.counters["peaks"] = peaks;
    state.SetItemsProcessed (state.iterations() * peakBlockSize);
}
BENCHMARK (BM_PeakSpectrum);

void BM_PeakSpectrumOnFftw (benchmark::State& state)
{
    const int n = peakBlockSize;
    FftwHannMagnitudes transform (n);
    const Vector<float> block = musicLikeBlock (n, peakSampleRate);
    // n / 4 = 1024 slots are enough: two neighbouring bins cannot both be strict maxima, so the
    // 2046 bins examined yield at most 1023 peaks.
    std::vector<float> frequencies (static_cast<size_t> (n / 4)), levels (static_cast<size_t> (n / 4));
    // 44100 / 4096 is about 10.77 Hz per bin.
    const float binWidth = peakSampleRate / n;
    int peaks = 0;
    for (auto _ : state)
    {
        const std::vector<float>& magnitudes = transform.compute (block, 1.0f);
        peaks = 0;
        // The range stops one bin short at both ends so that k - 1 and k + 1 stay inside the 2048
        // magnitudes.
        for (int k = 1; k < n / 2 - 1; ++k)
        {
            const float l = magnitudes[static_cast<size_t> (k - 1)], c = magnitudes[static_cast<size_t> (k)],
                        r = magnitudes[static_cast<size_t> (k + 1)];
            // With both comparisons strict, a flat top gives no peak, and the divisor l - 2c + r
            // below is negative, so it cannot be zero.
            if (c > l && c > r)
            {
                // Fits a parabola through the three bins; t is the offset of its top from bin k,
                // within half a bin. For l = 1, c = 3, r = 2, t = 0.5 * -1 / -3 = 0.167 and the
                // level becomes 3 + 0.25 * 0.167 = 3.042. At k = 10 the frequency is 10.167 *
                // 10.77, about 109.5 Hz.
                const float t = 0.5f * (l - r) / (l - 2.0f * c + r);
                frequencies[static_cast<size_t> (peaks)] = (static_cast<float> (k) + t) * binWidth;
                levels[static_cast<size_t> (peaks)] = c - 0.25f * (l - r) * t;
                ++peaks;
            }
        }
        benchmark::DoNotOptimize (frequencies.data());
        benchmark::DoNotOptimize (levels.data());
        benchmark::ClobberMemory();
    }
    state.counters["peaks"] = peaks;
    state.SetItemsProcessed (state.iterations() * n);
}
BENCHMARK (BM_PeakSpectrumOnFftw);

// ---------------------------------------------------------------------------------------------
// Harmonic sums
// ---------------------------------------------------------------------------------------------

void BM_HarmonicSum2048Peaks30Rounds (benchmark::State& state)
{
    using ostrel::Vendrall::HarmonicSumSettings;
    constexpr int numPeaks = 2048;
    HarmonicSumSettings::Config config;
    config.thresholdFactor = 0.0f; // never stop early: all 30 rounds run
    HarmonicSumSettings settings;
    settings.prepare (config);

    // Ascending peaks from 20 Hz to 20 kHz, evenly spaced in log frequency, random levels.
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> level (0.01f, 1.0f);
    Vector<float> frequencies (numPeaks), magnitudes (numPeaks), sums (numPeaks);
    for (int i = 0; i < numPeaks; ++i)
    {
        // The exponent runs from 0 to 1, so the first peak is 20 Hz and the last 20 * 1000 = 20000
        // Hz. Neighbours differ by a constant factor of about 1.0034.
        frequencies[i] =
            static_cast<float> (20.0 * std::pow (1000.0, static_cast<double> (i) / (numPeaks - 1)));
        magnitudes[i] = level (rng);
    }
    for (auto _ : state)
    {
        settings.calculate (frequencies, magnitudes, sums);
        benchmark::DoNotOptimize (sums.getData());
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_HarmonicSum2048Peaks30Rounds);

// ---------------------------------------------------------------------------------------------
// Log-frequency chain
// ---------------------------------------------------------------------------------------------

constexpr float chainSampleRate = 11025.0f;
constexpr int chainBlockSize = 4096;

LogFreqSpectrum::Config chordConfig()
{
    LogFreqSpectrum::Config config;
    config.sampleRate = chainSampleRate;
    config.fftSize = chainBlockSize;
    // 4.0833 octaves are 49 semitones, so the lowest frequency lies 49 semitones below 440 Hz, at
    // about 25.96 Hz.
    config.minFrequency = 440.0f * std::pow (2.0f, -4.0833335f);
    config.binsPerSemitone = 3;
    // 7.111111 octaves * 12 semitones * 3 bins gives the 256 bands. The top is near 3588 Hz, still
    // below half the sample rate, 5512.5 Hz.
    config.numOctaves = 7.111111f;
    return config;
}

// k counts from 0, and the + 1 keeps the divisor from being zero: k = 0, 1, 2 give 1, 0.25 and
// 0.111.
float inverseSquare (int k)
{
    return 1.0f / static_cast<float> ((k + 1) * (k + 1));
}

// The complement of the weight above: k = 0, 1, 2 give 0, 0.75 and 0.889.
float oneMinusInverseSquare (int k)
{
    return 1.0f - inverseSquare (k);
}

// One iteration stands for 4096 / 11025 = 0.372 s of audio. kIsRate divides the total by the
// elapsed time, so 1000 blocks processed in 0.1 s would report about 3715.
void reportAudioRate (benchmark::State& state)
{
    state.SetItemsProcessed (state.iterations() * chainBlockSize);
    state.counters["audioSecondsPerSecond"] =
        benchmark::Counter (static_cast<double> (state.iterations()) * chainBlockSize / chainSampleRate,
                            benchmark::Counter::kIsRate);
}

void BM_LogFreqSpectrum (benchmark::State& state)
{
    LogFreqSpectrum spectrum;
    spectrum.init (chordConfig());
    const Vector<float> block = musicLikeBlock (chainBlockSize, chainSampleRate);
    // The band count is asked for after init(), which receives the configuration it depends on.
    Vector<float> bands (spectrum.getNumBands());
    for (auto _ : state)
    {
        spectrum.process (bands, block);
        benchmark::DoNotOptimize (bands.getData());
        benchmark::ClobberMemory();
    }
    reportAudioRate (state);
}
BENCHMARK (BM_LogFreqSpectrum);

// The same step on FFTW: Hann window, r2c, magnitudes scaled by 2 / N, our band kernels.
void BM_LogFreqSpectrumOnFftw (benchmark::State& state)
{
    // Used here only for its band tables; the transform itself comes from FFTW.
    LogFreqSpectrum spectrum;
    spectrum.init (chordConfig());
    const int n = chainBlockSize;
    FftwHannMagnitudes transform (n);
    const Vector<float> block = musicLikeBlock (n, chainSampleRate);
    Vector<float> bands (spectrum.getNumBands());
    for (auto _ : state)
    {
        // The scale is 2 / 4096. A bin-centred sine of amplitude 1 reaches 4096 / 4 = 1024 under
        // the Hann window and so comes out as 0.5.
        const std::vector<float>& magnitudes = transform.compute (block, 2.0f / static_cast<float> (n));
        for (int b = 0; b < spectrum.getNumBands(); ++b)
        {
            const LogFreqSpectrum::Band& band = spectrum.getBand (b);
            // Each band is the weighted sum of numBins consecutive magnitudes starting at
            // firstBin. The range firstBin + numBins must not pass the 2048 magnitudes that
            // compute() returns.
            ostfDotProduct (band.weights.getData(), magnitudes.data() + band.firstBin, &bands[b],
                            band.numBins);
        }
        benchmark::DoNotOptimize (bands.getData());
        benchmark::ClobberMemory();
    }
    reportAudioRate (state);
}
BENCHMARK (BM_LogFreqSpectrumOnFftw);

void BM_LogFrequencyChain (benchmark::State& state)
{
    const LogFreqSpectrum::Config config = chordConfig();
    LogFreqSpectrum spectrum;
    spectrum.init (config);
    SpectralWhitening whitening;
    // The whitening and the harmonic sums take their band count and resolution from the same
    // spectrum and config, so all three stages agree on what a band index means.
    whitening.init (spectrum.getNumBands(), 0.5f, config.binsPerSemitone);
    IterativeHSS::Config hssConfig (config.minFrequency, config.binsPerSemitone, spectrum.getNumBands());
    hssConfig.salienceWeight = inverseSquare;
    hssConfig.retainedShare = oneMinusInverseSquare;
    IterativeHSS hss;
    hss.init (hssConfig);

    const Vector<float> block = musicLikeBlock (chainBlockSize, chainSampleRate);
    Vector<float> bands (spectrum.getNumBands());
    for (auto _ : state)
    {
        spectrum.process (bands, block);
        // Whitens in place. That is repeatable because spectrum.process() writes bands afresh at
        // the start of each iteration.
        whitening.process (bands, bands);
        hss.process (bands);
        benchmark::ClobberMemory();
    }
    reportAudioRate (state);
}
BENCHMARK (BM_LogFrequencyChain);
} // namespace
