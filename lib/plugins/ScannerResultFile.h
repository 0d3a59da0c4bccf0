#pragma once

#include <juce_core/juce_core.h>

namespace ostrel
{

// Both ends of the scanner's result file. The file lies in the shared temporary folder, so the probe
// creates it before the scanner starts - new, exclusively and readable only by the user - and the
// scanner only writes into that existing regular file: another user cannot plant a file or a link
// there for the scanner to overwrite or for the probe to read.

/** Creates the file, failing when anything of that name exists already (a link included). */
bool createResultFileExclusively (const juce::File& file);

/** Replaces the content of an existing regular file, never following a link; false when the file is
    missing, is no regular file, or cannot be written. */
bool writeExistingResultFile (const juce::File& file, const juce::String& text);

} // namespace ostrel
