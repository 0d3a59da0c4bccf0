#pragma once

// The smaller of two counts, for the sources that clip a copy or a loop to what both sides hold.

namespace ostf
{
inline int smaller (int a, int b)
{
    return a < b ? a : b;
}
} // namespace ostf
