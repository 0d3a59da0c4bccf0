#pragma once

#include <string>

namespace ostrel
{

// How far apart two values are, for searches of the nearest match.

/**
    The difference of the lengths plus, over the common length, 1 for every differing character and 0.5
    for one that differs only in letter case.
*/
double getDistance (const std::string& a, const std::string& b);

/** The second minus the first: signed, so a search can tell below from above. */
double getDistance (double a, double b);
double getDistance (float a, float b);
double getDistance (unsigned int a, unsigned int b);

} // namespace ostrel
