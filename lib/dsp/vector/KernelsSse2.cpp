// The kernel table of the SSE2 level (the x86-64 baseline); see KernelsSimdImpl.h.

#include <dsp/vector/FftFactory.h>
#include <dsp/vector/KernelsSimdImpl.h>

namespace ostf::detail
{
const KernelTable sse2Kernels = simdTable (portable::allocFloat16, ostfFFTCreateSSE2, ostfFFTDestroySSE2);
} // namespace ostf::detail
