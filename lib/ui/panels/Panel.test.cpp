/*
 * Drives dialogs and panels through a real test window and checks modal results, text-dependent
 * layout, drag limits, self-deletion and drawing. A modal run blocks its caller, so the tests
 * queue the input with later first and the modal loop then delivers it. Where a dialog or panel is
 * expected to delete itself, the test holds a SafePointer, which turns null on deletion.
 */
#include "Panel.h"

#include <ui/testing/UiTestSupport.h>

namespace
{

using namespace ostrel::uitest;
using ostrel::Dialog;
using ostrel::Panel;

/** Runs the action from the message loop a little later, e.g. inside a modal loop started meanwhile. */
void later (int milliseconds, std::function<void()> action)
{
    // The callers capture locals by reference; these stay alive because the caller is blocked in
    // runModally when the timer fires.
    juce::Timer::callAfterDelay (milliseconds, std::move (action));
}

struct Panels : GuiTest
{
    Panels() { window.setLookAndFeel (&look); }
    ~Panels() override { window.setLookAndFeel (nullptr); }

    // Declared before the window and so destroyed after it; the destructor also detaches it, as a
    // look and feel must not go away while a component uses it.
    ostrel::ostLookAndFeel look;
    TestWindow window{{100, 100, 600, 400}};
};

TEST_F (Panels, ARunDialogReturnsTheClickedButtonsValueAndZeroForEscape)
{
    struct Case
    {
        const char* action;
        int expected;
    };
    // Escape and Cancel share the result 0, so the OK case with 1 is what shows that the clicked
    // button's own value comes back.
    for (const auto& c : {Case{"escape", 0}, Case{"ok", 1}, Case{"cancel", 0}})
    {
        Dialog dialog ("Save changes?", "The song was changed.", ostrel::ostLookAndFeel::warningIcon,
                       &window);
        auto* ok = dialog.addButton ("OK", 1);
        auto* cancel = dialog.addButton ("Cancel", 0);
        const juce::String action (c.action);
        later (100,
               [&, action]
               {
                   // Input goes to the owner window's peer, because the dialog is shown inside
                   // that window.
                   if (action == "escape")
                       pressKey (window.peer(), juce::KeyPress (juce::KeyPress::escapeKey));
                   else
                       click (window.peer(), centreIn (window, action == "ok" ? *ok : *cancel));
               });
        EXPECT_EQ (dialog.runModally(), c.expected) << c.action;
        EXPECT_EQ (dialog.getParentComponent(), &window); // shown over its owner
    }
}

TEST_F (Panels, DialogWidthAndButtonPositionsFollowTheirTexts)
{
    Dialog shortTitle ("Note", {}, 0, nullptr);
    EXPECT_EQ (shortTitle.getWidth(), 240);

    const juce::String longTitle ("A considerably longer title than any dialog would need");
    juce::AttributedString measured;
    // Measures the title independently of the dialog. The limit of 1000 is wider than the title
    // needs, so the width is that of an unwrapped line.
    measured.append (longTitle + "\n", juce::Font ("Roboto", "Light", 18.0f));
    juce::TextLayout layout;
    layout.createLayout (measured, 1000.0f);
    // The text has to exceed 200, since 200 + 40 is just the 240 of the short dialog and the next
    // check would prove nothing about growth.
    ASSERT_GT (layout.getWidth(), 200.0f);
    Dialog longOne (longTitle, {}, 0, nullptr);
    EXPECT_EQ (longOne.getWidth(), (int)std::ceil (layout.getWidth()) + 40);

    Dialog three ("Choose", {}, 0, nullptr);
    three.addButton ("A", 1);
    three.addButton ("B", 2);
    three.addButton ("C", 3);
    three.setSize (340, three.getHeight());
    // With a width of 340 the 50 wide buttons have their centres at 70, 170 and 270: 100 apart,
    // the middle one at half the dialog's width.
    const int xs[]{45, 145, 245};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (three.getButtonAt (i)->getX(), xs[i]) << i;
        EXPECT_EQ (three.getButtonAt (i)->getWidth(), 50) << i;
        EXPECT_EQ (three.getButtonAt (i)->getHeight(), 21) << i;
    }
    EXPECT_EQ (three.getLowestButtonValue(), 1);
    // Looks up by value, not by position: 2 finds "B", while position 2 would be "C". An unknown
    // value gives null.
    EXPECT_EQ (three.getButton (2)->getButtonText(), "B");
    EXPECT_EQ (three.getButton (7), nullptr);
    EXPECT_EQ (Dialog ("x", {}, 0, nullptr).getLowestButtonValue(), -1);
}

TEST_F (Panels, ShowMessageGivesAnOkButtonOnlyToInformationAndErrors)
{
    for (const int kind : {0, 1, 2})
    {
        juce::Component::SafePointer<Dialog> dialog (Dialog::showMessage ("Title", "Message", kind, &window));
        ASSERT_NE (dialog.getComponent(), nullptr);
        // showMessage has already returned here, so the dialog is modal without blocking its
        // caller.
        EXPECT_TRUE (dialog->isCurrentlyModal());
        EXPECT_EQ (dialog->getNumButtons(), kind == 1 ? 0 : 1) << kind;
        if (kind != 1)
        {
            EXPECT_EQ (dialog->getButtonAt (0)->getButtonText(), "OK");
            EXPECT_EQ (dialog->getButtonAt (0)->getComponentID(), "1");
        }
        pressKey (window.peer(), juce::KeyPress (juce::KeyPress::escapeKey));
        // Lets the message loop run before the pointer is read.
        pump (50);
        EXPECT_EQ (dialog.getComponent(), nullptr) << "a dismissed message deletes itself";
    }
}

TEST_F (Panels, DraggingStopsAtTheParentsEdges)
{
    Panel panel ({0, 0, 100, 80}, nullptr, false, false, &window);
    panel.show();
    // (600 - 100) / 2 = 250 and (400 - 80) / 2 = 160; the zero position passed in is not used.
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (250, 160, 100, 80)); // centred in the owner

    auto& peer = window.peer();
    const auto left = juce::ModifierKeys::leftButtonModifier;
    mouseEvent (peer, {260.0f, 170.0f}, {});
    // Pressing at (260, 170) grips the panel 10 right of and 10 below its corner, so dragging to
    // (400, 200) puts the corner at (390, 190).
    mouseEvent (peer, {260.0f, 170.0f}, left);
    mouseEvent (peer, {400.0f, 200.0f}, left);
    EXPECT_EQ (panel.getPosition(), juce::Point<int> (390, 190));
    // Unlimited, the corner would go to (580, 385) and the right edge to 680.
    mouseEvent (peer, {590.0f, 395.0f}, left); // far past the right and bottom edges
    EXPECT_EQ (panel.getRight(), 600);
    EXPECT_EQ (panel.getBottom(), 400);
    mouseEvent (peer, {-50.0f, -50.0f}, left);
    EXPECT_EQ (panel.getPosition(), juce::Point<int> (0, 0));
    // Releases the button, so that the drag is over before the panel goes out of scope.
    mouseEvent (peer, {-50.0f, -50.0f}, {});
    pump();
}

TEST_F (Panels, HidingTheWatchedWindowDeletesAFreePanel)
{
    juce::Component::SafePointer<Panel> panel (
        ostrel::createPanel ({0, 0, 120, 90}, nullptr, false, false, nullptr));
    panel->show();
    ASSERT_NE (panel.getComponent(), nullptr);
    EXPECT_TRUE (panel->isOnDesktop());
    EXPECT_EQ (panel->getWatchedComponent(), &window);
    // Nothing is pumped before the check: the panel is already gone when setVisible returns.
    window.setVisible (false);
    EXPECT_EQ (panel.getComponent(), nullptr);
}

TEST_F (Panels, APanelRunByItsCallerEndsWithZeroInsteadOfDeletingItself)
{
    // An outside click on a panel that closes on outside clicks.
    {
        // This panel lives on the stack, so an outside click may only end the loop. The panel
        // covers (250, 160) to (350, 240), which leaves (10, 10) outside.
        Panel panel ({0, 0, 100, 80}, nullptr, true, true, &window);
        later (100, [&] { click (window.peer(), {10.0f, 10.0f}); });
        EXPECT_EQ (panel.runModally(), 0);
        EXPECT_FALSE (panel.isCurrentlyModal());
    }
    // The watched window hidden while the caller runs it.
    {
        Panel panel ({0, 0, 100, 80}, nullptr, false, true, nullptr);
        later (100, [&] { window.setVisible (false); });
        EXPECT_EQ (panel.runModally(), 0);
        EXPECT_EQ (panel.getWatchedComponent(), nullptr);
        // The last part of the test clicks in this window, so it has to be visible again.
        window.setVisible (true);
    }
    pump (50);

    // The same outside click deletes a panel that nobody runs.
    juce::Component::SafePointer<Panel> free (
        ostrel::createPanel ({0, 0, 100, 80}, nullptr, true, true, &window));
    // Shown instead of run: no caller waits for a result, and the panel is deleted on dismissal.
    free->show();
    ASSERT_TRUE (free->isCurrentlyModal());
    click (window.peer(), {10.0f, 10.0f});
    pump (50);
    EXPECT_EQ (free.getComponent(), nullptr);
}

TEST_F (Panels, EachIconKindMatchesItsReference)
{
    for (const int kind : {0, 1, 2})
    {
        Dialog dialog ("Could not open the file", "The file is damaged or of an unknown kind.", kind,
                       &window);
        dialog.addButton ("OK", 1);
        dialog.addButton ("Cancel", 0);
        // Placed by hand and added as a plain child, so it can be rendered without a modal loop.
        dialog.setTopLeftPosition (20, 20);
        window.addAndMakeVisible (dialog);
        pump();

        expectMatchesReference (
            render (dialog),
            juce::File (VENDRALL_UI_PANELS_TESTDATA).getChildFile ("dialog-" + juce::String (kind) + ".png"));
        // Taken out again so that the next kind is not drawn in a window still holding this
        // dialog.
        window.removeChildComponent (&dialog);
    }
}

} // namespace
