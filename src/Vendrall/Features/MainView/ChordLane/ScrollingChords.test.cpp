#include "ScrollingChords.h"

#include <Vendrall/Features/MainView/ChordEditor/ChordEditorTestSupport.h>

#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Controllers/ChordEditController.h>
#include <Vendrall/Controllers/EditController.h>
#include <Vendrall/Engine/Engine.h>
#include <Vendrall/Engine/Playback/EngineImpl.h>
#include <Vendrall/Features/MainView/MainViewTestSupport.h>
#include <Vendrall/Processors/FilePlayerProcessor.h>
#include <Vendrall/Features/MainWindow/ViewsTestSupport.h>
#include <ui/core/ChordSymbolWidths.h>
#include <ui/testing/WindowPicture.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace ostrel::Vendrall::Features::MainView
{
namespace
{
namespace MT = MusicTheory;

constexpr int stripWidth = 1000;
constexpr int stripTop = 200;
constexpr double songSeconds = 60.0;
constexpr double beatsPerMinute = 120.0;
constexpr double tolerance = 1e-9; // seconds; the mappings divide by the width and the span

/** The main window's central view: the strip across it, as the chord lane places it. */
struct StripHost final : juce::Component
{
    explicit StripHost (Application& application) : strip (application) { addAndMakeVisible (strip); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white); }
    void resized() override
    {
        strip.setBounds (0, stripTop, stripWidth, std::max (strip.getPreferredHeight(), 1));
    }

    ScrollingChords strip;
};

/**
    The strip in the real main window over a generated song (4/4 at 120 bpm, eighth-note beats, 60 s,
    C major), the real chord-edit controller beside a synth that sounds nothing, the engine on the
    document (so a click can move its play head), and pointer input through the window's peer. Every
    chord edit the controller announces is recorded.
*/
struct ScrollingChordsTest : Vendrall::testing::ViewTest, ChordEditController::Listener
{
    EditController& edit = application->addController (std::make_unique<EditController> (*application));
    testing::RecordingSynth& synth =
        application->addController (std::make_unique<testing::RecordingSynth> (*application));
    ChordEditController& controller =
        application->addController (std::make_unique<ChordEditController> (*application));

    ScrollingChordsTest()
    {
        model().settings.chordBarMode.set (Model::ChordBarMode::scrolling);
        controller.addListener (this);

        bar =
            ostrel::Vendrall::Features::MainView::testing::openMainWindow (*application, {60, 40, 1200, 700});
        EXPECT_TRUE (uitest::bringToFront (window()));
    }

    ~ScrollingChordsTest() override
    {
        controller.removeListener (this);
        application->closeAllOverlays();
        uitest::pump (20);
        window().setMainContent (nullptr, false);
        host = nullptr;
        bar = nullptr;
        application->setMainWindow (nullptr);
        application->getEngine().deleteImplementation();
        uitest::pump (20);
    }

    /** The song with chords at the times (C, D, E, F, G, A major in turn), analysed. */
    void makeSong (std::initializer_list<double> chordTimes)
    {
        auto& analysis = file().getAnalysis();
        analysis.key.set (MT::Key (MT::PitchClass::C, MT::KeyType::major));
        analysis.timeSignature.set (MT::TimeSignature::fourFour());
        analysis.tempo.set (Model::Tempo (beatsPerMinute));
        const double eighth = 30.0 / beatsPerMinute;
        for (int i = 0; i * eighth < songSeconds; ++i)
            analysis.beats.addBeat (i * eighth, i % 8);
        file().length.set (juce::RelativeTime (songSeconds));
        const MT::PitchClass roots[] = {MT::PitchClass::C, MT::PitchClass::D, MT::PitchClass::E,
                                        MT::PitchClass::F, MT::PitchClass::G, MT::PitchClass::A};
        int i = 0;
        for (auto time : chordTimes)
            analysis.chords.addChord (time, MT::Chord (roots[i++ % 6], MT::ChordType::major));
        file().updateGrids();
        file().setState (Model::File::analysed);
        application->getUndoManager().clearUndoHistory();
    }

    /** Shows the strip in the window, the loop view on the range, the play position at the time. */
    void showStrip (juce::Range<double> zoom, double position)
    {
        zoomTo (zoom);
        // Shown, the strip lays out at the loop's start; the position that follows is the scripted one.
        engineState().setPlayPosition (-1.0);
        host = std::make_unique<StripHost> (*application);
        window().setMainContent (host.get(), false);
        uitest::pump (20);
        ASSERT_TRUE (strip().isShowing());
        ASSERT_NE (strip().getImpl(), nullptr);
        playAt (position);
        waitForTexts();
    }

    void zoomTo (juce::Range<double> zoom) { file().getViewState().zoomBounds.set (zoom); }

    /** A scripted play position, as the engine reports it. */
    void playAt (double position)
    {
        engineState().setPlayPosition (position);
        uitest::pump (5);
    }

    /** The posted text fits have run. */
    void waitForTexts() { uitest::pump (20); }

    Views::MainWindow& window() { return *dynamic_cast<Views::MainWindow*> (application->getMainWindow()); }
    juce::ComponentPeer& peer() { return *window().getPeer(); }
    Model::File& file() { return model().file; }
    Model::EngineState& engineState() { return file().getEngineState(); }
    Model::Chords& chords() { return file().getAnalysis().chords; }
    ScrollingChords& strip() { return host->strip; }
    ScrollingChords::Impl& impl() { return *strip().getImpl(); }
    SimpleChordLabel& label (int index) { return *impl().getLabels().at (static_cast<size_t> (index)); }
    bool attached (const SimpleChordLabel& l) { return l.getParentComponent() == &strip() && l.isVisible(); }

    std::string texts()
    {
        std::string s;
        for (const auto& l : impl().getLabels())
            s += (s.empty() ? "" : " ") + l->getText().toStdString();
        return s;
    }

    /** A point of the strip in the peer's coordinates. */
    juce::Point<float> onStrip (int x, int y)
    {
        return window().getLocalPoint (&strip(), juce::Point<int> (x, y)).toFloat();
    }
    void clickOnStrip (int x, int y = 40)
    {
        uitest::click (peer(), onStrip (x, y));
        uitest::pump (10);
    }

    /** What the strip shows now, drawn afresh. */
    juce::Image picture() { return uitest::render (strip()); }

    juce::Colour colour (int id) { return lookAndFeel.findColour (id); }
    juce::Colour playedColour (int id)
    {
        return colour (id).withMultipliedSaturation (0.2f).overlaidWith (
            colour (Appearance::Palette::mutedColourId).withAlpha ((juce::uint8)51));
    }

    double enginePlayHead()
    {
        const auto& player = application->getEngine().getImpl()->engineProcessor.getFilePlayer();
        return *player.getPosition()->getTimeInSeconds();
    }

    void editingStarted() override
    {
        auto* chord = controller.getEditedChord();
        edits.push_back ("start " + (chord != nullptr
                                         ? juce::String (chords().getObjects().indexOf (chord)).toStdString()
                                         : std::string ("new")));
    }
    void editingStopped() override { edits.push_back ("stop"); }

    std::unique_ptr<Views::TopBar> bar;
    std::unique_ptr<StripHost> host;
    std::vector<std::string> edits;
};

TEST_F (ScrollingChordsTest, TheTimeWindowIsAShortZoomSpanOrTenSecondsKeepingThePositionsPlace)
{
    makeSong ({0.0, 2.0, 5.0, 8.0, 12.0, 20.0, 30.0, 45.0});
    showStrip ({0.0, 10.0}, 1.0);

    struct Case
    {
        const char* name;
        juce::Range<double> zoom;
        double position;
        juce::Range<double> expected;
    };
    const Case cases[] = {
        {"a short span is shown whole", {2.0, 8.0}, 5.0, {2.0, 8.0}},
        {"exactly ten seconds", {0.0, 10.0}, 7.0, {0.0, 10.0}},
        {"a quarter into 40 s", {0.0, 40.0}, 10.0, {7.5, 17.5}},
        {"the middle of 40 s", {10.0, 50.0}, 30.0, {25.0, 35.0}},
        {"the start of 40 s", {10.0, 50.0}, 10.0, {10.0, 20.0}},
        {"near the end of 40 s", {10.0, 50.0}, 49.0, {39.25, 49.25}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        zoomTo (c.zoom);
        playAt (c.position);
        const auto range = strip().getTimeRange();
        EXPECT_NEAR (range.getStart(), c.expected.getStart(), tolerance);
        EXPECT_NEAR (range.getEnd(), c.expected.getEnd(), tolerance);
        // The position keeps its relative place: as far into the strip as into the loop view.
        EXPECT_NEAR ((c.position - range.getStart()) / range.getLength(),
                     (c.position - c.zoom.getStart()) / c.zoom.getLength(), tolerance);
        EXPECT_EQ (strip().getPixelRange(), juce::Range<int> (0, stripWidth));

        // The blocks follow the window: the block of the chord playing contains the position's x.
        const auto* playing = chords().getChordBefore (std::nextafter (c.position, 1e9));
        ASSERT_NE (playing, nullptr);
        const auto slot = impl().getLabelForChord (playing)->getSlot();
        const int positionX = strip().getRoundedXForTime (c.position);
        EXPECT_LE (slot.getX(), positionX);
        EXPECT_GE (slot.getRight(), positionX);
    }
}

TEST_F (ScrollingChordsTest, AnEmptyZoomRangeOrAPositionOutsideItLeavesTheLabelsAsTheyAre)
{
    makeSong ({0.0, 2.0, 5.0, 8.0, 12.0, 20.0});
    showStrip ({0.0, 10.0}, 3.0);

    auto layout = [this]
    {
        std::string s;
        for (const auto& l : impl().getLabels())
            s += l->getSlot().toString().toStdString() + "/" + l->getBounds().toString().toStdString() +
                 (l->isPlayed() ? "p" : "") + (attached (*l) ? "a" : "") + ";";
        return s;
    };
    const auto before = layout();
    ASSERT_NE (before.find ("200 20 300 32"), std::string::npos) << before; // the chord at 2 s

    struct Case
    {
        const char* name;
        juce::Range<double> zoom;
        double position;
    };
    const Case cases[] = {
        {"an empty zoom range", {4.0, 4.0}, 4.0},
        {"an empty zoom range at 0", {0.0, 0.0}, 6.0},
        {"past the end of the window", {0.0, 40.0}, 45.0},
        {"before the window", {20.0, 60.0}, 10.0},
        {"exactly at the window's end", {0.0, 10.0}, 10.0},
        {"a play position that is not a number", {0.0, 10.0}, std::numeric_limits<double>::quiet_NaN()},
        {"a zoom range that is not a number",
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()},
         4.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        zoomTo (c.zoom);
        playAt (c.position);
        EXPECT_EQ (layout(), before);

        // Every mapping stays finite, and a snapshot draws without a NaN reaching a pixel.
        const auto range = strip().getTimeRange();
        EXPECT_TRUE (std::isfinite (range.getStart()) && std::isfinite (range.getEnd()));
        EXPECT_TRUE (std::isfinite (strip().getXForTime (3.0)));
        EXPECT_TRUE (std::isfinite (strip().getTimeForX (500)));
        const auto image = picture();
        EXPECT_EQ (image.getPixelAt (250, 45),
                   colour (Appearance::Palette::laneColourId)); // the chord at 2 s, where it was
        waitForTexts();
    }

    // Back inside, the strip follows again.
    zoomTo ({0.0, 10.0});
    playAt (6.0);
    EXPECT_TRUE (label (1).isPlayed());
}

TEST_F (ScrollingChordsTest, BlocksNamesAndThePlayingChordAtTheLeftEdge)
{
    // At 100 pixels a second from 15 s (40 s loop view, position 20 s): chord 10 s ends at 13 s before
    // the strip; 13 s is played and starts left of it; 14.5 s plays from before the left edge; 22.0 s and
    // 22.02 s follow, the second only 2 pixels wide; 30 s lies after the strip.
    makeSong ({10.0, 13.0, 14.5, 22.0, 22.02, 24.0, 30.0});
    showStrip ({0.0, 40.0}, 20.0);
    ASSERT_EQ (strip().getTimeRange(), juce::Range<double> (15.0, 25.0));

    struct Expected
    {
        juce::Rectangle<int> slot;
        bool played, shown;
        int labelX; // the label's left edge while shown
    };
    const Expected expected[] = {
        {{0, 20, 0, 32}, true, false, 0},     // 10 s: entirely before the strip
        {{0, 20, 0, 32}, true, false, 0},     // 13 s: ended before the strip's start
        {{0, 20, 700, 32}, false, true, 2},   // 14.5 s: playing, its name kept at the left edge
        {{700, 20, 2, 32}, false, true, 702}, // 22 s: too narrow for a name
        {{702, 20, 198, 32}, false, true, 704}, {{900, 20, 100, 32}, false, true, 902},
        {{1500, 20, 0, 32}, false, false, 0}, // 30 s: after the strip, where it would start
    };
    for (int i = 0; i < 7; ++i)
    {
        SCOPED_TRACE (i);
        auto& l = label (i);
        EXPECT_EQ (l.getSlot(), expected[i].slot);
        // A block without width is drawn neither way.
        if (l.getSlot().getWidth() > 0)
        {
            EXPECT_EQ (l.isPlayed(), expected[i].played);
        }
        EXPECT_EQ (attached (l), expected[i].shown);
        if (!expected[i].shown)
            continue;
        EXPECT_EQ (l.getX(), expected[i].labelX);
        EXPECT_EQ (l.getY(), 20);
        EXPECT_EQ (l.getHeight(), 32);
        const int visible = std::min (l.getSlot().getWidth(), l.getFullWidth());
        EXPECT_EQ (l.getWidth(), visible < 3 ? 0 : visible - 2);
    }
    EXPECT_EQ (label (3).getWidth(), 0);
    EXPECT_GT (label (2).getWidth(), 10);
    EXPECT_EQ (label (2).getText(), "E");

    // A name is fitted again only when its block's width changed by more than a pixel.
    {
        auto& l = label (5);
        ASSERT_EQ (l.getFittedWidth(), 100);
        const auto slot = l.getSlot();
        l.setSlot (slot.withWidth (99));
        l.requestTextUpdate (false);
        EXPECT_EQ (l.getFittedWidth(), 100);
        l.setSlot (slot.withWidth (98));
        l.requestTextUpdate (false);
        EXPECT_EQ (l.getFittedWidth(), 98);
        l.setSlot (slot);
        l.requestTextUpdate (false);
        waitForTexts();
    }

    // Once the next chord starts, the chord that was playing is played, and its name goes with its start.
    playAt (22.5);
    ASSERT_EQ (strip().getTimeRange(), juce::Range<double> (16.875, 26.875));
    EXPECT_TRUE (label (2).isPlayed());
    EXPECT_EQ (label (2).getSlot().getX(), 0);
    EXPECT_FALSE (attached (label (2)));
    EXPECT_TRUE (label (3).isPlayed());
    EXPECT_FALSE (label (4).isPlayed());

    // A played chord that starts left of the strip, with its end in it, has a block but no name.
    playAt (30.0);
    ASSERT_EQ (strip().getTimeRange(), juce::Range<double> (22.5, 32.5));
    EXPECT_TRUE (label (4).isPlayed());
    EXPECT_LT (strip().getRoundedXForTime (22.02), 0);
    EXPECT_EQ (label (4).getSlot().getX(), 0);
    EXPECT_GT (label (4).getSlot().getWidth(), 0);
    EXPECT_FALSE (attached (label (4)));
}

TEST_F (ScrollingChordsTest, LabelSizeAndPreferredHeightFollowTheChordBarMode)
{
    host = std::make_unique<StripHost> (*application);
    window().setMainContent (host.get(), false);
    EXPECT_EQ (strip().getPreferredHeight(), 0); // no analysed song yet
    EXPECT_EQ (strip().getImpl(), nullptr);

    makeSong ({0.0, 2.0, 5.0});
    ASSERT_NE (strip().getImpl(), nullptr);
    zoomTo ({0.0, 10.0});

    struct Case
    {
        Model::ChordBarMode mode;
        int preferredHeight, labelHeight;
        float fontHeight;
    };
    const Case cases[] = {{Model::ChordBarMode::normal, 52, 32, 28.8f},
                          {Model::ChordBarMode::scrolling, 52, 32, 28.8f},
                          {Model::ChordBarMode::scrollingXL, 68, 48, 43.2f},
                          {Model::ChordBarMode::scrolling, 52, 32, 28.8f}};
    double position = 1.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (static_cast<int> (c.mode));
        model().settings.chordBarMode.set (c.mode);
        EXPECT_EQ (strip().getPreferredHeight(), c.preferredHeight);
        host->resized();
        playAt (position += 0.1);
        waitForTexts();
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ (label (i).getHeight(), c.labelHeight);
            EXPECT_EQ (label (i).getSlot().getHeight(), c.labelHeight);
            EXPECT_FLOAT_EQ (label (i).getFont().getHeight(), c.fontHeight);
            // The name is measured and fitted in the label's own font.
            EXPECT_EQ (label (i).getFullWidth(),
                       MT::getChordStringWidth (file().getTransposedChord (label (i).getChord().chord.get()),
                                                label (i).getFont(), 1) +
                           1);
        }
        EXPECT_EQ (strip().getHeight(), c.preferredHeight);
    }

    // Large blocks on a strip not yet given its larger height stay inside it: below it the host shows.
    model().settings.chordBarMode.set (Model::ChordBarMode::scrollingXL);
    playAt (position += 0.1);
    ASSERT_EQ (label (0).getSlot().getBottom(), 68);
    ASSERT_EQ (strip().getHeight(), 52);
    const auto hostPicture = uitest::render (*host);
    EXPECT_EQ (hostPicture.getPixelAt (150, stripTop + 60), juce::Colours::white);
    EXPECT_EQ (hostPicture.getPixelAt (150, stripTop + 40),
               colour (Appearance::Palette::alternateLaneColourId));

    // A cleared document takes the strip's content and height with it.
    file().clear();
    EXPECT_EQ (strip().getImpl(), nullptr);
    EXPECT_EQ (strip().getPreferredHeight(), 0);
    EXPECT_EQ (strip().getNumChildComponents(), 0);
}

TEST_F (ScrollingChordsTest, PlayedBlocksAreGreyedAndTheHoveredBlockIsHighlighted)
{
    makeSong ({1.0, 3.0, 5.0, 7.0});
    showStrip ({0.0, 10.0}, 4.0);

    // Below the names, inside each block.
    const int y = 50;
    auto pixelIn = [&] (const juce::Image& image, int index)
    { return image.getPixelAt (label (index).getSlot().getRight() - 3, y); };

    auto image = picture();
    // Before the first chord: the odd colour under half white.
    EXPECT_EQ (image.getPixelAt (50, y),
               colour (Appearance::Palette::laneColourId)
                   .overlaidWith (juce::Colours::white.withAlpha ((juce::uint8)128)));
    EXPECT_EQ (pixelIn (image, 0),
               playedColour (Appearance::Palette::alternateLaneColourId));      // played, first: even colour
    EXPECT_EQ (pixelIn (image, 1), colour (Appearance::Palette::laneColourId)); // playing, second: odd colour
    EXPECT_EQ (pixelIn (image, 2), colour (Appearance::Palette::alternateLaneColourId));
    EXPECT_EQ (pixelIn (image, 3), colour (Appearance::Palette::laneColourId));
    EXPECT_NE (playedColour (Appearance::Palette::alternateLaneColourId),
               colour (Appearance::Palette::alternateLaneColourId));

    // The pointer over the third block, through the peer: that block alone takes the highlight.
    uitest::moveTo (peer(), onStrip (580, y));
    image = picture();
    EXPECT_EQ (pixelIn (image, 2), colour (Appearance::Palette::panelColourId));
    EXPECT_EQ (pixelIn (image, 1), colour (Appearance::Palette::laneColourId));
    EXPECT_EQ (pixelIn (image, 3), colour (Appearance::Palette::laneColourId));

    // Over a played block the highlight wins as well; off the strip nothing is highlighted.
    uitest::moveTo (peer(), onStrip (150, y));
    EXPECT_EQ (pixelIn (picture(), 0), colour (Appearance::Palette::panelColourId));
    uitest::moveTo (peer(), onStrip (150, 150));
    image = picture();
    EXPECT_EQ (pixelIn (image, 0), playedColour (Appearance::Palette::alternateLaneColourId));
    EXPECT_EQ (pixelIn (image, 2), colour (Appearance::Palette::alternateLaneColourId));

    // Playing on greys the next chord.
    playAt (5.5);
    EXPECT_EQ (pixelIn (picture(), 1), playedColour (Appearance::Palette::laneColourId));
}

TEST_F (ScrollingChordsTest, TranspositionAndKeyRespellAndChordEditsReachTheLabels)
{
    makeSong ({0.0, 2.0, 5.0});
    showStrip ({0.0, 10.0}, 1.0);
    ASSERT_EQ (texts(), "C D E");

    engineState().transpose.set (2);
    ASSERT_TRUE (uitest::pumpUntil ([&] { return texts() == "D E F#"; })) << texts();
    // The key alone changes the spelling: F# major spells with sharps, Ab major with flats.
    file().getAnalysis().key.set (MT::Key (MT::PitchClass::F, MT::KeyType::major));
    engineState().transpose.set (1);
    ASSERT_TRUE (uitest::pumpUntil ([&] { return texts() == "C# D# E#"; })) << texts();
    file().getAnalysis().key.set (MT::Key (MT::PitchClass::G, MT::KeyType::major));
    ASSERT_TRUE (uitest::pumpUntil ([&] { return texts() == "Db Eb F"; })) << texts();
    engineState().transpose.set (0);
    file().getAnalysis().key.set (MT::Key (MT::PitchClass::C, MT::KeyType::major));

    // A changed chord is renamed; a moved one takes its place in time, and its block with it.
    chords()[0]->chord.set (MT::Chord (MT::PitchClass::A, MT::ChordType::minor));
    ASSERT_TRUE (uitest::pumpUntil ([&] { return texts() == "Am D E"; })) << texts();
    chords()[1]->timestamp.set (juce::RelativeTime (7.0));
    EXPECT_EQ (texts(), "Am E D");
    EXPECT_EQ (label (2).getSlot(), juce::Rectangle<int> (700, 20, 300, 32));
    EXPECT_EQ (label (1).getSlot(), juce::Rectangle<int> (500, 20, 200, 32));
}

TEST_F (ScrollingChordsTest, RemovedChordsGoAlsoByUndoAndComeBackByRedo)
{
    makeSong ({0.0, 2.0, 5.0});
    showStrip ({0.0, 10.0}, 1.0);
    auto& undo = application->getUndoManager();

    // Removed directly, with a refit pending.
    engineState().transpose.set (3);
    chords().remove (chords()[1]);
    EXPECT_EQ (impl().getLabels().size(), 2u);
    EXPECT_EQ (strip().getNumChildComponents(), 2);
    EXPECT_EQ (label (0).getSlot(), juce::Rectangle<int> (0, 20, 500, 32));

    // Removed by undoing its addition, and brought back by redo.
    undo.beginNewTransaction();
    auto* added = chords().addChord (7.0, MT::Chord (MT::PitchClass::A, MT::ChordType::minor));
    ASSERT_NE (impl().getLabelForChord (added), nullptr);
    EXPECT_EQ (label (1).getSlot(), juce::Rectangle<int> (500, 20, 200, 32));
    undo.beginNewTransaction();
    engineState().transpose.set (4);
    undo.undo(); // the transposition
    undo.undo(); // the chord
    ASSERT_EQ (impl().getLabels().size(), 2u);
    for (const auto& l : impl().getLabels())
        EXPECT_TRUE (chords().getObjects().contains (&l->getChord()));
    EXPECT_EQ (label (1).getSlot(), juce::Rectangle<int> (500, 20, 500, 32));

    waitForTexts();
    undo.redo();
    ASSERT_TRUE (uitest::pumpUntil ([this] { return impl().getLabels().size() == 3u; }));
    EXPECT_EQ (label (2).getSlot(), juce::Rectangle<int> (700, 20, 300, 32));
    ASSERT_TRUE (uitest::pumpUntil ([&] { return texts() == "Eb G Cm"; })) << texts();

    // A new analysis with refits pending replaces every label.
    engineState().transpose.set (2);
    chords().removeAll();
    EXPECT_TRUE (impl().getLabels().empty());
    chords().addChord (1.0, MT::Chord (MT::PitchClass::B, MT::ChordType::minor));
    file().setState (Model::File::analysed);
    ASSERT_NE (strip().getImpl(), nullptr);
    ASSERT_EQ (impl().getLabels().size(), 1u);
    playAt (3.0);
    EXPECT_EQ (strip().getNumChildComponents(), 1);
    ASSERT_TRUE (uitest::pumpUntil ([&] { return texts() == "C#m"; })) << texts();

    // The document cleared with refits pending.
    engineState().transpose.set (5);
    file().clear();
    EXPECT_EQ (strip().getImpl(), nullptr);
    EXPECT_EQ (strip().getNumChildComponents(), 0);
    waitForTexts();
}

TEST_F (ScrollingChordsTest, ClicksMoveThePlayPositionBeforeTheFirstChordAndEditChords)
{
    application->getEngine().createImplementation (*application);
    makeSong ({1.0, 3.0, 6.0});
    // The engine plays (and moves its play head) within the loop.
    engineState().loopBounds.set ({juce::RelativeTime (0.0), juce::RelativeTime (10.0)});
    showStrip ({0.0, 10.0}, 0.5);

    // Exactly at the first chord's start: no chord starts before it, so the play position moves there.
    clickOnStrip (100);
    EXPECT_TRUE (edits.empty());
    EXPECT_DOUBLE_EQ (enginePlayHead(), 1.0);
    clickOnStrip (40);
    EXPECT_DOUBLE_EQ (enginePlayHead(), 0.4);

    // On a chord: editing it starts; on the edited one again, editing ends; on another, it moves there.
    clickOnStrip (101);
    clickOnStrip (450, 25);
    clickOnStrip (460, 45);
    clickOnStrip (700);
    // Starting an edit ends the running one first.
    const std::vector<std::string> expected{"start 0", "stop", "start 1", "stop", "start 2"};
    EXPECT_EQ (edits, expected);
    EXPECT_EQ (controller.getEditedChord(), chords()[2]);
    EXPECT_DOUBLE_EQ (enginePlayHead(), 0.4); // moved by none of them

    // The beat marks along the top take no clicks: a click on them reaches the strip.
    clickOnStrip (700, 5);
    EXPECT_EQ (edits.back(), "stop");
    EXPECT_FALSE (controller.isEditing());
}

TEST_F (ScrollingChordsTest, TheStripFollowsPlaybackOnlyWhileShowing)
{
    makeSong ({0.0, 2.0, 5.0});
    engineState().loopBounds.set ({juce::RelativeTime (2.5), juce::RelativeTime (4.0)});
    zoomTo ({0.0, 10.0});
    engineState().setPlayPosition (1.0);
    host = std::make_unique<StripHost> (*application);
    host->setSize (stripWidth, 400); // sized before it shows
    window().setMainContent (host.get(), false);
    uitest::pump (20);
    EXPECT_TRUE (impl().isFollowingPlayback());
    // Shown, it laid out at the loop's start: the first chord was played there.
    EXPECT_TRUE (label (0).isPlayed());
    EXPECT_EQ (impl().getLastPosition(), 2.5);

    host->strip.setVisible (false);
    EXPECT_FALSE (impl().isFollowingPlayback());
    playAt (6.0);
    EXPECT_FALSE (label (1).isPlayed());

    host->strip.setVisible (true);
    EXPECT_TRUE (impl().isFollowingPlayback());
    playAt (6.5);
    EXPECT_TRUE (label (1).isPlayed());

    // A new size lays the blocks out again at once, at the play position.
    host->strip.setSize (500, host->strip.getHeight());
    EXPECT_EQ (label (2).getSlot(), juce::Rectangle<int> (250, 20, 250, 32));
    EXPECT_EQ (impl().getLastPosition(), 6.5);

    // Taken out of the window, likewise.
    host->removeChildComponent (&host->strip);
    EXPECT_FALSE (impl().isFollowingPlayback());
}

/**
    What the window shows of the strip, read back from the X server, against the strip drawn afresh: a
    change the strip did not ask to be drawn (a block that moved, a greyed block, a mark, a name) leaves
    the two apart. Tiny differences of at most two levels per channel are not counted.
*/
::testing::AssertionResult windowShowsWhatTheStripDraws (ScrollingChordsTest& test, const char* step)
{
    int lastDifferent = -1;
    const bool same = uitest::pumpUntil (
        [&]
        {
            const auto shown = uitest::grabWindow (test.peer());
            if (!shown.isValid())
                return false;
            const auto area = test.window().getLocalArea (&test.strip(), test.strip().getLocalBounds());
            const auto fresh = test.picture();
            int different = 0;
            for (int y = 0; y < fresh.getHeight(); ++y)
                for (int x = 0; x < fresh.getWidth(); ++x)
                    if (uitest::colourDistance (shown.getPixelAt (area.getX() + x, area.getY() + y),
                                                fresh.getPixelAt (x, y)) > 2)
                        ++different;
            lastDifferent = different;
            return different == 0;
        });
    if (same)
        return ::testing::AssertionSuccess();
    Vendrall::testing::keepScreenshot (uitest::grabWindow (test.peer()),
                                       juce::String ("scrolling-chords-window-") + step + ".png");
    return ::testing::AssertionFailure() << step << ": " << lastDifferent << " pixels differ on screen";
}

TEST_F (ScrollingChordsTest, TheWindowShowsEveryChangeOfTheStrip)
{
    makeSong ({0.0, 1.5, 3.0, 4.2, 6.0, 7.5, 9.0, 11.0, 13.0, 16.0, 20.0, 24.0});
    showStrip ({0.0, 40.0}, 12.0);
    EXPECT_TRUE (windowShowsWhatTheStripDraws (*this, "shown"));

    // Playback at 60 frames a second through a 40-second loop view: everything scrolls.
    for (int frame = 1; frame <= 30; ++frame)
        engineState().setPlayPosition (12.0 + frame / 60.0);
    EXPECT_TRUE (windowShowsWhatTheStripDraws (*this, "scrolled"));
    playAt (14.0);
    EXPECT_TRUE (windowShowsWhatTheStripDraws (*this, "jumped forward while scrolling"));

    // In a 10-second loop view the strip stands still; jumps forward grey blocks in place (drawn only
    // where they changed), jumps back draw everything.
    zoomTo ({0.0, 10.0});
    playAt (1.0);
    EXPECT_TRUE (windowShowsWhatTheStripDraws (*this, "short loop view"));
    playAt (5.0);
    EXPECT_TRUE (windowShowsWhatTheStripDraws (*this, "jumped forward"));
    playAt (7.9);
    EXPECT_TRUE (windowShowsWhatTheStripDraws (*this, "jumped forward again"));
    playAt (2.0);
    EXPECT_TRUE (windowShowsWhatTheStripDraws (*this, "jumped back"));

    // The large mode, a removed and a renamed chord, the pointer over a block and off it.
    model().settings.chordBarMode.set (Model::ChordBarMode::scrollingXL);
    host->resized();
    playAt (2.5);
    EXPECT_TRUE (windowShowsWhatTheStripDraws (*this, "large"));
    chords().remove (chords()[3]);
    chords()[5]->chord.set (MT::Chord (MT::PitchClass::B, MT::ChordType::minorSeventh));
    EXPECT_TRUE (windowShowsWhatTheStripDraws (*this, "chords changed"));
    uitest::moveTo (peer(), onStrip (label (4).getSlot().getCentreX(), 50));
    EXPECT_TRUE (windowShowsWhatTheStripDraws (*this, "hovered"));
    uitest::moveTo (peer(), onStrip (label (4).getSlot().getCentreX(), 150));
    EXPECT_TRUE (windowShowsWhatTheStripDraws (*this, "left"));
}

TEST_F (ScrollingChordsTest, ReferenceScreenshots)
{
    makeSong ({0.0, 1.5, 3.0, 4.2, 6.0, 7.5, 9.0, 11.0, 13.0});
    const juce::File testData (VENDRALL_MAINVIEW_TESTDATA);

    struct Case
    {
        Model::ChordBarMode mode;
        const char* name;
    };
    const Case cases[] = {{Model::ChordBarMode::scrolling, "scrolling-chords.png"},
                          {Model::ChordBarMode::scrollingXL, "scrolling-chords-large.png"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        model().settings.chordBarMode.set (c.mode);
        window().setMainContent (nullptr, false);
        host = nullptr;
        // 16 s in the loop view: the strip scrolls; 3 s and 4.2 s are played, 6 s plays.
        showStrip ({0.0, 16.0}, 6.5);
        uitest::moveTo (peer(), onStrip (label (5).getSlot().getCentreX(), 45));
        waitForTexts();
        ASSERT_TRUE (label (3).isPlayed());
        ASSERT_FALSE (label (4).isPlayed());

        const auto image = picture();
        Vendrall::testing::keepScreenshot (image, c.name);
        uitest::expectMatchesReference (image, testData.getChildFile (c.name));
    }
}

} // namespace
} // namespace ostrel::Vendrall::Features::MainView
