#pragma once

// Constants that several parts of the stretch engine share. Internal to the library.

namespace ostrel::tensilo::detail
{
// The lowest sample rate the engine and its band splitter and pitch tracker accept.
inline constexpr float kMinSampleRate = 8000.0f;
// The block the cores' output resamplers are made for.
inline constexpr int kResamplerBlock = 4096;
// The PSOLA analysis the cores run: type 1, the full analysis.
inline constexpr int kAnalysisType = 1;
// The marks a core keeps at least when it drops the oldest ones.
inline constexpr int kMarksKept = 128;
// Marks lie at least a quarter of the analysis' smallest window apart, and that window is 16
// frames or more: a bound on the marks a stretch of input can produce.
inline constexpr int kMinMarkSpacing = 4;
} // namespace ostrel::tensilo::detail
