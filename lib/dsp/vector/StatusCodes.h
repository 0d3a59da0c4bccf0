#pragma once

// The status codes of the engines' C-prefixed interfaces (the stretch engine, the resampler, the
// vector library's factories and the beat tracker), named once so that every library returns the
// same number for the same failure. 0 is success everywhere.

namespace ostf::status
{
constexpr int ok = 0;
// Creation or initialisation failed, or memory is lacking.
constexpr int outOfMemory = 1000001;
// An earlier step is missing (priming, a pre-analysis, an allocation done before).
constexpr int notYetPossible = 5000002;
constexpr int invalidArgument = 5000003;
constexpr int invalidSampleRate = 5000004;
constexpr int invalidChannelCount = 5000005;
// A long step ended early because its caller asked it to (ostf::StopRequest); its result is not to be read.
constexpr int stopped = 5000006;
} // namespace ostf::status
