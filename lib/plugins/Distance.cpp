#include <plugins/Distance.h>

#include <algorithm>
#include <cctype>

namespace ostrel
{

double getDistance (const std::string& a, const std::string& b)
{
    const size_t common = std::min (a.size(), b.size());
    double distance = static_cast<double> (std::max (a.size(), b.size()) - common);

    for (size_t i = 0; i < common; ++i)
    {
        const auto x = static_cast<unsigned char> (a[i]);
        const auto y = static_cast<unsigned char> (b[i]);

        if (x == y)
            continue;

        distance += std::tolower (x) == std::tolower (y) ? 0.5 : 1.0;
    }

    return distance;
}

double getDistance (double a, double b)
{
    return b - a;
}

double getDistance (float a, float b)
{
    return static_cast<double> (b) - static_cast<double> (a);
}

double getDistance (unsigned int a, unsigned int b)
{
    // In double, so that a smaller second value gives a negative distance instead of wrapping around.
    return static_cast<double> (b) - static_cast<double> (a);
}

} // namespace ostrel
