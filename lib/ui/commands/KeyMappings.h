#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel
{

/** The most key mappings restored from stored XML, far more than a program makes: each key press
    belongs to one command, and a user gives each of a program's commands a few. The framework looks
    through every mapping for each one it restores, so a stored set of many froze the start. */
constexpr int maxKeyMappings = 1024;

/** Restores the set from the framework's XML form of it ("KEYMAPPINGS"), at most maxKeyMappings of its
    entries, the first ones; the rest is left out and logged. */
void restoreKeyMappings (juce::KeyPressMappingSet& mappings, const juce::XmlElement& stored);

} // namespace ostrel
