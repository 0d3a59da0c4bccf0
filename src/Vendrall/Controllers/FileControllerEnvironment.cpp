#include "FileController.h"

#include <Vendrall/Engine/Files/FfmpegAudioFormat.h>
#include <Vendrall/Model/DataFolders.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel::Vendrall
{

namespace
{
class ApplicationEnvironment final : public FileController::Environment
{
public:
    ApplicationEnvironment (Application& app, LibraryFunctions libraryToUse,
                            std::function<void()> loadingOverlay, std::function<bool()> tutorialRunning)
        : application (app), library (std::move (libraryToUse)),
          loadingOverlayShower (std::move (loadingOverlay)),
          tutorialRunningReader (std::move (tutorialRunning))
    {
        registerAudioFormats (formatManager);
    }

    bool isTutorialRunning() override { return tutorialRunningReader && tutorialRunningReader(); }

    void showMessage (const juce::String& title, const juce::String& message,
                      const juce::String& buttonText) override
    {
        application.showMessage (title, message, buttonText);
    }

    void showOkCancelMessage (const juce::String& title, const juce::String& message,
                              std::function<void (bool)> callback) override
    {
        Function<void (bool)> result;
        if (callback)
            result = std::move (callback);
        application.showOkCancelMessage (title, message, std::move (result));
    }

    void showLoadingOverlay() override
    {
        if (loadingOverlayShower)
            loadingOverlayShower();
    }

    void chooseMissingFile (const juce::String& title, const juce::String& wildcardPattern,
                            std::function<void (const juce::URL&)> callback) override
    {
        chooser = std::make_unique<juce::FileChooser> (
            title, juce::File::getSpecialLocation (juce::File::userHomeDirectory), wildcardPattern);
        chooser->launchAsync (juce::FileBrowserComponent::openMode |
                                  juce::FileBrowserComponent::canSelectFiles,
                              [callback] (const juce::FileChooser& finished)
                              {
                                  if (callback)
                                      callback (finished.getURLResult());
                              });
    }

    void storePluginStateInDocument() override {}

    void storeCurrentSong() override
    {
        if (library.storeCurrentSong)
            library.storeCurrentSong();
    }
    void importProjectFile (const juce::File& project,
                            std::function<void (const LibraryItem&)> callback) override
    {
        if (library.importProjectFile)
            library.importProjectFile (project, std::move (callback));
        else if (callback)
            callback (LibraryItem());
    }
    bool confirmAudioFileForItem (LibraryItem& item, const juce::URL& url, const juce::String& hash) override
    {
        return library.confirmAudioFileForItem && library.confirmAudioFileForItem (item, url, hash);
    }
    juce::File getProjectFile (const LibraryItem& item) override
    {
        return library.getProjectFile ? library.getProjectFile (item) : juce::File();
    }
    juce::File getLibraryAudioFile (const LibraryItem& item) override
    {
        return library.getLibraryAudioFile ? library.getLibraryAudioFile (item) : juce::File();
    }
    LibraryItem getItemByChecksum (const juce::String& hash) override
    {
        return library.getItemByChecksum ? library.getItemByChecksum (hash) : LibraryItem();
    }
    LibraryItem getItemById (const juce::String& id) override
    {
        return library.getItemById ? library.getItemById (id) : LibraryItem();
    }

    juce::AudioFormatManager& getAudioFormatManager() override { return formatManager; }
    juce::File getTemporaryFolder() override { return getTemporaryDirectory(); }

private:
    Application& application;
    const LibraryFunctions library;
    const std::function<void()> loadingOverlayShower;
    const std::function<bool()> tutorialRunningReader;
    juce::AudioFormatManager formatManager;
    std::unique_ptr<juce::FileChooser> chooser;
};
} // namespace

std::unique_ptr<FileController::Environment>
makeApplicationFileControllerEnvironment (Application& application, LibraryFunctions library,
                                          std::function<void()> showLoadingOverlay,
                                          std::function<bool()> isTutorialRunning)
{
    return std::make_unique<ApplicationEnvironment> (
        application, std::move (library), std::move (showLoadingOverlay), std::move (isTutorialRunning));
}

} // namespace ostrel::Vendrall
