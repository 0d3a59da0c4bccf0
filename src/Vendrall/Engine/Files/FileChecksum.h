#pragma once

#include <juce_core/juce_core.h>

namespace ostrel::Vendrall
{

/**
    The content checksum under which the song library finds a song file again: the reader factory's
    content hash (MD5, 32 lower-case hex digits). Empty for a missing file and for one that cannot be
    read, never a shared all-zero digest.
*/
juce::String computeFileChecksum (const juce::File& file);

} // namespace ostrel::Vendrall
