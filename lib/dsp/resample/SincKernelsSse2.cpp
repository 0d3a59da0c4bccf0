// The sinc kernels of the SSE2, SSE3 and SSE4.2 levels; see SincKernelsSimd.h.

#include <dsp/resample/SincKernelsSimd.h>

namespace ostf::resample::detail
{
const SincKernels sse2SincKernels = simdTable();
} // namespace ostf::resample::detail
