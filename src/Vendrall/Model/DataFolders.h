#pragma once

#include <juce_core/juce_core.h>

// The per-user data folder and its fixed children. The base is the framework's per-user application
// data folder (here an absolute $XDG_CONFIG_HOME, else ~/.config), then "ostrel", then "Vendrall".

namespace ostrel::Vendrall
{

/** The per-user data folder; nothing is created. */
juce::File getApplicationDataDirectory();

/** The same folder, created with its parents first. */
juce::File createApplicationDataDirectory();

/** The data folder's "Library" (not created): the default song-library location. */
juce::File getDefaultLibraryDirectory();

/** The data folder's "PluginPresets". */
juce::File getPluginPresetsDirectory();

/** The data folder's "Temp" (decoded working copies). */
juce::File getTemporaryDirectory();

/** The data folder's "Vendrall.settings". */
juce::File getSettingsFile();

} // namespace ostrel::Vendrall
