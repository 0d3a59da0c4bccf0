#pragma once

// The error of a hop longer than its block, worded alike by every step that hops over blocks.

namespace ostrel::detail
{
inline constexpr const char* hopLongerThanBlock = "hopSize must not be greater than blockSize";
} // namespace ostrel::detail
