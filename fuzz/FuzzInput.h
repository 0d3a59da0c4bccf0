#pragma once

// Reads a fuzzer's bytes as a sequence of choices. Once the bytes run out every read gives the
// smallest choice, so any input is a complete, valid run.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>

namespace vendrallfuzz
{
class FuzzInput
{
public:
    FuzzInput (const std::uint8_t* data, std::size_t size) : m_data (data), m_size (size) {}

    bool empty() const { return m_position >= m_size; }

    std::uint32_t bits (int count)
    {
        std::uint32_t v = 0;
        for (int i = 0; i < count; i += 8)
            v = (v << 8) | byte();
        return v;
    }

    // An integer in [lo, hi].
    int integer (int lo, int hi)
    {
        const auto span = static_cast<std::uint32_t> (static_cast<std::int64_t> (hi) - lo + 1);
        if (span == 0)
            return static_cast<int> (bits (32));
        return static_cast<int> (lo + static_cast<std::int64_t> (bits (span > 0xffffff ? 32
                                                                       : span > 0xffff ? 24
                                                                       : span > 0xff   ? 16
                                                                                       : 8) %
                                                                 span));
    }

    bool flag() { return (byte() & 1) != 0; }

    // Any float bit pattern: NaN, infinities, denormals and extremes included.
    float anyFloat()
    {
        const std::uint32_t b = bits (32);
        float f;
        std::memcpy (&f, &b, sizeof f);
        return f;
    }

    // Mostly ordinary values in [lo, hi], sometimes any float at all.
    float real (float lo, float hi)
    {
        if ((byte() & 7) == 0)
            return anyFloat();
        return lo + (hi - lo) * static_cast<float> (bits (16)) / 65535.0f;
    }

    template <typename T> T pick (std::initializer_list<T> choices)
    {
        return choices.begin()[integer (0, static_cast<int> (choices.size()) - 1)];
    }

private:
    std::uint8_t byte() { return m_position < m_size ? m_data[m_position++] : 0; }

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
};
} // namespace vendrallfuzz
