#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ostrel::Vendrall
{
class Application;
}

namespace ostrel::Vendrall::Features::MainView
{

/** What a file dialog is asked for: the framework's chooser flags, title, start file or folder, filter. */
struct FileDialogRequest
{
    juce::String title;
    juce::File initialFileOrDirectory;
    juce::String filter;
    int flags = 0;
};

/** Shows a dialog and calls back (on the message thread) with the chosen files, none when cancelled. */
using FileDialogLauncher = std::function<void (const FileDialogRequest& request,
                                               std::function<void (const juce::Array<juce::URL>&)>)>;

/** Replaces how the dialogs are shown (tests answer them); an empty launcher restores the framework's
    asynchronous chooser. */
void setFileDialogLauncher (FileDialogLauncher launcher);

/** Shows a dialog through the installed launcher (the framework's chooser when none is installed). */
void showFileDialog (const FileDialogRequest& request,
                     std::function<void (const juce::Array<juce::URL>&)> callback);

/** The remembered folder when something still exists there, else the user's home folder. */
juce::File getDialogStartFolder (const juce::File& remembered);

/** Asks for a song or project and hands it to the file controller; remembers its folder. */
void openFileFromDisk (Application& application);

/** Asks for a target with the export controller's suggested name (scope 0 song, 1 loop) and the suffix;
    the callback gets the file, or an empty one when the user cancelled. Remembers the chosen folder. */
void chooseExportFile (Application& application, int scope, const juce::String& extension,
                       const juce::String& suffix, std::function<void (const juce::File&)> callback);

/** Whether the song has notes; when it has none the user is told to draw some first. */
bool checkSongHasNotes (Application& application);

/** Asks for a target and writes the song's or loop's notes (content 0) or chords (1) as MIDI. */
void exportMidiWithFileChooser (Application& application, int scope, int content);

/** The loop as audio, into a file the user chooses. */
void exportLoop (Application& application);
/** The loop's notes without a dialog, opened in the MIDI program. */
void exportLoopNotesAndOpen (Application& application);
/** The song's project, as stored in the library, into a file the user chooses. */
void exportProject (Application& application);

} // namespace ostrel::Vendrall::Features::MainView
