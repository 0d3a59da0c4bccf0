/*
 * Opens songs and exports audio, MIDI and projects from the main view. Dialogs go through
 * showDialog, which picks the installed launcher or else the framework's chooser, and the work
 * continues in a callback once the user has answered. The exports that ask for a target share
 * chooseExportFile, which turns the answer into one local file or an empty one and keeps its
 * folder in the settings. The callbacks look up their controller when they run, and error texts
 * from exports end in reportError, where an empty text stays silent.
 */
#include "FileCommands.h"

#include <Vendrall/Application/Application.h>
#include <Vendrall/Controllers/ExportController.h>
#include <Vendrall/Controllers/ExportControllerImpl.h>
#include <Vendrall/Controllers/FileController.h>
#include <Vendrall/Model/Model.h>
#include <Vendrall/Overlays/ExportLeadSheetOverlay.h>

#include <memory>

namespace ostrel::Vendrall::Features::MainView
{
namespace
{
/** The framework's chooser, kept alive until it has answered; a new dialog replaces an open one. Gone with
    the framework's other objects at shutdown, not in the program's static destruction. */
class OpenChooser final : public juce::DeletedAtShutdown
{
public:
    // Resets the singleton's pointer, so that it does not keep pointing at the deleted object.
    ~OpenChooser() override { clearSingletonInstance(); }

    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (OpenChooser)
};

JUCE_IMPLEMENT_SINGLETON (OpenChooser)

void launchFrameworkChooser (const FileDialogRequest& request,
                             std::function<void (const juce::Array<juce::URL>&)> callback)
{
    // A reference to the owning pointer itself: the assignment below stores the new chooser in the
    // singleton, where it survives the return from this function while the dialog is still open.
    auto& chooser = OpenChooser::getInstance()->chooser;
    chooser =
        std::make_unique<juce::FileChooser> (request.title, request.initialFileOrDirectory, request.filter);
    chooser->launchAsync (request.flags, [callback = std::move (callback)] (const juce::FileChooser& finished)
                          { callback (finished.getURLResults()); });
}

FileDialogLauncher& launcher()
{
    // A function-local static handed out by reference, so setFileDialogLauncher can assign to it.
    // It starts as an empty std::function, which tests false in showDialog.
    static FileDialogLauncher current;
    return current;
}

void showDialog (const FileDialogRequest& request,
                 std::function<void (const juce::Array<juce::URL>&)> callback)
{
    if (launcher())
        launcher() (request, std::move (callback));
    else
        launchFrameworkChooser (request, std::move (callback));
}

/** Failures only: an empty text means success. */
void reportError (Application& application, const juce::String& error)
{
    if (error.isNotEmpty())
        application.showErrorMessage (error);
}

/** The application outlives every dialog and job callback; tests destroy the application only after
    serving what is queued. */
ExportController::Completion makeReporter (Application& application)
{
    return [&application] (const juce::String& error) { reportError (application, error); };
}
} // namespace

void setFileDialogLauncher (FileDialogLauncher newLauncher)
{
    launcher() = std::move (newLauncher);
}

void showFileDialog (const FileDialogRequest& request,
                     std::function<void (const juce::Array<juce::URL>&)> callback)
{
    showDialog (request, std::move (callback));
}

juce::File getDialogStartFolder (const juce::File& remembered)
{
    // A folder that was never set has an empty path, and one that was deleted or unmounted no
    // longer exists; both lead to the home folder.
    if (remembered.getFullPathName().isNotEmpty() && remembered.exists())
        return remembered;
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

void openFileFromDisk (Application& application)
{
    FileDialogRequest request;
    request.title = juce::translate ("msgSelectFileToOpen");
    request.initialFileOrDirectory =
        getDialogStartFolder (application.getModel().settings.lastOpenDirectory.get());
    // Patterns are separated by semicolons, so the project pattern comes first and the audio
    // formats' wildcards follow, as in "*.Vendrall;*.wav".
    request.filter = "*.Vendrall;" + application.getAudioFormatManager().getWildcardForAllFormats();
    request.flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    showDialog (request,
                [&application] (const juce::Array<juce::URL>& results)
                {
                    // Cancelled: returning before the setting is touched keeps the remembered
                    // folder.
                    if (results.isEmpty())
                        return;
                    const auto& url = results.getReference (0);
                    // Only a local file has a parent folder to remember. Any other URL still goes
                    // to the file controller below.
                    if (url.isLocalFile())
                        application.getModel().settings.lastOpenDirectory.set (
                            url.getLocalFile().getParentDirectory());
                    if (auto* controller = application.getController<FileController>())
                        controller->openFile (url);
                });
}

void chooseExportFile (Application& application, int scope, const juce::String& extension,
                       const juce::String& suffix, std::function<void (const juce::File&)> callback)
{
    // The controller is needed before the dialog, for the suggested name. Without one no dialog
    // opens and the callback is not called at all, not even with an empty file.
    auto* exporter = application.getController<ExportController>();
    if (exporter == nullptr)
        return;

    const auto folder = getDialogStartFolder (application.getModel().settings.lastExportDirectory.get());
    FileDialogRequest request;
    request.title = juce::translate ("msgSelectFileToSave");
    // For the song "My Song" with extension ".mid" and suffix "chords", the dialog starts at "My
    // Song chords.mid" inside the folder.
    request.initialFileOrDirectory =
        folder.getChildFile (exporter->exportFileName (scope, extension, suffix));
    // The extension carries its own dot: ".mid" gives "*.mid".
    request.filter = "*" + extension;
    request.flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                    juce::FileBrowserComponent::warnAboutOverwriting;

    showDialog (request,
                [&application, callback = std::move (callback)] (const juce::Array<juce::URL>& results)
                {
                    // A chooser may hand back something that is not a file here; that is no target.
                    if (results.isEmpty() || !results.getReference (0).isLocalFile())
                    {
                        callback ({});
                        return;
                    }
                    const auto file = results.getReference (0).getLocalFile();
                    // Stored before the callback writes anything, so the folder is remembered even
                    // when the export then fails.
                    application.getModel().settings.lastExportDirectory.set (file.getParentDirectory());
                    callback (file);
                });
}

bool checkSongHasNotes (Application& application)
{
    if (application.getModel().file.getAnalysis().notes.size() > 0)
        return true;
    application.showMessage (juce::translate ("labelMidiExport"), juce::translate ("msgMidiExportDrawNotes"));
    return false;
}

void exportMidiWithFileChooser (Application& application, int scope, int content)
{
    // Checked before the dialog, so the user is not asked for a target when there is nothing to
    // write. Content 1 skips the check: chords can be exported from a song without notes.
    if (content == 0 && !checkSongHasNotes (application))
        return;

    const auto suffix = content == 1 ? juce::String ("chords") : juce::String();
    chooseExportFile (application, scope, ".mid", suffix,
                      [&application, scope, content] (const juce::File& file)
                      {
                          if (file == juce::File())
                              return;
                          // The write happens within this call and returns its error text, unlike
                          // the audio and project exports, which report through a completion.
                          // Scope 1 becomes true, meaning the loop alone.
                          if (auto* exporter = application.getController<ExportController>())
                              reportError (application,
                                           exporter->getImpl().writeMidiFile (file, scope == 1, content));
                      });
}

void exportLoop (Application& application)
{
    // Scope 1 makes the suggested name that of the loop; no suffix is added.
    chooseExportFile (application, 1, ".wav", {},
                      [&application] (const juce::File& file)
                      {
                          if (file == juce::File())
                              return;
                          if (auto* exporter = application.getController<ExportController>())
                              exporter->exportAudio (file.getFullPathName(), makeReporter (application));
                      });
}

void exportLoopNotesAndOpen (Application& application)
{
    // The same check as for the MIDI export with a dialog, so both routes show the same message
    // for a song without notes.
    if (!checkSongHasNotes (application))
        return;
    if (auto* exporter = application.getController<ExportController>())
        exporter->exportMidi();
}

void exportProject (Application& application)
{
    chooseExportFile (application, 0, ".Vendrall", {},
                      [&application] (const juce::File& file)
                      {
                          if (file == juce::File())
                              return;
                          // The controller stores the song first and reports a song the library lacks.
                          if (auto* exporter = application.getController<ExportController>())
                              exporter->exportProject (file.getFullPathName(), makeReporter (application));
                      });
}

} // namespace ostrel::Vendrall::Features::MainView
