/*
 * Drives a chord bar from the model side and reads back what it shows: label bounds, text, state
 * and drawn pixels. The fixture fills a song, sets the visible time range, then builds the bar
 * inside a window, because labels are laid out only while the bar is showing. Tests then change
 * the chords, playback state, transposition or view range under the live bar. Layout and playback
 * changes are checked straight after the call that makes them, while renamed texts arrive by
 * posted updates, so those tests pump messages before looking.
 */
#include "ChordBar.h"

#include <Vendrall/Features/MainView/MainViewTestSupport.h>

#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Features/MainWindow/ViewsTestSupport.h>

#include <cmath>
#include <functional>

namespace ostrel::Vendrall::Features::MainView
{
namespace
{
namespace MT = MusicTheory;

// With the default view of 0 to 10 s this gives 100 pixels per second, so a chord at 2.0 s starts
// at x = 200. The pixel values expected below rest on that scale.
constexpr int width = 1000;

struct ChordBarTest : testing::MainViewTest
{
    ChordBarTest()
    {
        Appearance::applyIconTheme (0);
        // Set explicitly because the scrolling modes empty the bar during playback, which would
        // leave no current label to examine.
        model().settings.chordBarMode.set (Model::ChordBarMode::normal);
    }

    ~ChordBarTest() override
    {
        // The window has the bar as a child but does not own it. The bar goes first, so it can
        // leave a parent that still exists.
        bar = nullptr;
        window = nullptr;
    }

    /** A song of the given length whose chords start at the times, major triads on C, D, E, ... in turn. */
    void makeSong (double lengthInSeconds, std::initializer_list<double> chordTimes)
    {
        file().length.set (juce::RelativeTime (lengthInSeconds));
        file().getAnalysis().key.set (MT::Key (MT::PitchClass::C, MT::KeyType::major));
        const MT::PitchClass roots[] = {MT::PitchClass::C, MT::PitchClass::D, MT::PitchClass::E,
                                        MT::PitchClass::F, MT::PitchClass::G, MT::PitchClass::A};
        // Counts in list order, not by time, and wraps after six roots: the seventh chord of a
        // song is on C again.
        int i = 0;
        for (auto time : chordTimes)
            file().getAnalysis().chords.addChord (time, MT::Chord (roots[i++ % 6], MT::ChordType::major));
    }

    // Fill the song's length and key first. The range is set before the bar is built, and the bar
    // joins the window before it gets its bounds, so its labels are laid out while it is showing.
    void showBar (double rangeStart = 0.0, double rangeEnd = 10.0)
    {
        showRange (rangeStart, rangeEnd);
        bar = std::make_unique<ChordBar> (*application);
        window = std::make_unique<uitest::TestWindow> (
            juce::Rectangle<int> (100, 100, width, ChordBar::barHeight));
        window->addAndMakeVisible (*bar);
        bar->setBounds (0, 0, width, ChordBar::barHeight);
    }

    // Looks the label up afresh, by its place in time among all labels, including those not placed
    // on the bar. Don't keep the reference across the removal of its chord, which destroys the
    // label.
    ChordLabel& label (int index) { return *bar->getLabelsInTimeOrder().at (static_cast<size_t> (index)); }
    // A label exists for a chord even when it has no place on the bar, so both the parent and the
    // visible flag are checked.
    bool attached (const ChordLabel& l) const { return l.getParentComponent() == bar.get() && l.isVisible(); }

    /** The label's fill colour, read from its drawn pixels at the top left of its inner area. */
    juce::Colour fillOf (ChordLabel& l)
    {
        // Calling paint directly leaves out the component's alpha and effect, which JUCE applies
        // outside paint, so a faded or current label still yields its plain fill colour.
        juce::Image image (juce::Image::ARGB, l.getWidth(), l.getHeight(), true);
        juce::Graphics g (image);
        l.paint (g);
        const auto inner = l.getInnerArea();
        return image.getPixelAt (inner.getX() + 1, inner.getY() + 1);
    }

    void play (double position)
    {
        // The position is set before playing starts, so the bar does not first pick a current
        // label from the old position.
        file().getEngineState().setPlayPosition (position);
        file().getEngineState().setPlaying (true);
    }

    juce::Colour colour (int id) { return lookAndFeel.findColour (id); }

    std::unique_ptr<uitest::TestWindow> window;
    std::unique_ptr<ChordBar> bar;
};

TEST_F (ChordBarTest, RangesAlternateFromTheFirstChordAndALateChordIsNeverShown)
{
    makeSong (10.0, {0.0, 2.0, 5.0, 12.0});
    showBar();

    struct Expected
    {
        double start, end;
        bool odd;
        int colourId;
        bool shown;
    };
    // A chord after the song's end gets an empty range; the one before it runs up to it.
    const Expected expected[] = {{0.0, 2.0, false, Appearance::Palette::alternateLaneColourId, true},
                                 {2.0, 5.0, true, Appearance::Palette::laneColourId, true},
                                 {5.0, 12.0, false, Appearance::Palette::alternateLaneColourId, true},
                                 {12.0, 12.0, true, Appearance::Palette::laneColourId, false}};

    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        auto& l = label (i);
        EXPECT_EQ (l.getStart(), expected[i].start);
        EXPECT_EQ (l.getEnd(), expected[i].end);
        EXPECT_EQ (l.isOdd(), expected[i].odd);
        EXPECT_EQ (attached (l), expected[i].shown);
        // The fill is read from drawn pixels, so it is compared only for labels that have been
        // laid out.
        if (expected[i].shown)
        {
            EXPECT_EQ (fillOf (l), colour (expected[i].colourId));
        }
    }

    // Past the song's end nothing sounds, and the late chord never becomes current.
    showRange (0.0, 20.0);
    // The view now reaches 20 s, which puts 12.0 s at x = 600, well inside the bar. The missing
    // label is therefore due to the song's end and not to clipping.
    play (12.0);
    EXPECT_EQ (bar->getCurrentLabel(), nullptr);
    EXPECT_FALSE (attached (label (3)));
}

TEST_F (ChordBarTest, LabelWidthFollowsTheChordUpToTheCap)
{
    struct Case
    {
        double length; // seconds, on 10 s shown in 1000 pixels
        int expectedWidth;
    };
    // Three seconds would be 300 pixels but stop at the cap of 64, and 0.64 s meets the cap
    // exactly. Half a pixel, from 0.005 s, comes out as width 0, and such a label is left off the
    // bar.
    const Case cases[] = {{3.0, 64}, {0.64, 64}, {0.63, 63}, {0.2, 20}, {0.005, 0}};

    makeSong (10.0, {});
    showBar();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.length);
        auto& chords = file().getAnalysis().chords;
        // The chords are replaced under the same live bar, so each case also checks that it
        // follows the list. The second chord serves only to end the first.
        chords.removeAll();
        chords.addChord (1.0, MT::Chord (MT::PitchClass::C, MT::ChordType::major));
        chords.addChord (1.0 + c.length, MT::Chord (MT::PitchClass::D, MT::ChordType::major));

        auto& first = label (0);
        // The area is worked out even for a label of no width; the label's real bounds are
        // compared only when it is on the bar.
        EXPECT_EQ (bar->getLabelArea (first), juce::Rectangle<int> (100, 0, c.expectedWidth, 32));
        EXPECT_EQ (attached (first), c.expectedWidth > 0);
        if (c.expectedWidth > 0)
        {
            EXPECT_EQ (first.getBounds(), bar->getLabelArea (first));
        }
    }
}

TEST_F (ChordBarTest, TextFallsBackToShorterSymbolsAsTheLabelNarrowsDownToNothing)
{
    makeSong (10.0, {});
    auto& chords = file().getAnalysis().chords;
    chords.addChord (1.0, MT::Chord (MT::PitchClass::C, MT::ChordType::minorSeventh));
    // Kept so that the loop can move this chord: its start is the first chord's end, and so sets
    // the first label's width.
    auto* next = chords.addChord (2.0, MT::Chord (MT::PitchClass::D, MT::ChordType::major));
    showBar();

    // Ordered from longest to shortest, so a higher index means a shorter text.
    const juce::String levels[] = {"Cm7", "Cm", "C", ""};
    int lastLevel = 0;
    for (int pixels = 64; pixels >= 2; --pixels)
    {
        // At 64 pixels this is 1.64 s, at 2 pixels 1.02 s. No messages are pumped, so the label
        // has to be refitted by the time the call returns.
        next->timestamp.set (juce::RelativeTime (1.0 + pixels / 100.0));
        auto& l = label (0);
        ASSERT_EQ (l.getWidth(), pixels);

        // An unknown text makes the search return the end, index 4, which the next assertion
        // rejects before the index is used again.
        const int level = static_cast<int> (std::find (std::begin (levels), std::end (levels), l.getText()) -
                                            std::begin (levels));
        ASSERT_LT (level, 4) << "unexpected text " << l.getText() << " at " << pixels;
        // Narrower labels never show a longer form, every shown text fits and starts at most 4 in.
        EXPECT_GE (level, lastLevel) << pixels;
        lastLevel = level;
        EXPECT_LE (l.getTextBounds().getRight(), pixels);
        EXPECT_LE (l.getTextBounds().getX(), 4);
        EXPECT_LE (std::ceil (l.getFont().getStringWidthFloat (l.getText())), pixels);
        if (level > 0)
        {
            // The next longer form must be too wide for the label; otherwise the text was
            // shortened too early.
            EXPECT_GT (std::ceil (l.getFont().getStringWidthFloat (levels[level - 1])), pixels) << pixels;
        }
    }
    EXPECT_EQ (label (0).getText(), "");
    // Even at 2 pixels the font keeps its full height: a narrow label drops text and does not
    // shrink it.
    EXPECT_EQ (label (0).getFont().getHeight(), 16.0f);
}

TEST_F (ChordBarTest, TheCurrentLabelIsEnlargedWhilePlayingAndReturnsWhenThePositionLeaves)
{
    makeSong (10.0, {0.0, 2.0, 5.0});
    showBar();
    play (2.5);

    auto& middle = label (1);
    ASSERT_EQ (bar->getCurrentLabel(), &middle);
    // The plain box would be 200, 0, 64, 32. The current one gains 4 pixels on each side and 12 in
    // height, giving 196, 0, 72, 44.
    EXPECT_EQ (middle.getBounds(), juce::Rectangle<int> (196, 0, 72, 44));
    EXPECT_TRUE (middle.isCurrent());
    EXPECT_NE (middle.getComponentEffect(), nullptr);
    EXPECT_EQ (middle.getFont().getHeight(), 22.0f);
    // In the label's own coordinates: 2 pixels stay free on each side and 8 at the bottom, outside
    // the filled area.
    EXPECT_EQ (middle.getInnerArea(), juce::Rectangle<int> (2, 0, 68, 36));
    EXPECT_EQ (fillOf (middle), colour (Appearance::Palette::accentColourId));
    EXPECT_EQ (bar->getChildren().getLast(), &middle); // in front of its neighbours
    EXPECT_FALSE (middle.showsEditMark());

    // Where it overlaps its right neighbour, the point belongs to the current label.
    EXPECT_EQ (bar->getLabelAt ({260, 10}), &middle);

    file().getEngineState().setPlayPosition (6.0);
    EXPECT_FALSE (middle.isCurrent());
    EXPECT_EQ (middle.getComponentEffect(), nullptr);
    EXPECT_EQ (middle.getBounds(), juce::Rectangle<int> (200, 0, 64, 32));
    EXPECT_EQ (bar->getCurrentLabel(), &label (2));

    // The position still lies within the third chord, so it is the stop alone that takes away the
    // current label.
    file().getEngineState().setPlaying (false);
    EXPECT_EQ (bar->getCurrentLabel(), nullptr);
    EXPECT_TRUE (label (1).showsEditMark());
}

TEST_F (ChordBarTest, TheScrollingModesLeaveTheBarEmptyWhilePlaying)
{
    makeSong (10.0, {0.0, 2.0, 5.0});
    showBar();

    for (auto mode : {Model::ChordBarMode::scrolling, Model::ChordBarMode::scrollingXL})
    {
        model().settings.chordBarMode.set (mode);
        play (2.5);
        // The labels are taken out of the bar, not just hidden. Stopping brings all three back
        // though the mode is still a scrolling one.
        EXPECT_EQ (bar->getNumChildComponents(), 0);
        EXPECT_EQ (bar->getCurrentLabel(), nullptr);
        file().getEngineState().setPlaying (false);
        EXPECT_EQ (bar->getNumChildComponents(), 3);
    }
}

TEST_F (ChordBarTest, SelectingMarksOneLabelAndSelectingItAgainClears)
{
    makeSong (10.0, {0.0, 2.0, 5.0});
    showBar();
    auto& first = label (0);
    auto& second = label (1);

    bar->setSelectedLabel (&first);
    EXPECT_TRUE (first.isSelected());
    // Selection adds 4 pixels of height, from 32 to 36, and leaves the position and width alone.
    EXPECT_EQ (first.getBounds(), juce::Rectangle<int> (0, 0, 64, 36));
    {
        juce::Image image (juce::Image::ARGB, first.getWidth(), first.getHeight(), true);
        juce::Graphics g (image);
        first.paint (g);
        // A shade along the top 7 pixels, darkest at the top; the edit colour below it.
        const auto edit = colour (Appearance::Palette::panelColourId);
        // The rows are compared by brightness, not exact colour, so the shade may change in
        // strength. Row 8 lies below it and must match exactly.
        EXPECT_LT (image.getPixelAt (1, 0).getBrightness(), image.getPixelAt (1, 4).getBrightness());
        EXPECT_LT (image.getPixelAt (1, 4).getBrightness(), edit.getBrightness());
        EXPECT_EQ (image.getPixelAt (1, 8), edit);
    }
    EXPECT_FALSE (first.showsEditMark());

    bar->setSelectedLabel (&second);
    EXPECT_FALSE (first.isSelected());
    EXPECT_EQ (first.getBounds(), juce::Rectangle<int> (0, 0, 64, 32));
    EXPECT_TRUE (second.isSelected());

    bar->setSelectedLabel (&second);
    EXPECT_FALSE (second.isSelected());
    EXPECT_EQ (bar->getSelectedLabel(), nullptr);
    EXPECT_EQ (second.getBounds().getHeight(), 32);
}

TEST_F (ChordBarTest, AClippedLabelIsFadedDisabledAndWithoutEditMark)
{
    makeSong (20.0, {0.0, 9.7, 15.0});
    showBar();
    auto& cut = label (1);
    ASSERT_TRUE (attached (cut));
    // The box would run from 970 to 1034, so the bar's right edge at 1000 leaves 30 pixels of it.
    EXPECT_EQ (cut.getBounds(), juce::Rectangle<int> (970, 0, 30, 32));
    EXPECT_FALSE (cut.isEnabled());
    EXPECT_FLOAT_EQ (cut.getAlpha(), 0.4f);
    EXPECT_FALSE (cut.showsEditMark());
    EXPECT_FALSE (attached (label (2)));
    EXPECT_TRUE (label (0).isEnabled());
    EXPECT_FLOAT_EQ (label (0).getAlpha(), 1.0f);

    // Cut by the left edge alike; a box that ends before the bar is not shown at all.
    showRange (9.9, 19.9);
    EXPECT_FALSE (attached (label (0)));
    EXPECT_FALSE (label (1).isEnabled());
    // The view starts at 9.9 s, so the chord at 9.7 s falls at x = -20. Its 64-pixel box ends at
    // 44, and only the part from 0 on is kept.
    EXPECT_EQ (label (1).getBounds(), juce::Rectangle<int> (0, 0, 44, 32));
    EXPECT_TRUE (label (2).isEnabled());
    EXPECT_FLOAT_EQ (label (2).getAlpha(), 1.0f);
}

TEST_F (ChordBarTest, LabelsAreLaidOutOnlyWhileTheBarShows)
{
    makeSong (10.0, {0.0, 2.0});
    showRange (0.0, 10.0);
    bar = std::make_unique<ChordBar> (*application);
    bar->setBounds (0, 0, width, ChordBar::barHeight);
    EXPECT_EQ (bar->getNumChildComponents(), 0);

    window =
        std::make_unique<uitest::TestWindow> (juce::Rectangle<int> (100, 100, width, ChordBar::barHeight));
    window->addAndMakeVisible (*bar);
    // Called by hand, so the test does not depend on the bar noticing by itself that it has come
    // on screen.
    bar->updateLabels();
    EXPECT_EQ (bar->getNumChildComponents(), 2);

    bar->setVisible (false);
    bar->updateLabels();
    EXPECT_EQ (bar->getNumChildComponents(), 0);
}

TEST_F (ChordBarTest, TranspositionAndKeyChangesRenameEveryLabelAfterThePostedUpdates)
{
    makeSong (10.0, {0.0, 2.0, 5.0});
    file().getAnalysis().key.set (MT::Key (MT::PitchClass::C, MT::KeyType::major));
    showBar();
    auto texts = [this]
    { return label (0).getText() + " " + label (1).getText() + " " + label (2).getText(); };
    ASSERT_EQ (texts(), "C D E");

    file().getEngineState().transpose.set (2);
    EXPECT_EQ (texts(), "C D E"); // posted, not yet run
    // The label knows its new transposition at once; only its text waits for the posted update.
    EXPECT_EQ (label (1).getTransposition(), 2);
    ASSERT_TRUE (uitest::pumpUntil ([&] { return texts() == "D E F#"; })) << texts();

    // The key alone changes the spelling: F# major spells with sharps, Ab major with flats.
    file().getAnalysis().key.set (MT::Key (MT::PitchClass::F, MT::KeyType::major));
    // F major raised by one sounds as F# major, so the chord stored on E, now sounding as F, is
    // spelled E#.
    file().getEngineState().transpose.set (1);
    ASSERT_TRUE (uitest::pumpUntil ([&] { return texts() == "C# D# E#"; })) << texts();
    file().getAnalysis().key.set (MT::Key (MT::PitchClass::G, MT::KeyType::major));
    // The transposition is still 1, so the pitches are unchanged and only the key, now sounding as
    // Ab major, alters the names.
    ASSERT_TRUE (uitest::pumpUntil ([&] { return texts() == "Db Eb F"; })) << texts();
}

TEST_F (ChordBarTest, RemovingAChordWithARefitPendingIsClean)
{
    makeSong (10.0, {0.0, 2.0, 5.0});
    showBar();
    auto& chords = file().getAnalysis().chords;
    auto& undo = application->getUndoManager();

    // Removed directly.
    file().getEngineState().transpose.set (3);
    // The transposition has just queued refits that have not run, so this label goes while one may
    // still be waiting for it.
    chords.remove (chords[1]);
    EXPECT_EQ (bar->getLabelsInTimeOrder().size(), 2u);

    // Removed by undoing its addition, and brought back by redo.
    undo.beginNewTransaction();
    auto* added = chords.addChord (7.0, MT::Chord (MT::PitchClass::A, MT::ChordType::minor));
    ASSERT_NE (bar->getLabelForChord (added), nullptr);
    // Separate transactions let the two undo calls take back the transposition and the chord one
    // at a time.
    undo.beginNewTransaction();
    file().getEngineState().transpose.set (4);
    undo.undo(); // the transposition
    undo.undo(); // the chord
    EXPECT_EQ (bar->getLabelsInTimeOrder().size(), 2u);
    for (auto* l : bar->getLabelsInTimeOrder())
        EXPECT_TRUE (chords.getObjects().contains (&l->getChord()));

    modeltest::serveQueuedMessages();
    // Whether the list has made the chord's object when the bar hears of the new child depends on the
    // order of the tree's listeners; if not, the bar picks it up by a posted call.
    undo.redo();
    ASSERT_TRUE (uitest::pumpUntil ([this] { return bar->getLabelsInTimeOrder().size() == 3u; }));
    // The chord at 7.0 s is the last one again, so its range runs to the song's end.
    EXPECT_EQ (label (2).getEnd(), 10.0);

    // The document cleared with refits pending.
    file().getEngineState().transpose.set (5);
    file().clear();
    EXPECT_TRUE (bar->getLabelsInTimeOrder().empty());
    EXPECT_EQ (bar->getNumChildComponents(), 0);
    // Runs whatever is still queued now that the labels are gone; a refit that still reached for
    // one would show up here.
    modeltest::serveQueuedMessages();
}

TEST_F (ChordBarTest, ReferenceScreenshots)
{
    makeSong (10.0, {0.0, 1.0, 2.2, 2.5, 4.0, 5.5, 9.8});
    showBar();
    auto keep = [this] (const char* name)
    { Vendrall::testing::keepScreenshot (bar->createComponentSnapshot (bar->getLocalBounds()), name); };

    // The first label's edit mark is drawn while stopped and not while playing.
    auto editMarkPixels = [this]
    {
        const auto image = bar->createComponentSnapshot (bar->getLocalBounds());
        // The icon area is relative to the label and the snapshot to the bar. They agree only
        // because the first label sits at 0, 0.
        const auto area = label (0).getIconArea().toNearestInt();
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count +=
                    image.getPixelAt (x, y) != colour (Appearance::Palette::alternateLaneColourId) ? 1 : 0;
        return count;
    };
    EXPECT_GT (editMarkPixels(), 0);
    keep ("chord-bar-stopped.png");
    // 4.3 s falls in the fifth chord, so the first label keeps its place and plain fill. Were it
    // current, its accent fill would be counted as mark pixels.
    play (4.3);
    EXPECT_EQ (editMarkPixels(), 0);
    keep ("chord-bar-playing.png");
    file().getEngineState().setPlaying (false);
    bar->setSelectedLabel (&label (2));
    keep ("chord-bar-selected.png");

    // The bar draws nothing of its own: where no label lies, the snapshot stays empty.
    const auto image = bar->createComponentSnapshot (bar->getLocalBounds());
    // This point is 5.0 s: the label from 4.0 s ends at x = 464 and the next starts at 550, so
    // nothing covers it.
    EXPECT_EQ (image.getPixelAt (500, 40).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (2, 2), colour (Appearance::Palette::alternateLaneColourId));
}

} // namespace
} // namespace ostrel::Vendrall::Features::MainView
