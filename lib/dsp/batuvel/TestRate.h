#pragma once

// The sample rate the library's tests run their engines and signals at.

namespace ostBatuvelTest
{
inline constexpr int kRate = 44100;
} // namespace ostBatuvelTest
