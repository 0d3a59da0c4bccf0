#pragma once

namespace ostrel::Vendrall::Features::PianoRollView
{

/** A note covers its pitch's lane: half a semitone above the pitch to half a semitone below it. */
inline constexpr double halfSemitoneCents = 50.0;

} // namespace ostrel::Vendrall::Features::PianoRollView
