/*
 * Drives the chord editor overlay in a real main window with simulated pointer input and checks
 * where the panel sits, how it looks and what its buttons do to the song. Each test starts an edit
 * through the controller; the fixture, listening to that controller, then shows the overlay, and
 * the test waits for it before clicking. Results are read back from the song's chord texts, the
 * controller's values and rendered pictures. Button repaints, value changes and overlay removal
 * may arrive later through the message loop, so such checks pump messages until the condition
 * holds instead of testing it once.
 */
#include "ChordEditor.h"

#include "ChordEditorTestSupport.h"

#include <Vendrall/Appearance/MainViewColourIds.h>
#include <gmock/gmock.h>

#include <algorithm>

namespace ostrel::Vendrall::Features::MainView::ChordEditor
{
namespace
{
using testing::CentralView;
using testing::ChordEditorTest;
using ::testing::ElementsAre;
namespace MT = MusicTheory;

// The generated song as chordTexts() prints it. Comparing against it shows either that a choice
// has not reached the song or that a change was taken back completely.
const std::vector<std::string> openingChords{"C:maj", "F:maj", "C:maj", "G:maj", "C:maj"};

struct ChordEditors : ChordEditorTest
{
    // Looks a root button up by its exact text. The text must exist in the selector, since the
    // result is dereferenced.
    ChordSelector::RootButton& root (const juce::String& name, Overlay& overlay)
    {
        auto* button = overlay.getEditor().getChordSelector().findRootButton (
            [&] (const ChordSelector::RootButton& b) { return b.getButtonText() == name; });
        jassert (button != nullptr);
        return *button;
    }

    ChordSelector::TypeButton& type (const juce::String& name, Overlay& overlay)
    {
        auto* button = overlay.getEditor().getChordSelector().findTypeButton (
            [&] (const ChordSelector::TypeButton& b) { return b.getButtonText() == name; });
        jassert (button != nullptr);
        return *button;
    }

    // The chord button toggles the selector, so call this only while the selector is closed. A
    // failed assertion here leaves just this helper, and the calling test goes on.
    void openSelector (Overlay& overlay)
    {
        clickOn (overlay.getEditor().getChordButton());
        ASSERT_TRUE (overlay.getEditor().getChordSelector().isVisible());
    }

    /** The scope box's list, once it is open: a child of the main window's content. */
    juce::Component* findPopupWindow()
    {
        auto* content = window().getContentComponent();
        if (content == nullptr)
            return nullptr;
        for (auto* c : content->getChildren())
        {
            // The list is recognised by shape alone: a showing child of the content with exactly
            // five children, each one item high. A sixth scope or a separator in the list would
            // need a change here and in pickScope().
            if (!c->isShowing() || c->getNumChildComponents() != 5)
                continue;
            if (std::all_of (c->getChildren().begin(), c->getChildren().end(),
                             [] (auto* item) { return item->getHeight() == MoreComboBox::itemHeight; }))
                return c;
        }
        return nullptr;
    }

    /** Picks a scope in the box's list, with the pointer through the main window. */
    void pickScope (Overlay& overlay, int id)
    {
        // The order matters: the window must be active before the click, or the list closes again
        // at once.
        ASSERT_TRUE (waitUntilActive());
        clickOn (overlay.getEditor().getScopeBox());
        ASSERT_TRUE (uitest::pumpUntil ([this] { return findPopupWindow() != nullptr; }));
        // The list ignores a release that comes right after it opened (the press that opened it).
        uitest::pump (400);
        // Looked up afresh, because the list may have gone during the 400 ms and the earlier
        // result must not be reused.
        auto* popup = findPopupWindow();
        ASSERT_NE (popup, nullptr) << "the list closed by itself";
        std::vector<juce::Component*> items;
        for (auto* child : popup->getChildren())
            if (child->getHeight() == MoreComboBox::itemHeight)
                items.push_back (child);
        // Ids count from 1 in the order of the list's children, so id 5 picks items[4]. Valid ids
        // are 1 to 5.
        ASSERT_EQ (items.size(), 5u);
        // The list is a child of the main window's content and has no peer of its own, so its
        // events go through the window's peer, in window coordinates.
        auto& popupPeer = peer();
        const auto centre = window()
                                .getLocalArea (items[(size_t)id - 1], items[(size_t)id - 1]->getLocalBounds())
                                .getCentre()
                                .toFloat();
        uitest::moveTo (popupPeer, centre);
        uitest::pump (100);
        // The list reads the button state from the keyboard modifiers, which the window system keeps.
        const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
        // Set before the press is sent and cleared before the release, so that the list sees the
        // same button state as the event in both steps.
        juce::ModifierKeys::currentModifiers = left;
        uitest::mouseEvent (popupPeer, centre, left);
        uitest::pump (100);
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        uitest::mouseEvent (popupPeer, centre, {});
        // The list's disappearance is the sign that the choice was taken; the short pump after it
        // lets pending messages run.
        ASSERT_TRUE (uitest::pumpUntil ([this] { return findPopupWindow() == nullptr; }));
        uitest::pump (20);
    }
};

TEST_F (ChordEditors, PanelsPlaceShiftAndClampAtEveryEdgeWithThePointerAtTheAnchorsCentre)
{
    ASSERT_TRUE (hasDisplay);
    // Anchors and expected panels in the content's coordinates: 1200 by 700, the panel kept 10 px off the
    // right edge, 10 px above the anchor, 5 px left of a new chord's time.
    struct Case
    {
        const char* name;
        bool create;
        juce::Rectangle<int> anchor;
        // The panel's top left corner without its 5 px margin; the size follows from the mode.
        juce::Point<int> panel;
    };
    // Without clamping, y is the anchor's top less 10 and the height 40: 200 gives 150. A top of
    // 20 would give -30 and becomes 0; 720 would give 670 and becomes 700 - 40 = 660. The largest
    // x is 1200 - 10 - 451 = 739 when editing. When creating, the limit is 1200 - 10 - 340 = 850
    // and the 5 px shift comes after the clamp, hence 845 on the right and -5 on the left.
    const Case cases[] = {
        {"middle", false, {500, 200, 60, 44}, {500, 150}},
        {"left edge", false, {-30, 200, 60, 44}, {0, 150}},
        {"right edge", false, {1180, 200, 20, 44}, {739, 150}},
        {"top edge", false, {500, 20, 60, 44}, {500, 0}},
        {"bottom edge", false, {500, 720, 60, 44}, {500, 660}},
        {"create, middle", true, {500, 200, 0, 44}, {495, 150}},
        {"create, left edge", true, {0, 200, 0, 44}, {-5, 150}},
        {"create, right edge", true, {1195, 200, 0, 44}, {845, 150}},
        {"create, top edge", true, {300, 10, 0, 44}, {295, 0}},
    };

    // The table's numbers hold for this content size only, so another size stops the test here.
    const auto content = contentScreenBounds();
    ASSERT_EQ (content.getWidth(), 1200);
    ASSERT_EQ (content.getHeight(), 700);
    // The fixture takes anchors in the strip's coordinates, the table gives them in the content's;
    // subtracting this offset converts them.
    const auto stripInContent = central.strip.getScreenBounds().getPosition() - content.getPosition();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Set before the edit starts, because the fixture's anchor function reads this member
        // whenever the editor asks for its place.
        anchorInStrip = c.anchor - stripInContent;
        if (c.create)
            controller.startCreatingChord (MT::Chord (MT::PitchClass::D, MT::ChordType::noChord), 3.0);
        else
            controller.startEditing (chordAt (1));
        auto& overlay = waitForOverlay();
        auto& editor = overlay.getEditor();
        EXPECT_EQ (editor.isInCreateMode(), c.create);

        const juce::Rectangle<int> panel (content.getX() + c.panel.x, content.getY() + c.panel.y,
                                          c.create ? 340 : 451, 40);
        // The component includes the margin on every side, so an edit panel of 451 by 40 is a
        // component of 461 by 50.
        EXPECT_EQ (editor.getScreenBounds(), panel.expanded (5));
        // The selector hangs under the panel, from its left edge, as wide as the chord button inside.
        EXPECT_EQ (editor.getChordSelector().getScreenBounds(),
                   juce::Rectangle<int> (panel.getX() - 5, panel.getBottom() - 5, 188, 407));
        EXPECT_EQ (editor.getCreateButton().isShowing(), c.create);
        EXPECT_EQ (editor.getScopeBox().isShowing(), !c.create);

        // The pointer: opaque panel colour at the anchor's centre just under the panel, nothing beside it.
        const auto picture = uitest::render (editor);
        // The anchor's centre in the picture's own coordinates. For "middle" that is 500 + 30 -
        // 495 = 35; for "create, middle" it is 500 - 490 = 10, the smallest value that still
        // counts as inside.
        const int tip = content.getX() + c.anchor.getX() + c.anchor.getWidth() / 2 - editor.getScreenX();
        // With a height of 50 this is row 47, in the margin below the panel, which ends at row 44.
        // Only the shadow and the pointer can paint there.
        const int row = picture.getHeight() - 3;
        const auto panelColour = lookAndFeel.findColour (Appearance::MainViewColours::chordEditorColourId);
        if (tip >= 10 && tip < picture.getWidth() - 10)
        {
            EXPECT_LE (uitest::colourDistance (picture.getPixelAt (tip, row), panelColour), 2);
            // Half opacity is the limit because the shadow also reaches this row; the pointer must
            // have ended 8 px from its tip.
            EXPECT_LT (picture.getPixelAt (tip - 8, row).getAlpha(), 0x80);
            EXPECT_LT (picture.getPixelAt (tip + 8, row).getAlpha(), 0x80);
        }
        else
        {
            // The centre lies outside the panel: the pointer is cut off.
            for (int x = 10; x < picture.getWidth() - 10; ++x)
                ASSERT_LT (picture.getPixelAt (x, row).getAlpha(), 0x80) << x;
        }

        // The old overlay must be gone before the next case, or waitForOverlay() could return it
        // instead of the new one.
        controller.stopEditing();
        ASSERT_TRUE (overlayGone());
    }
}

TEST_F (ChordEditors, WithoutAnAnchorThePanelSitsAtTheChordStripsLeftEdgeWithoutPointer)
{
    ASSERT_TRUE (hasDisplay);
    // Must be cleared before openOn(), since the anchor is put together when editing starts. The
    // anchor function then stays empty and the pass-through area, the strip, decides the place.
    hasAnchor = false;
    auto& editor = openOn (1).getEditor();
    const auto strip = central.strip.getScreenBounds();
    // The 5 px take the component's margin off again: the panel starts at the strip's left edge
    // and ends 10 px above its top.
    EXPECT_EQ (editor.getScreenBounds().getX() + 5, strip.getX());
    EXPECT_EQ (editor.getScreenBounds().getBottom() - 5, strip.getY() - 10);

    const auto picture = uitest::render (editor);
    for (int x = 10; x < picture.getWidth() - 10; ++x)
        ASSERT_LT (picture.getPixelAt (x, picture.getHeight() - 3).getAlpha(), 0x80) << x;
}

// Follows one edit of the third chord through several choices. The song changes only while both a
// root and a type are on.
TEST_F (ChordEditors, ATypeAppliesAtOnceARootAloneRevertsAndShiftKeepsTheType)
{
    ASSERT_TRUE (hasDisplay);
    auto& overlay = openOn (2);
    auto& editor = overlay.getEditor();
    EXPECT_EQ (editor.getChordButton().getButtonText(), "C maj");
    EXPECT_FALSE (editor.getUndoButton().isVisible());
    openSelector (overlay);

    // A root alone changes nothing yet; the type applies it.
    clickOn (root ("D", overlay));
    EXPECT_EQ (chordTexts(), openingChords);
    EXPECT_EQ (editor.getChordButton().getButtonText(), "");
    clickOn (type ("min", overlay));
    EXPECT_THAT (chordTexts(), ElementsAre ("C:maj", "F:maj", "D:min", "G:maj", "C:maj"));
    EXPECT_EQ (editor.getChordButton().getButtonText(), "D min");
    // The Undo button is refreshed asynchronously, so it may still be hidden right after the
    // click.
    EXPECT_TRUE (uitest::pumpUntil ([&] { return editor.getUndoButton().isVisible(); }));

    // Another root without Shift: back to the chords at opening, the type goes off.
    clickOn (root ("E", overlay));
    EXPECT_EQ (chordTexts(), openingChords);
    EXPECT_FALSE (type ("min", overlay).getToggleState());
    EXPECT_EQ (editor.getChordButton().getButtonText(), "");

    // With Shift the type that is on stays and the chord applies at once.
    clickOn (type ("min7", overlay));
    clickOn (root ("F", overlay), juce::ModifierKeys::shiftModifier);
    EXPECT_THAT (chordTexts(), ElementsAre ("C:maj", "F:maj", "F:min7", "G:maj", "C:maj"));
    EXPECT_TRUE (type ("min7", overlay).getToggleState());
    EXPECT_TRUE (root ("F", overlay).getToggleState());
    EXPECT_EQ (editor.getChordButton().getButtonText(), "F min7");

    // One change stays provisional in the controller's own history; the application's sees nothing.
    EXPECT_FALSE (application->getUndoManager().canUndo());
}

TEST_F (ChordEditors, UndoAfterAScopeChangeReturnsToTheChordsAtOpeningAndHides)
{
    ASSERT_TRUE (hasDisplay);
    auto& overlay = openOn (0);
    auto& editor = overlay.getEditor();
    EXPECT_EQ (editor.getScopeBox().getText(), "This chord only");
    openSelector (overlay);
    clickOn (root ("A", overlay));
    clickOn (type ("min", overlay));
    EXPECT_THAT (chordTexts(), ElementsAre ("A:min", "F:maj", "C:maj", "G:maj", "C:maj"));
    // A second click on the chord button closes the selector, which leaves the panel's scope box
    // free for the next step.
    clickOn (editor.getChordButton());
    EXPECT_FALSE (editor.getChordSelector().isVisible());

    // The new scope takes the change from the old one: every C of the song.
    pickScope (overlay, 5);
    // The scope travels through a juce::Value, whose listeners are called asynchronously, so the
    // wider change is awaited. The chords at indices 0, 2 and 4 were C:maj and all become A:min.
    ASSERT_TRUE (uitest::pumpUntil ([this] { return chordTexts()[2] == "A:min"; }));
    EXPECT_THAT (chordTexts(), ElementsAre ("A:min", "F:maj", "A:min", "G:maj", "A:min"));
    EXPECT_EQ (static_cast<int> (controller.getChangeScopeValue().getValue()), 5);
    EXPECT_EQ (editor.getScopeBox().getText(), "Everywhere");

    ASSERT_TRUE (uitest::pumpUntil ([&] { return editor.getUndoButton().isVisible(); }));
    // One Undo takes back the chord change in every place the scope spread it to, and the edit
    // itself stays open.
    clickOn (editor.getUndoButton());
    EXPECT_EQ (chordTexts(), openingChords);
    EXPECT_FALSE (editor.getUndoButton().isVisible());
    EXPECT_EQ (editor.getChordButton().getButtonText(), "C maj");
    EXPECT_TRUE (controller.isEditing());
}

TEST_F (ChordEditors, CreateActsOnlyWithARootAndAType)
{
    ASSERT_TRUE (hasDisplay);
    auto& overlay = openCreating (5.0, 400);
    auto& editor = overlay.getEditor();
    EXPECT_FALSE (editor.getUndoButton().isShowing());
    EXPECT_EQ (editor.getCreateButton().getButtonText(), "Create");
    openSelector (overlay);

    // With a root but no type, Create neither adds a chord nor ends the edit.
    clickOn (root ("A", overlay));
    clickOn (editor.getCreateButton());
    EXPECT_TRUE (controller.isEditing());
    EXPECT_EQ (chords().size(), 5);

    // Choices of a new chord stay out of the song until Create.
    clickOn (type ("sus4", overlay));
    EXPECT_EQ (chordTexts(), openingChords);
    clickOn (editor.getCreateButton());
    EXPECT_FALSE (controller.isEditing());
    EXPECT_TRUE (overlayGone());
    ASSERT_EQ (chords().size(), 6);
    // The new chord at 5 s is sorted in between those at 4 s and 6 s, which makes it index 3.
    EXPECT_EQ (chordAt (3).chord.get().toString(), "A:sus4");
    EXPECT_DOUBLE_EQ (chordAt (3).timestamp.get().inSeconds(), 5.0);
}

// Covers the ways out of an edit and the one area where clicks do not end it. No step completes a
// chord, so the song must be unchanged at the end.
TEST_F (ChordEditors, ClicksThroughTheStripReachItElsewhereTheyEndEditingAsCloseAndCloseAllOverlaysDo)
{
    ASSERT_TRUE (hasDisplay);
    auto& strip = central.strip;

    // Over the chord strip the open selector takes the click; beside it the strip does.
    auto& overlay = openOn (1, {600, 0, 60, 44});
    openSelector (overlay);
    const auto stripArea = strip.getScreenBounds();
    // The selector starts 15 px above the strip and is 407 px high, so it crosses the strip's full
    // 44 px. A root button with its centre there receives a click that both could claim.
    ChordSelector::RootButton* overStrip = nullptr;
    for (auto& button : overlay.getEditor().getChordSelector().getRootButtons())
        if (stripArea.contains (button->getScreenBounds().getCentre()))
            overStrip = button.get();
    ASSERT_NE (overStrip, nullptr);
    clickOn (*overStrip);
    EXPECT_TRUE (overStrip->getToggleState());
    EXPECT_EQ (strip.clicks, 0);

    // At x = 100 the click is well left of the selector, which begins at 595, so the strip gets it
    // and the edit goes on.
    uitest::click (peer(), window()
                               .getLocalPoint (
                                   nullptr, juce::Point<int> (stripArea.getX() + 100, stripArea.getCentreY()))
                               .toFloat());
    EXPECT_EQ (strip.clicks, 1);
    EXPECT_TRUE (controller.isEditing());

    // Below the strip, outside panel and selector.
    uitest::click (peer(), window()
                               .getLocalPoint (nullptr, juce::Point<int> (stripArea.getX() + 1000,
                                                                          stripArea.getBottom() + 200))
                               .toFloat());
    EXPECT_FALSE (controller.isEditing());
    EXPECT_TRUE (overlayGone());
    EXPECT_EQ (strip.clicks, 1);

    clickOn (openOn (1).getEditor().getCloseButton());
    EXPECT_FALSE (controller.isEditing());
    EXPECT_TRUE (overlayGone());

    openOn (3);
    // Removing the overlay from outside must end the edit too, because destroying the panel stops
    // it.
    application->closeAllOverlays();
    EXPECT_FALSE (controller.isEditing());
    EXPECT_TRUE (overlayGone());
    EXPECT_EQ (chordTexts(), openingChords);
}

// Checks the binding in both directions: a click sets the controller's value, and a value set in
// the controller reaches the button, after a delay.
TEST_F (ChordEditors, PrelistenShowsAndSetsTheControllersPlayValue)
{
    ASSERT_TRUE (hasDisplay);
    auto& editor = openOn (1).getEditor();
    EXPECT_FALSE (editor.getPrelistenButton().getToggleState());
    clickOn (editor.getPrelistenButton());
    EXPECT_TRUE (static_cast<bool> (controller.getPlayValue().getValue()));
    controller.getPlayValue() = false;
    EXPECT_TRUE (uitest::pumpUntil ([&] { return !editor.getPrelistenButton().getToggleState(); }));
}

TEST_F (ChordEditors, PanelOpenSelectorAndOpenScopeListMatchTheirReferences)
{
    ASSERT_TRUE (hasDisplay);
    const juce::File testData (VENDRALL_CHORDEDITOR_TESTDATA);
    auto& overlay = openOn (2);
    auto& editor = overlay.getEditor();

    const auto panel = uitest::render (editor);
    Vendrall::testing::keepScreenshot (panel, "chord-editor-panel.png");
    uitest::expectMatchesReference (panel, testData.getChildFile ("chord-editor-panel.png"));

    openSelector (overlay);
    clickOn (root ("D", overlay));
    clickOn (type ("min7", overlay));
    // The pointer is parked again, so that no button shows its hover state.
    uitest::moveTo (peer(), {2.0f, 690.0f});
    uitest::pump (50);
    // The selector hangs below the editor's own bounds, so the picture is taken from the overlay
    // over the area that holds both.
    const auto area = editor.getBounds().getUnion (editor.getChordSelector().getBounds());
    const auto open = overlay.createComponentSnapshot (area, true, 1.0f);
    Vendrall::testing::keepScreenshot (open, "chord-editor-selector.png");
    uitest::expectMatchesReference (open, testData.getChildFile ("chord-editor-selector.png"));
    // Closes the selector so that the scope list opens over the bare panel.
    clickOn (editor.getChordButton());

    ASSERT_TRUE (waitUntilActive());
    clickOn (editor.getScopeBox());
    ASSERT_TRUE (uitest::pumpUntil ([this] { return findPopupWindow() != nullptr; }));
    uitest::pump (100);
    // Fetched again after the pump, during which the list could have closed.
    auto* popup = findPopupWindow();
    ASSERT_NE (popup, nullptr) << "the list closed by itself";
    const auto list = uitest::render (*popup);
    Vendrall::testing::keepScreenshot (list, "chord-editor-scope-list.png");
    uitest::expectMatchesReference (list, testData.getChildFile ("chord-editor-scope-list.png"));
    // Dismissed and awaited, so that no open list outlives the test and its window.
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (uitest::pumpUntil ([this] { return findPopupWindow() == nullptr; }));
}

} // namespace
} // namespace ostrel::Vendrall::Features::MainView::ChordEditor
