#include <dsp/vector/FftFactory.h>

// Placeholder factories until the FFT classes exist: every request is refused as invalid.
namespace
{
constexpr int invalidArgument = 5000003;

int refuseCreate (CostfFFT_If** out)
{
    if (out != nullptr)
        *out = nullptr;
    return invalidArgument;
}
} // namespace

int ostfFFTCreateGen (CostfFFT_If** out, int, int, int)
{
    return refuseCreate (out);
}
int ostfFFTDestroyGen (CostfFFT_If**)
{
    return invalidArgument;
}
int ostfFFTCreateSSE2 (CostfFFT_If** out, int, int, int)
{
    return refuseCreate (out);
}
int ostfFFTDestroySSE2 (CostfFFT_If**)
{
    return invalidArgument;
}
int ostfFFTCreateSSE3 (CostfFFT_If** out, int, int, int)
{
    return refuseCreate (out);
}
int ostfFFTDestroySSE3 (CostfFFT_If**)
{
    return invalidArgument;
}
int ostfFFTCreateSSE4 (CostfFFT_If** out, int, int, int)
{
    return refuseCreate (out);
}
int ostfFFTDestroySSE4 (CostfFFT_If**)
{
    return invalidArgument;
}
int ostfFFTCreateAVX (CostfFFT_If** out, int, int, int)
{
    return refuseCreate (out);
}
int ostfFFTDestroyAVX (CostfFFT_If**)
{
    return invalidArgument;
}
