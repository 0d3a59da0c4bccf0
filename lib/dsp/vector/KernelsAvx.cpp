// The kernel table of the AVX level; see KernelsSimdImpl.h.

#include <dsp/vector/FftFactory.h>
#include <dsp/vector/KernelsSimdImpl.h>

namespace ostf::detail
{
const KernelTable avxKernels = simdTable (portable::allocFloat32, ostfFFTCreateAVX, ostfFFTDestroyAVX);
} // namespace ostf::detail
