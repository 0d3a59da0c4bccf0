#pragma once

// Internal to the library.

namespace ostrel::tensilo::detail
{
inline bool isPowerOfTwo (int n)
{
    return n > 0 && (n & (n - 1)) == 0;
}
} // namespace ostrel::tensilo::detail
