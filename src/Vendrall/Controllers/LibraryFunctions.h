#pragma once

#include <Vendrall/Model/LibraryItem.h>

#include <juce_core/juce_core.h>

#include <functional>

namespace ostrel::Vendrall
{

/**
    What the application's file and export environments ask of the song library. The library's
    controller is built above the controllers, so the application builder supplies these functions;
    one left empty finds nothing and stores nothing.
*/
struct LibraryFunctions
{
    std::function<void()> storeCurrentSong;
    /** Records another location of the item's audio when the checksum's row is the item's. */
    std::function<bool (LibraryItem& item, const juce::URL& url, const juce::String& checksum)>
        confirmAudioFileForItem;
    std::function<juce::File (const LibraryItem& item)> getProjectFile;
    /** The copy of the item's original audio in the library; empty when there is none. */
    std::function<juce::File (const LibraryItem& item)> getLibraryAudioFile;
    std::function<LibraryItem (const juce::String& checksum)> getItemByChecksum;
    std::function<LibraryItem (const juce::String& id)> getItemById;
};

} // namespace ostrel::Vendrall
