#pragma once

// The export tests render songs generated at one sample rate.

namespace ostrel::Vendrall::testing
{
/** The sample rate of the songs the export tests generate. */
inline constexpr double songRate = 44100.0;
} // namespace ostrel::Vendrall::testing
