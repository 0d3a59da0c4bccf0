// Every kernel slot at every processor level this machine runs, for n = 64 ... 8192 floats
// (bins for the packed-spectrum slots). Names read "<slot>/level:<level>/<n>"; compare the
// levels of one slot at the same n.

#include <dsp/vector/Vector.h>
#include <dsp/vector/VectorLib.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

namespace
{
// Times the ostf vector kernels one at a time through Google Benchmark, so that processor levels
// can be compared on the same work. A static initialiser walks the kernel table, asks which levels
// the machine can take and registers one benchmark per kernel and level, with the sizes as
// arguments. When a benchmark runs, it installs its level in the dispatch, which is shared by the
// whole process, then builds fresh buffers and repeats the kernel on them. The level has to be in
// place before the buffers exist, because they allocate through it.
constexpr int sizes[] = {64, 512, 4096, 8192};

// Holds 2n floats per vector, because the complex slots treat n as a count of bins and each bin
// takes a real and an imaginary float. A new set is built for each run, so values left by one
// kernel never reach another benchmark.
struct Buffers
{
    // Vectors allocate through the installed level, so the samples are aligned as in the engines.
    explicit Buffers (int n) : a (2 * n), b (2 * n), c (2 * n), d (2 * n), spectrum (2 * n)
    {
        for (int i = 0; i < 2 * n; ++i)
        {
            const float t = static_cast<float> (i);
            a[i] = 1.0f + 0.5f * std::sin (0.01f * t); // in [0.5, 1.5]: safe for ln, sqrt, division
            b[i] = 1.0f;                               // keeps repeated in-place products stable
            // Stays within [-0.75, -0.25], so a first exponential gives about 0.47 to 0.78.
            c[i] = -0.5f + 0.25f * std::cos (0.03f * t);
            // Many kernels work in place on d, so it starts from the same positive range as a.
            d[i] = a[i];
            // Unit-magnitude bins, so repeated complex products neither grow nor shrink.
            spectrum[i] = (i % 2 == 0) ? std::cos (0.1f * t) : std::sin (0.1f * (t - 1));
        }
    }
    Vector<float> a, b, c, d, spectrum;
};

using Kernel = std::function<void (Buffers& buf, int n)>;

struct Slot
{
    const char* name;
    // The call through std::function adds a small fixed cost to each iteration, which weighs most
    // at n = 64; the NoOp slot gives an idea of its size.
    Kernel run;
};

// The table is a function-local static, so it is built on first use and is ready even though
// registration runs during static initialisation. A new entry here is registered without further
// changes.
const std::vector<Slot>& slots()
{
    static const std::vector<Slot> all = {
        {"AllocFree",
         [] (Buffers&, int n)
         {
             float* p = ostfAllocFloat (n);
             benchmark::DoNotOptimize (p);
             ostfFreeFloat (&p);
         }},
        {"Zero", [] (Buffers& x, int n) { ostfZero (x.d.getData(), n); }},
        {"MaxIndex",
         [] (Buffers& x, int n)
         {
             float m;
             int i;
             ostfMaxIndex (x.a.getData(), &m, &i, n);
             benchmark::DoNotOptimize (i);
         }},
        {"MinIndex",
         [] (Buffers& x, int n)
         {
             float m;
             int i;
             ostfMinIndex (x.a.getData(), &m, &i, n);
             benchmark::DoNotOptimize (i);
         }},
        {"Mean",
         [] (Buffers& x, int n)
         {
             float out;
             ostfMean (x.a.getData(), &out, n);
             benchmark::DoNotOptimize (out);
         }},
        {"StdDev",
         [] (Buffers& x, int n)
         {
             float out;
             ostfStdDev (x.a.getData(), &out, n);
             benchmark::DoNotOptimize (out);
         }},
        {"Rms",
         [] (Buffers& x, int n)
         {
             float out;
             ostfRms (x.a.getData(), &out, n);
             benchmark::DoNotOptimize (out);
         }},
        {"MaxEvery", [] (Buffers& x, int n) { ostfMaxEvery (x.d.getData(), x.a.getData(), n); }},
        {"Add", [] (Buffers& x, int n) { ostfAdd (x.d.getData(), x.c.getData(), n); }},
        {"AddC", [] (Buffers& x, int n) { ostfAddC (x.d.getData(), 1e-3f, n); }},
        {"Sub", [] (Buffers& x, int n) { ostfSub (x.d.getData(), x.c.getData(), n); }},
        {"Mul", [] (Buffers& x, int n) { ostfMul (x.d.getData(), x.b.getData(), n); }},
        {"MulC", [] (Buffers& x, int n) { ostfMulC (x.d.getData(), 1.0f, n); }},
        {"Div", [] (Buffers& x, int n) { ostfDiv (x.d.getData(), x.b.getData(), n); }},
        {"AddProduct",
         [] (Buffers& x, int n) { ostfAddProduct (x.d.getData(), x.a.getData(), x.c.getData(), n); }},
        {"Abs", [] (Buffers& x, int n) { ostfAbs (x.d.getData(), n); }},
        // Exp and ThresholdLn would run away when repeated in place: each call starts from a copy.
        {"Exp",
         [] (Buffers& x, int n)
         {
             // The copy is part of the measured time. Without it, a sample at -0.25 would go 0.78,
             // 2.18, 8.8, about 6900, and overflow to infinity on the fifth pass.
             std::memcpy (x.d.getData(), x.c.getData(), sizeof (float) * static_cast<std::size_t> (n));
             ostfExp (x.d.getData(), n);
         }},
        {"Sqrt", [] (Buffers& x, int n) { ostfSqrt (x.d.getData(), n); }},
        {"ThresholdLn",
         [] (Buffers& x, int n)
         {
             // Samples below the 0.75 threshold first appear at index 367, where the sine drops
             // under -0.5, so n = 64 has none while 512 and above have some.
             std::memcpy (x.d.getData(), x.a.getData(), sizeof (float) * static_cast<std::size_t> (n));
             ostfThresholdLn (x.d.getData(), 0.75f, 0.75f, n);
         }},
        {"DotProduct",
         [] (Buffers& x, int n)
         {
             float out;
             ostfDotProduct (x.a.getData(), x.c.getData(), &out, n);
             benchmark::DoNotOptimize (out);
         }},
        {"ThresholdLT", [] (Buffers& x, int n) { ostfThresholdLT (x.d.getData(), 1.0f, 1.0f, n); }},
        {"ThresholdGT", [] (Buffers& x, int n) { ostfThresholdGT (x.d.getData(), 1.0f, 1.0f, n); }},
        {"SplitToPerm",
         [] (Buffers& x, int n) { ostfSplitToPerm (x.d.getData(), x.a.getData(), x.c.getData(), n); }},
        {"PermToSplit",
         [] (Buffers& x, int n) { ostfPermToSplit (x.d.getData(), x.b.getData(), x.a.getData(), n); }},
        {"ComplexAdd", [] (Buffers& x, int n) { ostfComplexAdd (x.d.getData(), x.c.getData(), n); }},
        {"ComplexMul", [] (Buffers& x, int n) { ostfComplexMul (x.d.getData(), x.spectrum.getData(), n); }},
        {"NoOp", [] (Buffers&, int) { ostfNoOp(); }},
        {"Phase", [] (Buffers& x, int n) { ostfPhase (x.d.getData(), x.spectrum.getData(), n); }},
        {"ComplexMulAdd", [] (Buffers& x, int n)
         { ostfComplexMulAdd (x.d.getData(), x.spectrum.getData(), x.spectrum.getData(), n); }},
        {"Magnitude", [] (Buffers& x, int n) { ostfMagnitude (x.d.getData(), x.spectrum.getData(), n); }},
        {"Conjugate", [] (Buffers& x, int n) { ostfConjugate (x.d.getData(), n); }},
        {"WrapPhase", [] (Buffers& x, int n) { ostfWrapPhase (x.d.getData(), x.c.getData(), n); }},
        {"SinCos", [] (Buffers& x, int n) { ostfSinCos (x.d.getData(), x.b.getData(), x.c.getData(), n); }},
        {"RealImagIndex",
         [] (Buffers&, int n)
         {
             // Summing the indices and handing over the total keeps the compiler from dropping the
             // loop.
             int sum = 0;
             for (int i = 0; i < n; ++i)
                 sum += ostfRealIndex (i, n) + ostfImagIndex (i, n);
             benchmark::DoNotOptimize (sum);
         }},
        {"FFTCreateDestroy",
         [] (Buffers&, int n)
         {
             // Creation and destruction are timed as a pair; no transform is run.
             CostfFFT_If* fft = nullptr;
             ostfFFTCreateInstance (&fft, n, 1, 2);
             benchmark::DoNotOptimize (fft);
             ostfFFTDestroyInstance (&fft);
         }},
    };
    return all;
}

void runSlot (benchmark::State& state, int level, const Kernel& kernel)
{
    // The previous benchmark leaves its own level installed, so the dispatch is reset before this
    // one is chosen.
    ostfResetCpuDispatch();
    ostfInitCpuDispatch (level);
    // Without this check, figures from a different level would be reported under this level's
    // name.
    if (ostfGetCpuLevel() != level)
    {
        state.SkipWithError ("level not available");
        return;
    }
    const int n = static_cast<int> (state.range (0));
    // Declared after the dispatch is set and destroyed on return, so allocation and release both
    // happen under the same level.
    Buffers buffers (n);
    for (auto _ : state)
    {
        kernel (buffers, n);
        benchmark::ClobberMemory();
    }
    // Turns the rate into elements per second, which makes different n comparable.
    state.SetItemsProcessed (state.iterations() * n);
}

// Registered before main so the standard benchmark main runs them.
[[maybe_unused]] const bool registered = []
{
    const OstfCpuFlags flags = ostfQueryCpuFlags();
    for (const Slot& slot : slots())
        for (int level : {0, 3, 4, 5, 6})
        {
            // A level is kept only if the selection returns it unchanged. If asking for 5 gave 4,
            // registering it would repeat level 4 under the wrong name.
            if (ostfSelectCpuLevel (flags, level) != level)
                continue;
            const std::string name = std::string (slot.name) + "/level:" + std::to_string (level);
            auto* b = benchmark::RegisterBenchmark (name.c_str(), runSlot, level, slot.run);
            // Each size becomes its own run and is appended to the name, as in "Mul/level:4/512";
            // runSlot reads it back with state.range (0).
            for (int n : sizes)
                b->Arg (n);
        }
    return true;
}();
} // namespace
