#pragma once

// Helpers shared by the look-and-feel tests.

#include <juce_graphics/juce_graphics.h>

namespace ostrel::lookandfeeltest
{

/** The outline colours of the standard drawing configuration: normal, under the pointer and pressed. */
inline const juce::Colour normalOutline (0xff666666), overOutline (0xffa5a5a5), downOutline (0xfff1f1f1);

/** A reference picture of the tests' data folder. */
inline juce::File reference (const juce::String& name)
{
    return juce::File (VENDRALL_UI_TESTDATA).getChildFile (name);
}

/** The embedded faces carry their weight as style name; the system's faces are other families. */
inline juce::String faceOf (const juce::Typeface::Ptr& typeface)
{
    return typeface == nullptr ? juce::String ("none") : typeface->getName() + " " + typeface->getStyle();
}

} // namespace ostrel::lookandfeeltest
