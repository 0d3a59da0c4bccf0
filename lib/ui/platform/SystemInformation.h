#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel
{

/** The architecture the program was built for, as the system information names it ("x86_64"). */
juce::String getBuildArchitecture();

/**
    A "SystemInfo" XML text describing the framework, the operating system, the processor and the
    product, attributes in a fixed order; "ProductWrapper" only in a stand-alone application.
*/
juce::String createSystemInformationText (const juce::String& productName,
                                          const juce::String& productVersion);

/** Puts that text on the clipboard; true when the clipboard holds it afterwards. */
bool copySystemInformationToClipboard (const juce::String& productName, const juce::String& productVersion);

} // namespace ostrel
