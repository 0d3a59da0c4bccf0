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
    explicit ApplicationEnvironment (Application& app) : application (app)
    {
        formatManager.registerBasicFormats();
        formatManager.registerFormat (new FfmpegAudioFormat(), false);
    }

    bool isTutorialRunning() override { return false; }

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

    void showLoadingOverlay() override {}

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

    void storeCurrentSong() override {}
    void importProjectFile (const juce::File&, std::function<void (const LibraryItem&)> callback) override
    {
        if (callback)
            callback (LibraryItem());
    }
    bool confirmAudioFileForItem (LibraryItem&, const juce::URL&, const juce::String&) override
    {
        return false;
    }
    juce::File getProjectFile (const LibraryItem&) override { return {}; }
    juce::File getLibraryAudioFile (const LibraryItem&) override { return {}; }
    LibraryItem getItemByChecksum (const juce::String&) override { return {}; }
    LibraryItem getItemById (const juce::String&) override { return {}; }

    juce::AudioFormatManager& getAudioFormatManager() override { return formatManager; }
    juce::File getTemporaryFolder() override { return getTemporaryDirectory(); }

private:
    Application& application;
    juce::AudioFormatManager formatManager;
    std::unique_ptr<juce::FileChooser> chooser;
};
} // namespace

std::unique_ptr<FileController::Environment>
makeApplicationFileControllerEnvironment (Application& application)
{
    return std::make_unique<ApplicationEnvironment> (application);
}

} // namespace ostrel::Vendrall
