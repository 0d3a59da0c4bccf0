#pragma once

namespace ostrel::FftNormalizationMethod
{

/** How FFT nodes scale by their window; any other number is treated as None. */
enum Enum : int
{
    None = 0,
    WindowSum = 1,
    WindowEnergy = 2,
};

} // namespace ostrel::FftNormalizationMethod
