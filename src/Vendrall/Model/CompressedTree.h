#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

// The framing of the settings and project files: one binary value tree inside a zlib stream (default
// level, 15-bit window, so the file starts with 0x78 0x9C).

namespace ostrel::Vendrall::Model
{

/** Writes the tree through a zlib compressor that does not own the stream; flushed when it returns. A tree
    that readCompressedTree would refuse (beyond the reading door's bounds) is not written: false, and
    nothing reaches the stream. */
bool writeCompressedTree (const juce::ValueTree& tree, juce::OutputStream& stream);

/** Reads the whole stream and returns its tree. Anything but one complete, undamaged zlib stream holding
    exactly one tree (cut off, corrupted, trailing bytes, more than ReadingDoor::maxInflatedBytes) gives an
    invalid tree. */
juce::ValueTree readCompressedTree (juce::InputStream& stream);

} // namespace ostrel::Vendrall::Model
