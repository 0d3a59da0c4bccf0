// The kernel table of the SSE3 level; see KernelsSimdImpl.h.

#include <dsp/vector/FftFactory.h>
#include <dsp/vector/KernelsSimdImpl.h>

namespace ostf::detail
{
const KernelTable sse3Kernels = simdTable (portable::allocFloat16, ostfFFTCreateSSE3, ostfFFTDestroySSE3);
} // namespace ostf::detail
