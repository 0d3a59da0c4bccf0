#pragma once

// The alignment of the arrays the library's sources take from the vector library's memory.
// Internal to the library.

namespace ostBatuvel::detail
{
inline constexpr int kAlignment = 8;
} // namespace ostBatuvel::detail
