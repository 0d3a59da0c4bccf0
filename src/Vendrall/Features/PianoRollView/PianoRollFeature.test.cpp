#include "Feature.h"
#include "PianoRollTestSupport.h"

#include <Vendrall/Features/MainView/MainViewTestSupport.h>

#include <Vendrall/Controllers/EditController.h>
#include <Vendrall/Controllers/SynthController.h>
#include <Vendrall/Overlays/TooltipIds.h>
#include <Vendrall/Features/MainView/Feature.h>
#include <ui/testing/WindowPicture.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace ostrel::Vendrall::Features::PianoRollView
{
namespace
{
namespace MT = MusicTheory;
using testing::hz;
using testing::makeMelodyFrames;
using testing::RecordingSynth;
using Resolution = Model::GridResolution;

/**
    The main view's feature and the piano roll's as the builder makes them, in the real main window with its
    top bar (the window fills {60, 40, 1200, 700} of the screen; no window manager), the main view shown, in
    the light or the dark theme. The song: 16 s of melody frames at 120 bpm in 4/4 (a beat every eighth,
    0.25 s), chords C F G Am, not yet analysed, the waveform chosen; the loop 4 s to 8 s over 100 Hz to
    1600 Hz. Keys and the mouse go through the window's peer.
*/
struct PianoRollFeatureTest : Vendrall::testing::ViewTest, ViewStateController::MainViewHooks
{
    static constexpr double songSeconds = 16.0;

    explicit PianoRollFeatureTest (int theme = 0)
    {
        // The window takes its scheme from the setting (dark when none is stored).
        model().settings.colourTheme.set (static_cast<Model::ColourTheme> (theme));
        Appearance::applyColourScheme (theme, lookAndFeel);
        Appearance::applyIconTheme (theme);
        application->addController (std::make_unique<ViewStateController> (*application))
            .setMainViewHooks (this);
        application->addController (std::make_unique<SpectrogramController> (*application));
        synth = &application->addController (std::make_unique<RecordingSynth> (*application));
        // Note editing goes on and off through the edit controller.
        application->addController (std::make_unique<EditController> (*application));
        makeSong();

        bar = MainView::testing::openMainWindow (*application, {60, 40, 1200, 700});

        application->addFeature (std::make_unique<MainView::Feature> (*application));
        application->addFeature (std::make_unique<Feature> (*application));
        mainView = application->getFeature<MainView::Feature>();
        feature = application->getFeature<Feature>();
        mainView->initialise();
        feature->initialise();
        viewState().mainWindowContent.set (Model::MainWindowContent::mainView);
        MainView::testing::bringMainWindowToFront (*application);
    }

    ~PianoRollFeatureTest() override
    {
        juce::ModifierKeys::currentModifiers = {};
        application->getController<ViewStateController>()->setMainViewHooks (nullptr);
        MainView::testing::closeMainWindow (*application, bar);
        Appearance::applyIconTheme (0);
    }

    void showMainMenu() override {}
    void showProjectSidebar() override {}
    void setLoopViewContent (juce::Component* c) override { mainView->setLoopViewContent (c); }

    void makeSong()
    {
        auto& analysis = file().getAnalysis();
        analysis.tuningFrequency.set (MT::Frequency (440.0));
        analysis.getSpectrogram() = std::make_shared<testing::Frames> (makeMelodyFrames (songSeconds));
        analysis.key.set (MT::Key (MT::PitchClass::C, MT::KeyType::major));
        analysis.timeSignature.set (MT::TimeSignature::fourFour());
        analysis.tempo.set (Model::Tempo (120.0));
        constexpr double eighth = 0.25;
        for (int i = 0; i < static_cast<int> (songSeconds / eighth); ++i)
            analysis.beats.addBeat (eighth * i, i % 8);
        const MT::PitchClass roots[] = {MT::PitchClass::C, MT::PitchClass::F, MT::PitchClass::G,
                                        MT::PitchClass::A};
        for (int i = 0; i < 4; ++i)
            analysis.chords.addChord (
                2.0 * i, MT::Chord (roots[i], i == 3 ? MT::ChordType::minor : MT::ChordType::major));
        file().length.set (juce::RelativeTime (songSeconds));
        file().updateGrids();
        viewState().loopViewContent.set (Model::LoopViewContent::waveform);
        viewState().zoomBounds.set ({4.0, 8.0});
        viewState().zoomBoundsPreview.set ({4.0, 8.0});
        viewState().spectrogramRange.set (hz (100.0, 1600.0));
        viewState().spectrogramRangePreview.set (hz (100.0, 1600.0));
    }

    void analyse()
    {
        file().setState (Model::File::audioLoaded);
        file().setState (Model::File::analysed);
        uitest::pump (20);
    }

    /** Analysed, the piano roll shown, in note-edit mode or not. */
    void showPianoRoll (bool noteEditing)
    {
        analyse();
        viewState().loopViewContent.set (Model::LoopViewContent::pianoRoll);
        edit().isInNoteEditMode.set (noteEditing);
        uitest::pump (20);
    }

    juce::ApplicationCommandInfo commandInfo (juce::CommandID id)
    {
        juce::ApplicationCommandInfo info (id);
        application->getCommandManager().getTargetForCommand (id, info);
        return info;
    }
    bool isTicked (juce::CommandID id)
    {
        return (commandInfo (id).flags & juce::ApplicationCommandInfo::isTicked) != 0;
    }
    bool isDisabled (juce::CommandID id)
    {
        return (commandInfo (id).flags & juce::ApplicationCommandInfo::isDisabled) != 0;
    }

    static std::vector<juce::Component*> childrenOf (const juce::Component& c)
    {
        std::vector<juce::Component*> children;
        for (auto* child : c.getChildren())
            children.push_back (child);
        return children;
    }

    // Pointer events through the peer; the X pointer stays where it is, so that the server sends no motion
    // events of its own.
    juce::Point<float> centreOf (juce::Component& c)
    {
        return window().getLocalArea (&c, c.getLocalBounds()).getCentre().toFloat();
    }
    void send (juce::Point<float> position, juce::ModifierKeys modifiers)
    {
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, modifiers,
                                 juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation, eventTimeMs += 10);
        uitest::pump (5);
    }
    void click (juce::Component& c, juce::ModifierKeys held = {})
    {
        eventTimeMs += 2000; // never a double click
        const auto p = centreOf (c);
        send (p, held);
        send (p, held.withFlags (juce::ModifierKeys::leftButtonModifier));
        send (p, held);
        uitest::pump (20);
    }
    /** Moves the pointer over the component, then reports the keys as held: it hears of them. */
    void holdKeysOver (juce::Component& c, juce::ModifierKeys keys)
    {
        send (centreOf (c), {});
        juce::ModifierKeys::currentModifiers = keys;
        peer().handleModifierKeysChange();
        uitest::pump (10);
    }

    Views::MainWindow& window() { return *dynamic_cast<Views::MainWindow*> (application->getMainWindow()); }
    juce::ComponentPeer& peer() { return *window().getPeer(); }
    Model::File& file() { return model().file; }
    Model::ViewState& viewState() { return file().getViewState(); }
    Model::EditState& edit() { return file().getEditState(); }
    LoopViewContent& content() { return feature->getContent(); }
    LoopViewContent::Impl& impl() { return content().getImpl(); }
    EditToolbar& toolbar() { return impl().getEditToolbar(); }

    std::unique_ptr<Views::TopBar> bar;
    MainView::Feature* mainView = nullptr;
    Feature* feature = nullptr;
    RecordingSynth* synth = nullptr;
    juce::int64 eventTimeMs = juce::Time::currentTimeMillis();
};

struct PianoRollFeatureDarkTest : PianoRollFeatureTest
{
    PianoRollFeatureDarkTest() : PianoRollFeatureTest (1) {}
};

constexpr juce::CommandID showCommand = showPianoRollInLoopView;
constexpr juce::CommandID noteEditCommand = toggleNoteEditMode;

//==============================================================================
TEST_F (PianoRollFeatureTest,
        PFromTheWaveformShowsThePianoRollInNoteEditModeInOneStepAndAgainEndsNoteEditingOnly)
{
    const juce::KeyPress p ('p'), ctrl2 ('2', juce::ModifierKeys::ctrlModifier, 0);
    struct Expected
    {
        juce::CommandID id;
        const char* name;
        juce::KeyPress key;
    };
    for (const auto& e : {Expected{showCommand, "Show piano roll", ctrl2},
                          Expected{noteEditCommand, "Toggle note edit mode", p}})
    {
        const auto info = commandInfo (e.id);
        EXPECT_EQ (info.shortName, e.name);
        EXPECT_EQ (info.categoryName, juce::translate ("cmdCategoryView"));
        ASSERT_EQ (info.defaultKeypresses.size(), 1);
        EXPECT_EQ (info.defaultKeypresses[0], e.key);
        EXPECT_EQ (application->getCommandManager().getFirstCommandTarget (e.id),
                   feature->getCommandTarget());
        // Without an analysed song neither does anything.
        EXPECT_TRUE (isDisabled (e.id));
        uitest::pressKey (peer(), e.key);
        EXPECT_EQ (viewState().loopViewContent.get(), Model::LoopViewContent::waveform);
        EXPECT_FALSE (edit().isInNoteEditMode.get());
    }
    EXPECT_EQ (mainView->getLoopViewContent(), nullptr);

    analyse();
    EXPECT_FALSE (isDisabled (showCommand));
    EXPECT_FALSE (isDisabled (noteEditCommand));
    EXPECT_FALSE (isTicked (showCommand));

    // From the waveform, one P: the piano roll in the loop view, in note-edit mode.
    uitest::pressKey (peer(), p);
    EXPECT_EQ (viewState().loopViewContent.get(), Model::LoopViewContent::pianoRoll);
    EXPECT_TRUE (edit().isInNoteEditMode.get());
    EXPECT_EQ (mainView->getLoopViewContent(), &content());
    EXPECT_TRUE (toolbar().isShowing());
    EXPECT_TRUE (isTicked (showCommand));
    EXPECT_TRUE (isTicked (noteEditCommand));

    // Again: note editing ends, the piano roll stays, still ticked.
    uitest::pressKey (peer(), p);
    EXPECT_FALSE (edit().isInNoteEditMode.get());
    EXPECT_EQ (viewState().loopViewContent.get(), Model::LoopViewContent::pianoRoll);
    EXPECT_EQ (mainView->getLoopViewContent(), &content());
    EXPECT_FALSE (toolbar().isVisible());
    EXPECT_TRUE (isTicked (showCommand));
    EXPECT_FALSE (isTicked (noteEditCommand));

    // Another content chosen while editing: note editing ends with it.
    uitest::pressKey (peer(), p);
    ASSERT_TRUE (edit().isInNoteEditMode.get());
    viewState().loopViewContent.set (Model::LoopViewContent::waveform);
    EXPECT_FALSE (edit().isInNoteEditMode.get());
    EXPECT_EQ (content().getNumChildComponents(), 0);
    EXPECT_FALSE (isTicked (showCommand));

    // Ctrl+2 from another view brings the main view back with the piano roll, outside note-edit mode.
    viewState().mainWindowContent.set (Model::MainWindowContent::libraryView);
    uitest::pressKey (peer(), ctrl2);
    EXPECT_EQ (viewState().loopViewContent.get(), Model::LoopViewContent::pianoRoll);
    EXPECT_EQ (viewState().mainWindowContent.get(), Model::MainWindowContent::mainView);
    EXPECT_FALSE (edit().isInNoteEditMode.get());
    EXPECT_EQ (mainView->getLoopViewContent(), &content());
    EXPECT_TRUE (content().isShowing());
    EXPECT_EQ (Features::HelpOverlays::getTooltipId (content()), "tooltipPianoRollView");
    EXPECT_EQ (Features::HelpOverlays::getTooltipId (toolbar()), "tooltipPianoRollEditToolbar");
}

TEST_F (PianoRollFeatureTest,
        TheLayersStackWithTheChordLaneBehindTheKeyboardAndNoteEditingMakesRoomForTheToolbar)
{
    EXPECT_EQ (content().getNumChildComponents(), 0);
    showPianoRoll (false);
    auto& i = impl();
    auto& spectrogram = i.getSpectrogramView();
    auto& keyboard = i.getKeyboard();
    const std::vector<juce::Component*> stack{&i.getPitchLines(),
                                              &spectrogram,
                                              &i.getBeatGridMarks(),
                                              &i.getBarNumberMarks(),
                                              i.getTemporaryLoopMarkers(),
                                              &i.getChordLayer(),
                                              &keyboard,
                                              &i.getNavigationButtons(),
                                              &toolbar(),
                                              &i.getBarNumbersTooltipArea(),
                                              &i.getChordBarTooltipArea(),
                                              &i.getPlayCursorLayer()};
    EXPECT_EQ (childrenOf (content()), stack);
    EXPECT_EQ (i.getNotesLayer().getParentComponent(), &spectrogram);

    // The marks of the beat grid for a grid, as a fresh layer of its size over the same range draws them.
    const auto marksFor = [&] (int resolution, int tupletMode)
    {
        MainView::BeatMarks reference (*application, {});
        reference.setBounds (i.getBeatGridMarks().getBounds());
        reference.setGrid (resolution, tupletMode);
        return reference.getMarks();
    };
    ASSERT_NE (marksFor (5, 0), marksFor (6, 1));
    edit().noteGridResolution.set (Resolution::sixteenth);
    edit().noteGridTupletMode.set (Model::GridTupletMode::triplets);

    const int w = content().getWidth(), h = content().getHeight();
    ASSERT_GT (h, 300);
    struct Case
    {
        bool editing;
        int bottom; // where the keyboard, the lanes and the spectrogram end
    };
    for (const auto& c : {Case{false, h}, Case{true, h - LoopViewContent::toolbarHeight}, Case{false, h}})
    {
        SCOPED_TRACE (c.editing);
        edit().isInNoteEditMode.set (c.editing);
        uitest::pump (10);
        const juce::Rectangle<int> view (59, 18, w - 59, c.bottom - 18);
        EXPECT_EQ (spectrogram.getBounds(), view);
        EXPECT_EQ (i.getPitchLines().getBounds(), view);
        EXPECT_EQ (keyboard.getBounds(), juce::Rectangle<int> (0, 18, 61, c.bottom - 18));
        EXPECT_EQ (i.getNotesLayer().getBounds(), spectrogram.getLocalBounds());
        // The common layers lie over the content area, from under the keyboard's right edge.
        EXPECT_EQ (i.getPlayCursorLayer().getBounds(), juce::Rectangle<int> (59, 0, w - 59, c.bottom));
        EXPECT_EQ (toolbar().isVisible(), c.editing);
        if (c.editing)
        {
            EXPECT_EQ (toolbar().getBounds(), juce::Rectangle<int> (0, h - 68, w, 68));
        }
        EXPECT_EQ (i.getNotesLayer().isEnabled(), c.editing);
        EXPECT_EQ (i.getGestures().getRecognizer().isEnabled(), !c.editing);
        EXPECT_EQ (i.getChordLayer().isVisible(), !c.editing);
        EXPECT_EQ (i.getNavigationButtons().isVisible(), !c.editing);
        EXPECT_TRUE (i.getPlayCursorLayer().isVisible());
        EXPECT_EQ (i.getBeatGridMarks().getMarks(), c.editing ? marksFor (6, 1) : marksFor (5, 0));
    }

    // The note grid changed while editing shows at once; switched away and back, the same stacking.
    edit().isInNoteEditMode.set (true);
    edit().noteGridResolution.set (Resolution::eighth);
    edit().noteGridTupletMode.set (Model::GridTupletMode::straight);
    EXPECT_EQ (i.getBeatGridMarks().getMarks(), marksFor (5, 0));
    viewState().loopViewContent.set (Model::LoopViewContent::waveform);
    EXPECT_EQ (content().getNumChildComponents(), 0);
    viewState().loopViewContent.set (Model::LoopViewContent::pianoRoll);
    EXPECT_EQ (childrenOf (content()), stack);
    EXPECT_FALSE (toolbar().isVisible());
}

TEST_F (PianoRollFeatureTest, AnAnalysisAppliedWhileInNoteEditModeKeepsTheToolbarAndTheNoteGrid)
{
    // The stacking shows every layer: the toolbar must still follow the mode.
    viewState().loopViewContent.set (Model::LoopViewContent::pianoRoll);
    edit().isInNoteEditMode.set (true);
    edit().noteGridResolution.set (Resolution::sixteenth);
    analyse();
    EXPECT_TRUE (toolbar().isShowing());
    MainView::BeatMarks reference (*application, {});
    reference.setBounds (impl().getBeatGridMarks().getBounds());
    reference.setGrid (6, 0);
    EXPECT_EQ (impl().getBeatGridMarks().getMarks(), reference.getMarks());

    edit().isInNoteEditMode.set (false);
    file().setState (Model::File::audioLoaded);
    file().setState (Model::File::analysed);
    EXPECT_FALSE (toolbar().isVisible());
}

TEST_F (PianoRollFeatureTest, TheGridButtonsActAsARadioGroupOverTheStoredResolution)
{
    showPianoRoll (true);
    const auto lit = [this]
    {
        juce::String buttons;
        for (int b = 0; b < 6; ++b)
            buttons << (toolbar().getGridButton (b).getToggleState() ? "1" : "0");
        return buttons;
    };
    const auto stored = [this]
    { return edit().noteGridResolution.tree.getProperty (edit().noteGridResolution.property); };

    struct Case
    {
        const char* name;
        juce::var storedBefore;
        int clicked; // -1: no click
        juce::var storedAfter;
        const char* lit; // 1/64 ... 1/2
    };
    const Case cases[] = {
        {"part lights none", "part", -1, "part", "000000"},
        {"an unknown text reads as eighths", "dotted", -1, "dotted", "000100"},
        {"nothing stored reads as eighths", juce::var(), -1, juce::var(), "000100"},
        {"a click on an unlit button stores it", "eighth", 2, "sixteenth", "001000"},
        {"a click on the lit one changes nothing", "sixteenth", 2, "sixteenth", "001000"},
        {"1/2", "part", 5, "half", "000001"},
        {"1/64", "half", 0, "sixtyfourth", "100000"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.storedBefore.isVoid())
            edit().noteGridResolution.tree.removeProperty (edit().noteGridResolution.property, nullptr);
        else
            edit().noteGridResolution.tree.setProperty (edit().noteGridResolution.property, c.storedBefore,
                                                        nullptr);
        uitest::pump (10);
        if (c.clicked >= 0)
            click (toolbar().getGridButton (c.clicked));
        EXPECT_EQ (stored(), c.storedAfter);
        EXPECT_TRUE (uitest::pumpUntil ([&] { return lit() == c.lit; })) << lit();
    }
    // A lit button clicked and then turned off by another's click: the next click on it lights it again.
    click (toolbar().getGridButton (3));
    EXPECT_EQ (stored(), "eighth");
    click (toolbar().getGridButton (3));
    click (toolbar().getGridButton (4));
    EXPECT_TRUE (uitest::pumpUntil ([&] { return lit() == "000010"; })) << lit();
    click (toolbar().getGridButton (3));
    EXPECT_EQ (stored(), "eighth");
    EXPECT_TRUE (uitest::pumpUntil ([&] { return lit() == "000100"; })) << lit();
}

TEST_F (PianoRollFeatureTest, SnapShowsWhatAltMakesOfItTripletsSwitchesTheStoredTextAndCloseEndsNoteEditing)
{
    showPianoRoll (true);
    auto& notes = *impl().getNotesLayer().getNotesComponent();
    auto& snap = toolbar().getSnapButton();
    auto& triplets = toolbar().getTripletsButton();
    const juce::ModifierKeys alt (juce::ModifierKeys::altModifier);
    edit().isSnapToGridEnabled.set (true);
    EXPECT_TRUE (uitest::pumpUntil ([&] { return snap.getToggleState(); }));

    // Alt over the notes: snapping is off, and the button says so.
    holdKeysOver (notes, alt);
    EXPECT_TRUE (edit().isSnapToGridInvertedByKeyboard.get());
    EXPECT_TRUE (uitest::pumpUntil ([&] { return !snap.getToggleState(); }));
    // Clicked while Alt is held, it turns on what the user sees: the stored choice becomes off.
    click (snap, alt);
    EXPECT_FALSE (edit().isSnapToGridEnabled.get());
    EXPECT_TRUE (snap.getToggleState());
    // Alt let go over the notes: off, as stored.
    holdKeysOver (notes, {});
    EXPECT_FALSE (edit().isSnapToGridInvertedByKeyboard.get());
    EXPECT_TRUE (uitest::pumpUntil ([&] { return !snap.getToggleState(); }));
    click (snap);
    EXPECT_TRUE (edit().isSnapToGridEnabled.get());

    // Triplets: off while nothing is stored; each click stores the other text.
    const auto storedTuplet = [this]
    { return edit().noteGridTupletMode.tree.getProperty (edit().noteGridTupletMode.property); };
    edit().noteGridTupletMode.tree.removeProperty (edit().noteGridTupletMode.property, nullptr);
    EXPECT_TRUE (uitest::pumpUntil ([&] { return !triplets.getToggleState(); }));
    for (const char* expected : {"triplets", "straight", "triplets"})
    {
        click (triplets);
        EXPECT_EQ (storedTuplet(), expected);
        EXPECT_TRUE (uitest::pumpUntil (
            [&] { return triplets.getToggleState() == (juce::String (expected) == "triplets"); }));
    }
    // In triplet mode the notes' grid is one step coarser, cut in three: eighths give a third of a quarter.
    const auto& grid = notes.getEditGrid();
    ASSERT_GT (grid.getNumPoints(), 10);
    EXPECT_NEAR (grid.getPoint (7).time - grid.getPoint (6).time, 0.5 / 3.0, 1e-9);

    // Close: note editing ends, the piano roll stays.
    click (toolbar().getCloseButton());
    EXPECT_FALSE (edit().isInNoteEditMode.get());
    EXPECT_FALSE (toolbar().isVisible());
    EXPECT_EQ (viewState().loopViewContent.get(), Model::LoopViewContent::pianoRoll);
    EXPECT_EQ (mainView->getLoopViewContent(), &content());
}

TEST_F (PianoRollFeatureTest, HoldingCtrlShowsTheZoomCursorAndLetsClicksPassTheChordLabels)
{
    struct Case
    {
        const char* name;
        bool editing;
    };
    for (const auto& c : {Case{"over the spectrogram", false}, Case{"over the notes", true}})
    {
        SCOPED_TRACE (c.name);
        showPianoRoll (c.editing);
        auto& i = impl();
        auto& view = i.getSpectrogramView();
        juce::Component& under = c.editing
                                     ? static_cast<juce::Component&> (*i.getNotesLayer().getNotesComponent())
                                     : static_cast<juce::Component&> (view);
        bool self = false, children = false;

        holdKeysOver (under, juce::ModifierKeys::ctrlModifier);
        EXPECT_NE (i.getZoomCursor(), juce::MouseCursor());
        EXPECT_TRUE (view.getMouseCursor() == i.getZoomCursor());
        i.getChordLayer().getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (children);

        holdKeysOver (under, {});
        EXPECT_TRUE (view.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::NormalCursor));
        i.getChordLayer().getInterceptsMouseClicks (self, children);
        EXPECT_TRUE (children);
    }
}

TEST_F (PianoRollFeatureTest, WhileTheSpectrogramIsDraggedTheNotesShowTheDraggingHandAndThePlayCursorIsHidden)
{
    showPianoRoll (true);
    auto& i = impl();
    auto& view = i.getSpectrogramView();
    auto& notes = *i.getNotesLayer().getNotesComponent();
    ASSERT_TRUE (notes.getMouseCursor() == notes.getPenCursor());

    const auto origin = view.localPointToGlobal (view.getLocalBounds().getCentre());
    view.setDragOffset ({origin});
    view.setDragOffset ({origin - juce::Point<int> (40, 0)});
    ASSERT_TRUE (view.isDragging());
    EXPECT_TRUE (notes.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));
    EXPECT_FALSE (i.getPlayCursorLayer().isVisible());
    EXPECT_FALSE (i.getNavigationButtons().isVisible());

    view.resetDragOffset();
    EXPECT_TRUE (notes.getMouseCursor() == notes.getPenCursor());
    EXPECT_TRUE (i.getPlayCursorLayer().isVisible());
    // Still in note-edit mode: the navigation buttons stay hidden.
    EXPECT_FALSE (i.getNavigationButtons().isVisible());
}

/** The piano roll with notes in and out of note-edit mode, for a look after the run; what the pictures must
    show: the toolbar's strip only while editing, and the notes in both. */
void checkAndKeepPictures (PianoRollFeatureTest& test, const char* theme)
{
    test.showPianoRoll (false);
    auto& notes = test.file().getAnalysis().notes;
    const int melody[] = {57, 60, 64, 62};
    for (int n = 0; n < 4; ++n)
        notes.addNote (4.0 + n, MT::Pitch::fromMidiNoteNumber (melody[n]), 0.75);
    auto& layer = *test.impl().getNotesLayer().getNotesComponent();
    EXPECT_TRUE (uitest::pumpUntil (
        [&]
        {
            const auto& components = layer.getNoteComponents();
            return components.size() == 4 && std::all_of (components.begin(), components.end(),
                                                          [] (auto& c) { return c->isVisible(); });
        }));
    // A picture once the loop's preview has come to rest, with where the notes lie in it.
    auto& view = test.impl().getSpectrogramView();
    const auto take = [&]
    {
        auto& v = test.viewState();
        EXPECT_TRUE (uitest::pumpUntil ([&] { return v.zoomBoundsPreview.get() == v.zoomBounds.get(); }));
        // The layer lays its notes out in a posted turn after a change: waited for, not guessed.
        EXPECT_TRUE (uitest::pumpUntil (
            [&]
            {
                return std::count_if (layer.getNoteComponents().begin(), layer.getNoteComponents().end(),
                                      [] (const auto& c) { return c->isVisible(); }) >= 3;
            }));
        uitest::pump (200);
        std::vector<juce::Rectangle<int>> boxes;
        const auto shown = test.window().getLocalArea (&view, view.getLocalBounds());
        for (const auto& c : layer.getNoteComponents())
            if (c->isVisible())
                boxes.push_back (
                    test.window().getLocalArea (c.get(), c->getLocalBounds()).getIntersection (shown));
        return std::make_pair (uitest::grabWindow (test.peer()), boxes);
    };
    const auto plain = take();
    test.edit().isInNoteEditMode.set (true);
    const auto editing = take();
    Vendrall::testing::keepScreenshot (plain.first, juce::String ("piano-roll-") + theme + ".png");
    Vendrall::testing::keepScreenshot (editing.first,
                                       juce::String ("piano-roll-note-edit-") + theme + ".png");

    const auto strip = test.window().getLocalArea (&test.toolbar(), test.toolbar().getLocalBounds());
    const auto difference =
        uitest::compareImages (plain.first.getClippedImage (strip), editing.first.getClippedImage (strip));
    EXPECT_GT (difference.shareOfPixelsOff, 0.05);
    // Each note's outline stands out from the spectrogram above it, in both pictures, as far as it is in
    // view.
    for (const auto* picture : {&plain, &editing})
    {
        EXPECT_GE (picture->second.size(), 3u);
        for (const auto& box : picture->second)
        {
            if (box.getWidth() < 8)
                continue;
            SCOPED_TRACE (box.toString());
            int differing = 0;
            for (int x = box.getX() + 2; x < box.getRight() - 2; ++x)
                differing +=
                    picture->first.getPixelAt (x, box.getY()) != picture->first.getPixelAt (x, box.getY() - 8)
                        ? 1
                        : 0;
            EXPECT_GT (differing, (box.getWidth() - 4) * 3 / 4);
        }
    }
}

TEST_F (PianoRollFeatureTest, PicturesOfThePianoRollWithNotesInTheLightTheme)
{
    checkAndKeepPictures (*this, "light");
}

TEST_F (PianoRollFeatureDarkTest, PicturesOfThePianoRollWithNotesInTheDarkTheme)
{
    checkAndKeepPictures (*this, "dark");
}

} // namespace
} // namespace ostrel::Vendrall::Features::PianoRollView
