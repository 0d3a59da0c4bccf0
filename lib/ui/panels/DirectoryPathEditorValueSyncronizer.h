#pragma once

#include <model/SaveAndCancelableValue.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel
{

/**
    Keeps a text editor in which a directory path is typed in step with a value holding that directory.
    Return commits a legal path of a writable directory (and asks the user when the path is not one),
    Escape and loss of focus throw away what was typed. It deletes itself when the editor or the value
    goes, so callers create it with create() and forget it.
*/
class DirectoryPathEditorValueSyncronizer : public juce::TextEditor::Listener,
                                            public SaveAndCancelableValue<juce::File>::Listener,
                                            public juce::ComponentListener
{
public:
    using Value = SaveAndCancelableValue<juce::File>;

    static DirectoryPathEditorValueSyncronizer* create (juce::TextEditor& editor, Value& value);

    DirectoryPathEditorValueSyncronizer (juce::TextEditor& editor, Value& value);
    ~DirectoryPathEditorValueSyncronizer() override;

    /** True for a path without characters a file name may not hold, in a directory we may write to. */
    static bool isValidDirectoryPath (const juce::String& pathText);

    /** Tells the user the path is not usable; true when the user chose "OK". "Cancel" reverts. */
    bool showInvalidPathDialog();

    void textEditorTextChanged (juce::TextEditor&) override {}
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;

    void valueChanged (Value&) override;
    void valueBeingDeleted (Value&) override;

    void componentBeingDeleted (juce::Component&) override;

    bool isShowingDialog() const noexcept { return showingDialog; }

private:
    /** Deletes this when the editor or the value is gone and no dialog is on the stack; true if so. */
    bool deleteIfOrphaned();
    void restoreValue();

    juce::TextEditor& editor;
    Value& value;
    bool showingDialog = false;

    // The editor's or the value's end may come while the dialog's modal loop runs; then the object
    // must stay until that loop has returned, and must not touch what went away.
    bool editorAlive = true, valueAlive = true;
    int dialogDepth = 0;
    bool handlingReturn = false;

    JUCE_DECLARE_NON_COPYABLE (DirectoryPathEditorValueSyncronizer)
};

} // namespace ostrel
