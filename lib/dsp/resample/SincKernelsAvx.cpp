// The sinc kernels of the AVX level; see SincKernelsSimd.h.

#include <dsp/resample/SincKernelsSimd.h>

namespace ostf::resample::detail
{
const SincKernels avxSincKernels = simdTable();
} // namespace ostf::resample::detail
