#include "FileController.h"
#include "FileControllerImpl.h"

#include <Vendrall/Controllers/BookmarkController.h>

#include <Vendrall/Engine/Files/AudioFileBlockProvider.h>
#include <Vendrall/Engine/Files/AudioFormatReaderFactory.h>
#include <model/WritingDoor.h>
#include <Vendrall/Model/DataFolders.h>
#include <Vendrall/Processors/LevelProcessors.h>

#include <ui/async/MessageThreadWait.h>

#include <dsp/musictheory/Pitch.h>

#include <algorithm>
#include <utility>

namespace ostrel::Vendrall
{

namespace
{
constexpr double minimumSampleRate = 11025.0;
constexpr int displayDataBlockSize = 1024;
// How long the wait for the loading jobs serves the message loop between looks at the tokens.
constexpr int messageLoopSliceMilliseconds = 5;
const juce::String projectExtension (".Vendrall");

/** The text after the last "/" of the URL. */
juce::String getURLFileName (const juce::URL& url)
{
    return url.toString (false).fromLastOccurrenceOf ("/", false, false);
}

/** How the user knows a song: a local file by its path, a library item by its title. */
juce::String describeSong (const juce::URL& url)
{
    return url.isLocalFile() ? url.getLocalFile().getFullPathName() : url.toString (false);
}

juce::String describeSong (const LibraryItem& item)
{
    if (item.title.isNotEmpty())
        return item.title;
    for (const auto& text : item.originalURLs)
        if (const juce::URL original (text); original.isLocalFile())
            return original.getLocalFile().getFileName();
    return item.id;
}

/** The name a library song analysed again is titled with when its tags give none: its own file's, not
    that of the library's copy ("audio"): the first original location of another name, else the archive
    it was imported from; empty for the file's own. */
juce::String nameSongAnalysedAgain (const LibraryItem& item, const juce::URL& url, const juce::File& archive)
{
    if (!url.isLocalFile() || url.getLocalFile().getFileNameWithoutExtension() != "audio")
        return {};
    for (const auto& text : item.originalURLs)
        if (const juce::URL original (text);
            original.isLocalFile() && original.getLocalFile().getFileNameWithoutExtension() != "audio")
            return original.getLocalFile().getFileNameWithoutExtension();
    return archive.getFileNameWithoutExtension();
}

MusicTheory::TimeSignature timeSignatureFromEighthNotes (int numEighthNotes)
{
    if (numEighthNotes % 2 == 0)
        return MusicTheory::TimeSignature (numEighthNotes / 2, MusicTheory::NoteValue::quarter());
    return MusicTheory::TimeSignature (numEighthNotes, MusicTheory::NoteValue::eighth());
}
} // namespace

//==============================================================================
class FileController::Impl::ScopedBusy
{
public:
    explicit ScopedBusy (Impl& o) : owner (o), previous (o.busy) { owner.busy = true; }
    ~ScopedBusy() { owner.busy = previous; }

private:
    Impl& owner;
    const bool previous;
};

//==============================================================================
FileController::Impl::Impl (Application& app, std::unique_ptr<Environment> env)
    : application (&app), cancellationSource (std::make_shared<CancellationTokenSource>()),
      environment (std::move (env))
{
    application->addListener (this);
    getFile().addListener (this);
    // What a run that was killed left behind: every open decodes its song again.
    removeWorkingCopy();

    // Read before anything opens a song, which marks its own.
    songLeftOpening = application->getModel().settings.songBeingOpened.get();
}

FileController::Impl::~Impl()
{
    getFile().removeListener (this);
    application->removeListener (this);
    ++*loadGeneration;
    cancellationSource->cancel();
    cancellationSource->reset();
    cancellationSource = nullptr;
    // The decoded copy of a compressed song takes about 10 MB a minute, and no later start reads it. A
    // reader still open on it (the player's) keeps reading it until it closes.
    removeWorkingCopy();
}

void FileController::Impl::removeWorkingCopy()
{
    const auto copy = getWorkingCopyFile (environment->getTemporaryFolder());
    if (copy.existsAsFile() && !copy.deleteFile())
        juce::Logger::writeToLog ("Could not delete the working copy '" + copy.getFullPathName() + "'");
}

Model::File& FileController::Impl::getFile()
{
    return application->getModel().file;
}

void FileController::Impl::applicationAboutToQuit()
{
    // Told to stop, not waited for: the quit drains the pool while the message loop runs, so the window
    // stays served while an analysis's current step sees the cancel.
    ++*loadGeneration;
    cancellationSource->cancel();
    // A quit is no crash of the song being opened, and what waited is not opened any more.
    waitingRequests.clear();
    markOpening ({});
}

void FileController::Impl::fileEmpty()
{
    if (preparing)
        return;
    // A load that ends empty (refused, failed, cancelled) lets the next waiting request in. The song to
    // reopen stays the last one that was ready: the one whose opening ended never was.
    if (loadInProgress)
    {
        finishLoad();
        return;
    }
    // The ready song was closed (deleted from the library, another library chosen): none to reopen.
    application->getModel().settings.lastOpenedProjectLibraryId.setOutsideUndoHistory ({});
}

void FileController::Impl::markOpening (const juce::String& song)
{
    application->getModel().settings.songBeingOpened.setOutsideUndoHistory (song);
}

void FileController::Impl::takeSongLeftOpening (bool pluginWasInUse)
{
    if (songLeftOpening.isEmpty())
        return;
    // The mark has done its work, unless an opening since has put its own there.
    auto& settings = application->getModel().settings;
    if (settings.songBeingOpened.get() == songLeftOpening)
        settings.songBeingOpened.setOutsideUndoHistory ({});

    // A plug-in whose call the run ended in is left out at this start: the song opens as usual, without it.
    // Should the song itself have ended the run, its next opening is marked again.
    if (pluginWasInUse)
    {
        juce::Logger::writeToLog ("The last run ended while opening " + songLeftOpening +
                                  " inside a call of a plug-in: the plug-in is left out");
        songLeftOpening.clear();
        return;
    }
    // Otherwise the song is not opened by itself again, or a song whose opening ends the program would end
    // every start: a ready song is not the one to reopen any more.
    juce::Logger::writeToLog ("The last run ended while opening " + songLeftOpening +
                              ": it is not opened by itself");
    if (settings.lastOpenedProjectLibraryId.get() == songLeftOpening)
        settings.lastOpenedProjectLibraryId.setOutsideUndoHistory ({});
}

void FileController::Impl::askAboutSongLeftOpening()
{
    const auto song = std::exchange (songLeftOpening, juce::String());
    if (song.isEmpty())
        return;

    LibraryItem item;
    juce::URL url;
    juce::String name;
    if (song.contains ("://"))
    {
        url = juce::URL (song);
        name = describeSong (url);
    }
    else
    {
        // A song the library no longer holds cannot be opened again: nothing to ask.
        item = environment->getItemById (song);
        if (item.id.isEmpty())
            return;
        name = describeSong (item);
    }

    juce::Logger::writeToLog ("Asked whether to open " + name);
    juce::WeakReference<Impl> self (this);
    application->showOkCancelMessage (
        juce::translate ("labelSongNotReopened"), juce::translate ("msgSongNotReopened").replace ("%", name),
        [self, id = item.id, url] (bool openNow)
        {
            if (!openNow || self == nullptr)
                return;
            if (id.isEmpty())
                return self->openFile (url);
            // As the library has the song when the user answers: one removed meanwhile is not brought
            // back, analysed again under its old id.
            auto item = self->environment->getItemById (id);
            if (item.id.isEmpty())
                return juce::Logger::writeToLog ("Library item " + id + " is gone: not opened");
            self->openSongOrProject (std::move (item), false);
        },
        juce::translate ("labelOpenSongNow"), juce::translate ("labelLeaveSongClosed"));
}

void FileController::Impl::clearWithinLoad()
{
    const juce::ScopedValueSetter<bool> clearing (preparing, true);
    getFile().clear();
}

void FileController::Impl::fail (const juce::String& key)
{
    getFile().clear();
    application->showErrorMessage (juce::translate (key));
}

void FileController::Impl::failToOpen (const juce::URL& url, const juce::String& contentReason)
{
    getFile().clear();
    juce::String name, reason;
    if (url.isLocalFile())
    {
        name = url.getLocalFile().getFullPathName();
        reason = findReadProblem (url.getLocalFile());
        if (reason.isEmpty())
            reason = contentReason;
    }
    else
    {
        name = url.toString (false);
        reason = "reasonNotLocal";
    }
    application->showErrorMessage (juce::translate ("errorCouldNotOpenNamedFile").replace ("%", name) + "\n" +
                                   juce::translate (reason));
}

std::function<bool()> FileController::Impl::makeCurrentLoadCheck()
{
    juce::WeakReference<Impl> self (this);
    const int generation = loadGeneration->load();
    auto counter = loadGeneration;
    return [self, generation, counter] { return self.get() != nullptr && counter->load() == generation; };
}

//==============================================================================
void FileController::Impl::cancelJobs()
{
    ++*loadGeneration;
    cancellationSource->cancel();
    // Every job of a load looks at its token between steps and ends, and its hand-overs to the message
    // thread give up once it is cancelled; one the pool dropped unrun has given its token back.
    cancellationSource->waitForAllTokens();
    cancellationSource->reset();
}

void FileController::Impl::waitForLoadingToFinish()
{
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    if (manager == nullptr || !manager->isThisTheMessageThread())
    {
        cancellationSource->waitForAllTokens();
        return;
    }

    // A job handing its result over waits for this thread while it still holds its token: a plain wait
    // here would wait for it for ever, so the loop is served between looks.
    while (!cancellationSource->areAllTokensReleased())
    {
        if (!manager->runDispatchLoopUntil (messageLoopSliceMilliseconds))
        {
            // Once the loop has stopped for good, every post is refused and no job waits for this thread
            // any more: a plain wait cannot hang.
            cancellationSource->waitForAllTokens();
            return;
        }
    }
}

void FileController::Impl::cancelLoading()
{
    cancelJobs();
    // The user let the song go: what goes on now is no longer the wait for its store.
    newSongLoading = false;
    const auto item = environment->getItemById (previousLibraryId);
    if (item.id.isNotEmpty())
        openSongOrProject (item, false);
    else
        getFile().clear();
}

bool FileController::Impl::isBlockedByTutorial()
{
    if (!environment->isTutorialRunning())
        return false;
    environment->showMessage ("Tutorial is running", "Close the Tutorial first to load a new song", {});
    return true;
}

void FileController::Impl::prepareForLoading()
{
    cancelJobs();

    auto& file = getFile();
    if (file.getState() == Model::File::analysed)
    {
        environment->storePluginStateInDocument();
        environment->storeCurrentSong();
    }

    previousLibraryId = file.libraryId.get();
    newSongLoading = false;
    loadInProgress = true;
    clearWithinLoad();
    file.getViewState().mainWindowContent.set (Model::MainWindowContent::mainView);
    environment->showLoadingOverlay();

    // Lets the overlay paint before the work below holds the message thread. A request served meanwhile
    // (a song handed over right after another) waits for the load that is beginning.
    const ScopedBusy guard (*this);
    const juce::ScopedValueSetter<bool> beginning (loadBeginning, true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

bool FileController::Impl::createReaderFactory (const juce::URL& url)
{
    std::shared_ptr<AudioFormatReaderFactory> factory (LocalAudioFormatReaderFactory::create (
        environment->getAudioFormatManager(), url, environment->getTemporaryFolder()));
    const bool made = factory != nullptr;
    getFile().setAudioFormatReaderFactory (std::move (factory));
    return made;
}

bool FileController::Impl::checkSampleRate()
{
    auto* factory = getFile().getAudioFormatReaderFactory();
    const auto reader = factory != nullptr ? factory->createReader() : nullptr;
    if (reader == nullptr)
    {
        failToOpen (factory != nullptr ? factory->getURL() : juce::URL(), "reasonNotAudio");
        return false;
    }
    if (reader->sampleRate < minimumSampleRate)
    {
        application->showErrorMessage (juce::translate ("errorCouldNotOpenFileSampleRate")
                                           .replace ("%", juce::String (minimumSampleRate, 0)));
        getFile().clear();
        return false;
    }
    if (!isPlayableSampleRate (reader->sampleRate))
    {
        application->showErrorMessage (describeTooHighSampleRate (reader->sampleRate));
        getFile().clear();
        return false;
    }
    return true;
}

bool FileController::Impl::checkAnnouncedLength()
{
    auto* factory = getFile().getAudioFormatReaderFactory();
    const auto refused = factory != nullptr ? factory->checkHeader() : juce::Result::ok();
    if (refused.wasOk())
        return true;
    juce::Logger::writeToLog ("Not opened: " + refused.getErrorMessage());
    getFile().clear();
    application->showErrorMessage (refused.getErrorMessage());
    return false;
}

void FileController::Impl::startMetadataReading (const juce::String& name)
{
    auto& file = getFile();
    auto* factory = file.getAudioFormatReaderFactory();
    const auto fileName = getURLFileName (factory->getURL()).upToLastOccurrenceOf (".", false, false);
    file.getMetadata().trackName.set (name.isNotEmpty() ? name : fileName);

    auto isCurrent = makeCurrentLoadCheck();
    juce::WeakReference<Impl> self (this);
    factory->readMetadataAsync (
        application->getThreadPool(), cancellationSource->createToken(),
        [self, isCurrent, name, fileName] (const AudioFormatReaderFactory::FileMetadata& tags)
        {
            if (!isCurrent())
                return;
            auto& metadata = self->getFile().getMetadata();
            metadata.album.set (tags.album);
            metadata.artist.set (tags.artist);
            // A file without a title keeps its name as the title (the tags give the
            // file's name then), or the song's name when it is given.
            if (tags.title.isNotEmpty() && (name.isEmpty() || tags.title != fileName))
                metadata.trackName.set (tags.title);
            metadata.coverArt.set (tags.coverArt);
        });
}

void FileController::Impl::prepareWorkingCopy (std::function<void()> continuation)
{
    auto isCurrent = makeCurrentLoadCheck();
    juce::WeakReference<Impl> self (this);
    getFile().getAudioFormatReaderFactory()->prepareAsync (
        application->getThreadPool(), cancellationSource->createToken(),
        [self, isCurrent, continuation] (const juce::Result& result)
        {
            if (!isCurrent())
                return;
            if (result.failed())
            {
                self->cancellationSource->cancel();
                self->getFile().clear();
                self->application->showErrorMessage (result.getErrorMessage());
                return;
            }
            if (continuation)
                continuation();
        });
}

void FileController::Impl::startInitialAnalysis()
{
    auto& file = getFile();
    auto* factory = file.getAudioFormatReaderFactory();
    const auto reader = factory != nullptr ? factory->createPreparedReader() : nullptr;
    if (reader == nullptr || reader->sampleRate <= 0.0)
    {
        // A working copy that was prepared but cannot be read is a file that cannot be opened.
        failToOpen (factory != nullptr ? factory->getURL() : juce::URL(), "reasonDamaged");
        return;
    }

    file.sampleRate.set (MusicTheory::Frequency (reader->sampleRate));
    file.length.set (juce::RelativeTime (static_cast<double> (reader->lengthInSamples) / reader->sampleRate));
    file.numChannels.set (static_cast<int> (reader->numChannels));
    file.setState (Model::File::audioLoaded);

    auto isCurrent = makeCurrentLoadCheck();
    juce::WeakReference<Impl> self (this);
    InitialAnalyzer::start (
        application->getThreadPool(), *factory, cancellationSource->createToken(),
        [self, isCurrent] (InitialAnalyzer::AnalysisResult result)
        {
            if (isCurrent())
                self->applyAnalysisResult (std::move (result));
        },
        analysisProcessorFactory);
    holdIfTestAsks ("analysis");
}

//==============================================================================
bool FileController::Impl::isProjectFileURL (const juce::URL& url)
{
    if (!url.isLocalFile())
        return false;
    const auto name = getURLFileName (url);
    const int dot = name.lastIndexOfChar ('.');
    if (dot < 0 || dot < name.lastIndexOfChar ('\\'))
        return false;
    return name.substring (dot) == projectExtension;
}

juce::String FileController::Impl::getContentHash (const juce::URL& url)
{
    const auto factory = LocalAudioFormatReaderFactory::create (environment->getAudioFormatManager(), url,
                                                                environment->getTemporaryFolder());
    return factory != nullptr ? factory->getContentHash() : juce::String();
}

bool FileController::Impl::waitForTheNewSong (std::function<void()> request, const juce::String& song,
                                              const juce::String& name)
{
    if (!newSongLoading && !loadBeginning)
        return false;
    // Replacing it now would cancel its analysis and drop it before its first store: it goes first.
    juce::Logger::writeToLog ("Waits for the song being analysed to be stored: " + song);
    if (std::none_of (waitingRequests.begin(), waitingRequests.end(),
                      [&song] (const WaitingRequest& waiting) { return waiting.song == song; }))
        waitingRequests.push_back ({song, std::move (request)});
    // Never held without a word: the user sees that the song was taken, and when it opens.
    environment->showMessage (juce::translate ("labelOpeningSong"),
                              juce::translate ("msgSongWaits").replace ("%", name), {});
    return true;
}

bool FileController::Impl::refuseWhileAsking (const juce::String& name)
{
    if (!busy)
        return false;
    // The load waits for the user's answer, which may open a song of its own: this one is not held.
    environment->showMessage (juce::translate ("labelOpeningSong"),
                              juce::translate ("msgSongNotOpenedWhileAsking").replace ("%", name), {});
    return true;
}

void FileController::Impl::finishLoad()
{
    loadInProgress = false;
    newSongLoading = false;
    markOpening ({});
    if (waitingRequests.empty())
        return;
    auto next = std::move (waitingRequests.front().open);
    waitingRequests.pop_front();
    // Not from within the store or the clear that ended the load.
    juce::WeakReference<Impl> self (this);
    juce::MessageManager::callAsync (
        [self, next = std::move (next)]
        {
            if (self != nullptr)
                next();
        });
}

void FileController::Impl::openWaitingItem (const juce::String& id)
{
    // The library may have lost the song while it waited (the user deleted it): the copy the request held
    // would bring it back, analysed anew under its old id.
    auto item = environment->getItemById (id);
    if (item.id.isEmpty())
    {
        juce::Logger::writeToLog ("Library item " + id + " is gone: not opened");
        // Its turn passes on, unless a load has begun meanwhile, whose end passes it on.
        if (!loadInProgress)
            finishLoad();
        return;
    }
    openSongOrProject (std::move (item), false);
}

void FileController::Impl::openFile (const juce::URL& url)
{
    juce::WeakReference<Impl> waiting (this);
    if (waitForTheNewSong (
            [self = waiting, url]
            {
                if (self != nullptr)
                    self->openFile (url);
            },
            url.toString (false), describeSong (url)))
        return;
    if (refuseWhileAsking (describeSong (url)) || isBlockedByTutorial())
        return;

    if (isProjectFileURL (url))
    {
        juce::WeakReference<Impl> self (this);
        environment->importProjectFile (url.getLocalFile(),
                                        [self, archive = url.getLocalFile()] (const LibraryItem& item)
                                        {
                                            if (self != nullptr)
                                                self->onProjectImported (item, archive);
                                        });
        return;
    }

    // The opening screen covers whatever is read from here on, the hash of a long file included.
    prepareForLoading();
    // A folder, a missing, unreadable or empty file is no song; a folder is never read either, since
    // reading one never reaches an end.
    const auto readProblem = url.isLocalFile() ? findReadProblem (url.getLocalFile()) : juce::String();
    if (readProblem.isNotEmpty() || !createReaderFactory (url))
    {
        failToOpen (url, "reasonNotAudio");
        return;
    }
    // What the header alone refuses is refused before anything reads or hashes the audio.
    if (!checkSampleRate() || !checkAnnouncedLength())
        return;

    // An unreadable file has no hash, and no library item may be found under an empty one. The factory
    // keeps the hash for the song's store.
    const auto hash = getFile().getAudioFormatReaderFactory()->getContentHash();
    auto item = hash.isNotEmpty() ? environment->getItemByChecksum (hash) : LibraryItem();
    if (item.id.isNotEmpty())
    {
        environment->confirmAudioFileForItem (item, url, hash);
        openPreparedItem (std::move (item));
        return;
    }

    markOpening (url.toString (false));
    newSongLoading = true;
    readAndAnalyseSong();
}

void FileController::Impl::readAndAnalyseSong (const juce::String& name)
{
    startMetadataReading (name);
    juce::WeakReference<Impl> self (this);
    prepareWorkingCopy (
        [self]
        {
            if (self != nullptr)
                self->startInitialAnalysis();
        });
}

void FileController::Impl::onProjectImported (const LibraryItem& item, const juce::File& archive)
{
    if (item.id.isEmpty())
    {
        fail ("errorCouldNotImportProject");
        return;
    }
    // What is said of the song while it opens names the file the user chose, not its copy in the library.
    importedArchive = {item.id, archive};
    // Room for the imported project: the song open is not closed, it is opened anew.
    if (item.id == getFile().libraryId.get())
        clearWithinLoad();
    openSongOrProject (item, false);
}

juce::URL FileController::Impl::getAudioURLForItem (const LibraryItem& item)
{
    juce::URL url;
    const auto libraryCopy = environment->getLibraryAudioFile (item);
    if (libraryCopy != juce::File())
        url = juce::URL (libraryCopy);

    for (const auto& text : item.originalURLs)
    {
        const juce::URL original (text);
        if (original.isLocalFile() && original.getLocalFile().existsAsFile())
            return original;
    }
    return url;
}

void FileController::Impl::openSongOrProject (LibraryItem item, bool force)
{
    juce::WeakReference<Impl> waiting (this);
    if (!force && waitForTheNewSong (
                      [self = waiting, id = item.id]
                      {
                          if (self != nullptr)
                              self->openWaitingItem (id);
                      },
                      "library item " + item.id, describeSong (item)))
        return;
    if (refuseWhileAsking (describeSong (item)))
        return;
    if (!force && isBlockedByTutorial())
        return;

    prepareForLoading();
    openPreparedItem (std::move (item));
}

void FileController::Impl::openPreparedItem (LibraryItem item)
{
    markOpening (item.id);
    holdIfTestAsks ("library song opening");

    const auto url = getAudioURLForItem (item);
    if (!url.isEmpty())
    {
        openFromURL (std::move (item), url);
        return;
    }

    juce::String name;
    for (const auto& text : item.originalURLs)
    {
        const juce::URL original (text);
        if (original.isLocalFile() && original.getLocalFile().getFileNameWithoutExtension() != "audio")
        {
            name = original.getLocalFile().getFileName();
            break;
        }
    }

    // The answer may come from the message loop; other requests wait for it to arrive.
    busy = true;
    auto isCurrent = makeCurrentLoadCheck();
    juce::WeakReference<Impl> self (this);
    environment->chooseMissingFile (juce::translate ("msgSelectMissingFileToOpen").replace ("%", name),
                                    environment->getAudioFormatManager().getWildcardForAllFormats(),
                                    [self, isCurrent, item] (const juce::URL& chosen)
                                    {
                                        if (self == nullptr)
                                            return;
                                        self->busy = false;
                                        if (isCurrent())
                                            self->continueWithMissingFile (item, chosen);
                                    });
}

void FileController::Impl::continueWithMissingFile (LibraryItem item, const juce::URL& url)
{
    if (url.isEmpty())
    {
        fail ("errorCouldNotOpenFile");
        return;
    }
    const auto hash = getContentHash (url);
    if (!environment->confirmAudioFileForItem (item, url, hash))
    {
        fail ("errorNotTheSameAsOriginalAudioFile");
        return;
    }
    openFromURL (std::move (item), url);
}

void FileController::Impl::openFromURL (LibraryItem item, const juce::URL& url)
{
    if (!createReaderFactory (url))
    {
        failToOpen (url, "reasonNotAudio");
        return;
    }
    if (!checkSampleRate())
    {
        getFile().clear();
        return;
    }

    const auto projectFile = environment->getProjectFile (item);
    ProjectFileContent content;
    if (projectFile != juce::File())
        content = Model::File::readProjectFile (projectFile);
    const auto imported = std::exchange (importedArchive, {});
    const auto usersFile =
        imported.first == item.id && imported.first.isNotEmpty()
            ? imported.second.getFullPathName()
            : (url.isLocalFile() ? url.getLocalFile().getFullPathName() : url.toString (false));

    if (content.status == ProjectFileContent::incompatibleMajorVersion)
    {
        fail ("errorIncompatibleProjectVersion");
        return;
    }
    if (content.status != ProjectFileContent::ok)
    {
        // A song whose project was lost or damaged (a crash while it was first stored) is still the
        // user's song: it is analysed again and stored under its own item, never refused.
        juce::Logger::writeToLog ("The project of library item " + item.id +
                                  " cannot be read; analysing the song again");
        // A project that is there but cannot be read stays with the user, beside the song, out of the way
        // of the store that follows (which, in the same folder, fails too where this move does).
        juce::File kept;
        if (projectFile.exists())
        {
            kept = setAsideDamagedFile (projectFile, juce::Time::getCurrentTime());
            juce::Logger::writeToLog (kept != juce::File() ? "Kept it as " + kept.getFullPathName()
                                                           : "It could not be moved aside");
        }
        // The user hears it: the edits are gone, and the bookmarks the library still names come back
        // empty from the new analysis.
        auto text = juce::translate ("msgProjectLostAnalysedAgain").replace ("%", usersFile);
        juce::StringArray bookmarks;
        for (const auto& name : item.bookmarks)
            if (name.isNotEmpty())
                bookmarks.add (name);
        // Unnamed bookmarks are counted, as the list shows nothing else of them.
        if (!item.bookmarks.empty())
            text << "\n"
                 << juce::translate ("msgProjectLostBookmarks")
                        .replace ("%", bookmarks.isEmpty() ? juce::String ((int)item.bookmarks.size())
                                                           : bookmarks.joinIntoString (", "));
        if (kept != juce::File())
            text << "\n" << juce::translate ("msgProjectKept").replace ("%", kept.getFullPathName());
        environment->showMessage (juce::translate ("labelProjectLostTitle"), text, {});
        getFile().libraryId.set (item.id);
        newSongLoading = true;
        readAndAnalyseSong (
            nameSongAnalysedAgain (item, url, imported.first == item.id ? imported.second : juce::File()));
        return;
    }

    if (content.newerFileVersion)
    {
        // The load waits for the user's answer; Cancel ends it.
        clearWithinLoad();
        auto isCurrent = makeCurrentLoadCheck();
        juce::WeakReference<Impl> self (this);
        auto shared = std::make_shared<ProjectFileContent> (std::move (content));
        environment->showOkCancelMessage (juce::translate ("msgDowngradeProjectTitle"),
                                          juce::translate ("msgDowngradeProject"),
                                          [self, isCurrent, id = item.id, shared] (bool ok)
                                          {
                                              if (!isCurrent())
                                                  return;
                                              if (ok)
                                              {
                                                  self->environment->showLoadingOverlay();
                                                  self->applyProject (id, std::move (*shared));
                                              }
                                              else
                                              {
                                                  self->getFile().clear();
                                              }
                                          });
        return;
    }

    applyProject (item.id, std::move (content));
}

void FileController::Impl::applyProject (const juce::String& itemId, ProjectFileContent content)
{
    auto& file = getFile();
    if (file.loadFromTree (std::move (content)) != 0)
    {
        // A refused project is not used: what it may have half written is cleared away.
        fail ("errorCouldNotOpenFile");
        return;
    }

    file.libraryId.set (itemId);
    auto& view = file.getViewState();
    if (view.loopViewContent.get() == Model::LoopViewContent::none)
        view.loopViewContent.set (Model::LoopViewContent::waveform);

    if (auto* bookmarks = application->getController<BookmarkController>())
        bookmarks->setSelectedBookmarkSilently (bookmarks->findBookmarkMatchingLoop());

    juce::WeakReference<Impl> self (this);
    prepareWorkingCopy (
        [self]
        {
            if (self != nullptr)
                self->startDisplayDataAnalysis();
        });
}

//==============================================================================
void FileController::Impl::applyAnalysisResult (InitialAnalyzer::AnalysisResult result)
{
    auto& file = getFile();
    if (result.errorMessage.isNotEmpty())
    {
        file.clear();
        application->showErrorMessage (result.errorMessage);
        return;
    }

    auto& analysis = file.getAnalysis();
    analysis.setIntermediateResults (result.intermediateResults);
    analysis.rms.set (Model::Level (result.rmsLevel));
    analysis.tuningFrequency.set (result.tuningFrequency);
    analysis.key.set (result.initialKey);
    analysis.timeSignature.set (timeSignatureFromEighthNotes (result.analysis.numEighthNotesPerBar));
    analysis.tempo.set (Model::Tempo (result.analysis.tempo));

    analysis.getWaveform().swap (result.waveform);
    analysis.setWaveformGain (result.waveformGain);
    analysis.getSpectrogram() =
        std::make_shared<Model::Analysis::SpectrogramFrames> (std::move (result.spectrogram));
    analysis.setNormalizationSpectrum (
        result.normalizationSpectrum != nullptr
            ? std::make_shared<NormalizationSpectrum> (*result.normalizationSpectrum)
            : nullptr);

    for (const auto& [time, index] : result.analysis.beats)
        analysis.beats.addBeat (time, index);
    for (const auto& [start, section] : result.analysis.sections)
        analysis.sections.addSection (start, section.number, section.label);
    for (const auto& [time, chord] : result.analysis.chords)
        analysis.chords.addChord (time, chord);

    file.updateGrids();
    analysis.beats.notifyListeners();
    file.setState (Model::File::analysed);

    file.getEngineState().tempo.set (analysis.tempo.get());

    auto& view = file.getViewState();
    view.zoomStepSize.set (Model::ZoomStepSize::part);
    const auto sections = analysis.sections.getObjects();
    double loopEnd =
        sections.size() >= 2 ? sections[1]->timestamp.get().inSeconds() : file.length.get().inSeconds();
    if (!(loopEnd > 0.0))
        loopEnd = 0.0;
    view.zoomBounds.set (juce::Range<double> (0.0, loopEnd));
    view.loopViewContent.set (Model::LoopViewContent::waveform);

    const auto tuning = analysis.tuningFrequency.get();
    const auto quarterTone = MusicTheory::FrequencyRatio::fromCents (50.0);
    const auto low = MusicTheory::Pitch (MusicTheory::PitchClass::C, 2).getFrequency (tuning) / quarterTone;
    auto high = MusicTheory::Pitch (MusicTheory::PitchClass::C, 5).getFrequency (tuning) * quarterTone;
    if (high < low)
        high = low;
    view.spectrogramRange.set (juce::Range<MusicTheory::Frequency> (low, high));

    // Reading a song is not an edit: undo must not take the analysis apart.
    application->getUndoManager().clearUndoHistory();

    queueFinalStore();
}

void FileController::Impl::queueFinalStore()
{
    // The store waits for every job of this load, then runs on the message thread, after the tags.
    auto source = cancellationSource;
    auto isCurrent = makeCurrentLoadCheck();
    juce::WeakReference<Impl> self (this);
    application->getThreadPool().addJob (
        [source, isCurrent, self]
        {
            source->waitForAllTokens();
            juce::MessageManager::callAsync (
                [isCurrent, self]
                {
                    if (isCurrent())
                        self->storeAndSelectCurrentSong();
                });
        });
}

void FileController::Impl::startDisplayDataAnalysis()
{
    auto* factory = getFile().getAudioFormatReaderFactory();
    auto token = cancellationSource->createToken();
    auto isCurrent = makeCurrentLoadCheck();
    juce::WeakReference<Impl> self (this);

    application->getThreadPool().addJob (
        [factory, token, isCurrent, self]() mutable
        {
            std::unique_ptr<ostColoredWaveform::WaveformContainer> waveform;
            float waveformGain = 1.0f;
            std::vector<SpectrogramFrame> spectrogram;
            std::unique_ptr<NormalizationSpectrum> normalizationSpectrum;

            if (auto reader = factory != nullptr ? factory->createPreparedReader() : nullptr)
            {
                const double rate = reader->sampleRate;
                AudioBlockProcessor pass (
                    std::make_unique<AudioFileBlockProvider> (std::move (reader), displayDataBlockSize), {});
                pass.addProcessor (std::make_unique<WaveformProcessor> (rate, waveform, waveformGain));
                pass.addProcessor (std::make_unique<SpectrogramProcessor> (rate, spectrogram));
                pass.addProcessor (
                    std::make_unique<NormalizationSpectrumProcessor> (rate, normalizationSpectrum));
                try
                {
                    pass.run (token);
                }
                catch (...)
                {
                    // Whatever the pass produced is still shown.
                }
            }

            if (!token.isCancellationRequested())
                callOnMessageThreadAndWaitUnlessCancelled (
                    [&]
                    {
                        if (isCurrent())
                            self->applyDisplayData (std::move (waveform), waveformGain,
                                                    std::move (spectrogram),
                                                    std::move (normalizationSpectrum));
                    },
                    token);
            token.finish();
        });
}

void FileController::Impl::applyDisplayData (std::unique_ptr<ostColoredWaveform::WaveformContainer> waveform,
                                             float waveformGain, std::vector<SpectrogramFrame> spectrogram,
                                             std::unique_ptr<NormalizationSpectrum> normalizationSpectrum)
{
    auto& file = getFile();
    auto& analysis = file.getAnalysis();
    analysis.getWaveform().swap (waveform);
    analysis.setWaveformGain (waveformGain);
    analysis.getSpectrogram() =
        std::make_shared<Model::Analysis::SpectrogramFrames> (std::move (spectrogram));
    analysis.setNormalizationSpectrum (
        std::shared_ptr<NormalizationSpectrum> (std::move (normalizationSpectrum)));

    // Opening a stored song is not an edit either.
    application->getUndoManager().clearUndoHistory();

    file.setState (Model::File::audioLoaded);
    file.setState (Model::File::analysed);
    storeAndSelectCurrentSong();
}

void FileController::Impl::storeAndSelectCurrentSong()
{
    environment->storePluginStateInDocument();
    environment->storeCurrentSong();
    auto& file = getFile();
    file.getViewState().setSelectedLibraryItem (environment->getItemById (file.libraryId.get()));

    // The store ends the load: the tags and the library id are part of opening, not edits.
    application->getUndoManager().clearUndoHistory();
    finishLoad();
}

//==============================================================================
FileController::FileController (Application& app)
    : FileController (app, makeApplicationFileControllerEnvironment (app))
{
}

FileController::FileController (Application& app, std::unique_ptr<Environment> environment)
    : ControllerBase (app), impl (std::make_unique<Impl> (app, std::move (environment)))
{
}

FileController::~FileController() = default;

void FileController::openFile (const juce::URL& url)
{
    impl->forgetImport();
    impl->openFile (url);
}

void FileController::openSongOrProject (const LibraryItem& item, bool force)
{
    impl->forgetImport();
    impl->openSongOrProject (item, force);
}

void FileController::cancelLoading()
{
    impl->cancelLoading();
}

void FileController::waitForLoadingToFinish()
{
    impl->waitForLoadingToFinish();
}

void FileController::setAnalysisProcessorFactory (InitialAnalyzer::ProcessorFactory factory)
{
    impl->setAnalysisProcessorFactory (std::move (factory));
}

} // namespace ostrel::Vendrall
