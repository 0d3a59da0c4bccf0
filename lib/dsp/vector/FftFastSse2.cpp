// The accelerated transform passes built for the SSE2 level (compiled with that instruction set).

#include <dsp/vector/FftFastPasses.h>
#include <dsp/vector/FftFastSseOps.h>

namespace ostf::fft
{
void fastForwardSse2 (const FastPlan& plan, float* spectrum, const float* input)
{
    runForward<SseOps> (plan, spectrum, input);
}

void fastInverseSse2 (const FastPlan& plan, float* output, const float* spectrum)
{
    runInverse<SseOps> (plan, output, spectrum);
}
} // namespace ostf::fft
