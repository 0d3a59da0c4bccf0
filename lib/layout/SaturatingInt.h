#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace ostrel::Layout
{

/** An exact sum clamped to the int range: positions, lengths and bounds near its ends less or plus a
    border stay there instead of wrapping. */
inline int saturate (std::int64_t value)
{
    return static_cast<int> (
        std::clamp<std::int64_t> (value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace ostrel::Layout
