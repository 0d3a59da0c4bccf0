/*
 * Runs a real FileController against an environment that answers from memory and a test folder, so
 * a test can open a song and inspect what follows. A test writes a WAV file, opens it through the
 * controller and serves the message loop until the song is analysed and stored. On the way the
 * controller gets processors built on fake engines from the fixture and calls the environment,
 * which counts requests and writes projects. Environment, state log and controller share the
 * model's one file, and analyses use the fixture's members, so jobs must end before teardown.
 */
#pragma once

// The file controller's tests: a recording environment with a small song library in a folder, songs
// written as WAV files, and the initial analysis with stand-in engines.

#include <Vendrall/Application/ControllerTestSupport.h>
#include <Vendrall/Controllers/FileController.h>
#include <Vendrall/Controllers/FileControllerImpl.h>
#include <Vendrall/Controllers/Localisation.h>
#include <Vendrall/Engine/Files/AudioFormatReaderFactory.h>
#include <Vendrall/Model/CompressedTree.h>
#include <Vendrall/Processors/AnalysisEngineProcessors.h>
#include <Vendrall/Processors/SongAnalysisTestSupport.h>
#include <dsp/vector/testing/TestSignals.h>
#include <ui/async/MessageThreadWait.h>

#include <atomic>
#include <map>
#include <mutex>

namespace ostrel::Vendrall::testing
{

/** Answers the file controller's questions and records what it asked; its library keeps items in
    memory and their projects in one folder per item. */
class RecordingFileEnvironment : public FileController::Environment
{
public:
    RecordingFileEnvironment (Model::File& fileToUse, const juce::File& folder)
        : file (fileToUse), libraryFolder (folder.getChildFile ("Library")),
          temporary (folder.getChildFile ("Temp"))
    {
        formats.registerBasicFormats();
        libraryFolder.createDirectory();
        temporary.createDirectory();
    }

    bool isTutorialRunning() override { return tutorialRunning; }
    void showMessage (const juce::String& title, const juce::String& message, const juce::String&) override
    {
        messages.push_back (title + "|" + message);
    }
    void showOkCancelMessage (const juce::String& title, const juce::String& message,
                              std::function<void (bool)> callback) override
    {
        messages.push_back (title + "|" + message);
        // The question stays open until the test calls pendingQuestion with an answer, so it can
        // check the state in between. A second question replaces one not yet answered.
        pendingQuestion = std::move (callback);
    }
    void showLoadingOverlay() override { ++loadingOverlays; }
    void chooseMissingFile (const juce::String& title, const juce::String& pattern,
                            std::function<void (const juce::URL&)> callback) override
    {
        chooserTitle = title;
        chooserPattern = pattern;
        pendingChooser = std::move (callback);
    }
    void storePluginStateInDocument() override { ++pluginStateStores; }

    /** Like the library: only an analysed song is stored, under its id or a new one. */
    void storeCurrentSong() override
    {
        // Counted before the state check, so a request for a song that is not analysed raises
        // storeRequests but not itemWrites.
        ++storeRequests;
        if (file.getState() != Model::File::analysed)
            return;
        auto id = file.libraryId.get();
        if (id.isEmpty())
            id = juce::Uuid().toDashedString();
        auto& item = items[id];
        item.id = id;
        if (auto* factory = file.getAudioFormatReaderFactory())
        {
            // A checksum already there is kept, so later stores under the same id only add a
            // further URL.
            if (item.fileChecksum.isEmpty())
                item.fileChecksum = factory->getContentHash();
            item.originalURLs.addIfNotAlreadyThere (factory->getURL().toString (false));
        }
        getItemFolder (id).createDirectory();
        juce::FileOutputStream stream (getItemFolder (id).getChildFile ("project.ovt"));
        // A FileOutputStream on an existing file starts at its end. Without the rewind a second
        // store would append to the old project, and without the truncation a shorter one would
        // leave the old tail behind.
        stream.setPosition (0);
        stream.truncate();
        file.writeProject (stream);
        ++itemWrites;
        // Set last: isAnalysedAndStored takes a non-empty id as the sign of a finished store, so a
        // song without an id must not get one before its project is written.
        file.libraryId.set (id);
    }

    void importProjectFile (const juce::File& project,
                            std::function<void (const LibraryItem&)> callback) override
    {
        // The test chooses the outcome through importAs. With an id the project is copied into
        // that item's folder; without one nothing is copied, but the callback still runs. The item
        // is not entered in items, so getItemById finds it only if the test put it there.
        LibraryItem item = importAs;
        if (item.id.isNotEmpty())
        {
            project.copyFileTo (getItemFolder (item.id).getChildFile ("project.ovt"));
            ++itemWrites;
        }
        callback (item);
    }

    bool confirmAudioFileForItem (LibraryItem& item, const juce::URL& url, const juce::String& hash) override
    {
        if (item.id.isEmpty())
            return false;
        // Goes through getItemByChecksum, so a confirmation also shows in checksumLookups and
        // lookedUpChecksums. An unknown hash gives an item with an empty id, which cannot equal
        // the id checked above.
        auto found = getItemByChecksum (hash);
        if (found.id != item.id || found.fileChecksum != hash)
            return false;
        items[item.id].originalURLs.addIfNotAlreadyThere (url.toString (false));
        item.originalURLs.addIfNotAlreadyThere (url.toString (false));
        ++itemWrites;
        return true;
    }

    juce::File getItemFolder (const juce::String& id) const { return libraryFolder.getChildFile (id); }
    juce::File getProjectFile (const LibraryItem& item) override
    {
        return item.id.isEmpty() ? juce::File() : getItemFolder (item.id).getChildFile ("project.ovt");
    }
    juce::File getLibraryAudioFile (const LibraryItem& item) override
    {
        if (item.id.isEmpty())
            return {};
        // Looks directly in the item's folder, not below it. The environment writes no such file
        // itself, so a test that needs one must place it there.
        const auto found = getItemFolder (item.id).findChildFiles (juce::File::findFiles, false, "audio.*");
        return found.isEmpty() ? juce::File() : found.getFirst();
    }
    // Goes through the items in the order of their ids and returns a copy of the first match, so
    // with equal checksums the smallest id wins. No match gives an empty item.
    LibraryItem getItemByChecksum (const juce::String& hash) override
    {
        ++checksumLookups;
        lookedUpChecksums.add (hash);
        for (const auto& [id, item] : items)
            if (item.fileChecksum == hash)
                return item;
        return {};
    }
    LibraryItem getItemById (const juce::String& id) override
    {
        // Uses find because operator[] would add an empty item for an unknown id.
        const auto found = items.find (id);
        return found != items.end() ? found->second : LibraryItem();
    }
    juce::AudioFormatManager& getAudioFormatManager() override { return formats; }
    juce::File getTemporaryFolder() override { return temporary; }

    Model::File& file;
    const juce::File libraryFolder, temporary;
    juce::AudioFormatManager formats;
    std::map<juce::String, LibraryItem> items;
    LibraryItem importAs;
    bool tutorialRunning = false;
    std::vector<juce::String> messages;
    juce::StringArray lookedUpChecksums;
    std::function<void (bool)> pendingQuestion;
    std::function<void (const juce::URL&)> pendingChooser;
    juce::String chooserTitle, chooserPattern;
    int loadingOverlays = 0, pluginStateStores = 0, storeRequests = 0, itemWrites = 0, checksumLookups = 0;
};

/** The processing states and notifications the document went through. */
struct FileStateLog : Model::File::Listener
{
    std::vector<std::string> events;
    void fileResetting() override { events.push_back ("resetting"); }
    void fileEmpty() override { events.push_back ("empty"); }
    void fileAudioLoaded() override { events.push_back ("audioLoaded"); }
    void fileAnalysed() override { events.push_back ("analysed"); }
};

/** The file controller in a real application with the recording environment and stand-in engines. */
struct FileControllerTest : ControllerTest
{
    FileControllerTest()
    {
        juce::LocalisedStrings::setCurrentMappings (
            createLocalisedStrings (getEnglishLocalisationText()).release());
        auto owned = std::make_unique<RecordingFileEnvironment> (model().file, dataFolder.folder);
        environment = owned.get();
        controller =
            &application->addController (std::make_unique<FileController> (*application, std::move (owned)));
        controller->setAnalysisProcessorFactory (
            [this] (double, int, long long, InitialAnalyzer::AnalysisResult& result,
                    juce::WaitableEvent& keyReady, const CancellationToken& token)
            { return makeProcessors (result, keyReady, token); });
        model().file.addListener (&states);
    }

    // The order matters. Running analyses may still use engineLog, enginesLock and allEngines, so
    // they finish first. The log stops listening while it still exists, then the controllers go,
    // after which the environment and controller pointers must not be used. The text mappings are
    // global and are reset so that the next test does not inherit them.
    ~FileControllerTest() override
    {
        settle();
        model().file.removeListener (&states);
        application->destroyControllers();
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    }

    std::vector<std::unique_ptr<AudioBlockProcessor::Processor>>
    makeProcessors (InitialAnalyzer::AnalysisResult& result, juce::WaitableEvent& keyReady,
                    const CancellationToken& token)
    {
        // Each analysis gets engines of its own. They are also kept in allEngines, so a test can
        // still inspect them once the processors are gone.
        std::shared_ptr<songanalysistest::FakeEngines> engines;
        {
            const std::lock_guard<std::mutex> lock (enginesLock);
            engines = std::make_shared<songanalysistest::FakeEngines> (engineLog);
            allEngines.push_back (engines);
            ++analysesRun;
        }
        std::vector<std::unique_ptr<AudioBlockProcessor::Processor>> processors;
        processors.push_back (std::make_unique<RmsProcessor> (result.rmsLevel));
        processors.push_back (std::make_unique<Processors::Clavora> (
            engines->makeKeyEngine(), result.tuningFrequency, result.initialKey, keyReady,
            result.intermediateResults, token));
        processors.push_back (std::make_unique<Processors::BeatsSectionsAndChords> (
            engines->state, result.analysis, keyReady, result.intermediateResults, result.tuningFrequency,
            result.initialKey, token));
        for (auto& p : engines->state->splitIntoProcessors())
            processors.push_back (std::move (p));
        processors.push_back (std::make_unique<SpectrogramProcessor> (44100.0, result.spectrogram));
        processors.push_back (
            std::make_unique<WaveformProcessor> (44100.0, result.waveform, result.waveformGain));
        return processors;
    }

    /** The next analysis holds in its beat tracker, having signalled reached, until release is signalled
        or the analysis is cancelled; later analyses run through. */
    void holdTheNextAnalysis (juce::WaitableEvent& reached, juce::WaitableEvent& release)
    {
        // Shared, because a std::function may be copied and each copy must see the same flag.
        // exchange gives true once: the first analysis reads true and leaves false, the second
        // reads false and is not held.
        auto holdNext = std::make_shared<std::atomic<bool>> (true);
        controller->setAnalysisProcessorFactory (
            [this, holdNext, &reached,
             &release] (double, int, long long, InitialAnalyzer::AnalysisResult& result,
                        juce::WaitableEvent& keyReady, const ostrel::CancellationToken& token)
            {
                auto processors = makeProcessors (result, keyReady, token);
                // The events are captured by reference and must outlive the held analysis. Waiting
                // with the token lets a cancelled analysis end although release is never
                // signalled.
                if (holdNext->exchange (false))
                    allEngines.back()->tracker->onAnalyse = [&reached, &release, &token]
                    {
                        reached.signal();
                        ostrel::waitUnlessCancelled (release, token);
                    };
                return processors;
            });
    }

    /** Serves the message loop until the condition holds (false after a generous limit). */
    static bool waitFor (const std::function<bool()>& condition)
    {
        return songanalysistest::dispatchUntil (condition, 60000.0);
    }

    /** Until no job of the application runs and the posted calls have been served. */
    void settle()
    {
        // Jobs first, then messages: a job may post a call as its last act, and the 30 ms of
        // dispatching give that call time to arrive.
        waitFor ([this] { return application->getThreadPool().getNumJobs() == 0; });
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    }

    /** The load has come to its end: a cleared document has no library id until the final store. */
    bool isAnalysedAndStored()
    {
        return file().getState() == Model::File::analysed && file().libraryId.get().isNotEmpty();
    }

    /** Opens and waits until the song is analysed and stored. */
    void openAndWait (const juce::File& song)
    {
        controller->openFile (juce::URL (song));
        // ASSERT_TRUE leaves only this function, so after a failure the calling test goes on
        // unless it checks for it.
        ASSERT_TRUE (waitFor ([&] { return isAnalysedAndStored(); }));
        settle();
    }

    /** A song of sine tones written as a 16-bit WAV file. */
    juce::File writeSong (const juce::String& name, double sampleRate, double seconds,
                          double frequency = 440.0)
    {
        // Both channels get the same samples, with a peak of 0.3 of full scale. The length is cut
        // to whole frames: 0.5 seconds at 44100 Hz give 22050.
        const auto target = dataFolder.folder.getChildFile (name);
        juce::AudioBuffer<float> song (2, static_cast<int> (sampleRate * seconds));
        for (int i = 0; i < song.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                song.setSample (c, i,
                                0.3f * static_cast<float> (
                                           ostftest::Tone().hz (frequency).rate (sampleRate).valueAt (i)));
        juce::WavAudioFormat wav;
        // The writer owns the stream and completes the WAV header when it is destroyed at the end
        // of this function, so the file is whole when the caller gets it.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (target), sampleRate, 2, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (song, 0, song.getNumSamples());
        return target;
    }

    /** Rewrites a stored project with another format version. */
    static void setProjectFileVersion (const juce::File& project, const juce::String& version)
    {
        juce::ValueTree tree;
        {
            // The inner scope closes the input stream before the file is deleted, which Windows
            // refuses for an open file.
            juce::FileInputStream in (project);
            tree = Model::readCompressedTree (in);
        }
        tree.setProperty ("fileVersion", version, nullptr);
        // Deleted first because the output stream would otherwise append to the old content.
        project.deleteFile();
        juce::FileOutputStream out (project);
        Model::writeCompressedTree (tree, out);
    }

    std::vector<juce::String> errorTexts() const
    {
        std::vector<juce::String> texts;
        for (const auto& [title, message] : errorMessages)
            texts.push_back (title + "|" + message);
        return texts;
    }

    Model::File& file() { return model().file; }

    // Neither pointer owns: the application holds the controller, which holds the environment.
    RecordingFileEnvironment* environment = nullptr;
    FileController* controller = nullptr;
    FileStateLog states;
    songanalysistest::EventLog engineLog;
    std::mutex enginesLock;
    std::vector<std::shared_ptr<songanalysistest::FakeEngines>> allEngines;
    std::atomic<int> analysesRun{0};
};

} // namespace ostrel::Vendrall::testing
