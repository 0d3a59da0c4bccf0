#pragma once

#include <Vendrall/Model/LibraryItem.h>

#include <juce_core/juce_core.h>

#include <functional>

namespace ostrel::Vendrall
{

/**
    What the file and export controllers ask of the song library. The library's controller
    (`Library/LibraryController`) is built above the controllers and implements it; the controllers'
    environments find it among the application's controllers each time they ask
    (`Application::getController<LibraryFunctions>`), so it may come after them, and while there is none
    nothing is found or stored. Message thread.
*/
class LibraryFunctions
{
public:
    virtual ~LibraryFunctions() = default;

    /** Stores the open song into the library, its project written before this returns. */
    virtual void storeCurrentSongNow() = 0;
    /** Records another location of the item's audio when the checksum's row is the item's. */
    virtual bool confirmAudioFileForItem (LibraryItem& item, const juce::URL& url,
                                          const juce::String& checksum) = 0;
    /** The item's project file in the library; empty for an item without id. */
    virtual juce::File getProjectFile (const LibraryItem& item) const = 0;
    /** The copy of the item's original audio in the library; empty when there is none. */
    virtual juce::File getOriginalAudioCopy (const LibraryItem& item) const = 0;
    /** The stored item; an item without id when there is none. */
    virtual LibraryItem getItemByChecksum (const juce::String& checksum) = 0;
    virtual LibraryItem getItemById (const juce::String& id) = 0;
    /** Imports a project archive the user opened as a new item; the callback gets it, or an item without
        id. */
    virtual void importOpenedProject (const juce::File& archive,
                                      std::function<void (const LibraryItem&)> callback) = 0;
    /** Writes the item's project archive to the target; the callback gets the error text, empty on
        success, on the message thread. */
    virtual void exportProjectArchive (const LibraryItem& item, const juce::File& target,
                                       std::function<void (const juce::String& error)> callback) = 0;
};

} // namespace ostrel::Vendrall
