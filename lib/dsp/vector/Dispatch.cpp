// The kernel table and the processor-level dispatch that fills it.

#include <dsp/vector/FftFactory.h>
#include <dsp/vector/KernelTable.h>
#include <dsp/vector/VectorLib.h>

#include <atomic>

namespace p = ostf::detail::portable;

// The portable kernels are in place from constant initialisation on, so a call that runs
// before the dispatch (another unit's static initialiser, say) never meets a null entry.
float* (*ostfAllocFloat) (int) = p::allocFloat;
// A new kernel needs a pointer here with its portable default, a KernelTable field and a line in
// install. Without the last, the portable version would stay in use at every level.
void (*ostfFreeFloat) (float**) = p::freeFloat;
void (*ostfZero) (float*, int) = p::zero;
void (*ostfMaxIndex) (const float*, float*, int*, int) = p::maxIndex;
void (*ostfMinIndex) (const float*, float*, int*, int) = p::minIndex;
void (*ostfMean) (const float*, float*, int) = p::mean;
void (*ostfStdDev) (const float*, float*, int) = p::stdDev;
void (*ostfRms) (const float*, float*, int) = p::rms;
void (*ostfMaxEvery) (float*, const float*, int) = p::maxEvery;
void (*ostfAdd) (float*, const float*, int) = p::add;
void (*ostfAddC) (float*, float, int) = p::addC;
void (*ostfSub) (float*, const float*, int) = p::sub;
void (*ostfMul) (float*, const float*, int) = p::mul;
void (*ostfMulC) (float*, float, int) = p::mulC;
void (*ostfDiv) (float*, const float*, int) = p::div;
void (*ostfAddProduct) (float*, const float*, const float*, int) = p::addProduct;
void (*ostfAbs) (float*, int) = p::abs;
void (*ostfExp) (float*, int) = p::exp;
void (*ostfSqrt) (float*, int) = p::sqrt;
void (*ostfThresholdLn) (float*, float, float, int) = p::thresholdLn;
void (*ostfDotProduct) (const float*, const float*, float*, int) = p::dotProduct;
void (*ostfThresholdLT) (float*, float, float, int) = p::thresholdLT;
void (*ostfThresholdGT) (float*, float, float, int) = p::thresholdGT;
void (*ostfSplitToPerm) (float*, const float*, const float*, int) = p::splitToPerm;
void (*ostfPermToSplit) (float*, float*, const float*, int) = p::permToSplit;
void (*ostfComplexAdd) (float*, const float*, int) = p::complexAdd;
void (*ostfComplexMul) (float*, const float*, int) = p::complexMul;
void (*ostfNoOp)() = p::noOp;
void (*ostfPhase) (float*, const float*, int) = p::phase;
void (*ostfComplexMulAdd) (float*, const float*, const float*, int) = p::complexMulAdd;
void (*ostfMagnitude) (float*, const float*, int) = p::magnitude;
void (*ostfConjugate) (float*, int) = p::conjugate;
void (*ostfWrapPhase) (float*, const float*, int) = p::wrapPhase;
void (*ostfSinCos) (float*, float*, const float*, int) = p::sinCos;
// The two index functions are not part of KernelTable; ostfInitCpuDispatch sets them itself.
int (*ostfRealIndex) (int, int) = ostfRealIndexInterleaved;
int (*ostfImagIndex) (int, int) = ostfImagIndexInterleaved;
int (*ostfFFTCreateInstance) (CostfFFT_If**, int, int, int) = ostfFFTCreateGen;
int (*ostfFFTDestroyInstance) (CostfFFT_If**) = ostfFFTDestroyGen;

// Position of real part i when the parts alternate: i = 3 gives 6, and its imaginary part follows
// at 7. The second argument exists only to share a signature with the split variant.
int ostfRealIndexInterleaved (int i, int)
{
    return 2 * i;
}
int ostfImagIndexInterleaved (int i, int)
{
    return 2 * i + 1;
}
int ostfRealIndexSplit (int i, int)
{
    return i;
}
// In the split layout all real parts come first and the imaginary parts start at half: with half =
// 8, element 3 has its parts at 3 and 11.
int ostfImagIndexSplit (int i, int half)
{
    return i + half;
}

namespace
{
// Level state is read by any thread that calls the dispatch again with no cap.
std::atomic<bool> dispatchInitialised{false};
// Holds ostfCpuLevelNone until a dispatch has finished. Both atomics are constant-initialised, so
// a dispatch run early by another unit's static initialiser is not overwritten later.
std::atomic<int> cpuLevel{ostfCpuLevelNone};

// Replaces the whole set, so kernels of two levels are not left mixed. The pointers are plain
// variables, not atomics, so no other thread may be calling kernels while this runs.
void install (const ostf::detail::KernelTable& t)
{
    ostfAllocFloat = t.allocFloat;
    ostfFreeFloat = t.freeFloat;
    ostfZero = t.zero;
    ostfMaxIndex = t.maxIndex;
    ostfMinIndex = t.minIndex;
    ostfMean = t.mean;
    ostfStdDev = t.stdDev;
    ostfRms = t.rms;
    ostfMaxEvery = t.maxEvery;
    ostfAdd = t.add;
    ostfAddC = t.addC;
    ostfSub = t.sub;
    ostfMul = t.mul;
    ostfMulC = t.mulC;
    ostfDiv = t.div;
    ostfAddProduct = t.addProduct;
    ostfAbs = t.abs;
    ostfExp = t.exp;
    ostfSqrt = t.sqrt;
    ostfThresholdLn = t.thresholdLn;
    ostfDotProduct = t.dotProduct;
    ostfThresholdLT = t.thresholdLT;
    ostfThresholdGT = t.thresholdGT;
    ostfSplitToPerm = t.splitToPerm;
    ostfPermToSplit = t.permToSplit;
    ostfComplexAdd = t.complexAdd;
    ostfComplexMul = t.complexMul;
    ostfNoOp = t.noOp;
    ostfPhase = t.phase;
    ostfComplexMulAdd = t.complexMulAdd;
    ostfMagnitude = t.magnitude;
    ostfConjugate = t.conjugate;
    ostfWrapPhase = t.wrapPhase;
    ostfSinCos = t.sinCos;
    // Create and destroy change together because a level's destroy accepts only its own instances.
    // An FFT made before a level change must therefore be destroyed before it too.
    ostfFFTCreateInstance = t.fftCreateInstance;
    ostfFFTDestroyInstance = t.fftDestroyInstance;
}

const ostf::detail::KernelTable& tableForLevel (int level)
{
    switch (level)
    {
    case ostfCpuLevelAvx:
        return ostf::detail::avxKernels;
    case ostfCpuLevelSse42:
        return ostf::detail::sse42Kernels;
    case ostfCpuLevelSse3:
        return ostf::detail::sse3Kernels;
    case ostfCpuLevelSse2:
        return ostf::detail::sse2Kernels;
    default:
        return ostf::detail::portableKernels;
    }
}
} // namespace

// Tests from the highest level down and returns the first one that the processor has and the cap
// allows. With all flags set and a cap of SSE3, AVX and SSE4.2 fail on the cap and SSE3 is
// returned; a cap below SSE2 leaves the portable level. This relies on the level constants rising
// from SSE2 to AVX.
int ostfSelectCpuLevel (const OstfCpuFlags& flags, int maxLevel)
{
    const int cap = maxLevel >= 0 ? maxLevel : ostfCpuLevelAvx;
    if (flags.avx && cap >= ostfCpuLevelAvx)
        return ostfCpuLevelAvx;
    if (flags.sse42 && cap >= ostfCpuLevelSse42)
        return ostfCpuLevelSse42;
    if (flags.sse3 && cap >= ostfCpuLevelSse3)
        return ostfCpuLevelSse3;
    if (flags.sse2 && cap >= ostfCpuLevelSse2)
        return ostfCpuLevelSse2;
    return ostfCpuLevelPortable;
}

// Installs the best allowed level once; later calls only act when their cap is lower than the
// installed level. After AVX, a cap of SSE3 reinstalls at SSE3 or below, and a following call with
// -1 or AVX returns early and leaves that in place. Going up again takes ostfResetCpuDispatch
// first.
void ostfInitCpuDispatch (int maxLevel)
{
    // Every negative cap means "no cap", so no call can raise an installed level.
    if (dispatchInitialised.load (std::memory_order_acquire) &&
        (maxLevel < 0 || cpuLevel.load (std::memory_order_relaxed) <= maxLevel))
        return;

    ostfRealIndex = ostfRealIndexInterleaved;
    ostfImagIndex = ostfImagIndexInterleaved;

    const int level = ostfSelectCpuLevel (ostfQueryCpuFlags(), maxLevel);
    install (tableForLevel (level));
    cpuLevel.store (level, std::memory_order_relaxed);
    // Stored last, with release order: a thread whose acquire load sees true also sees the
    // pointers and the level written before it.
    dispatchInitialised.store (true, std::memory_order_release);
}

int ostfGetCpuLevel()
{
    return cpuLevel.load (std::memory_order_relaxed);
}

// Clears only the recorded state. The kernel pointers keep their current targets and stay
// callable, and the next ostfInitCpuDispatch chooses afresh, at a higher level if its cap permits.
void ostfResetCpuDispatch()
{
    dispatchInitialised.store (false, std::memory_order_relaxed);
    cpuLevel.store (ostfCpuLevelNone, std::memory_order_relaxed);
}

namespace
{
// Any program that touches the kernel table links this unit, so it gets the best level
// before main without calling the dispatch itself.
[[maybe_unused]] const bool dispatchedAtStartUp = []
{
    // If an earlier static initialiser has already dispatched, this call returns at once, so a cap
    // chosen there is kept.
    ostfInitCpuDispatch (-1);
    return true;
}();
} // namespace
