#pragma once

// The tempi (quarter notes per minute) the beat tracker keeps every tempo within, and that a
// pre-analysis handed back must keep to as well. Real songs stay far inside them; they keep every
// pass finite whatever the onsets do to the period. Internal to the library.

namespace ostBatuvel::detail
{
inline constexpr float kLowestTempo = 10.0f;
inline constexpr float kHighestTempo = 1000.0f;
} // namespace ostBatuvel::detail
