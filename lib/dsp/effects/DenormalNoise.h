#pragma once

#include <cstdint>

namespace oParamEQ
{
// A tiny deterministic generator for the equaliser's anti-denormal offsets. Its results span
// 0 ... 32767 on every platform, which the offsets' range relies on (the C library's rand()
// range is platform-defined and far wider here).
class DenormalNoiseGenerator
{
public:
    static constexpr int kMax = 32767;

    explicit DenormalNoiseGenerator (std::uint32_t seed = 1) : m_state (seed) {}

    int next()
    {
        // Classic linear congruential step; the high bits are the well-mixed ones.
        m_state = m_state * 1103515245u + 12345u;
        return static_cast<int> ((m_state >> 16) & 0x7FFFu);
    }

private:
    std::uint32_t m_state;
};

// Fills `table` with `count` offsets in [-2e-20, 0]: the sum of two draws, centred on the
// largest sum and scaled far below any audible level.
inline void fillDenormalNoise (float* table, int count, DenormalNoiseGenerator& generator)
{
    constexpr float kLargestSum = 2.0f * DenormalNoiseGenerator::kMax; // 65534
    constexpr float kScale = 1e-20f;
    for (int i = 0; i < count; ++i)
    {
        const int r1 = generator.next();
        const int r2 = generator.next();
        table[i] = (static_cast<float> (r1 + r2) - kLargestSum) * kScale /
                   static_cast<float> (DenormalNoiseGenerator::kMax);
    }
}
} // namespace oParamEQ
