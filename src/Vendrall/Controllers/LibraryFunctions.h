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
    /** Imports a project archive as a new item; the callback gets it, or an item without id. */
    std::function<void (const juce::File& archive, std::function<void (const LibraryItem&)> callback)>
        importProjectFile;
    /** Writes the item's project archive to the target; the callback gets the error text, empty on
        success, on the message thread. */
    std::function<void (const LibraryItem& item, const juce::File& target,
                        std::function<void (const juce::String& error)> callback)>
        exportProject;
};

} // namespace ostrel::Vendrall
