/*
 * Checks the synchroniser from the outside, with key presses and clicks sent through a window's
 * peer and results read from the editor, the value and a notification counter. Return on a bad
 * path blocks in the dialog's modal loop, so a test that expects the dialog must schedule its
 * answer with answerLater() before pressing the key. The remaining tests delete the editor or the
 * value, also in the middle of that loop, and watch a flag set by the synchroniser's destructor.
 */
#include "DirectoryPathEditorValueSyncronizer.h"

#include "Panel.h"

#include <ui/testing/UiTestSupport.h>

#include <unistd.h>

namespace
{

using namespace ostrel::uitest;
using ostrel::Dialog;
using Sync = ostrel::DirectoryPathEditorValueSyncronizer;
using FileValue = ostrel::SaveAndCancelableValue<juce::File>;

/** Counts the value's notifications. */
struct Counter : FileValue::Listener
{
    void valueChanged (FileValue&) override { ++count; }
    int count = 0;
};

/** A synchroniser that tells when it is gone. */
struct TrackedSync : Sync
{
    TrackedSync (juce::TextEditor& e, FileValue& v, bool& goneFlag) : Sync (e, v), gone (goneFlag) {}
    ~TrackedSync() override { gone = true; }
    // Refers to a flag of the test, which must outlive the synchroniser.
    bool& gone;
};

/**
    An editor and a second editor after it in a window, a value whose store holds a fresh temporary
    folder, and the synchroniser between them. Keys go through the window's peer.
*/
struct PathEditor : GuiTest
{
    juce::TemporaryFile tempFolder;
    juce::File root;
    TestWindow window{{100, 100, 500, 200}};
    std::unique_ptr<juce::TextEditor> editor = std::make_unique<juce::TextEditor> ("path");
    juce::TextEditor next{"next"};
    std::unique_ptr<FileValue> value;
    Counter counter;
    bool syncGone = false;
    int textChanges = 0;

    PathEditor()
    {
        root = tempFolder.getFile();
        root.createDirectory();
        // The store starts with root, so a revert without an earlier save leads back to root.
        value = std::make_unique<FileValue> ("folder", ostrel::makeSimpleValue (root));
        editor->setBounds (10, 10, 480, 24);
        next.setBounds (10, 50, 480, 24);
        window.addAndMakeVisible (*editor);
        window.addAndMakeVisible (next);
        editor->onTextChange = [this] { ++textChanges; };
        // No pointer is kept: the synchroniser goes when the editor or the value does.
        new TrackedSync (*editor, *value, syncGone);
        // Added after the synchroniser, so the notification sent by its constructor is not
        // counted.
        value->addListener (&counter);
        editor->grabKeyboardFocus();
        pump();
    }

    ~PathEditor() override
    {
        // The counter is declared after the value and so destroyed before it; it has to be taken
        // off the list first.
        if (value != nullptr)
            value->removeListener (&counter);
        editor.reset();
        root.deleteRecursively();
    }

    void type (const juce::String& text)
    {
        // With everything selected, the first key replaces the old text.
        editor->selectAll();
        for (auto c : text)
            window.peer().handleKeyPress (juce::KeyPress ((int)c, {}, c));
        pump();
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ (editor->getText(), text);
    }

    void press (int keyCode)
    {
        pressKey (window.peer(), juce::KeyPress (keyCode));
        pump();
    }

    juce::Range<int> selection() const { return editor->getHighlightedRegion(); }
};

/** Answers the "Set Path" dialog that a Return is about to open, from inside its modal loop. */
struct DialogAnswer
{
    juce::String title, message;
    juce::String textWhileOpen;
    bool seen = false;
};

// Must be called before the key press that opens the dialog, because that press does not return
// until the dialog is answered. The timer fires inside the modal loop and holds references to the
// fixture and to seen, so both must still exist then. The value has to belong to one of the
// dialog's buttons: 1 for "OK", 0 for "Cancel".
void answerLater (PathEditor& t, int buttonValue, DialogAnswer& seen, std::function<void()> beforeAnswer = {})
{
    juce::Timer::callAfterDelay (
        150,
        [&t, buttonValue, &seen, beforeAnswer]
        {
            auto* dialog = dynamic_cast<Dialog*> (juce::Component::getCurrentlyModalComponent());
            if (dialog == nullptr)
                return; // the test sees seen == false
            seen.seen = true;
            seen.title = dialog->getTitle().getText();
            seen.message = dialog->getMessage().getText();
            if (t.editor != nullptr)
            {
                // The editor loses the focus to the dialog; that must not touch the typed text.
                t.next.grabKeyboardFocus();
                pump();
                seen.textWhileOpen = t.editor->getText();
            }
            // May delete the editor or the value, so neither is used after this point.
            if (beforeAnswer)
                beforeAnswer();
            auto* button = dialog->getButton (buttonValue);
            auto* peer = button->getPeer();
            // The click needs the button's centre in the coordinates of the peer's component, not
            // in its own.
            click (
                *peer,
                peer->getComponent().getLocalArea (button, button->getLocalBounds()).getCentre().toFloat());
        });
}

TEST_F (PathEditor, TheEditorShowsTheValueAtOnce)
{
    EXPECT_EQ (editor->getText(), root.getFullPathName());
    EXPECT_EQ (counter.count, 0);
    EXPECT_FALSE (syncGone);
}

TEST_F (PathEditor, ReturnWithAWritableNewFolderSetsTheNormalisedPath)
{
    struct Case
    {
        juce::String typed;
        juce::String expectedValue;
        int notifications;
        // Differs from expectedValue where the value stays the same: without a notification nobody
        // rewrites the editor, so the typed "/New//" remains.
        juce::String expectedText;
    };
    const auto r = root.getFullPathName();
    // Each case starts from the value the previous one left.
    const Case cases[] = {
        {r + "/New/", r + "/New", 1, r + "/New"},
        {r + "/New//", r + "/New", 0, r + "/New//"}, // trailing separators change nothing
        {r + "/NEW", r + "/NEW", 1, r + "/NEW"},     // letter case matters here
        {r, r, 1, r},
    };
    for (const auto& c : cases)
    {
        // The counter runs on through all cases, so each one compares with its own starting count.
        const int before = counter.count;
        type (c.typed);
        press (juce::KeyPress::returnKey);
        EXPECT_EQ (value->getValue().getFullPathName(), c.expectedValue) << c.typed;
        EXPECT_EQ (counter.count - before, c.notifications) << c.typed;
        EXPECT_EQ (editor->getText(), c.expectedText) << c.typed;
        EXPECT_EQ (selection(), juce::Range<int> (0, 0)) << c.typed;
        EXPECT_EQ (editor->getCaretPosition(), 0) << c.typed;
        EXPECT_TRUE (editor->hasKeyboardFocus (false)) << c.typed;
    }
    EXPECT_FALSE (root.getChildFile ("New").exists()); // nothing is created
}

TEST_F (PathEditor, AnExistingDummyFileIsLeftAlone)
{
    const auto dummy = root.getChildFile ("dummy.txt");
    ASSERT_TRUE (dummy.replaceWithText ("keep me"));
    // An old time, so that any write to the file would show in the comparison below.
    const auto modified = juce::Time (2001, 1, 1, 0, 0);
    ASSERT_TRUE (dummy.setLastModificationTime (modified));

    EXPECT_TRUE (Sync::isValidDirectoryPath (root.getFullPathName()));
    type (root.getFullPathName() + "/Other");
    press (juce::KeyPress::returnKey);

    EXPECT_EQ (value->getValue(), root.getChildFile ("Other"));
    EXPECT_EQ (dummy.loadFileAsString(), "keep me");
    EXPECT_EQ (dummy.getLastModificationTime(), modified);
    // Only the dummy file is there: "Other" became the value without being created.
    EXPECT_EQ (root.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (PathEditor, ThePathTest)
{
    const auto r = root.getFullPathName();
    struct Case
    {
        juce::String path;
        bool valid;
    };
    // None of a, b and c exists, yet the path passes because write access is looked up from the
    // nearest existing folder. The name of 1030 letters fails as too long: its legal form is cut
    // and no longer equals the path.
    for (const auto& c : {Case{r, true}, Case{r + "/a/b/c", true}, Case{r + "/what?", false},
                          Case{r + "/*", false}, Case{r + "/x|y", false}, Case{r + "/a:b", false},
                          Case{r + "/" + juce::String::repeatedString ("a", 1030), false}})
        EXPECT_EQ (Sync::isValidDirectoryPath (c.path), c.valid) << c.path;
}

TEST_F (PathEditor, AnIllegalPathOpensTheDialogAndOkKeepsTheText)
{
    // Makes the value differ from the stored root, so an unwanted revert would be noticed.
    value->setValue (root.getChildFile ("Edited"));
    for (const juce::String bad : {"/what?", "/star*"})
    {
        const auto typed = root.getFullPathName() + bad;
        // The previous round's answer moved the focus to the second editor.
        editor->grabKeyboardFocus();
        type (typed);
        DialogAnswer seen;
        answerLater (*this, 1, seen);
        const int before = counter.count;
        press (juce::KeyPress::returnKey);
        ASSERT_TRUE (seen.seen) << "no dialog for " << typed;
        EXPECT_EQ (seen.title, "Set Path");
        EXPECT_EQ (seen.message, "Invalid path. Please enter a valid path");
        EXPECT_EQ (seen.textWhileOpen, typed);
        EXPECT_EQ (editor->getText(), typed);
        EXPECT_EQ (editor->getCaretPosition(), typed.length());
        EXPECT_TRUE (selection().isEmpty());
        EXPECT_EQ (value->getValue(), root.getChildFile ("Edited"));
        EXPECT_EQ (counter.count, before);
    }
}

TEST_F (PathEditor, CancelInTheDialogRestoresTheStoredPathAndMovesTheFocusOn)
{
    value->setValue (root.getChildFile ("Edited")); // an edit, not saved
    type (root.getFullPathName() + "/bad?");
    DialogAnswer seen;
    answerLater (*this, 0, seen);
    press (juce::KeyPress::returnKey);
    ASSERT_TRUE (seen.seen);
    // Cancel goes back to the stored folder, past the unsaved "Edited".
    EXPECT_EQ (value->getValue(), root);
    EXPECT_EQ (editor->getText(), root.getFullPathName());
    EXPECT_TRUE (next.hasKeyboardFocus (false));
    EXPECT_FALSE (editor->hasKeyboardFocus (false));
}

TEST_F (PathEditor, AFolderWithoutWriteAccessOpensTheDialog)
{
    // Permission bits do not stop the superuser, so the folder would count as writable.
    if (geteuid() == 0)
        GTEST_SKIP() << "root may write anywhere";
    const auto locked = root.getChildFile ("locked");
    ASSERT_TRUE (locked.createDirectory());
    ASSERT_TRUE (locked.setReadOnly (true));
    // The second path does not exist and is refused because of its parent, the locked folder.
    for (const auto& path : {locked, locked.getChildFile ("inside")})
    {
        EXPECT_FALSE (Sync::isValidDirectoryPath (path.getFullPathName())) << path.getFullPathName();
        type (path.getFullPathName());
        DialogAnswer seen;
        answerLater (*this, 0, seen);
        press (juce::KeyPress::returnKey);
        EXPECT_TRUE (seen.seen) << path.getFullPathName();
        EXPECT_EQ (value->getValue(), root);
        // Cancel moved the focus on, and the next round types into this editor again.
        editor->grabKeyboardFocus();
    }
    locked.setReadOnly (false);
}

TEST_F (PathEditor, EscapeRestoresTheStoredPathAndClearsTheHistory)
{
    const auto saved = root.getChildFile ("Saved");
    // Three folders are in play: root at first, "Saved" after the save and "Edited" on top of it.
    // Escape must stop at "Saved" and not fall back to root.
    value->setValue (saved);
    value->save(); // the history now holds the folder it replaced
    value->setValue (root.getChildFile ("Edited"));
    type (root.getFullPathName() + "/typed");
    press (juce::KeyPress::escapeKey);
    EXPECT_EQ (value->getValue(), saved);
    EXPECT_EQ (editor->getText(), saved.getFullPathName());
    EXPECT_EQ (selection(), juce::Range<int> (0, 0));
    value->cancel(); // nothing left to undo
    EXPECT_EQ (value->getValue(), saved);

    // Even with nothing typed the editor is shown again.
    const int before = counter.count;
    press (juce::KeyPress::escapeKey);
    // The value is already the stored one, so this single notification comes from the explicit
    // call after the revert.
    EXPECT_EQ (counter.count, before + 1);
    EXPECT_EQ (editor->getText(), saved.getFullPathName());
}

TEST_F (PathEditor, LosingTheFocusRestoresTheTextButNotTheValue)
{
    value->setValue (root.getChildFile ("Edited"));
    const int before = counter.count;
    type (root.getFullPathName() + "/typed");
    // Typing has counted changes of its own; from here only those caused by the loss of focus
    // matter.
    textChanges = 0;
    click (window.peer(), next.getBounds().getCentre().toFloat());
    pump();
    ASSERT_TRUE (next.hasKeyboardFocus (false));
    // The text returns to the current value, "Edited", and not to the stored root: losing the
    // focus reads the value without reverting it.
    EXPECT_EQ (editor->getText(), root.getChildFile ("Edited").getFullPathName());
    EXPECT_GE (textChanges, 1); // told as a text change
    EXPECT_EQ (selection(), juce::Range<int> (0, 0));
    EXPECT_EQ (value->getValue(), root.getChildFile ("Edited"));
    EXPECT_EQ (counter.count, before);
}

TEST_F (PathEditor, DeletingTheEditorOrTheValueDeletesTheSynchroniser)
{
    editor.reset();
    EXPECT_TRUE (syncGone);
    // A synchroniser still registered with the value would write into the deleted editor here.
    value->setValue (root.getChildFile ("after")); // nobody may touch the editor now

    juce::TextEditor other;
    bool otherGone = false;
    new TrackedSync (other, *value, otherGone);
    EXPECT_EQ (other.getText(), root.getChildFile ("after").getFullPathName());
    value->removeListener (&counter);
    value.reset();
    EXPECT_TRUE (otherGone);
    // The reverse case: the editor lives on, and neither a new text nor a focus change may reach
    // the deleted synchroniser.
    other.setText ("/somewhere");
    other.giveAwayKeyboardFocus();
    pump();
}

TEST_F (PathEditor, DeletingTheEditorOrTheValueDuringTheDialogIsSafe)
{
    for (const auto what : {"editor", "value"})
    {
        // The first round ends with both objects deleted, so the second builds a new pair with its
        // own synchroniser.
        if (editor == nullptr)
        {
            editor = std::make_unique<juce::TextEditor> ("path");
            editor->setBounds (10, 10, 480, 24);
            window.addAndMakeVisible (*editor);
            value = std::make_unique<FileValue> ("folder", ostrel::makeSimpleValue (root));
            value->addListener (&counter);
            syncGone = false;
            new TrackedSync (*editor, *value, syncGone);
            editor->grabKeyboardFocus();
            pump();
        }
        type (root.getFullPathName() + "/bad*");
        DialogAnswer seen;
        const bool editorGoes = juce::String (what) == "editor";
        // Each round picks the answer that would touch what is left. "Cancel" would revert the
        // value although the editor is gone; "OK" would move the caret of an editor whose value is
        // gone.
        answerLater (*this, editorGoes ? 0 : 1, seen,
                     [this, editorGoes]
                     {
                         if (editorGoes)
                             editor.reset();
                         else
                         {
                             value->removeListener (&counter);
                             value.reset();
                         }
                         // The modal loop is still on the stack, so the deletion has to wait until
                         // Return's handler resumes.
                         EXPECT_FALSE (syncGone); // still inside its dialog
                     });
        press (juce::KeyPress::returnKey);
        EXPECT_TRUE (seen.seen) << what;
        // By now the key press has returned, and the handler has deleted the synchroniser on its
        // way out.
        EXPECT_TRUE (syncGone) << what;
        editor.reset();
        if (value != nullptr)
            value->removeListener (&counter);
        value.reset();
    }
}

} // namespace
