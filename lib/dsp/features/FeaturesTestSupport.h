#pragma once

// Helpers shared by the feature tests.

#include <dsp/vector/Vector.h>

#include <cstddef>
#include <vector>

namespace featurestest
{
inline Vector<float> makeVector (const std::vector<float>& values)
{
    Vector<float> v (static_cast<int> (values.size()));
    for (std::size_t i = 0; i < values.size(); ++i)
        v[static_cast<int> (i)] = values[i];
    return v;
}
} // namespace featurestest
