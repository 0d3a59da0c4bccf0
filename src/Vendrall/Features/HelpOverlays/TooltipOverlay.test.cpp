/*
 * Drives the help overlay in a real window and checks what a user would see: which markers are
 * shown, what the popup says, how pixels are tinted and which keys and clicks get through. The
 * fixture adds lookups from marker to target component and colour sampling to its base class; the
 * tests open an overlay with showHelp and send mouse and key events through the window's peer. Two
 * view-state values steer the outcome: helpMode selects the overlay's mode, and
 * isInDetailedHelpMode selects the marker level. Markers are collected when the overlay opens, so
 * components and tooltip ids must be in place before showHelp.
 */
#include "HelpOverlaysTestSupport.h"

#include <algorithm>
#include <vector>

namespace
{

using namespace ostrel;
using namespace ostrel::uitest;
using namespace ostrel::Vendrall::Features::HelpOverlays;
using ostrel::Vendrall::Model::HelpMode;

struct HelpOverlay : Vendrall::testing::HelpTest
{
    // Keeps the order of the markers, so comparing the result with a list of components checks the
    // collecting order as well as the contents. A marker whose target has been deleted gives a
    // null entry.
    std::vector<juce::Component*> targetsOf (const std::vector<std::unique_ptr<TooltipClientMarker>>& markers)
    {
        std::vector<juce::Component*> targets;
        for (auto& marker : markers)
            targets.push_back (marker->getTarget());
        return targets;
    }

    // Lists overview targets first and detailed ones after them, whichever level is shown.
    // Equality with the list of one level therefore also proves that no marker of the other level
    // is visible.
    std::vector<juce::Component*> visibleTargets (TooltipOverlay& overlay)
    {
        std::vector<juce::Component*> targets;
        for (auto* markers :
             {&overlay.getImpl().getOverviewMarkers(), &overlay.getImpl().getDetailedMarkers()})
            for (auto& marker : *markers)
                if (marker->isVisible())
                    targets.push_back (marker->getTarget());
        return targets;
    }

    // Searches the overview markers before the detailed ones and returns the first match, or null
    // when the component has no marker. The pointer is borrowed: the overlay's own list keeps the
    // marker alive.
    TooltipClientMarker* markerOf (TooltipOverlay& overlay, juce::Component& target)
    {
        for (auto* markers :
             {&overlay.getImpl().getOverviewMarkers(), &overlay.getImpl().getDetailedMarkers()})
            for (auto& marker : *markers)
                if (marker->getTarget() == &target)
                    return marker.get();
        return nullptr;
    }

    juce::Image renderContent() { return render (*window().getContentComponent()); }

    // Converts a point inside the component to the content component's coordinates, because that
    // is what renderContent draws. The result is used directly as a pixel position, so the image
    // must have one pixel per logical unit.
    juce::Colour colourAt (const juce::Image& image, juce::Component& c, juce::Point<int> local)
    {
        const auto p = window().getContentComponent()->getLocalPoint (&c, local);
        return image.getPixelAt (p.x, p.y);
    }

    // The expected colours assume that the window paints white beneath the overlay. They are
    // blended from the look-and-feel's own colours, so a changed theme colour needs no change
    // here; the base class is constructed first, which makes lookAndFeel available to these
    // initialisers.
    const juce::Colour white = juce::Colours::white;
    const juce::Colour dimmed = white.overlaidWith (lookAndFeel.findColour (TooltipOverlay::dimmingColourId));
    const juce::Colour marked =
        white.overlaidWith (lookAndFeel.findColour (TooltipClientMarker::fillColourId));
};

// A pixel may differ by rounding in the blend.
constexpr int blendTolerance = 2;

TEST_F (HelpOverlay, HelpModeMarksTheVisibleComponentsOfEachLevelAndCutsHolesForTheLevelShown)
{
    auto* overlay = showHelp (HelpMode::overlay);
    ASSERT_NE (overlay, nullptr);
    auto& impl = overlay->getImpl();
    EXPECT_FALSE (impl.isTooltipMode());

    // Collected once: the hidden control and the help button get none, both bits count at the overview.
    using Targets = std::vector<juce::Component*>;
    // The comparison is ordered. plainButton, which has only a plain tip, counts as a detailed
    // place, while rightBar, explained at both levels, appears in the overview list alone.
    EXPECT_EQ (targetsOf (impl.getOverviewMarkers()), (Targets{&bottomBar, &rightBar}));
    EXPECT_EQ (targetsOf (impl.getDetailedMarkers()), (Targets{&tempoEditor, &plainButton}));
    EXPECT_EQ (markerOf (*overlay, plainButton)->getTitle(), "Plain tip");
    EXPECT_EQ (markerOf (*overlay, rightBar)->getTitle(), "Side bar");

    // The panel sits left of the help button and reaches below it.
    auto& panel = impl.getHelpButtonMarker();
    EXPECT_TRUE (panel.isVisible());
    // The body takes 251 units to the left of the 32-unit button at x = 1100, so the panel spans
    // 849 to 1132. Its height is the button's 32 plus 90 for the area below, 122 in total.
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (1100 - 251, 4, 32 + 251, 32 + 90));
    EXPECT_EQ (panel.getTitleLabel().getText(), "HELP MODE");
    EXPECT_TRUE (panel.levelButton.isShowing());
    EXPECT_FALSE (panel.moreHelpButton.isShowing());

    // One step of the level switch: the flag to set, the targets that must then be visible, the
    // caption of the level button, a component whose marker must be a hole and one whose place
    // must be dimmed.
    struct Level
    {
        bool detailed;
        const char* screenshot;
        std::vector<juce::Component*> shown;
        const char* levelButton;
        juce::Component* hole;
        juce::Component* dimmedPlace;
    };
    // The overview comes twice on purpose: the third row shows that leaving the detailed level
    // restores the markers, caption and holes of the first. In the middle row bottomBar is the
    // dimmed place, since its marker belongs to the level that is hidden.
    const Level levels[]{
        {false, "help-overview.png", {&bottomBar, &rightBar}, "Detailed Help", &bottomBar, &hiddenToggle},
        {true, "help-detailed.png", {&tempoEditor, &plainButton}, "Overview", &tempoEditor, &bottomBar},
        {false,
         "help-overview-again.png",
         {&bottomBar, &rightBar},
         "Detailed Help",
         &bottomBar,
         &hiddenToggle},
    };
    for (const auto& level : levels)
    {
        SCOPED_TRACE (level.screenshot);
        viewState().isInDetailedHelpMode.set (level.detailed);
        pump (5);
        EXPECT_EQ (visibleTargets (*overlay), level.shown);
        EXPECT_EQ (panel.levelButton.getButtonText(), level.levelButton);
        // Markers live in the overlay's coordinates, so the target's area is converted before the
        // two rectangles are compared.
        for (auto* target : level.shown)
            EXPECT_EQ (markerOf (*overlay, *target)->getBounds(),
                       overlay->getLocalArea (target, target->getLocalBounds()));

        const auto image = renderContent();
        Vendrall::testing::keepScreenshot (
            image, juce::File (VENDRALL_HELPOVERLAYS_SCREENSHOTS).getChildFile (level.screenshot));
        // Inside a marker of the level the window shows through under the marker's fill; elsewhere,
        // even inside a marker of the other level, it is dimmed.
        EXPECT_LE (colourDistance (colourAt (image, *level.hole, {20, 20}), marked), blendTolerance);
        EXPECT_LE (colourDistance (colourAt (image, *level.dimmedPlace, {20, 20}), dimmed), blendTolerance);
        EXPECT_LE (colourDistance (colourAt (image, *window().getContent(), {300, 300}), dimmed),
                   blendTolerance);
    }

    // The level button switches the level.
    click (peer(), centreOf (panel.levelButton));
    // The last row of the loop left the flag false, so a single click must turn it true. The
    // caption names the level the next click leads to, hence "Overview" while the detailed level
    // is shown.
    EXPECT_TRUE (viewState().isInDetailedHelpMode.get());
    EXPECT_EQ (panel.levelButton.getButtonText(), "Overview");
}

TEST_F (HelpOverlay, EnteringAMarkerShowsItsTextsTheBackgroundHidesThemAndADoubleClickSwitchesTheLevel)
{
    auto* overlay = showHelp (HelpMode::overlay);
    ASSERT_NE (overlay, nullptr);
    auto& impl = overlay->getImpl();
    auto& popup = impl.getPopup();

    // This pointer is used again after the level has changed, which relies on the switch hiding
    // and showing existing markers instead of rebuilding them.
    auto* region = markerOf (*overlay, bottomBar);
    moveTo (peer(), pointIn (bottomBar, {50, 20}));
    EXPECT_EQ (impl.getHighlighted(), region);
    EXPECT_TRUE (region->isHighlighted());
    EXPECT_TRUE (popup.isVisible());
    // The popup shows titles in capitals while the marker keeps the text as written, as with
    // "Plain tip" on the marker and "PLAIN TIP" in the popup.
    EXPECT_EQ (popup.getTitleLabel().getText(), "PLAY BAR");
    EXPECT_EQ (popup.getTargetArea(), region->getBounds());

    moveTo (peer(), pointIn (*window().getContent(), {300, 300}));
    EXPECT_EQ (impl.getHighlighted(), nullptr);
    EXPECT_FALSE (region->isHighlighted());
    EXPECT_FALSE (popup.isVisible());

    // A double-click on the tempo editor's place, at the overview level, shows the detailed level with
    // the tempo editor's marker highlighted; the release that ends it changes nothing.
    const auto onEditor = pointIn (tempoEditor, {30, 30});
    // Two clicks at the same place in quick succession are what JUCE counts as a double-click. The
    // editor's own marker is hidden at this point, so its place has to be found among the markers
    // of the other level.
    click (peer(), onEditor);
    click (peer(), onEditor);
    EXPECT_TRUE (viewState().isInDetailedHelpMode.get());
    auto* editor = markerOf (*overlay, tempoEditor);
    EXPECT_TRUE (editor->isVisible());
    EXPECT_FALSE (region->isVisible());
    EXPECT_EQ (impl.getHighlighted(), editor);
    EXPECT_TRUE (editor->isHighlighted());
    EXPECT_TRUE (popup.isVisible());
    EXPECT_EQ (popup.getTitleLabel().getText(), "CURRENT PLAYBACK TEMPO");
    Vendrall::testing::keepScreenshot (
        renderContent(),
        juce::File (VENDRALL_HELPOVERLAYS_SCREENSHOTS).getChildFile ("help-double-clicked.png"));

    // A double-click where the other level has no marker switches back and highlights nothing.
    const auto bare = pointIn (*window().getContent(), {300, 300});
    click (peer(), bare);
    click (peer(), bare);
    // The level flips even though no overview marker lies at this point; only the highlight and
    // the popup depend on finding one.
    EXPECT_FALSE (viewState().isInDetailedHelpMode.get());
    EXPECT_EQ (impl.getHighlighted(), nullptr);
    EXPECT_FALSE (popup.isVisible());
}

TEST_F (HelpOverlay, TooltipModeDimsNothingLetsClicksThroughAndExplainsOnlyDetailedPlaces)
{
    auto* overlay = showHelp (HelpMode::onlyAutoTooltips);
    ASSERT_NE (overlay, nullptr);
    auto& impl = overlay->getImpl();
    auto& popup = impl.getPopup();
    EXPECT_TRUE (impl.isTooltipMode());
    // With no markers collected, this mode has to work out the explained component from the mouse
    // position, which getPopupSource reports in the checks further down.
    EXPECT_TRUE (impl.getOverviewMarkers().empty());
    EXPECT_TRUE (impl.getDetailedMarkers().empty());

    auto& panel = impl.getHelpButtonMarker();
    // The area below the button is 40 units high here instead of 90, so the panel measures 283 by
    // 72.
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (1100 - 251, 4, 32 + 251, 32 + 40));
    EXPECT_EQ (panel.getTitleLabel().getText(), "TOOLTIP MODE");
    EXPECT_EQ (panel.moreHelpButton.getButtonText(), "More Help & Tutorials");
    EXPECT_TRUE (panel.moreHelpButton.isShowing());
    EXPECT_FALSE (panel.levelButton.isShowing());

    const auto image = renderContent();
    Vendrall::testing::keepScreenshot (
        image, juce::File (VENDRALL_HELPOVERLAYS_SCREENSHOTS).getChildFile ("tooltip-mode.png"));
    // Compared exactly, without the blend tolerance, because nothing may be painted over these
    // places in this mode.
    EXPECT_EQ (colourAt (image, *window().getContent(), {300, 300}), white);
    EXPECT_EQ (colourAt (image, bottomBar, {20, 20}), white);

    // Counting from the current value makes the check independent of earlier clicks; the window's
    // content must receive exactly one more through the overlay.
    const int clicksBefore = window().getContent()->clicks;
    click (peer(), pointIn (*window().getContent(), {300, 300}));
    EXPECT_EQ (window().getContent()->clicks, clicksBefore + 1);

    // A null explained component means that the popup must be hidden at that place; title and
    // description are then not compared.
    struct Place
    {
        const char* name;
        juce::Component* component;
        juce::Point<int> at;
        juce::Component* explained;
        const char* title;
        const char* description;
    };
    // The order of the rows matters. Both rows without an explanation follow one that shows a
    // popup, so they prove that it is hidden again and not merely absent. The tempo editor then
    // returns at another point, which proves that the popup comes back after the close icon.
    const Place places[]{
        {"detailed control",
         &tempoEditor,
         {30, 30},
         &tempoEditor,
         "CURRENT PLAYBACK TEMPO",
         "Shows the current playback tempo.\nuse arrows or drag to change the tempo."},
        {"bare overview region", &bottomBar, {50, 20}, nullptr, "", ""},
        {"plain tooltip", &plainButton, {50, 20}, &plainButton, "PLAIN TIP", ""},
        // The panel's copy of the help button lies over the top bar's.
        {"help button",
         &panel.getHelpButton(),
         {16, 16},
         &panel.getHelpButton(),
         "TOGGLE TOOLTIPS [F1]",
         "Show/hide tooltips"},
        {"close icon", &panel.getCloseButton(), {8, 8}, nullptr, "", ""},
        {"detailed control again",
         &tempoEditor,
         {150, 30},
         &tempoEditor,
         "CURRENT PLAYBACK TEMPO",
         "Shows the current playback tempo.\nuse arrows or drag to change the tempo."},
        {"region of both levels",
         &rightBar,
         {50, 50},
         &rightBar,
         "SIDE BAR",
         "Control volume balance,\nselect loop view mode\nand dial the step size."},
    };
    for (const auto& place : places)
    {
        SCOPED_TRACE (place.name);
        moveTo (peer(), pointIn (*place.component, place.at));
        EXPECT_EQ (impl.getPopupSource(), place.explained);
        EXPECT_EQ (popup.isVisible(), place.explained != nullptr);
        if (place.explained == nullptr)
            continue;
        EXPECT_EQ (popup.getTitleLabel().getText(), place.title);
        EXPECT_EQ (popup.getDescriptionLabel().getText(), place.description);
        // Beside the explained component, pointing at it.
        EXPECT_EQ (popup.getTargetArea(),
                   overlay->getLocalArea (place.explained, place.explained->getLocalBounds()));
        // The popup's bounds include its outer margin and the band for the arrow, which may touch
        // the target. Reducing by both leaves the body, and that must not cover the component it
        // explains.
        EXPECT_FALSE (popup.getBounds()
                          .reduced (TooltipPopup::margin + TooltipPopup::arrowBand)
                          .intersects (popup.getTargetArea()));
    }
    // The last row left the mouse on the side bar, so it goes back to the tempo editor for the
    // picture.
    moveTo (peer(), pointIn (tempoEditor, {30, 30}));
    Vendrall::testing::keepScreenshot (
        renderContent(),
        juce::File (VENDRALL_HELPOVERLAYS_SCREENSHOTS).getChildFile ("tooltip-mode-popup.png"));

    // The more-help button asks for the help mode, which replaces this overlay.
    click (peer(), centreOf (panel.moreHelpButton));
    EXPECT_EQ (viewState().helpMode.get(), HelpMode::overlay);
    // The overlay is looked up afresh because impl, popup and panel still refer to the one that
    // was replaced and must not be used after the click.
    auto* replacement = shownOverlay();
    ASSERT_NE (replacement, nullptr);
    EXPECT_FALSE (replacement->getImpl().isTooltipMode());
    EXPECT_TRUE (replacement->getImpl().getHelpButtonMarker().isVisible());
}

TEST_F (HelpOverlay, EscapeAndTheHelpKeysCloseEitherModeAndEveryOtherKeyIsSwallowed)
{
    // JUCE offers a key press to the focused component first and then to its parents, so a press
    // that the overlay did not consume could reach these mappings on the window.
    window().addKeyListener (application->getCommandManager().getKeyMappings());
    // A second key for the help command closes as well.
    application->getCommandManager().getKeyMappings()->addKeyPress (
        Feature::helpCommand, juce::KeyPress ('h', juce::ModifierKeys::ctrlModifier, 0));
    struct Case
    {
        HelpMode mode;
        juce::KeyPress closing;
    };
    const Case cases[]{
        {HelpMode::overlay, juce::KeyPress (juce::KeyPress::escapeKey)},
        {HelpMode::overlay, juce::KeyPress (juce::KeyPress::F1Key)},
        {HelpMode::onlyAutoTooltips, juce::KeyPress (juce::KeyPress::escapeKey)},
        {HelpMode::onlyAutoTooltips, juce::KeyPress (juce::KeyPress::F1Key)},
        {HelpMode::onlyAutoTooltips, juce::KeyPress ('h', juce::ModifierKeys::ctrlModifier, 0)},
    };
    // Shift+Escape and Alt+F1 use the key codes of closing keys, so they check that the modifiers
    // have to match too.
    const juce::KeyPress swallowed[]{
        juce::KeyPress (juce::KeyPress::spaceKey),
        juce::KeyPress ('a'),
        juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0),
        juce::KeyPress (juce::KeyPress::F1Key, juce::ModifierKeys::altModifier, 0),
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.closing.getTextDescription() + " in mode " +
                      juce::String (static_cast<int> (c.mode)));
        auto* overlay = showHelp (c.mode);
        ASSERT_NE (overlay, nullptr);
        // Passing false asks for focus on the overlay itself, not on a child. Without it the key
        // presses below would go elsewhere and their results would say nothing about the overlay.
        ASSERT_TRUE (overlay->hasKeyboardFocus (false));
        for (const auto& key : swallowed)
        {
            // The return value tells that the press was consumed, and the unchanged mode that it
            // had no effect on the help.
            EXPECT_TRUE (pressKey (peer(), key)) << key.getTextDescription();
            EXPECT_EQ (viewState().helpMode.get(), c.mode) << key.getTextDescription();
        }
        EXPECT_TRUE (pressKey (peer(), c.closing));
        EXPECT_EQ (viewState().helpMode.get(), HelpMode::none);
        // The mode is checked right after the key press, but the overlay's disappearance only
        // after the message loop has been pumped.
        pump (5);
        EXPECT_TRUE (findOverlays<TooltipOverlay>().empty());
    }
}

TEST_F (HelpOverlay, ADeletedTargetKeepsItsMarkerWhereItWasAndTheOverlayWorksWithoutAHelpButton)
{
    // The parent does not take ownership of a child added by pointer, so the test deletes this
    // component itself. That deletion is the event under test.
    auto* extra = new juce::Component();
    extra->setBounds (200, 200, 80, 40);
    setTooltipId (*extra, "tooltipMixerToggle", TooltipMode::detailed);
    window().getContent()->addAndMakeVisible (extra);
    // Both this removal and the detailed level are set up before the overlay opens: without a help
    // button there is no place for the panel, and the extra component is explained at the detailed
    // level only.
    topBar.removeChildComponent (&helpButton);
    viewState().isInDetailedHelpMode.set (true);

    auto* overlay = showHelp (HelpMode::overlay);
    ASSERT_NE (overlay, nullptr);
    auto* marker = markerOf (*overlay, *extra);
    ASSERT_NE (marker, nullptr);
    EXPECT_FALSE (overlay->getImpl().getHelpButtonMarker().isVisible());

    delete extra;
    // Narrowing the overlay by 10 units forces a new layout after the deletion, in which the
    // marker can no longer ask its target for an area and has to keep the last one.
    overlay->setBounds (overlay->getBounds().withWidth (overlay->getWidth() - 10));
    EXPECT_EQ (marker->getTarget(), nullptr);
    EXPECT_EQ (marker->getBounds(), juce::Rectangle<int> (200, 200, 80, 40));
    EXPECT_EQ (marker->getTitle(), "Mixer");
    // Its place is still a hole.
    const auto image = renderContent();
    // This is the centre of the 80 x 40 area at (200, 200). The pixel is read directly because the
    // component that colourAt would convert from is gone.
    EXPECT_LE (colourDistance (image.getPixelAt (240, 220), marked), blendTolerance);
}

TEST_F (HelpOverlay, ThePanelTakesTheMouseOnlyInItsBodyAndOverTheHelpButton)
{
    // A panel beside a 32 x 32 help button, in each mode: W = 251, G = 10, H = 40 or 90.
    struct Case
    {
        bool tooltipMode;
        int buttonAreaHeight;
    };
    for (const auto& c : {Case{true, 40}, Case{false, 90}})
    {
        SCOPED_TRACE (c.tooltipMode ? "tooltip mode" : "help mode");
        // The panel is built on its own, without an overlay, so the points below are in its local
        // coordinates.
        HelpButtonMarker panel (*application, c.tooltipMode);
        panel.setBounds (0, 0, 251 + 32, 32 + c.buttonAreaHeight);
        const int h = panel.getHeight();
        struct Point
        {
            int x, y;
            bool hit;
        };
        // The points straddle the edges. The body covers x from 10 to 240 and y from 0 to h - 11,
        // which is 61 at h = 72 and 111 at h = 122. The button covers x from 251 to 282 and y from
        // 0 to 31. The gap between them at x = 245, and the strips below both, must let the mouse
        // through.
        const Point points[]{
            {10, 0, true},    {240, h - 11, true}, {9, 5, false},   {241, 5, false},  {10, h - 10, false},
            {245, 16, false}, {251, 0, true},      {282, 31, true}, {251, 32, false}, {120, h - 5, false},
        };
        for (const auto& p : points)
            EXPECT_EQ (panel.hitTest (p.x, p.y), p.hit) << p.x << ", " << p.y;

        // The second help button lies over the top bar's, the close icon in the body's top right corner.
        EXPECT_EQ (panel.getHelpButton().getBounds(), juce::Rectangle<int> (251, 0, 32, 32));
        // The body ends before x = 241, and the icon spans 220 to 236, which leaves 5 units to the
        // right as well as above.
        EXPECT_EQ (panel.getCloseButton().getBounds(), juce::Rectangle<int> (220, 5, 16, 16));
        EXPECT_EQ (getTooltipMode (panel.getCloseButton()).value(), TooltipMode::none);
        EXPECT_EQ (panel.getButtonAreaHeight(), c.buttonAreaHeight);
    }
}

} // namespace
