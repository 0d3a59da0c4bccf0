// Forward and inverse real transforms of our FFT classes at each processor level, and FFTW's
// r2c / c2r single-precision plans (planned with FFTW_MEASURE outside the timed loop) on the
// same sizes. Both sides transform out of place with no window and no scaling.

#include <dsp/vector/Fft.h>
#include <dsp/vector/FftFactory.h>
#include <dsp/vector/VectorLib.h>

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <random>
#include <vector>

namespace
{
using Create = int (*) (CostfFFT_If**, int, int, int);
using Destroy = int (*) (CostfFFT_If**);

// Keeps creation and destruction paired, so a transform made by one level's factory is released by
// the same level's function.
struct Level
{
    int level;
    Create create;
    Destroy destroy;
};

// The registered benchmarks hold references to these entries and run later, so the table needs
// static lifetime.
const Level levels[] = {{0, ostfFFTCreateGen, ostfFFTDestroyGen},
                        {3, ostfFFTCreateSSE2, ostfFFTDestroySSE2},
                        {4, ostfFFTCreateSSE3, ostfFFTDestroySSE3},
                        {5, ostfFFTCreateSSE4, ostfFFTDestroySSE4},
                        {6, ostfFFTCreateAVX, ostfFFTDestroyAVX}};

std::vector<float> randomFrame (int n)
{
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> v (static_cast<std::size_t> (n));
    for (float& x : v)
        x = dist (rng);
    return v;
}

// Asks for this level and accepts only an exact match; any other answer counts as missing, so one
// level's timings cannot appear under another's name.
bool levelAvailable (int level)
{
    return ostfSelectCpuLevel (ostfQueryCpuFlags(), level) == level;
}

void ourFft (benchmark::State& state, const Level& level, bool inverse)
{
    const int n = static_cast<int> (state.range (0));
    // Must come before create(): running instructions the processor lacks would end the whole
    // program, whereas a skip only marks this case.
    if (!levelAvailable (level.level))
    {
        state.SkipWithError ("processor lacks this level");
        return;
    }
    CostfFFT_If* fft = nullptr;
    level.create (&fft, n, 1, 0);
    std::vector<float> frame = randomFrame (n);
    std::vector<float> spectrum (static_cast<std::size_t> (n));
    // Fills spectrum once, so that the inverse case starts from the transform of a real frame
    // instead of zeros.
    fft->forward (spectrum.data(), frame.data());
    for (auto _ : state)
    {
        if (inverse)
            fft->inverse (frame.data(), spectrum.data());
        else
            fft->forward (spectrum.data(), frame.data());
        benchmark::DoNotOptimize (spectrum.data());
        benchmark::DoNotOptimize (frame.data());
        benchmark::ClobberMemory();
    }
    level.destroy (&fft);
    state.SetItemsProcessed (state.iterations() * n);
}

void fftw (benchmark::State& state, bool inverse)
{
    const int n = static_cast<int> (state.range (0));
    float* real = fftwf_alloc_real (static_cast<std::size_t> (n));
    fftwf_complex* complex = fftwf_alloc_complex (static_cast<std::size_t> (n / 2 + 1));
    // FFTW_MEASURE runs trial transforms that overwrite both arrays, so the frame is copied in
    // only after planning.
    fftwf_plan plan = inverse ? fftwf_plan_dft_c2r_1d (n, complex, real, FFTW_MEASURE)
                              : fftwf_plan_dft_r2c_1d (n, real, complex, FFTW_MEASURE);
    const std::vector<float> frame = randomFrame (n);
    std::copy (frame.begin(), frame.end(), real);
    // Runs forward whichever direction is timed. FFTW_ESTIMATE plans without touching the arrays,
    // so the frame just copied survives.
    fftwf_plan forwardPlan = fftwf_plan_dft_r2c_1d (n, real, complex, FFTW_ESTIMATE);
    fftwf_execute (forwardPlan); // a realistic spectrum for the inverse
    fftwf_destroy_plan (forwardPlan);
    // Puts the known frame back as the input of the timed forward case; in the inverse case real
    // is the output and gets overwritten.
    std::copy (frame.begin(), frame.end(), real);
    for (auto _ : state)
    {
        // c2r destroys its input; the timing runs it on whatever is left, which costs the same.
        fftwf_execute (plan);
        benchmark::DoNotOptimize (real);
        benchmark::DoNotOptimize (complex);
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan (plan);
    fftwf_free (real);
    fftwf_free (complex);
    state.SetItemsProcessed (state.iterations() * n);
}

// Doubles from 256 to 32768, giving eight sizes, each read back through state.range (0).
void sizes (benchmark::internal::Benchmark* b)
{
    for (int n = 256; n <= 32768; n *= 2)
        b->Arg (n);
}

// The value is unused; initialising it runs the registrations before main. Two directions times
// FFTW and five levels times eight sizes make 96 cases, with names such as BM_Level3_Inverse. The
// lambdas copy inverse, since the loop variable is gone by the time they run.
const int registered = []
{
    for (bool inverse : {false, true})
    {
        const char* direction = inverse ? "Inverse" : "Forward";
        benchmark::RegisterBenchmark ((std::string ("BM_Fftw_") + direction).c_str(),
                                      [inverse] (benchmark::State& s) { fftw (s, inverse); })
            ->Apply (sizes);
        for (const Level& level : levels)
            benchmark::RegisterBenchmark (
                (std::string ("BM_Level") + std::to_string (level.level) + "_" + direction).c_str(),
                [&level, inverse] (benchmark::State& s) { ourFft (s, level, inverse); })
                ->Apply (sizes);
    }
    return 0;
}();
} // namespace
