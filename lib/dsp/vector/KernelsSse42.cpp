// The kernel table of the SSE4.2 level; see KernelsSimdImpl.h.

#include <dsp/vector/FftFactory.h>
#include <dsp/vector/KernelsSimdImpl.h>

namespace ostf::detail
{
const KernelTable sse42Kernels = simdTable (portable::allocFloat16, ostfFFTCreateSSE4, ostfFFTDestroySSE4);
} // namespace ostf::detail
