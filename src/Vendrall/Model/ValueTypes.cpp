/*
 * Converts levels between linear and decibels. Both directions meet at -100 dB: that gives 0, and
 * 0 reads back as -100.
 */
#include <Vendrall/Model/ValueTypes.h>

#include <cmath>

namespace ostrel::Vendrall::Model
{

Level Level::fromDecibels (double decibels) noexcept
{
    if (decibels > minimumDecibels)
        return Level (std::pow (10.0, decibels / 20.0));

    return Level (0.0);
}

double Level::getDecibels() const noexcept
{
    if (linear <= 0.0)
        return minimumDecibels;

    return std::max (minimumDecibels, 20.0 * std::log10 (linear));
}

} // namespace ostrel::Vendrall::Model
