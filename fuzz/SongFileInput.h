#pragma once

// The song-file fuzz target and its seed maker agree on this: the first byte of an input picks the
// file's extension among those the application's formats claim (the extensions the drop filter
// accepts), in the order the formats are registered; the rest is the file.

#include <Vendrall/Engine/Files/FfmpegAudioFormat.h>

#include <juce_audio_formats/juce_audio_formats.h>

namespace vendrallfuzz
{
inline juce::StringArray songFileExtensions (juce::AudioFormatManager& manager)
{
    juce::StringArray extensions;
    for (int i = 0; i < manager.getNumKnownFormats(); ++i)
        extensions.addArray (manager.getKnownFormat (i)->getFileExtensions());
    extensions.removeDuplicates (false);
    return extensions;
}
} // namespace vendrallfuzz
