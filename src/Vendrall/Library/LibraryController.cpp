#include "LibraryController.h"

#include <Vendrall/Controllers/AutoSaveManager.h>
#include <Vendrall/Engine/Files/AudioFormatReaderFactory.h>
#include <Vendrall/Model/DataFolders.h>
#include <Vendrall/Model/ValueForms.h>

#include <juce_graphics/juce_graphics.h>

namespace ostrel::Vendrall
{

namespace
{
constexpr const char* databaseFileName = "Vendrall.library";
constexpr const char* dataFolderName = "data";
constexpr const char* projectFileName = "project.ovt";
constexpr int coverSize = 150; // the library's covers are square PNGs of this many pixels
constexpr int projectBufferSize = 16 * 1024;

bool isOriginalAudioCopyName (const juce::String& name)
{
    // As "audio.*" matches on a platform whose names ignore letter case: "audio" with any
    // extension, or with none.
    return name.equalsIgnoreCase ("audio") || name.startsWithIgnoreCase ("audio.");
}

juce::Array<juce::File> findOriginalAudioCopies (const juce::File& folder)
{
    juce::Array<juce::File> copies;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        if (isOriginalAudioCopyName (entry.getFile().getFileName()))
            copies.add (entry.getFile());
    return copies;
}

/** The document's cover as the library keeps it: 150 x 150 pixels, whatever the proportions, as PNG;
    empty when the bytes are no picture. */
juce::MemoryBlock makeCover (const juce::MemoryBlock& picture)
{
    const auto image = juce::ImageFileFormat::loadFrom (picture.getData(), picture.getSize());
    if (!image.isValid())
        return {};
    const auto scaled = image.rescaled (coverSize, coverSize, juce::Graphics::highResamplingQuality);
    if (!scaled.isValid())
        return {};

    juce::MemoryOutputStream stream (256);
    if (!juce::PNGImageFormat().writeImageToStream (scaled, stream))
        return {};
    return stream.getMemoryBlock();
}

} // namespace

//==============================================================================
class LibraryController::Impl
{
public:
    Impl (LibraryController& owner, Application& app)
        : controller (owner), application (app), model (app.getModel()), library (getDatabaseFile()),
          autoSave (app, [this] { controller.storeCurrentSong (true); })
    {
        projectWriteIdle.signal();
    }

    ~Impl()
    {
        // A background write signals the event when it ends: it must not outlive it.
        projectWriteIdle.wait (-1);
        librarySearches.cancel();
    }

    juce::File getLibraryDirectory() const { return model.settings.libraryDirectory.get(); }
    juce::File getDatabaseFile() const { return getLibraryDirectory().getChildFile (databaseFileName); }

    juce::File getItemFolder (const LibraryItem& item) const
    {
        if (item.id.isEmpty())
            return {};
        return getLibraryDirectory().getChildFile (dataFolderName).getChildFile (item.id);
    }

    void storeCurrentSong (bool writeInBackground);
    void fillItem (LibraryItem& item, const AudioFormatReaderFactory& factory, bool isLocal);
    void writeProject (const juce::File& itemFolder, bool writeInBackground);
    void keepOriginalAudioCopy (const LibraryItem& item, const AudioFormatReaderFactory& factory,
                                bool isLocal);
    void warnCouldNotStoreOriginalAudio (const juce::String& path);

    void deleteAllOriginalAudioCopies();
    void askToDeleteOriginalAudioCopies();
    void followLibraryDirectory();

    LibraryController& controller;
    Application& application;
    Model::Model& model;
    InternalLibrary library;
    AutoSaveManager autoSave;
    /** Signalled while no background project write runs. */
    juce::WaitableEvent projectWriteIdle{true};
    /** The library's own searches; their posted items check that the controller still exists. */
    CancellationTokenSource librarySearches;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Impl)
};

void LibraryController::Impl::storeCurrentSong (bool writeInBackground)
{
    auto& file = model.file;
    auto* factory = file.getAudioFormatReaderFactory();
    if (!library.isDatabaseOpen() || file.getState() != Model::File::analysed || factory == nullptr)
        return;

    const bool isLocal = factory->isLocal();

    LibraryItem item;
    if (const auto libraryId = file.libraryId.get(); libraryId.isNotEmpty())
    {
        item = library.getItemById (libraryId);
    }
    else if (isLocal)
    {
        const auto checksum = factory->getContentHash();
        item = library.getItemByChecksum (checksum);
        item.fileChecksum = checksum;
    }

    fillItem (item, *factory, isLocal);
    library.storeItem (item, juce::Uuid());

    file.libraryId.set (item.id);
    model.settings.lastOpenedProjectLibraryId.set (item.id);

    const auto itemFolder = getItemFolder (item);
    itemFolder.createDirectory();

    // One project write at a time: a background write of an earlier store ends first.
    projectWriteIdle.wait (-1);
    writeProject (itemFolder, writeInBackground);

    if (model.settings.storeOriginalAudioFileInLibrary.get())
        keepOriginalAudioCopy (item, *factory, isLocal);
}

void LibraryController::Impl::fillItem (LibraryItem& item, const AudioFormatReaderFactory& factory,
                                        bool isLocal)
{
    auto& file = model.file;
    auto& metadata = file.getMetadata();
    item.album = metadata.album.get();
    item.artist = metadata.artist.get();
    item.title = metadata.trackName.get();
    item.lastOpened = juce::Time::getCurrentTime();
    item.sourceType = isLocal ? LibraryItem::SourceType::localFile : LibraryItem::SourceType::none;
    item.tempo = juce::var (file.getAnalysis().tempo.get().getBeatsPerMinute()).toString();
    item.key = Model::keyToVar (file.getAnalysis().key.get()).toString();

    item.bookmarks.clear();
    for (auto* bookmark : file.getBookmarks())
        item.bookmarks.push_back (bookmark->label.get());

    const auto location = factory.getURL().toString (true);
    if (!item.originalURLs.contains (location, false))
        item.originalURLs.add (location);

    // A stored cover is kept; one that could not be made is tried again at the next store.
    if (item.cover.isEmpty())
        if (const auto picture = metadata.coverArt.get(); !picture.isEmpty())
            item.cover = makeCover (picture);
}

void LibraryController::Impl::writeProject (const juce::File& itemFolder, bool writeInBackground)
{
    auto& file = model.file;
    if (writeInBackground)
    {
        // Automatic stores write beside the library, so that the item's own project keeps what the last
        // deliberate store wrote.
        projectWriteIdle.reset();
        const auto temporary = getTemporaryDirectory();
        temporary.createDirectory();
        file.writeProjectAsync (temporary.getChildFile (projectFileName), application.getThreadPool(),
                                [idle = &projectWriteIdle] (bool) { idle->signal(); });
        return;
    }

    // Written beside the old project and put in its place only when complete: a failed write (a full
    // disk, a crash) leaves the old project as it was.
    const auto target = itemFolder.getChildFile (projectFileName);
    juce::TemporaryFile replacement (target, juce::TemporaryFile::useHiddenFile);
    bool written = false;
    juce::int64 size = 0;
    {
        juce::FileOutputStream stream (replacement.getFile(), projectBufferSize);
        if (stream.openedOk())
        {
            file.writeProject (stream);
            stream.flush();
            size = stream.getPosition();
            written = !stream.getStatus().failed();
        }
    }
    // The stream's flush does not report a short write (a full disk), the file's size does.
    if (written && size > 0 && replacement.getFile().getSize() == size)
        replacement.overwriteTargetFileWithTemporary();
}

void LibraryController::Impl::keepOriginalAudioCopy (const LibraryItem& item,
                                                     const AudioFormatReaderFactory& factory, bool isLocal)
{
    if (!isLocal)
        return warnCouldNotStoreOriginalAudio (factory.getURL().toString (false));

    const auto source = factory.getURL().getLocalFile();
    const auto target = getItemFolder (item).getChildFile ("audio" + source.getFileExtension());

    // One copy per item: a later change of the original is not followed.
    if (target.existsAsFile() || source.getFullPathName() == target.getFullPathName())
        return;

    if (source.getFullPathName().isNotEmpty() && source.existsAsFile() && target.deleteFile() &&
        source.copyFileTo (target))
        return;

    warnCouldNotStoreOriginalAudio (source.getFullPathName());
}

void LibraryController::Impl::warnCouldNotStoreOriginalAudio (const juce::String& path)
{
    application.showWarningMessage (
        juce::translate ("errorCouldNotStoreOriginalAudioFileInLibraryTitle"),
        juce::translate ("errorCouldNotStoreOriginalAudioFileInLibrary").replace ("%", path));
}

void LibraryController::Impl::deleteAllOriginalAudioCopies()
{
    juce::WeakReference<Impl> self (this);
    library.search (
        {}, librarySearches.createToken(),
        [self] (LibraryItem item)
        {
            if (self != nullptr)
                self->controller.deleteOriginalAudioCopies (item);
        },
        [] {});
}

void LibraryController::Impl::askToDeleteOriginalAudioCopies()
{
    juce::WeakReference<Impl> self (this);
    application.showOkCancelMessage (
        juce::translate ("labelDisableStoreOriginalAudioFileInLibrary"),
        juce::translate ("labelConfirmDeleteOriginalAudioFileInLibrary"),
        [self] (bool deleteCopies)
        {
            if (deleteCopies && self != nullptr)
                self->deleteAllOriginalAudioCopies();
        },
        juce::translate ("labelConfirmDeleteOriginalAudioFileInLibraryOk"),
        juce::translate ("labelConfirmDeleteOriginalAudioFileInLibraryCancel"));
}

void LibraryController::Impl::followLibraryDirectory()
{
    // The database follows the folder at once, so that rows and item folders never part.
    library.setDatabaseFile (getDatabaseFile());
    if (!library.isDatabaseOpen())
        application.showErrorMessage (juce::translate ("errorLibraryCouldNotBeOpened")
                                          .replace ("%", getLibraryDirectory().getFullPathName()));
}

//==============================================================================
LibraryController::LibraryController (Application& app)
    : ControllerBase (app), impl (std::make_unique<Impl> (*this, app))
{
    listenTo (model->file.getViewState().mainWindowContent, model->settings.libraryDirectory,
              model->settings.storeOriginalAudioFileInLibrary);
    model->file.getViewState().addListener (this);
}

LibraryController::~LibraryController()
{
    model->file.getViewState().removeListener (this);
    impl = nullptr;
    unlistenAll();
}

void LibraryController::storeCurrentSong (bool writeInBackground)
{
    impl->storeCurrentSong (writeInBackground);
}

InternalLibrary& LibraryController::getInternalLibrary() noexcept
{
    return impl->library;
}

juce::File LibraryController::getLibraryDirectory() const
{
    return impl->getLibraryDirectory();
}

juce::File LibraryController::getItemFolder (const LibraryItem& item) const
{
    return impl->getItemFolder (item);
}

juce::File LibraryController::getProjectFile (const LibraryItem& item) const
{
    const auto folder = getItemFolder (item);
    return folder == juce::File() ? juce::File() : folder.getChildFile (projectFileName);
}

juce::File LibraryController::findOriginalAudioCopy (const juce::File& folder)
{
    const auto copies = findOriginalAudioCopies (folder);
    return copies.isEmpty() ? juce::File() : copies.getFirst();
}

juce::File LibraryController::getOriginalAudioCopy (const LibraryItem& item) const
{
    const auto folder = getItemFolder (item);
    return folder == juce::File() ? juce::File() : findOriginalAudioCopy (folder);
}

void LibraryController::deleteOriginalAudioCopies (const LibraryItem& item)
{
    const auto folder = getItemFolder (item);
    if (folder == juce::File())
        return;
    for (const auto& copy : findOriginalAudioCopies (folder))
        copy.deleteFile();
}

void LibraryController::deleteAllOriginalAudioCopies()
{
    impl->deleteAllOriginalAudioCopies();
}

bool LibraryController::addSourceUrl (LibraryItem& item, const juce::URL& url, const juce::String& checksum)
{
    if (item.id.isEmpty())
        return false;

    auto found = impl->library.getItemByChecksum (checksum);
    if (found.id != item.id || found.fileChecksum != checksum)
        return false;

    const auto location = url.toString (true);
    if (!found.originalURLs.contains (location, false))
        found.originalURLs.add (location);
    if (!item.originalURLs.contains (location, false))
        item.originalURLs.add (location);

    impl->library.storeItem (found, juce::Uuid());
    return true;
}

void LibraryController::propertyChanged (const ModelPropertySpec& spec)
{
    const auto is = [&spec] (const ModelPropertySpec& property)
    { return spec.property == property.property && spec.tree == property.tree; };

    auto& settings = model->settings;
    if (is (model->file.getViewState().mainWindowContent))
    {
        if (model->file.getViewState().mainWindowContent.get() == Model::MainWindowContent::libraryView)
            model->file.getEngineState().setPlaying (false);
    }
    else if (is (settings.storeOriginalAudioFileInLibrary))
    {
        // Turning copies on does nothing now: the next stores make them.
        if (!settings.storeOriginalAudioFileInLibrary.get())
            impl->askToDeleteOriginalAudioCopies();
    }
    else if (is (settings.libraryDirectory))
    {
        impl->followLibraryDirectory();
    }
}

void LibraryController::selectedLibraryItemChanged()
{
    model->file.getEngineState().setPlaying (false);
}

} // namespace ostrel::Vendrall
