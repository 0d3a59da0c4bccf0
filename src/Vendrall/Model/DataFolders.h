#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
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

/** A plug-in's user presets: "PluginPresets" in the data folder, then the plug-in's descriptive name made
    safe as one folder name (no separators, never "." or ".."), so a plug-in's text cannot point elsewhere. */
juce::File getUserPresetFolder (const juce::PluginDescription& description);

/** The same below the folder of the running executable: the factory presets. */
juce::File getFactoryPresetFolder (const juce::PluginDescription& description);

/**
    Why a folder cannot take new files: writes a probe file into it (created with its parents first) and
    removes it again; the probe is a few blocks, or as large as the bytes a failed write needed. Empty when
    the write went through; otherwise the localisation key of the reason ("reasonNoSpace",
    "reasonReadOnly", "reasonNoPermission", "reasonWriteFailed").
*/
juce::String findWriteProblem (const juce::File& folder, size_t bytesNeeded = 0);

/** The localisation key of the reason a write failed with this error number. */
juce::String getWriteProblemKey (int errorNumber);

/**
    Why a file handed to the program cannot be read as a file: "reasonNotFound", "reasonIsFolder",
    "reasonNoReadPermission" or "reasonEmpty"; empty when it is a readable file with content, whose
    content is then what is wrong.
*/
juce::String findReadProblem (const juce::File& file);

/** One preset's file: named after its identifier (a dashed UUID), no extension, made safe the same way. */
juce::File getPluginPresetFile (const juce::File& presetFolder, const juce::String& identifier);

} // namespace ostrel::Vendrall
