#pragma once

#include <Vendrall/Controllers/ControllerBase.h>
#include <Vendrall/Controllers/LibraryFunctions.h>
#include <Vendrall/Model/LibraryItem.h>
#include <Vendrall/Processors/InitialAnalyzer.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

namespace ostrel::Vendrall
{

/**
    Opens songs and projects: from the open-file command, a dropped file, the command line, the library
    view and the post-launch sequence; and takes a load back when the user cancels it.
*/
class FileController : public ControllerBase
{
public:
    class Impl;

    /**
        What opening a song needs of the rest of the application: the song library, the overlays and
        messages, the hosted plug-in, the running tutorial and the file chooser. The application supplies
        its own; tests answer with recording ones.
    */
    class Environment
    {
    public:
        virtual ~Environment() = default;

        virtual bool isTutorialRunning() = 0;
        /** A plain message with one button; an empty button text means the default. */
        virtual void showMessage (const juce::String& title, const juce::String& message,
                                  const juce::String& buttonText) = 0;
        /** A question; the callback gets true for OK. */
        virtual void showOkCancelMessage (const juce::String& title, const juce::String& message,
                                          std::function<void (bool)> callback) = 0;
        virtual void showLoadingOverlay() = 0;
        /** Lets the user pick the replacement of a missing file; the callback gets an empty URL when the
            user cancels, and may come later from the message loop. */
        virtual void chooseMissingFile (const juce::String& title, const juce::String& wildcardPattern,
                                        std::function<void (const juce::URL&)> callback) = 0;

        virtual void storePluginStateInDocument() = 0;

        virtual void storeCurrentSong() = 0;
        /** Imports a project file; the callback gets the item, with an empty id when the import failed. */
        virtual void importProjectFile (const juce::File& file, std::function<void (const LibraryItem&)>) = 0;
        virtual bool confirmAudioFileForItem (LibraryItem& item, const juce::URL& url,
                                              const juce::String& contentHash) = 0;
        virtual juce::File getProjectFile (const LibraryItem& item) = 0;
        virtual juce::File getLibraryAudioFile (const LibraryItem& item) = 0;
        virtual LibraryItem getItemByChecksum (const juce::String& contentHash) = 0;
        virtual LibraryItem getItemById (const juce::String& id) = 0;

        /** The formats every reader factory of a song reads with. */
        virtual juce::AudioFormatManager& getAudioFormatManager() = 0;
        /** Where decoded working copies go. */
        virtual juce::File getTemporaryFolder() = 0;
    };

    /** With the application's own environment. */
    explicit FileController (Application& application);
    FileController (Application& application, std::unique_ptr<Environment> environment);
    ~FileController() override;

    void openFile (const juce::URL& url);
    void openSongOrProject (const LibraryItem& item, bool force);
    /** Stops the running load and goes back to the song that was open before it, or to an empty document. */
    void cancelLoading();
    /**
        Blocks without time-out until no loading job holds a token of this load; returns at once when none
        runs. On the message thread the message loop is served meanwhile, since loading jobs hand their
        results to that thread and may wait for it while they still hold their token. Loads started from
        the loop during the wait are waited for as well.
    */
    void waitForLoadingToFinish();

    Impl& getImpl() noexcept { return *impl; }

    /** The processors of every initial analysis; empty means the application's own. For tests. */
    void setAnalysisProcessorFactory (InitialAnalyzer::ProcessorFactory factory);

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (FileController)
};

/** The application's environment of the file controller as far as the application has its parts: its
    messages through the application's message operations, the native file chooser, the song library
    through the application's library controller, found when asked (without one nothing is found or
    stored, an import reports no item), the loading overlay through the function it is given (without it
    none is shown), whether a tutorial runs through the function it is given (without it none ever does),
    and the hosted plug-in's state through the function it is given (without it nothing is captured). */
std::unique_ptr<FileController::Environment> makeApplicationFileControllerEnvironment (
    Application& application, std::function<void()> showLoadingOverlay = {},
    std::function<bool()> isTutorialRunning = {}, std::function<void()> storePluginState = {});

} // namespace ostrel::Vendrall
