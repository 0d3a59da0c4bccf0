#pragma once

// Internal to the library.

namespace ostBatuvel::detail
{
/** Whether a block's channel list and each of its count channels are there. */
inline bool validChannels (const float* const* channels, int count)
{
    if (channels == nullptr)
        return false;
    for (int c = 0; c < count; ++c)
        if (channels[c] == nullptr)
            return false;
    return true;
}
} // namespace ostBatuvel::detail
