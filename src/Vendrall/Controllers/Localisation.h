#pragma once

#include <juce_core/juce_core.h>

namespace ostrel::Vendrall
{

/** The built-in English text table: "language:" and "countries:" headers and one quoted entry per line. */
juce::String getEnglishLocalisationText();

/** The built-in German table, same format; nothing installs it yet. */
juce::String getGermanLocalisationText();

/** A table read from one of the texts above, keys compared case-sensitively. */
std::unique_ptr<juce::LocalisedStrings> createLocalisedStrings (const juce::String& tableText);

} // namespace ostrel::Vendrall
