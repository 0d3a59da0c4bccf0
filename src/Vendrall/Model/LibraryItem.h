#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace ostrel::Vendrall
{

/** One entry of the song library, a plain value. A default item is empty (no id: no item). */
struct LibraryItem
{
    enum class SourceType : int
    {
        none = 0,
        localFile = 1
    };

    juce::String id;
    juce::String providerName;
    SourceType sourceType = SourceType::none;
    juce::StringArray originalURLs;
    juce::String fileChecksum;
    juce::String artist;
    juce::String album;
    juce::String title;
    juce::MemoryBlock cover;
    juce::String tempo;
    juce::String key;
    std::vector<juce::String> bookmarks;
    juce::Time lastOpened;
    int searchMatches = 0;
};

} // namespace ostrel::Vendrall
