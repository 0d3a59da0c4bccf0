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

    void openFile (const juce::URL& url);
    void openSongOrProject (LibraryItem item, bool force);
    void cancelLoading();
    void cancelJobs();
    /** Deletes the decoded working copy of the songs, when there is one. */
    void removeWorkingCopy();
    void waitForLoadingToFinish();

    bool isBlockedByTutorial();
    /** Stores and clears the current song and shows the loading overlay; nextLibraryId names the library
        item about to be opened, empty for a song the library does not hold yet. */
    void prepareForLoading (const juce::String& nextLibraryId = {});
    bool createReaderFactory (const juce::URL& url);
    bool checkSampleRate();
    void startMetadataReading();
    void prepareWorkingCopy (std::function<void()> continuation);
    void startInitialAnalysis();
    /** Reads the song's tags, then decodes its working copy and analyses it. */
    void readAndAnalyseSong();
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
    /** Clears the document and names the file that could not be opened and what is wrong with it: what
        the file system says first, the reason its content gives (a localisation key) when the file is fine.
     */
    void failToOpen (const juce::URL& url, const juce::String& contentReason);
    void continueWithMissingFile (LibraryItem item, const juce::URL& url);
    /** While a song the library does not hold yet is read and analysed, or a load is beginning, keeps the
        request (named by what, for the log) for when that load has ended; false when nothing is being
        waited for. */
    bool waitForTheNewSong (std::function<void()> request, const juce::String& what);
    /** The load has ended, stored or empty: the first request that waited for it is posted. */
    void finishLoad();
    void openFromURL (LibraryItem item, const juce::URL& url);
    /** The load a posted result belongs to is still the current one and this object still exists. */
    std::function<bool()> makeCurrentLoadCheck();

    Application* application;
    std::shared_ptr<CancellationTokenSource> cancellationSource;
    juce::String previousLibraryId;
    /** The library item whose opening clears the document, while it does. */
    juce::String openingLibraryId;
    std::unique_ptr<Environment> environment;
    InitialAnalyzer::ProcessorFactory analysisProcessorFactory;
    /** Counts the cancellations: results of an earlier load carry an older number. */
    std::shared_ptr<std::atomic<int>> loadGeneration = std::make_shared<std::atomic<int>> (0);
    bool busy = false;
    /** True from the start of a new song's analysis until its first store, or until it was given up. */
    bool newSongLoading = false;
    /** True while prepareForLoading lets the loading overlay paint. */
    bool loadBeginning = false;
    /** True while prepareForLoading clears the document. */
    bool preparing = false;
    std::deque<std::function<void()>> waitingRequests;
    /** The item an import made and the archive it came from, until that item's project is read. */
    std::pair<juce::String, juce::File> importedArchive;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Impl)
    JUCE_DECLARE_NON_COPYABLE (Impl)
};

} // namespace ostrel::Vendrall
