// Accelerated level tables: the portable kernels with the level's allocation alignment and
// FFT class, until the level's own SIMD kernels replace them.

#include <dsp/vector/FftFactory.h>
#include <dsp/vector/KernelTable.h>

namespace ostf::detail
{
namespace
{
// Builds the kernel tables of four levels by joining the portable kernels to a level's own
// allocator and FFT create and destroy functions. The tables differ only in those three slots, and
// memory from either allocator goes back through the one portable freeFloat.
constexpr KernelTable withLevel (float* (*allocFloat) (int), int (*create) (CostfFFT_If**, int, int, int),
                                 int (*destroy) (CostfFFT_If**))
{
    namespace p = portable;
    // The initialiser goes by position, so this order must follow the members of KernelTable.
    // Swapping two slots of the same signature, such as add and sub, would still compile.
    return {allocFloat,     p::freeFloat,   p::zero,       p::maxIndex,    p::minIndex,    p::mean,
            p::stdDev,      p::rms,         p::maxEvery,   p::add,         p::addC,        p::sub,
            p::mul,         p::mulC,        p::div,        p::addProduct,  p::abs,         p::exp,
            p::sqrt,        p::thresholdLn, p::dotProduct, p::thresholdLT, p::thresholdGT, p::splitToPerm,
            p::permToSplit, p::complexAdd,  p::complexMul, p::noOp,        p::phase,       p::complexMulAdd,
            p::magnitude,   p::conjugate,   p::wrapPhase,  p::sinCos,      create,         destroy};
}
} // namespace

const KernelTable sse2Kernels = withLevel (portable::allocFloat16, ostfFFTCreateSSE2, ostfFFTDestroySSE2);
const KernelTable sse3Kernels = withLevel (portable::allocFloat16, ostfFFTCreateSSE3, ostfFFTDestroySSE3);
const KernelTable sse42Kernels = withLevel (portable::allocFloat16, ostfFFTCreateSSE4, ostfFFTDestroySSE4);
// An AVX vector holds eight floats, hence 32-byte alignment where the SSE levels use 16.
const KernelTable avxKernels = withLevel (portable::allocFloat32, ostfFFTCreateAVX, ostfFFTDestroyAVX);
} // namespace ostf::detail
