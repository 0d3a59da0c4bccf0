/*
 * Connects the file controller to the running application by implementing
 * FileController::Environment. Messages go to the application, library requests go to its
 * LibraryFunctions controller, and the overlay, the tutorial state and the plug-in state go
 * through functions handed in at construction. The library is looked up again on every request, so
 * each method that needs it also settles what happens when there is none. The class is local to
 * this file and is reached through the factory function at the end.
 */
#include "FileController.h"

#include <Vendrall/Engine/Files/FfmpegAudioFormat.h>
#include <Vendrall/Model/DataFolders.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel::Vendrall
{

namespace
{
class ApplicationFileEnvironment final : public FileController::Environment
{
public:
    ApplicationFileEnvironment (Application& app, std::function<void()> loadingOverlay,
                                std::function<bool()> tutorialRunning,
                                std::function<void()> pluginStateStorer)
        : application (app), loadingOverlayShower (std::move (loadingOverlay)),
          tutorialRunningReader (std::move (tutorialRunning)),
          pluginStateStore (std::move (pluginStateStorer))
    {
        // Done once here, because getAudioFormatManager hands out this same object by reference on
        // every call.
        registerAudioFormats (formatManager);
    }

    // Without a reader, no tutorial counts as running; calling an empty std::function would throw.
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
        // An empty callback leaves result default-constructed. Wrapping an empty std::function in
        // another callable type can give one that looks set but throws when called.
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
        // Kept in a member because launchAsync returns at once and the chooser has to live until
        // the user has answered. A second call replaces it and so destroys the earlier chooser.
        chooser = std::make_unique<juce::FileChooser> (
            title, juce::File::getSpecialLocation (juce::File::userHomeDirectory), wildcardPattern);
        chooser->launchAsync (juce::FileBrowserComponent::openMode |
                                  juce::FileBrowserComponent::canSelectFiles,
                              [callback] (const juce::FileChooser& finished)
                              {
                                  // Also reached when the user cancels; the URL is empty then, so
                                  // the callback has to check it.
                                  if (callback)
                                      callback (finished.getURLResult());
                              });
    }

    void storePluginStateInDocument() override
    {
        if (pluginStateStore)
            pluginStateStore();
    }

    void storeCurrentSong() override
    {
        if (auto* library = findLibrary())
            library->storeCurrentSongNow();
    }
    void importProjectFile (const juce::File& project,
                            std::function<void (const LibraryItem&)> callback) override
    {
        // The callback is moved only in the branch that has a library. Without one it is answered
        // before this method returns, with a default-constructed item standing for a failed
        // import.
        if (auto* library = findLibrary())
            library->importOpenedProject (project, std::move (callback));
        else if (callback)
            callback (LibraryItem());
    }
    bool confirmAudioFileForItem (LibraryItem& item, const juce::URL& url, const juce::String& hash) override
    {
        auto* library = findLibrary();
        // Without a library the answer is false and the item stays untouched; it is passed by
        // non-const reference, so the caller's own object is the one handed on.
        return library != nullptr && library->confirmAudioFileForItem (item, url, hash);
    }
    juce::File getProjectFile (const LibraryItem& item) override
    {
        auto* library = findLibrary();
        // A default-constructed juce::File means there is no library to ask, so test the result
        // before using it.
        return library != nullptr ? library->getProjectFile (item) : juce::File();
    }
    juce::File getLibraryAudioFile (const LibraryItem& item) override
    {
        auto* library = findLibrary();
        return library != nullptr ? library->getOriginalAudioCopy (item) : juce::File();
    }
    LibraryItem getItemByChecksum (const juce::String& hash) override
    {
        auto* library = findLibrary();
        return library != nullptr ? library->getItemByChecksum (hash) : LibraryItem();
    }
    LibraryItem getItemById (const juce::String& id) override
    {
        auto* library = findLibrary();
        return library != nullptr ? library->getItemById (id) : LibraryItem();
    }

    juce::AudioFormatManager& getAudioFormatManager() override { return formatManager; }
    juce::File getTemporaryFolder() override { return getTemporaryDirectory(); }

private:
    /** The library's controller, made after this environment: found when asked. */
    LibraryFunctions* findLibrary() const { return application.getController<LibraryFunctions>(); }

    // Held by reference: the application has to outlive this environment.
    Application& application;
    const std::function<void()> loadingOverlayShower;
    const std::function<bool()> tutorialRunningReader;
    const std::function<void()> pluginStateStore;
    juce::AudioFormatManager formatManager;
    std::unique_ptr<juce::FileChooser> chooser;
};
} // namespace

// Hands ownership to the caller. Any of the three functions may be empty, as each is tested before
// it is called.
std::unique_ptr<FileController::Environment>
makeApplicationFileControllerEnvironment (Application& application, std::function<void()> showLoadingOverlay,
                                          std::function<bool()> isTutorialRunning,
                                          std::function<void()> storePluginState)
{
    return std::make_unique<ApplicationFileEnvironment> (application, std::move (showLoadingOverlay),
                                                         std::move (isTutorialRunning),
                                                         std::move (storePluginState));
}

} // namespace ostrel::Vendrall
