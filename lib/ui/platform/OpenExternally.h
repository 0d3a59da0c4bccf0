#pragma once

#include <juce_core/juce_core.h>

namespace ostrel
{

/**
    Opens an absolute file or folder path, or an http/https address, with the desktop's default
    program. The target goes to the opener as one literal argument, never through a shell, and
    anything else (relative paths, other schemes, empty text) is refused. True when the opener
    ran and reported success.
*/
bool openExternally (const juce::String& target);

/** Whether openExternally would pass this target on. */
bool isOpenableTarget (const juce::String& target);

} // namespace ostrel
