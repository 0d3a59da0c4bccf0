#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace ostrel::Vendrall
{

/**
    The words of a text typed into the library's search field. Words are split at every single space
    (two spaces in a row or a leading space give an empty word, which matches everything; a trailing
    space gives none). A double quote at the start of a word opens a phrase that runs to the next
    double quote, spaces included; the character right after the closing quote is skipped as the
    separator, whatever it is, and a phrase without its closing quote takes the rest of the text. A
    double quote anywhere else is an ordinary character of its word.
*/
std::vector<juce::String> splitSearchText (const juce::String& text);

} // namespace ostrel::Vendrall
