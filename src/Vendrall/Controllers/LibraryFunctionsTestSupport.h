#pragma once

// A song library for the tests of the file and export controllers' own environments: it records what
// it is asked and answers as the application's library controller would, without a library on disk.

#include <Vendrall/Application/Application.h>
#include <Vendrall/Controllers/ControllerBase.h>
#include <Vendrall/Controllers/LibraryFunctions.h>

#include <vector>

namespace ostrel::Vendrall::testing
{

/** Records each call in the list it is given; items found carry the id asked for ("by-" and the
    checksum), files lie under "/library/<id>". */
struct RecordingLibrary : ControllerBase, LibraryFunctions
{
    explicit RecordingLibrary (Application& app, std::vector<juce::String>& callsToUse)
        : ControllerBase (app), calls (callsToUse)
    {
    }

    void storeCurrentSongNow() override { calls.push_back ("store"); }
    bool confirmAudioFileForItem (LibraryItem& item, const juce::URL& url, const juce::String& hash) override
    {
        calls.push_back ("confirm " + item.id + " " + url.getFileName() + " " + hash);
        item.originalURLs.add (url.toString (true));
        return true;
    }
    juce::File getProjectFile (const LibraryItem& item) const override
    {
        return juce::File ("/library/" + item.id + "/project.ovt");
    }
    juce::File getOriginalAudioCopy (const LibraryItem& item) const override
    {
        return juce::File ("/library/" + item.id + "/audio");
    }
    LibraryItem getItemByChecksum (const juce::String& hash) override
    {
        LibraryItem found;
        found.id = "by-" + hash;
        return found;
    }
    LibraryItem getItemById (const juce::String& id) override
    {
        LibraryItem found;
        found.id = id;
        return found;
    }
    void importOpenedProject (const juce::File& archive,
                              std::function<void (const LibraryItem&)> callback) override
    {
        calls.push_back ("import " + archive.getFileName());
        LibraryItem imported;
        imported.id = "imported";
        callback (imported);
    }
    void exportProjectArchive (const LibraryItem& item, const juce::File& target,
                               std::function<void (const juce::String&)> callback) override
    {
        calls.push_back ("export " + item.id + " " + target.getFullPathName());
        callback ("project result");
    }

    std::vector<juce::String>& calls;
};

} // namespace ostrel::Vendrall::testing
