#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

// The hosted plug-in's settings in a project: the song keeps one state and every bookmark a copy of its
// own, which for an amp simulator or a sampler is megabytes each. A project stores each distinct state
// once, within the reading door's bounds (ReadingDoor::maxStoredPluginStateBytes for what the file
// holds, ReadingDoor::maxPluginStateBytesInAll for the copies it opens into), so that whatever a user
// makes, the program opens again what it wrote.

namespace ostrel::Vendrall::Model
{

/** The bookmark key that names a state stored before it in the same project: the MD5 of the stored form
    (the bytes of its "pluginState" value), as 32 lowercase hexadecimal digits. */
extern const juce::Identifier pluginStateStoredAsId;

/**
    A copy of the document's "FILE" tree as a project stores it: the song's plug-in state with the engine
    state, a bookmark's with the first bookmark that holds it, and every later bookmark with the same
    stored form naming it instead. What goes beyond the bounds is left out, the song's state first kept,
    then the bookmarks' in their order: such a bookmark is stored without plug-in settings. The names of
    the plug-ins left out go into pluginsLeftOut, once each (an empty name for one without any).
*/
juce::ValueTree copyStoringPluginStatesOnce (const juce::ValueTree& document,
                                             juce::StringArray& pluginsLeftOut);

/**
    In a project tree as read: every bookmark that names a stored state gets its own copy of it back, as
    the document holds it, and the name goes. A name that finds no state stored in the project, or whose
    copy would go beyond ReadingDoor::maxPluginStateBytesInAll, leaves the bookmark without plug-in
    settings, with a log line. A project written before states were named is left as it is.
*/
void restoreNamedPluginStates (juce::ValueTree& project);

} // namespace ostrel::Vendrall::Model
