#pragma once

#include <Vendrall/Controllers/FileController.h>
#include <Vendrall/Model/Model.h>
#include <Vendrall/Processors/InitialAnalyzer.h>
#include <Vendrall/Processors/SpectrumProcessors.h>

#include <ui/async/CancellationToken.h>

#include <deque>
#include <memory>
#include <utility>

namespace ostrel::Vendrall
{

/** The working half of the file controller. Everything runs on the message thread; background jobs
    hand their results back to it. */
class FileController::Impl : public Application::Listener, public Model::File::Listener
{
public:
    Impl (Application& application, std::unique_ptr<Environment> environment);
    virtual ~Impl();

    void applicationAboutToQuit() override;
    void fileEmpty() override;

    /** At start, before the start opens its song: when the last run ended while a song was being opened,
        that song is no longer marked, and unless a plug-in in use then is left out instead, it is not the
        song to reopen any more and is kept to be asked about. */
    void takeSongLeftOpening (bool pluginWasInUse);
    /** Once, after the start has opened its song: asks, naming the song kept by takeSongLeftOpening,
        whether to open it now (the start did not open it by itself). */
    void askAboutSongLeftOpening();

    void openFile (const juce::URL& url);
    void openSongOrProject (LibraryItem item, bool force);
    void cancelLoading();
    void cancelJobs();
    /** Deletes the decoded working copy of the songs, when there is one. */
    void removeWorkingCopy();
    void waitForLoadingToFinish();

    bool isBlockedByTutorial();
    /** Stores and clears the current song and shows the loading overlay: a load begins, which ends with
        the song stored or the document empty again. */
    void prepareForLoading();
    bool createReaderFactory (const juce::URL& url);
    bool checkSampleRate();
    /** Refuses, from its header alone, a song longer than the longest the program opens. */
    bool checkAnnouncedLength();
    /** Reads the song's tags; a song without a title in them is titled with its name (the file's name
        without extension when none is given). */
    void startMetadataReading (const juce::String& name = {});
    void prepareWorkingCopy (std::function<void()> continuation);
    void startInitialAnalysis();
    /** Reads the song's tags, then decodes its working copy and analyses it; the name as for
        startMetadataReading. */
    void readAndAnalyseSong (const juce::String& name = {});
    juce::URL getAudioURLForItem (const LibraryItem& item);
    void applyProject (const juce::String& itemId, ProjectFileContent content);
    /** The archive the user chose is imported as the item (none: the import failed); it opens. */
    void onProjectImported (const LibraryItem& item, const juce::File& archive);
    /** A new request of the user: an earlier import no longer names the song's file. */
    void forgetImport() { importedArchive = {}; }

    void applyAnalysisResult (InitialAnalyzer::AnalysisResult result);
    void startDisplayDataAnalysis();
    void applyDisplayData (std::unique_ptr<ostColoredWaveform::WaveformContainer> waveform,
                           float waveformGain, std::vector<SpectrogramFrame> spectrogram,
                           std::unique_ptr<NormalizationSpectrum> normalizationSpectrum);
    void storeAndSelectCurrentSong();
    /** A pool job waits until every job of this load has ended, then posts the store. */
    void queueFinalStore();

    /** The project extension, compared with case, in the file name after the last "/". */
    static bool isProjectFileURL (const juce::URL& url);
    /** The content hash of a local file through a temporary reader factory; empty when none can be made. */
    juce::String getContentHash (const juce::URL& url);

    void setAnalysisProcessorFactory (InitialAnalyzer::ProcessorFactory factory)
    {
        analysisProcessorFactory = std::move (factory);
    }

    /** True while a request is being answered by a message loop of its own (the short loop that shows
        the overlay, the file chooser); requests arriving then are refused. */
    bool isBusy() const noexcept { return busy; }

private:
    class ScopedBusy;
    class FinalStoreJob;

    Model::File& getFile();
    void fail (const juce::String& key);
    /** Clears the document as a step of a load or of one about to begin: no load ends, no song is closed. */
    void clearWithinLoad();
    /** Clears the document and names the file that could not be opened and what is wrong with it: what
        the file system says first, the reason its content gives (a localisation key) when the file is fine.
     */
    void failToOpen (const juce::URL& url, const juce::String& contentReason);
    void continueWithMissingFile (LibraryItem item, const juce::URL& url);
    /** While a song the library does not hold yet is read and analysed, or a load is beginning, keeps the
        request for when that load has ended, once per song (its URL or library id), and tells the user
        that the song, named so, opens then; false when nothing is being waited for. */
    bool waitForTheNewSong (std::function<void()> request, const juce::String& song,
                            const juce::String& name);
    /** While the user is asked for a missing file, refuses the request for the song named so, saying
        so; false when nothing is being asked. */
    bool refuseWhileAsking (const juce::String& name);
    /** The load has ended, stored or empty: the song is no longer being opened, and the first request that
        waited for it is posted. */
    void finishLoad();
    /** A library item whose request waited: opened as the library has it now, skipped when it is gone. */
    void openWaitingItem (const juce::String& id);
    /** The part of opening a library item that follows prepareForLoading. */
    void openPreparedItem (LibraryItem item);
    /** Marks the song as being opened until its load ends; empty marks none. Written at once. */
    void markOpening (const juce::String& song);
    void openFromURL (LibraryItem item, const juce::URL& url);
    /** The load a posted result belongs to is still the current one and this object still exists. */
    std::function<bool()> makeCurrentLoadCheck();

    Application* application;
    std::shared_ptr<CancellationTokenSource> cancellationSource;
    juce::String previousLibraryId;
    /** The song the last run was opening when it ended (see Model::Settings::songBeingOpened), until the
        start has settled it and the user has been asked about it. */
    juce::String songLeftOpening;
    std::unique_ptr<Environment> environment;
    InitialAnalyzer::ProcessorFactory analysisProcessorFactory;
    /** Counts the cancellations: results of an earlier load carry an older number. */
    std::shared_ptr<std::atomic<int>> loadGeneration = std::make_shared<std::atomic<int>> (0);
    bool busy = false;
    /** True from the start of a new song's analysis until its first store, or until it was given up. */
    bool newSongLoading = false;
    /** True while prepareForLoading lets the loading overlay paint. */
    bool loadBeginning = false;
    /** True while the document is cleared as a step of a load. */
    bool preparing = false;
    /** True from prepareForLoading until the load has ended (finishLoad). */
    bool loadInProgress = false;
    struct WaitingRequest
    {
        juce::String song; // its URL or library id: each song waits once
        std::function<void()> open;
    };
    std::deque<WaitingRequest> waitingRequests;
    /** The item an import made and the archive it came from, until that item's project is read. */
    std::pair<juce::String, juce::File> importedArchive;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Impl)
    JUCE_DECLARE_NON_COPYABLE (Impl)
};

} // namespace ostrel::Vendrall
