#pragma once

// Single-precision ln 2 of the pitch mapping and of the harmonic offsets, written out once so that
// both round alike. Internal to the library.

namespace ostf::features::detail
{
inline constexpr float ln2 = 0.6931472f;
} // namespace ostf::features::detail
