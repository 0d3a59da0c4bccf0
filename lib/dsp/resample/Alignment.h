#pragma once

// Internal to the library: the alignment of the converters' objects, histories and stages (one
// cache line), alike for both kinds of converter.

namespace ostf::resample::detail
{
inline constexpr int kAlignment = 64;
} // namespace ostf::resample::detail
