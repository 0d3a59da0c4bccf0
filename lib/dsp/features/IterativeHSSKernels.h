#pragma once

// The weighted accumulation of the harmonic sums, out[j] += in[j] * weight for j in [begin, end), at the
// processor levels that have one. Every level rounds a product and then a sum per element, as the
// scalar form does, so all give the same values. Internal to the library.

namespace ostf::features::detail
{
void addWeightedAvx (float* out, const float* in, float weight, int begin, int end);
} // namespace ostf::features::detail
