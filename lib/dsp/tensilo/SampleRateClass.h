#pragma once

// The sample-rate ladder the stretch engine sizes its frames and buffers by: each class doubles
// the rate of the one below, so a class doubles every length measured in frames.

namespace ostrel::tensilo
{
// 0 below 32000 Hz, 1 below 64000 Hz, 2 below 128000 Hz, 3 below 256000 Hz, 4 from there on.
constexpr int sampleRateClass (float sampleRate)
{
    int c = 0;
    for (float limit = 32000.0f; c < 4 && !(sampleRate < limit); limit *= 2.0f)
        ++c;
    return c;
}

// The ladder of the components that treat everything below 64000 Hz alike: 0 ... 3.
constexpr int sampleRateClassFrom64k (float sampleRate)
{
    const int c = sampleRateClass (sampleRate);
    return c > 0 ? c - 1 : 0;
}
} // namespace ostrel::tensilo
