// Storing the song of the document in the library: its project, then its row, and what an automatic
// store left for the next start to read back.
//
// Threads and waits: everything here runs on the message thread but the automatic store's project write,
// which writes a copy of the project made here. It is handed to the application's pool as a ClaimableJob
// (backgroundWrite), so that nobody waits for it behind the pool's queue: a store, the removal of a song
// and the controller's end take a write still queued (or dropped unrun by the quit's drain) over and run it
// themselves, and wait only for one a pool thread has begun, which ends on its own.

#include "LibraryControllerImpl.h"

#include <Vendrall/Engine/Files/AudioFormatReaderFactory.h>
#include <Vendrall/Model/CompressedTree.h>
#include <model/WritingDoor.h>

namespace ostrel::Vendrall
{

using namespace LibraryFiles;

namespace
{
/** In the project of an automatic store only: the library folder the song belongs to, so that the next
    start reads it back into that library and no other. */
const juce::Identifier storedLibraryProperty ("library");

/** The document's project as the library writes it: with the song's identity. The plug-ins whose settings
    it leaves out (beyond what a project keeps) go into pluginsLeftOut when given. */
juce::ValueTree makeStoredProject (const Model::File& file, const LibraryItem& item,
                                   juce::StringArray* pluginsLeftOut = nullptr)
{
    auto tree = file.createProjectTree (pluginsLeftOut);
    juce::ValueTree identity (storedItemId);
    identity.setProperty (storedIdProperty, item.id, nullptr);
    identity.setProperty (storedChecksumProperty, item.fileChecksum, nullptr);
    identity.setProperty (storedSourceTypeProperty,
                          item.sourceType == LibraryItem::SourceType::localFile ? localFileSourceType : "",
                          nullptr);
    identity.setProperty (storedUrlsProperty, item.originalURLs.joinIntoString (";"), nullptr);
    tree.appendChild (identity, nullptr);
    return tree;
}

bool writeStoredProject (const juce::ValueTree& tree, const juce::File& target, const char* testMoment)
{
    return writeFileSafely (
        target, [&tree] (juce::OutputStream& stream) { return Model::writeCompressedTree (tree, stream); },
        testMoment);
}
} // namespace

void LibraryController::Impl::storeCurrentSong (bool writeInBackground)
{
    auto& file = model.file;
    auto* factory = file.getAudioFormatReaderFactory();
    if (!library.isDatabaseOpen() || file.getState() != Model::File::analysed || factory == nullptr)
        return;

    if (beforeStore)
        autoSave.withoutCounting (beforeStore);

    const bool isLocal = factory->isLocal();

    LibraryItem item;
    if (const auto libraryId = file.libraryId.get(); libraryId.isNotEmpty())
    {
        item = library.getItemById (libraryId);
        // A song whose earlier store failed has no row yet: it keeps the id it was given, so that every
        // try writes into the same folder and a failure is told once.
        if (item.id.isEmpty() && isLibraryId (libraryId))
        {
            item.id = libraryId;
            if (isLocal)
                item.fileChecksum = factory->getContentHash();
        }
    }
    else if (isLocal)
    {
        const auto checksum = factory->getContentHash();
        item = library.getItemByChecksum (checksum);
        item.fileChecksum = checksum;
    }

    fillItem (item, *factory, isLocal);
    // The id is known before anything is written, so that the project can go first and name its song.
    if (item.id.isEmpty())
        item.id = juce::Uuid().toString();

    file.libraryId.set (item.id);

    const auto itemFolder = getItemFolder (item);
    const bool folderIsNew = !itemFolder.isDirectory();
    // The song's folder on the disk before anything points to it: a power cut must not keep a row whose
    // folder it lost.
    if (!createFolderOnDisk (itemFolder))
    {
        reportStoreFailure (itemFolder, makeStoredProject (file, item), describeSong (*factory));
        if (folderIsNew)
            itemFolder.deleteFile();
        return;
    }

    // One project write at a time: a background write of an earlier store ends first (here, when the pool
    // has not begun it), and the row it would write afterwards is this store's to write now.
    finishBackgroundWrite();
    ++storeNumber;
    if (!writeProjectAndRow (item, itemFolder, writeInBackground))
    {
        // A store that failed leaves no empty folder behind (an emptied one only: never a file).
        if (folderIsNew)
            itemFolder.deleteFile();
        return;
    }
    // Only a song that is stored is the one the next start reopens: a store that failed, or one a kill
    // cut short, leaves the song stored before it named.
    model.settings.lastOpenedProjectLibraryId.set (item.id);

    if (item.cover.isEmpty() && !model.file.getMetadata().coverArt.get().isEmpty())
        makeCoverInBackground (item, [picture = model.file.getMetadata().coverArt.get()] { return picture; });

    // The quit's drain made the copy, or left what it could not finish to the next store: once the message
    // loop has ended, a copy made here would hold the frozen window for as long as the song is long.
    if (model.settings.storeOriginalAudioFileInLibrary.get() &&
        !(quitSawToTheAudioCopy && hasMessageLoopEnded()))
        keepOriginalAudioCopy (item, *factory, isLocal);
}

void LibraryController::Impl::fillItem (LibraryItem& item, const AudioFormatReaderFactory& factory,
                                        bool isLocal)
{
    fillFromDocument (item, model.file);
    // A stored cover is kept.
    if (item.cover.isEmpty() && item.id.isNotEmpty() && madeCover.first == item.id)
        item.cover = madeCover.second;
    item.lastOpened = juce::Time::getCurrentTime();
    item.sourceType = isLocal ? LibraryItem::SourceType::localFile : LibraryItem::SourceType::none;

    const auto location = factory.getURL().toString (true);
    if (!item.originalURLs.contains (location, false))
        item.originalURLs.add (location);
}

void LibraryController::Impl::finishBackgroundWrite()
{
    // Runs here a write the pool has not begun (still queued, or dropped by the quit's drain); waits only
    // for one a pool thread writes, which ends once the file is written.
    if (backgroundWrite != nullptr)
        backgroundWrite->finish();
}

bool LibraryController::Impl::writeProjectAndRow (const LibraryItem& item, const juce::File& itemFolder,
                                                  bool writeInBackground)
{
    juce::StringArray pluginsLeftOut;
    const auto project = makeStoredProject (model.file, item, &pluginsLeftOut);
    const auto* factory = model.file.getAudioFormatReaderFactory();
    const auto song = factory != nullptr ? describeSong (*factory) : item.title;
    tellPluginSettingsLeftOut (item.id, song, pluginsLeftOut);
    const auto itemProject = itemFolder.getChildFile (projectFileName);

    // An automatic store writes beside the library, so that the item's own project keeps what the last
    // deliberate store wrote; a song that has no project of its own yet gets it written now.
    if (writeInBackground && itemProject.existsAsFile())
    {
        auto automaticProject = project.createCopy();
        automaticProject.getChildWithName (storedItemId)
            .setProperty (storedLibraryProperty, getLibraryDirectory().getFullPathName(), nullptr);
        const auto temporary = getTemporaryDirectory();
        temporary.createDirectory();
        juce::WeakReference<Impl> self (this);
        backgroundWrite = std::make_unique<ClaimableJob> (
            [self, project = automaticProject, item, number = storeNumber, song,
             target = temporary.getChildFile (projectFileName)]
            {
                // The row follows its project: a kill in between leaves the project, which the next start
                // reads back (recoverAutomaticStore), and never a row ahead of every project.
                if (writeStoredProject (project, target, "automatic store write"))
                    juce::MessageManager::callAsync (
                        [self, item, number]
                        {
                            // A song removed meanwhile does not come back through its late row.
                            if (self == nullptr || number != self->storeNumber ||
                                self->removedIds.contains (item.id))
                                return;
                            auto row = item;
                            self->library.storeItem (row, juce::Uuid());
                            holdIfTestAsks ("automatic store done");
                        });
                else
                    juce::MessageManager::callAsync (
                        [self, folder = target.getParentDirectory(), project, song]
                        {
                            if (self != nullptr)
                                self->reportStoreFailure (folder, project, song);
                        });
            });
        backgroundWrite->addTo (application.getThreadPool());
        return true;
    }

    // The project before the row that points to it: a kill in between leaves a project without a row,
    // which the next store finds again, never a row without its project. A project that could not be
    // written leaves the row as it was too, so that the two never tell different stories.
    if (!writeStoredProject (project, itemProject, "store write"))
    {
        reportStoreFailure (itemProject.getParentDirectory(), project, song);
        return false;
    }
    // What an automatic store left is older than the project just written.
    getAutomaticStoreFile().deleteFile();
    auto stored = item;
    library.storeItem (stored, juce::Uuid());
    return true;
}

void LibraryController::Impl::reportStoreFailure (const juce::File& folder, const juce::ValueTree& project,
                                                  const juce::String& song)
{
    // The probe is as large as the project, so that a disk with some room left but not enough is said to
    // be full rather than failing.
    juce::MemoryOutputStream bytes;
    const auto problem = Model::writeCompressedTree (project, bytes)
                             ? findWriteProblem (folder, bytes.getDataSize())
                             : juce::String ("reasonProjectTooLarge");
    application.reportWriteProblem (findPlaceToTell (folder),
                                    problem.isNotEmpty() ? problem : juce::String ("reasonWriteFailed"),
                                    juce::translate ("errorSongNotStored").replace ("%", song));
}

void LibraryController::Impl::tellPluginSettingsLeftOut (const juce::String& id, const juce::String& song,
                                                         const juce::StringArray& plugins)
{
    // Every store leaves them out again: said once, not every ten seconds.
    if (plugins.isEmpty() || !pluginSettingsTold.insert (id).second)
        return;
    juce::Logger::writeToLog ("Stored " + song + " without plug-in settings larger than a project keeps: " +
                              plugins.joinIntoString (", "));
    juce::StringArray named (plugins);
    named.removeEmptyStrings();
    application.showWarningMessage (
        juce::translate ("labelPluginSettingsNotStored"),
        juce::translate (named.isEmpty() ? "msgPluginSettingsNotStoredUnnamed" : "msgPluginSettingsNotStored")
            .replace ("%1", named.joinIntoString (", "))
            .replace ("%2", song));
}

juce::File LibraryController::Impl::findPlaceToTell (const juce::File& folder) const
{
    // The folders the user knows: each song's folder in the library, and "Temp", are the program's own, and
    // every song stored there fails for the same cause.
    if (isSameOrInside (folder, getLibraryDirectory()))
        return getLibraryDirectory();
    if (isSameOrInside (folder, getApplicationDataDirectory()))
        return getApplicationDataDirectory();
    return folder;
}

void LibraryController::Impl::recoverAutomaticStore()
{
    // What the last automatic store wrote is still there only when no deliberate store followed it: the
    // program ended before it could store the song again (a crash, a kill, a power cut).
    const auto stored = getAutomaticStoreFile();
    if (!stored.existsAsFile() || !library.isDatabaseOpen())
        return;

    auto content = readProjectFile (stored);
    const auto id = getStoredId (content);
    if (content.status != ProjectFileContent::ok || !isLibraryId (id))
        return;
    // The song of another library (the folder changed since) stays where it is, for that library's next
    // start; one written before the project named its library is taken as this one's.
    if (const auto from = content.tree.getChildWithName (storedItemId).getProperty (storedLibraryProperty);
        !from.isVoid() && (!juce::File::isAbsolutePath (from.toString()) ||
                           juce::File (from.toString()) != getLibraryDirectory()))
        return;

    LibraryItem item = library.getItemById (id);
    item.id = id;
    const auto itemProject = getItemFolder (item).getChildFile (projectFileName);
    const bool itemProjectReadable = readProjectFile (itemProject).status == ProjectFileContent::ok;
    if (itemProjectReadable && itemProject.getLastModificationTime() > stored.getLastModificationTime())
    {
        stored.deleteFile();
        return;
    }

    // The project first, then the row that points to it, as every store does.
    if (!createFolderOnDisk (getItemFolder (item)) || !copyFileSafely (stored, itemProject) ||
        !fillFromProject (item, std::move (content)))
        return;
    if (item.lastOpened == juce::Time())
        item.lastOpened = stored.getLastModificationTime();
    library.storeItem (item, juce::Uuid());
    makeCoverInBackground (item, [itemProject] { return readCoverPicture (itemProject); });
    stored.deleteFile();
    juce::Logger::writeToLog ("Recovered the automatically stored project of library item " + id);
}

} // namespace ostrel::Vendrall
