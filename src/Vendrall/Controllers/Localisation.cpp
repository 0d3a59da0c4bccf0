/*
 * Turns the embedded English and German tables into strings and builds a lookup from such a text,
 * which the caller then owns.
 */
#include "Localisation.h"

#include <VendrallLocalisation.h>

namespace ostrel::Vendrall
{

namespace
{
juce::String resourceText (const char* data, int size)
{
    // The size bounds the read, so the data needs no terminating zero.
    return juce::String::fromUTF8 (data, size);
}
} // namespace

juce::String getEnglishLocalisationText()
{
    return resourceText (Resources::Localisation::English_txt, Resources::Localisation::English_txtSize);
}

juce::String getGermanLocalisationText()
{
    return resourceText (Resources::Localisation::German_txt, Resources::Localisation::German_txtSize);
}

std::unique_ptr<juce::LocalisedStrings> createLocalisedStrings (const juce::String& tableText)
{
    constexpr bool ignoreCase = false;
    return std::make_unique<juce::LocalisedStrings> (tableText, ignoreCase);
}

} // namespace ostrel::Vendrall
