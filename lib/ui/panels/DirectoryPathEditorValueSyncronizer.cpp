/*
 * Links a text editor and a directory value by listening to both. Return tests the typed path and
 * either sets the value or runs a modal dialog; a changed value comes back through valueChanged(),
 * which rewrites the text. The editor or the value may vanish while that dialog runs, so each has
 * a flag that is checked before use, and deletion waits in deleteIfOrphaned() until the dialog has
 * returned.
 */
#include "DirectoryPathEditorValueSyncronizer.h"

#include "Panel.h"

namespace ostrel
{

DirectoryPathEditorValueSyncronizer* DirectoryPathEditorValueSyncronizer::create (juce::TextEditor& editor,
                                                                                  Value& value)
{
    return new DirectoryPathEditorValueSyncronizer (editor, value);
}

DirectoryPathEditorValueSyncronizer::DirectoryPathEditorValueSyncronizer (juce::TextEditor& editorToUse,
                                                                          Value& valueToUse)
    : editor (editorToUse), value (valueToUse)
{
    // Each registration only once, whatever the editor or the value already holds.
    editor.removeListener (this);
    editor.addListener (this);
    editor.removeComponentListener (this);
    editor.addComponentListener (this);
    value.addListener (this);

    // Fills the editor through valueChanged(); other listeners already on the value are told as
    // well.
    value.notifyListeners();
}

DirectoryPathEditorValueSyncronizer::~DirectoryPathEditorValueSyncronizer()
{
    // An editor being deleted has already torn down its own listener list: leave it alone.
    if (editorAlive)
    {
        editor.removeListener (this);
        editor.removeComponentListener (this);
    }
    if (valueAlive)
        value.removeListener (this);
}

bool DirectoryPathEditorValueSyncronizer::isValidDirectoryPath (const juce::String& pathText)
{
    const auto absolute =
        juce::File (juce::File::getCurrentWorkingDirectory().getChildFile (pathText)).getFullPathName();
    if (juce::File::createLegalPathName (absolute) != absolute)
        return false;

    const juce::File file (absolute);
    // A directory that does not exist yet is judged by its parent. The dummy file is only asked
    // about, not created.
    const auto directory = file.isDirectory() ? file : file.getParentDirectory();
    return directory.getChildFile ("dummy.txt").hasWriteAccess();
}

bool DirectoryPathEditorValueSyncronizer::showInvalidPathDialog()
{
    Dialog dialog ("Set Path", "Invalid path. Please enter a valid path", 2, nullptr);
    dialog.addButton ("OK", 1);
    dialog.addButton ("Cancel", 0);

    // Kept so that a nested call does not clear the flag while an outer dialog is still open.
    const bool wasShowing = showingDialog;
    showingDialog = true;
    ++dialogDepth;
    const int result = dialog.runModally ({});
    --dialogDepth;

    if (result == 0 && valueAlive && editorAlive)
        restoreValue();

    showingDialog = wasShowing;

    // Called on its own (not from Return), nothing after this would finish an orphaned object.
    if (!handlingReturn)
        deleteIfOrphaned();
    return result != 0;
}

void DirectoryPathEditorValueSyncronizer::restoreValue()
{
    value.revert();
    // Needed even if the revert changed nothing, because the typed text still has to be replaced.
    value.notifyListeners();
}

void DirectoryPathEditorValueSyncronizer::textEditorReturnKeyPressed (juce::TextEditor&)
{
    const auto text = editor.getText();
    if (isValidDirectoryPath (text))
    {
        value.setValue (juce::File (juce::File::getCurrentWorkingDirectory().getChildFile (text)));
        editor.setHighlightedRegion ({0, 0});
        return;
    }

    // Holds back the deletion inside showInvalidPathDialog(), which would otherwise leave this
    // method running on a deleted object. Once deleteIfOrphaned() returns true, no member may be
    // touched.
    handlingReturn = true;
    const bool keepText = showInvalidPathDialog();
    handlingReturn = false;
    if (deleteIfOrphaned())
        return;

    if (keepText)
        editor.moveCaretToEnd (false);
    else
        editor.moveKeyboardFocusToSibling (true);
}

void DirectoryPathEditorValueSyncronizer::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    restoreValue();
    editor.setHighlightedRegion ({0, 0});
}

void DirectoryPathEditorValueSyncronizer::textEditorFocusLost (juce::TextEditor&)
{
    // The dialog itself takes the focus; without this check the typed text would be gone before
    // the user could choose to keep it.
    if (showingDialog)
        return;

    editor.setText (value.getValue().getFullPathName(), true);
    editor.setHighlightedRegion ({0, 0});
}

void DirectoryPathEditorValueSyncronizer::valueChanged (Value&)
{
    if (editorAlive)
        editor.setText (value.getValue().getFullPathName(), false);
}

void DirectoryPathEditorValueSyncronizer::valueBeingDeleted (Value&)
{
    // Set before the deletion, so that the destructor does not call into the dying value.
    valueAlive = false;
    deleteIfOrphaned();
}

void DirectoryPathEditorValueSyncronizer::componentBeingDeleted (juce::Component&)
{
    editorAlive = false;
    deleteIfOrphaned();
}

bool DirectoryPathEditorValueSyncronizer::deleteIfOrphaned()
{
    if ((editorAlive && valueAlive) || dialogDepth > 0)
        return false;

    // Requires an object made with new.
    delete this;
    return true;
}

} // namespace ostrel
