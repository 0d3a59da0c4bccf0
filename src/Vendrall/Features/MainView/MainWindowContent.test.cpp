/*
 * Builds the main view in a real window, changes the song model or clicks at pixel positions, and
 * compares the labels, bounds, visibility and commands that result. The fixture brings the song to
 * its analysed state before the content exists, so each test starts from a filled view and drives
 * it through model properties. Most checks read the components straight after a property is set,
 * without serving messages, so they also require the view to follow the model at once. Components
 * that a test lends to the view are taken out again before the test ends, because the view belongs
 * to the fixture and outlives them.
 */
#include "MainWindowContent.h"
#include "WaveformDrawer.h"

#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Features/MainWindow/ViewsTestSupport.h>

#include <algorithm>

namespace
{

using namespace ostrel;
using namespace ostrel::Vendrall;
using namespace ostrel::Vendrall::Features::MainView;
using Impl = BottomBar::Impl;

/**
    The main view's content in the real main window, the bottom bar's commands offered by a recording
    target, over a 60-second song that has reached the analysis. Pointer input goes through the
    window's peer with its own event times.
*/
struct MainViewLayout : Vendrall::testing::ViewTest
{
    // The song passes through audioLoaded to analysed before the window and the content are built,
    // so the view has to pick up an existing state, not only later changes. The commands are
    // offered before the content is initialised, and the content gets its application and drawer
    // before the window shows it.
    MainViewLayout()
    {
        file().length.set (juce::RelativeTime (60.0));
        file().getAnalysis().tempo.set (Model::Tempo (120.0));
        file().setState (Model::File::audioLoaded);
        file().setState (Model::File::analysed);

        // Parks the pointer outside the window, whose bounds set below end at x 1440 and y 840, so
        // that no button starts out hovered.
        uitest::movePointer ({1910, 1070});
        application->setMainWindow (std::make_unique<Views::MainWindow>());
        window().initialise (*application, &topBar);
        topBar.initialise (*application);
        window().setBounds (40, 40, 1400, 800);
        offerCommands (commands);
        content.initialise (*application, drawer);
        window().setMainContent (&content, false);
        // A constructor cannot use the ASSERT macros, which return from the function, so a window
        // that fails to come to the front is recorded as a failure and the test goes on.
        EXPECT_TRUE (uitest::bringToFront (window()));
    }

    // The window refers to the content and the top bar, which are members of this fixture and are
    // destroyed after this body has run. So the content is detached and the window deleted here
    // first, with the message loop served in between for work that is still queued.
    ~MainViewLayout() override
    {
        window().closeAllOverlays();
        uitest::pump (20);
        window().setMainContent (nullptr, false);
        withdrawCommands();
        uitest::pump (20);
        application->setMainWindow (nullptr);
        uitest::pump (20);
    }

    // Works only between the constructor's setMainWindow and the destructor's reset: the cast is
    // dereferenced without a check, so a missing window or one of another type is a crash, not a
    // test failure.
    Views::MainWindow& window() { return *dynamic_cast<Views::MainWindow*> (application->getMainWindow()); }
    juce::ComponentPeer& peer() { return *window().getPeer(); }
    Model::File& file() { return model().file; }
    Model::ViewState& viewState() { return file().getViewState(); }
    Model::EngineState& engineState() { return file().getEngineState(); }
    Main& main() { return content.getImpl()->main; }
    BottomBar& bar() { return content.getImpl()->bottomBar; }
    Impl& barImpl() { return bar().getImpl(); }

    // Sends a move without buttons, a press and a release at one position, 10 ms apart by the
    // event clock. The move comes first so that the component under the pointer is entered before
    // it is pressed. The position is relative to the window, so callers convert with inWindow.
    void click (juce::Point<int> positionInWindow)
    {
        const auto p = positionInWindow.toFloat();
        for (auto modifiers :
             {juce::ModifierKeys(), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
              juce::ModifierKeys()})
            peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, modifiers,
                                     juce::MouseInputSource::defaultPressure,
                                     juce::MouseInputSource::defaultOrientation, eventTimeMs += 10);
        eventTimeMs += 2000; // the next click starts a gesture of its own
        // The button's click and the command it runs come through the message loop.
        modeltest::serveQueuedMessages();
        // The second pass is for messages that were posted while the first one was being served.
        modeltest::serveQueuedMessages();
    }

    // Turns a point in a component's own coordinates into the window coordinates that click
    // expects. The result holds only until the next layout change.
    juce::Point<int> inWindow (juce::Component& c, juce::Point<int> p)
    {
        return window().getLocalPoint (&c, p);
    }

    std::vector<juce::CommandID> performed() const { return commands.performed; }

    // A command that is missing from this list is not offered by the target, so a new button test
    // needs its command added here.
    Vendrall::testing::RecordingCommandTarget commands{
        {Impl::toggleBookmarkCommand, Impl::toggleOneOctaveUpCommand, Impl::toggleFocusStateCommand,
         Impl::transposeResetCommand, Impl::transposeUpCommand, Impl::transposeDownCommand,
         Impl::increaseTempoCommand, Impl::decreaseTempoCommand, Impl::speedCommands[0],
         Impl::speedCommands[1], Impl::speedCommands[2], Impl::speedCommands[3], PlayButton::playPauseCommand,
         MetronomeButton::toggleMetronomeCommand}};
    Views::TopBar topBar;
    WaveformDrawer drawer{*application};
    // Declared after the drawer it is initialised with, so it is destroyed before the drawer.
    MainWindowContent content;
    // Starts at the present and then runs ahead of the real clock: one click adds 3 times 10 ms
    // and then 2000 ms, without any waiting. It must not go backwards between clicks.
    juce::int64 eventTimeMs = juce::Time::currentTimeMillis();
};

/** The text of a baseline label, the heights of its first and last glyph's font, and the room between
    the last large glyph and the first small one. */
struct LabelText
{
    juce::String text;
    // All three stay 0 for a label without glyphs, and the gap also stays 0 when no glyph is
    // smaller than the drawn one before it.
    float firstHeight = 0.0f, lastHeight = 0.0f, gapBeforeSmallText = 0.0f;
};

// Reads back what the label has laid out, not what it was told to show, so the tests see the final
// characters, sizes and spacing.
LabelText readLabel (const LabelAlignedToBaseline& label)
{
    LabelText result;
    auto glyphs = label.getGlyphs(); // a copy: the arrangement gives its glyphs only from a mutable one
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        result.text += juce::String::charToString (glyphs.getGlyph (i).getCharacter());
    if (glyphs.getNumGlyphs() > 0)
    {
        const auto& first = glyphs.getGlyph (0);
        const auto& last = glyphs.getGlyph (glyphs.getNumGlyphs() - 1);
        // A glyph's top and bottom come from its font's ascent and descent, not from its ink, so
        // the difference is the font height, whichever letter it is.
        result.firstHeight = first.getBottom() - first.getTop();
        result.lastHeight = last.getBottom() - last.getTop();
        // The gap between the last large glyph and the first small one that draws something.
        for (int i = 1, before = 0; i < glyphs.getNumGlyphs(); ++i)
        {
            const auto& glyph = glyphs.getGlyph (i);
            // Spaces are skipped without moving the before index, so the gap is measured between
            // drawn glyphs and includes the space. In "C MAJ" the M is compared with the C, and
            // the gap runs from the right side of C to the left side of M.
            if (glyph.isWhitespace())
                continue;
            const auto& previous = glyphs.getGlyph (before);
            if (glyph.getBottom() - glyph.getTop() < previous.getBottom() - previous.getTop())
            {
                result.gapBeforeSmallText = glyph.getLeft() - previous.getRight();
                // Stops at the first step down in size; later glyphs of the small text would
                // overwrite the gap with their own spacing.
                break;
            }
            before = i;
        }
    }
    return result;
}

TEST_F (MainViewLayout, TheKeyEditorShowsTheTransposedKeyAndTheResetShowsExactlyWhileTransposed)
{
    ASSERT_TRUE (hasDisplay);
    using MusicTheory::Key;
    using MusicTheory::KeyType;
    using MusicTheory::PitchClass;
    // One row holds the analysed key and the transposition that go in, and the label text and the
    // reset button's visibility that must come out.
    struct Case
    {
        Key key;
        int transpose;
        const char* shown;
        bool resetVisible;
    };
    // The tonic's and the mode's glyphs are told apart by size.
    const Case cases[] = {
        {Key (PitchClass ("C"), KeyType::major), 0, "C MAJ", false},
        {Key (PitchClass ("A"), KeyType::minor), 0, "A MIN", false},
        // Respelled with at most five flats: C# major would need seven sharps.
        {Key (PitchClass ("C"), KeyType::major), 1, "Db MAJ", true},
        {Key (PitchClass ("A"), KeyType::minor), -2, "G MIN", true},
        {Key (PitchClass::none, KeyType::major), 3, "", true},
        {Key (PitchClass::none, KeyType::minor), 0, "", false},
    };
    // The mode keeps its leading space.
    const float spaceWidth = juce::Font (Impl::smallFontHeight).getStringWidthFloat (" ");
    // The rows run on one window, so each starts from the state the row before it left. The row
    // without a tonic but transposed by 3 shows that the reset button depends on the transposition
    // alone, while the label needs a tonic.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.key.toString()) + " transposed by " + juce::String (c.transpose));
        file().getAnalysis().key.set (c.key);
        engineState().transpose.set (c.transpose);
        // Read after both properties are set, because the label depends on the two together: A
        // minor with -2 must read G MIN.
        const auto shown = readLabel (barImpl().getKeyEditor().getLabel());
        // Both sides are juce::String, so the characters are compared and not the addresses of two
        // literals.
        EXPECT_EQ (shown.text, juce::String (c.shown));
        EXPECT_EQ (barImpl().getKeyResetButton().isVisible(), c.resetVisible);
        if (shown.text.isNotEmpty())
        {
            // The tonic large, the mode small, a space between them.
            EXPECT_FLOAT_EQ (shown.firstHeight, Impl::largeFontHeight);
            EXPECT_FLOAT_EQ (shown.lastHeight, Impl::smallFontHeight);
            // Glyph positions are sums of float advances, so the gap is allowed a hundredth of a
            // pixel.
            EXPECT_NEAR (shown.gapBeforeSmallText, spaceWidth, 0.01f);
        }
    }
}

// The fixture has already given the analysis a tempo of 120, yet the label must start out empty:
// it follows the engine's playback tempo and not the analysed one. After that each value is read
// back as soon as it is set.
TEST_F (MainViewLayout, TheTempoEditorShowsTheRoundedPlaybackTempoFromItsFirstChangeOn)
{
    ASSERT_TRUE (hasDisplay);
    // The unit keeps its leading space.
    const float spaceWidth = juce::Font (Impl::smallFontHeight).getStringWidthFloat (" ");
    // Nothing before the playback tempo first changes.
    EXPECT_EQ (readLabel (barImpl().getTempoEditor().getLabel()).text, "");
    // The values lie on both sides of a half and on it: 119.6 goes up to 120, 87.49 goes down to
    // 87, and 120.5 and 121.5 part ways to 120 and 122.
    struct Case
    {
        double bpm;
        const char* shown;
    };
    // Halves go to the even neighbour. The number large, then " BPM" small.
    for (const auto& c : {Case{119.6, "120 BPM"}, Case{120.5, "120 BPM"}, Case{121.5, "122 BPM"},
                          Case{87.49, "87 BPM"}, Case{300.0, "300 BPM"}})
    {
        SCOPED_TRACE (c.bpm);
        engineState().tempo.set (Model::Tempo (c.bpm));
        const auto shown = readLabel (barImpl().getTempoEditor().getLabel());
        EXPECT_EQ (shown.text, juce::String (c.shown));
        EXPECT_FLOAT_EQ (shown.firstHeight, Impl::largeFontHeight);
        EXPECT_FLOAT_EQ (shown.lastHeight, Impl::smallFontHeight);
        EXPECT_NEAR (shown.gapBeforeSmallText, spaceWidth, 0.01f);
    }
}

// The icon follows the focus state alone, while being enabled follows the file state alone: the
// inverted icon is expected both on an analysed song, enabled, and on a merely loaded one,
// disabled.
TEST_F (MainViewLayout, TheFocusButtonShowsTheFocusStateAndIsUsableOnlyOnAnAnalysedSong)
{
    ASSERT_TRUE (hasDisplay);
    using State = Model::FocusState;
    struct Case
    {
        // An int and not the enumeration, because the loop below counts up to it.
        int fileState;
        State focus;
        const char* icon;
        int colourId, onColourId;
        bool enabled;
    };
    namespace Icons = Appearance::Icons;
    // Only the disabled focus state expects the two palette colours; both enabled states expect -1
    // for the two ids.
    const Case cases[] = {
        {Model::File::analysed, State::disabled, Icons::Focus0_svg, Appearance::Palette::inactiveColourId,
         Appearance::Palette::activeColourId, true},
        {Model::File::analysed, State::enabled, Icons::Focus1_svg, -1, -1, true},
        {Model::File::analysed, State::enabledInverted, Icons::Focus2_svg, -1, -1, true},
        // A song still being analysed, and a closed one.
        {Model::File::audioLoaded, State::enabledInverted, Icons::Focus2_svg, -1, -1, false},
        {Model::File::resetting, State::disabled, Icons::Focus0_svg, Appearance::Palette::inactiveColourId,
         Appearance::Palette::activeColourId, false},
    };
    // The rows run on one bar, so the fourth takes an analysed song back to one that is only
    // loaded.
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("file state " + juce::String (c.fileState) + ", focus " + juce::String ((int)c.focus));
        // The way a song goes: closed, empty, loaded, analysed, up to the case's state; then the focus.
        for (int state = Model::File::resetting; state <= c.fileState; ++state)
            file().setState (state);
        // Set after the file states, so the value under test stands whatever the walk through them
        // did to the focus. For a row that ends at resetting the walk is a single step.
        engineState().getFocus().state.set (c.focus);
        auto& focus = barImpl().getFocusButton();
        EXPECT_EQ (focus.getStyle().normalIcon, c.icon);
        EXPECT_EQ (focus.getStyle().iconColourId, c.colourId);
        EXPECT_EQ (focus.getStyle().onIconColourId, c.onColourId);
        EXPECT_EQ (focus.isEnabled(), c.enabled);
    }
}

// The two ways to disable the button are tried one after the other, with a return to full opacity
// after each, so a fade that sticks is noticed.
TEST_F (MainViewLayout, ADisabledOctaveButtonIsFadedAlsoWhenTheBarIsDisabled)
{
    ASSERT_TRUE (hasDisplay);
    auto& octave = barImpl().getOctaveUpButton();
    EXPECT_EQ (octave.getButtonText(), "Oct");
    EXPECT_FLOAT_EQ (octave.getAlpha(), 1.0f);
    octave.setEnabled (false);
    EXPECT_FLOAT_EQ (octave.getAlpha(), OctaveUpButton::disabledAlpha);
    octave.setEnabled (true);
    EXPECT_FLOAT_EQ (octave.getAlpha(), 1.0f);
    // In JUCE a component counts as enabled only while its parents are too. The button's own flag
    // stays true here, so the fade has to follow the effective state.
    bar().setEnabled (false);
    EXPECT_FLOAT_EQ (octave.getAlpha(), OctaveUpButton::disabledAlpha);
    bar().setEnabled (true);
    EXPECT_FLOAT_EQ (octave.getAlpha(), 1.0f);
}

// The first loop checks exact bounds at widths where all items fit, the second only a relation
// that must survive shrinking and growing again.
TEST_F (MainViewLayout, TheBarsThreeGroupsAndTheTooltipAreaFollowEveryResize)
{
    ASSERT_TRUE (hasDisplay);
    auto& impl = barImpl();
    auto tooltipAreaSpansTheSpeedButtons = [&impl]
    {
        // The buttons stand in one row, so the union of the first and the last covers all four
        // with any space between them.
        return impl.getTempoButtonsTooltipArea().getBounds() ==
               impl.getSpeedButton (0).getBounds().getUnion (impl.getSpeedButton (3).getBounds());
    };
    // Wide enough for every group's items at their sizes.
    for (int width : {1920, 1400})
    {
        SCOPED_TRACE (width);
        window().setSize (width, 800);
        uitest::pump (20);
        // Stops the test when the bar does not have the requested width, since the expected
        // positions below are computed from it.
        ASSERT_EQ (bar().getWidth(), width);
        ASSERT_EQ (bar().getHeight(), BottomBar::height);
        EXPECT_EQ (bar().getBottom(), content.getHeight());

        // Key group at the left edge: the editor, 2 pixels, the reset button.
        EXPECT_EQ (impl.getKeyEditor().getBounds(), juce::Rectangle<int> (0, 0, 112, 64));
        EXPECT_EQ (impl.getKeyResetButton().getBounds(), juce::Rectangle<int> (114, 0, 28, 64));
        // Speed group at the right edge: four 48-pixel buttons, 14 pixels, the tempo editor.
        EXPECT_EQ (impl.getTempoEditor().getBounds(), juce::Rectangle<int> (width - 112, 0, 112, 64));
        // At width 1400 the buttons start at 1082, 1130, 1178 and 1226. The last one ends at 1274,
        // which leaves 14 pixels before the tempo editor at 1288.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (impl.getSpeedButton (i).getBounds(),
                       juce::Rectangle<int> (width - 112 - 14 - (4 - i) * 48, 0, 48, 64));
        EXPECT_TRUE (tooltipAreaSpansTheSpeedButtons());

        // Transport group centred in its share of 1.2 of 3.2: five 64-pixel buttons 32 pixels apart.
        const std::vector<juce::Component*> transport{&impl.getBookmarkButton(), &impl.getMetronomeButton(),
                                                      &impl.getPlayButton(), &impl.getFocusButton(),
                                                      &impl.getOctaveUpButton()};
        const double groupLeft = width * 1.0 / 3.2, groupWidth = width * 1.2 / 3.2;
        // A button takes 96 pixels, its own 64 and a margin of 16 on both sides. At width 1400 the
        // group starts at 437.5 and is 525 wide, so the first button is expected at 437.5 + 22.5 +
        // 16 = 476.
        const double firstX = groupLeft + (groupWidth - 5 * 96) / 2 + 16;
        for (size_t i = 0; i < transport.size(); ++i)
        {
            // The shares are fractions and bounds are whole pixels, so a button may be off by up
            // to one pixel.
            EXPECT_NEAR (transport[i]->getX(), firstX + 96.0 * (double)i, 1.0);
            EXPECT_EQ (transport[i]->getWidth(), 64);
            EXPECT_EQ (transport[i]->getHeight(), 64);
        }
    }
    // Narrower, the groups shrink their items; the tooltip area still follows the speed buttons.
    for (int width : {1000, 700, 1300})
    {
        SCOPED_TRACE (width);
        // No sizes are expected here, as they depend on how far the items shrink. The last width
        // grows again from 700 to 1300.
        window().setSize (width, 800);
        uitest::pump (20);
        EXPECT_TRUE (tooltipAreaSpansTheSpeedButtons());
    }
}

// Clicks travel through the window to whatever lies at that pixel, so this also covers the placing
// and stacking of the components and not just their handlers.
TEST_F (MainViewLayout, TheArrowsAndTheSpeedButtonsRunTheirCommands)
{
    ASSERT_TRUE (hasDisplay);
    auto& impl = barImpl();
    struct Case
    {
        juce::Component* component;
        // In the component's own coordinates; inWindow converts it at the time of the click.
        juce::Point<int> where;
        juce::CommandID command;
    };
    // Ten pixels in from the right edge and a quarter down. On an editor of 112 by 64 that is
    // (102, 16), and lowerHalf gives (102, 48).
    auto upperHalf = [] (juce::Component& c)
    { return juce::Point<int> (c.getWidth() - 10, c.getHeight() / 4); };
    auto lowerHalf = [] (juce::Component& c)
    { return juce::Point<int> (c.getWidth() - 10, c.getHeight() * 3 / 4); };
    auto centre = [] (juce::Component& c) { return c.getLocalBounds().getCentre(); };
    std::vector<Case> cases{
        {&impl.getKeyEditor(), upperHalf (impl.getKeyEditor()), Impl::transposeUpCommand},
        {&impl.getKeyEditor(), lowerHalf (impl.getKeyEditor()), Impl::transposeDownCommand},
        {&impl.getTempoEditor(), upperHalf (impl.getTempoEditor()), Impl::increaseTempoCommand},
        {&impl.getTempoEditor(), lowerHalf (impl.getTempoEditor()), Impl::decreaseTempoCommand},
        {&impl.getBookmarkButton(), centre (impl.getBookmarkButton()), Impl::toggleBookmarkCommand},
        {&impl.getOctaveUpButton(), centre (impl.getOctaveUpButton()), Impl::toggleOneOctaveUpCommand},
    };
    // Button and command are paired by index, so swapping two entries of speedCommands fails here.
    for (int i = 0; i < 4; ++i)
        cases.push_back (
            {&impl.getSpeedButton (i), centre (impl.getSpeedButton (i)), Impl::speedCommands[(size_t)i]});

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.command);
        // Leaves just this click's command in the record, since the target goes on collecting over
        // the whole test.
        commands.performed.clear();
        click (inWindow (*c.component, c.where));
        EXPECT_TRUE (uitest::pumpUntil ([&] { return !commands.performed.empty(); }));
        // Compares the whole record, so a click that has run a second command as well fails too.
        EXPECT_EQ (performed(), std::vector<juce::CommandID>{c.command});
    }
    // The tooltip area lies over the speed buttons, which still took the clicks above.
    bool self = true, children = true;
    // The call writes both flags through references. They start as true, so the check fails if
    // they are left untouched.
    impl.getTempoButtonsTooltipArea().getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);
}

/** A stand-in for a detail view's content or the focus view: any component. */
struct Piece : juce::Component
{
};

TEST_F (MainViewLayout, MainLaysOutOverviewButtonsContentAndFocusViewAsTheViewStateSays)
{
    ASSERT_TRUE (hasDisplay);
    // Created after the ASSERT above, which would otherwise return before the pieces are taken out
    // of main again.
    Piece loopContent, focusView;
    main().setFocusView (&focusView);
    main().setLoopViewContent (&loopContent);

    using State = Model::FocusState;
    struct Case
    {
        int width;
        bool overviewExpanded;
        State focus;
        bool focusExpanded;
        // The expanded focus view takes two fifths of the width at 1000 and 1200, giving 400 and
        // 480, but at 2000 it is 578 and not 800. Collapsed it is 24 wide, and in the disabled
        // state it has no room even when expanded is set.
        int overviewHeight, focusWidth; // 0: no focus view laid out
    };
    const Case cases[] = {
        {1000, true, State::disabled, false, 138, 0}, {1000, false, State::disabled, true, 53, 0},
        {1000, true, State::enabled, false, 138, 24}, {1000, true, State::enabledInverted, true, 138, 400},
        {2000, false, State::enabled, true, 53, 578}, {1200, false, State::enabled, true, 53, 480},
        {2000, false, State::enabled, false, 53, 24},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("width " + juce::String (c.width) + ", focus " + juce::String ((int)c.focus) +
                      (c.focusExpanded ? " expanded" : ""));
        viewState().isOverviewExpanded.set (c.overviewExpanded);
        engineState().getFocus().state.set (c.focus);
        viewState().isFocusExpanded.set (c.focusExpanded);
        // JUCE does not call resized when the size stays the same, and the first four rows are all
        // 1000 wide. There the layout has to follow the view state and focus properties
        // themselves.
        main().setBounds (0, 0, c.width, 700);

        // The left margin, the right margin and the right bar come off the width; overview and
        // content row share this column.
        const int columnWidth = c.width - 24 - 18 - Main::rightBarWidth;
        EXPECT_EQ (main().getOverview().getBounds(),
                   juce::Rectangle<int> (24, 22, columnWidth, c.overviewHeight));
        EXPECT_EQ (main().getOverviewShadowCaster().getBounds(),
                   main().getOverview().getBounds().withTrimmedBottom (3));
        const int buttonRowTop = 22 + c.overviewHeight;
        EXPECT_EQ (main().getExpandOverviewButton().getBounds(),
                   juce::Rectangle<int> (24 + columnWidth - 32, buttonRowTop, 32, 45));
        EXPECT_EQ (main().getExpandProjectSidebarButton().getBounds(),
                   juce::Rectangle<int> (21, buttonRowTop, 32, 45));
        // The button mirrors the view state, however it was changed.
        EXPECT_EQ (main().getExpandOverviewButton().getToggleState(), c.overviewExpanded);

        // With the overview expanded the buttons start at 22 + 138 = 160, and the content at 205
        // with a height of 700 - 24 - 205 = 471.
        const int contentTop = buttonRowTop + 45, contentHeight = 700 - 24 - contentTop;
        // The gap exists only next to a focus view; without one the content takes the full column.
        const int gap = c.focusWidth > 0 ? 5 : 0;
        EXPECT_EQ (loopContent.getBounds(),
                   juce::Rectangle<int> (24, contentTop, columnWidth - gap - c.focusWidth, contentHeight));
        EXPECT_EQ (main().getContentShadowCaster().getBounds(), loopContent.getBounds());
        EXPECT_EQ (focusView.isVisible(), c.focusWidth > 0);
        if (c.focusWidth > 0)
        {
            EXPECT_EQ (focusView.getBounds(), juce::Rectangle<int> (24 + columnWidth - c.focusWidth,
                                                                    contentTop, c.focusWidth, contentHeight));
        }
    }
    // The pieces are locals of this test and main outlives them, so it has to give both up before
    // they are destroyed.
    main().setLoopViewContent (nullptr);
    main().setFocusView (nullptr);
}

// Walks main from no content to a first one, a second one and back to none, with the focus enabled
// throughout, so that the focus view's visibility depends on the content alone.
TEST_F (MainViewLayout, WithoutAContentTheLabelFillsTheRowAndANewContentKeepsTheFocusViewInFront)
{
    ASSERT_TRUE (hasDisplay);
    Piece first, second, focusView;
    engineState().getFocus().state.set (Model::FocusState::enabled);
    main().setFocusView (&focusView);
    auto& label = main().getEmptyStateLabel();
    main().setBounds (0, 0, 1000, 700);

    // No content: the label, inset, and no focus view whatever the focus state.
    EXPECT_EQ (label.getText(), "Drop audio file here.");
    EXPECT_TRUE (label.isVisible());
    EXPECT_EQ (label.getParentComponent(), &main());
    // The overview's initial state is read from the model and not assumed: 205 when expanded, 120
    // when collapsed.
    const int contentTop = 22 + (viewState().isOverviewExpanded.get() ? 138 : 53) + 45;
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (24 + 44, contentTop, 1000 - 24 - 18 - 51 - 44,
                                                        700 - 24 - contentTop - 138));
    EXPECT_FALSE (focusView.isVisible());

    // Children with a higher index are drawn in front of those with a lower one.
    auto indexOf = [this] (juce::Component& c) { return main().getIndexOfChildComponent (&c); };
    main().setLoopViewContent (&first);
    // The label is taken out of main, not just hidden behind the content.
    EXPECT_EQ (label.getParentComponent(), nullptr);
    EXPECT_TRUE (first.isVisible());
    EXPECT_TRUE (focusView.isVisible());
    EXPECT_GT (indexOf (focusView), indexOf (first));

    main().setLoopViewContent (&second);
    // The replaced content is both removed and hidden, so its owner has to make it visible again
    // to use it elsewhere.
    EXPECT_EQ (first.getParentComponent(), nullptr);
    EXPECT_FALSE (first.isVisible());
    EXPECT_GT (indexOf (focusView), indexOf (second));

    // Null: the old content leaves (not deleted), the label comes back.
    main().setLoopViewContent (nullptr);
    EXPECT_EQ (second.getParentComponent(), nullptr);
    EXPECT_FALSE (second.isVisible());
    EXPECT_EQ (label.getParentComponent(), &main());
    EXPECT_TRUE (label.isVisible());
    EXPECT_FALSE (focusView.isVisible());
    // The outer content object must report the same as main, through which the change was made.
    EXPECT_EQ (content.getLoopViewContent(), nullptr);
    main().setFocusView (nullptr);
}

TEST_F (MainViewLayout, EachProcessingStateAddsAndRemovesExactlyItsChildren)
{
    ASSERT_TRUE (hasDisplay);
    Piece loopContent, focusView;
    engineState().getFocus().state.set (Model::FocusState::enabled);
    main().setFocusView (&focusView);
    main().setLoopViewContent (&loopContent);
    auto& m = main();
    // The overview has to stay first: the audioLoaded check below treats index 0 as the one part
    // already shown and the rest as absent.
    const std::vector<juce::Component*> songParts{&m.getOverview(),
                                                  &loopContent,
                                                  &focusView,
                                                  &m.getOverviewShadowCaster(),
                                                  &m.getExpandOverviewButton(),
                                                  &m.getExpandProjectSidebarButton(),
                                                  &m.getContentShadowCaster()};
    // Collects the visible children from back to front, so comparing two results compares their
    // stacking as well.
    auto children = [&m]
    {
        std::vector<juce::Component*> shown;
        for (auto* child : m.getChildren())
            if (child->isVisible())
                shown.push_back (child);
        return shown;
    };
    // Needs both the parent and the flag, since a component that has been taken out can still have
    // its visible flag set.
    auto has = [&m] (juce::Component* c) { return c->getParentComponent() == &m && c->isVisible(); };

    file().setState (Model::File::resetting);
    for (auto* part : songParts)
        EXPECT_FALSE (has (part));
    // Remembers what a closed song shows; an empty file must show the same children in the same
    // order.
    const auto afterClose = children();
    file().setState (Model::File::empty);
    EXPECT_EQ (children(), afterClose);

    file().setState (Model::File::audioLoaded);
    EXPECT_TRUE (has (&m.getOverview()));
    for (size_t i = 1; i < songParts.size(); ++i)
        EXPECT_FALSE (has (songParts[i])) << i;

    // Back in the analysed state the lent content and focus view must return by themselves,
    // without being set again.
    file().setState (Model::File::analysed);
    for (auto* part : songParts)
        EXPECT_TRUE (has (part));
    // In the order they were added: the content behind the focus view, the buttons over the shadows.
    auto order = [&m] (juce::Component* c) { return m.getIndexOfChildComponent (c); };
    EXPECT_LT (order (&loopContent), order (&focusView));
    EXPECT_LT (order (&m.getOverviewShadowCaster()), order (&m.getExpandOverviewButton()));
    EXPECT_LT (order (&m.getExpandProjectSidebarButton()), order (&m.getContentShadowCaster()));

    main().setLoopViewContent (nullptr);
    main().setFocusView (nullptr);
}

// The sidebar takes 238 pixels, or the whole width if there is less: at 200 main starts at 200 and
// is 0 wide, and at 1000 it starts at 238 and is 762 wide.
TEST_F (MainViewLayout, TheProjectSidebarShiftsMainAndTheBarWithoutNegativeSizes)
{
    ASSERT_TRUE (hasDisplay);
    struct Case
    {
        int width;
        bool sidebar;
        int left, width2;
    };
    for (const auto& c : {Case{1000, false, 0, 1000}, Case{1000, true, 238, 762}, Case{200, true, 200, 0},
                          Case{238, true, 238, 0}})
    {
        SCOPED_TRACE (juce::String (c.width) + (c.sidebar ? " with sidebar" : ""));
        viewState().isProjectSidebarShowing.set (c.sidebar);
        // From the first row to the second only the sidebar changes and the size stays 1000 by
        // 700, so the shift has to come from the property.
        content.setSize (c.width, 700);
        // The button shows the view state's value.
        EXPECT_EQ (main().getExpandProjectSidebarButton().getToggleState(), c.sidebar);
        EXPECT_EQ (main().getBounds(), juce::Rectangle<int> (c.left, 0, c.width2, 700 - 64));
        EXPECT_EQ (bar().getBounds(), juce::Rectangle<int> (c.left, 700 - 64, c.width2, 64));
        // At a width of 0 the fixed margins alone exceed the room, which is where a computed child
        // size could drop below zero.
        for (auto* child : main().getChildren())
        {
            EXPECT_GE (child->getWidth(), 0);
            EXPECT_GE (child->getHeight(), 0);
        }
    }
}

// Two clicks per button take the property to its other value and back, so both directions are
// covered and the next button starts from the initial layout.
TEST_F (MainViewLayout, TheExpandButtonsWriteTheirViewStateProperties)
{
    ASSERT_TRUE (hasDisplay);
    main().setBounds (0, 0, 1000, 700);
    struct Case
    {
        juce::Button* button;
        ModelProperty<bool>* property;
    };
    for (const auto& c :
         {Case{&main().getExpandOverviewButton(), &viewState().isOverviewExpanded},
          Case{&main().getExpandProjectSidebarButton(), &viewState().isProjectSidebarShowing}})
    {
        SCOPED_TRACE (c.button->getName());
        const bool before = c.property->get();
        click (inWindow (*c.button, c.button->getLocalBounds().getCentre()));
        EXPECT_TRUE (uitest::pumpUntil ([&] { return c.property->get() != before; }));
        // The position is worked out again, because the first click may have moved the button:
        // opening the sidebar shifts main to the right.
        click (inWindow (*c.button, c.button->getLocalBounds().getCentre()));
        EXPECT_TRUE (uitest::pumpUntil ([&] { return c.property->get() == before; }));
    }
    EXPECT_EQ (main().getOverview().getHeight(), viewState().isOverviewExpanded.get() ? 138 : 53);
}

// Renders a separate bar that is not added to the window, so its size is independent of the
// window's and no pointer state shows in the picture.
TEST_F (MainViewLayout, TheBarLooksAsTheReferencesInBothColourSchemes)
{
    ASSERT_TRUE (hasDisplay);
    file().getAnalysis().key.set (
        MusicTheory::Key (MusicTheory::PitchClass ("E"), MusicTheory::KeyType::minor));
    engineState().transpose.set (2);
    engineState().tempo.set (Model::Tempo (96.0));
    // One bar through both schemes: its icons and editors follow the change of scheme.
    BottomBar shown (*application);
    shown.setBounds (0, 0, 1200, BottomBar::height);
    for (int scheme : {0, 1})
    {
        SCOPED_TRACE (scheme == 0 ? "light" : "dark");
        Appearance::applyColourScheme (scheme, lookAndFeel);
        Appearance::applyIconTheme (scheme);
        // The bar has no parent that could pass the change on, so it is told directly, after both
        // the colours and the icons have been switched.
        shown.sendLookAndFeelChange();
        // A bar built on an analysed song shows its key and tempo once they are next told.
        shown.getImpl().updateKeyEditor();
        shown.getImpl().updateTempoEditor();
        const juce::String name = juce::String ("bottom-bar") + (scheme == 0 ? "-light.png" : "-dark.png");
        const auto picture = uitest::render (shown);
        uitest::expectMatchesReference (picture, juce::File (VENDRALL_MAINVIEW_TESTDATA).getChildFile (name));
        Vendrall::testing::keepScreenshot (picture, name);
    }
    // The icon theme is set without naming any object, so it would carry over into later tests;
    // scheme 0 is put back for them.
    Appearance::applyColourScheme (0, lookAndFeel);
    Appearance::applyIconTheme (0);
}

} // namespace
