#pragma once

// The inner loops of the windowed-sinc cores at one accelerated processor level. Internal to
// the library: the cores pick a table when they are initialised (ostfGetCpuLevel()); the
// portable level has no table and runs the cores' own scalar loops, which stay the reference.
//
// An accelerated core lays the coefficients of one output out as one span: the left wing
// reversed in front of a centre, the right wing from the centre on, so that the whole filter
// meets its input frames in memory order and one inner product covers both wings.
//
// Coefficients are computed with the same operations as the scalar loops, so they are equal to
// the last bit; the inner products add in lanes, so the outputs of the float core differ from
// the portable ones by float summation order only. The int16 core adds integers and matches
// exactly.

#include <cstdint>

namespace ostf::resample::detail
{
// Polyphase rows are padded to a multiple of this many entries, so the row kernels never need
// a scalar remainder.
static constexpr int kRowMultiple = 8;
// The gather kernels work in groups of this many coefficients and may write up to
// kGatherGroup - 1 entries beyond the requested ones (below the centre for the left wing,
// above it for the right one) and read as many table positions beyond the wing's end.
static constexpr int kGatherGroup = 4;
// The float inner products work on whole registers: they may read up to this many coefficients
// and input frames beyond a span's last one, and mask the products of those out (so a non-finite
// sample there changes nothing). The cores keep that much readable memory behind every span
// and behind the history.
static constexpr int kSpanOverread = 8;

// One output of a batch for the float inner products: its span's first coefficient, its first
// input frame and the span's length.
struct SpanOutput
{
    const float* coef;
    const float* frames;
    int n;
};

struct SincKernels
{
    // coef[k] = a[k] + d[k] * fraction for k < n (n a multiple of kRowMultiple).
    void (*interpolateRow) (float* coef, const float* a, const float* d, float fraction, int n);
    // The n wing coefficients at table positions h0 + j * dh (7 fractional bits) from a table
    // of {entry, difference to the next} pairs: at coef[j], or reversed at coef[-1 - j].
    void (*gatherWing) (float* coef, const float* pairs, int h0, int dh, int n, bool reversed);
    // For every output i < count and channel c: out[i * channels + c] = g * sum of
    // coef[j] * frames[j * channels + c] over j < n, with the span of outputs[i]. One call
    // serves many outputs, so the per-output cost is the inner product alone.
    void (*dotSpans) (float* out, const SpanOutput* outputs, int count, int channels, float g);

    // The int16 core: Q15 coefficients held in 32 bits, a + ((d * fraction) >> 7).
    void (*interpolateRow16) (std::int32_t* coef, const std::int32_t* a, const std::int32_t* d, int fraction,
                              int n);
    void (*gatherWing16) (std::int32_t* coef, const std::int32_t* pairs, int h0, int dh, int n,
                          bool reversed);
    // The sums of (coef[j] * x[j * channels + c]) >> 8 in 64 bits, for every channel.
    void (*dot16) (long long* sums, const std::int32_t* coef, const std::int16_t* x, int n, int channels);
};

extern const SincKernels sse2SincKernels;
extern const SincKernels avxSincKernels;

// The table for a vector-library level, or null for the portable level.
const SincKernels* sincKernelsForLevel (int level);
} // namespace ostf::resample::detail
