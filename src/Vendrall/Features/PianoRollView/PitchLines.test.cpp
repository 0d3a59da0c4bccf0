/*
 * Checks the semitone lanes and the pitch bubble by what they draw as well as by their geometry.
 * The lane test moves the previewed range and compares the window's picture with the colour
 * expected at each lane's centre. The bubble tests cover its shape and position, its colours and
 * text, and how show and hide move it between the desktop, the window and neither. The fixture
 * swaps the window's main content for a component holding the lines, which also serve as the
 * bubble's host.
 */
#include "PianoRollTestSupport.h"
#include "PitchLinesLayer.h"
#include "PitchTooltip.h"

#include <Vendrall/Appearance/SemitoneLanes.h>
#include <ui/testing/WindowPicture.h>

#include <gtest/gtest.h>

#include <cmath>

namespace ostrel::Vendrall::Features::PianoRollView
{
namespace
{
using namespace testing;
namespace MT = MusicTheory;

// MIDI note 0 is a C, so the remainder by 12 is the number of semitones above C: 61 gives 1 (C#,
// black) and 64 gives 4 (E, white). Notes must not be negative, as a negative remainder would
// match no black key.
bool isBlackKey (int midi)
{
    const int chroma = midi % 12;
    return chroma == 1 || chroma == 3 || chroma == 6 || chroma == 8 || chroma == 10;
}

/** The pitch lines filling the main window's content, and a component the bubble can be hosted by. */
struct LinesStandIn : juce::Component
{
    explicit LinesStandIn (Application& application) : lines (application) { addAndMakeVisible (lines); }
    void resized() override { lines.setBounds (getLocalBounds()); }
    PitchLinesLayer lines;
};

struct PitchLinesTest : PianoRollTest
{
    PitchLinesTest()
    {
        standIn = std::make_unique<LinesStandIn> (*application);
        window().setMainContent (standIn.get(), false);
        loadSong();
        showRanges ({10.0, 20.0}, hz (200.0, 800.0));
        uitest::pump (50);
    }

    ~PitchLinesTest() override
    {
        tooltip = nullptr;
        window().setMainContent (nullptr, false);
        standIn = nullptr;
    }

    PitchLinesLayer& lines() { return standIn->lines; }

    /** The centre of each lane from G3 to G5 for the range, in the peer's coordinates, with the colour its
        lane has. */
    std::vector<std::pair<juce::Point<int>, juce::Colour>> laneCentres (FrequencyRange range)
    {
        std::vector<std::pair<juce::Point<int>, juce::Colour>> centres;
        const auto black = lines().findColour (PitchLinesLayer::blackKeyLaneColourId);
        const auto white = lines().findColour (PitchLinesLayer::whiteKeyLaneColourId);
        for (int midi = 55; midi <= 79; ++midi)
        {
            const int y = getRoundedYForFrequency (frequencyOf (midi), lines().getLocalBounds(), range);
            // A lane whose centre is outside the view has no pixel to compare. With a range
            // starting at 260 Hz, G3 to B3 (196 Hz to 247 Hz) fall off the bottom.
            if (y < 0 || y >= lines().getHeight())
                continue;
            // The picture covers the window, so the point is converted from the layer's
            // coordinates.
            centres.push_back ({window().getLocalPoint (&lines(), juce::Point<int> (300, y)),
                                isBlackKey (midi) ? black : white});
        }
        return centres;
    }

    /** Every lane centre shows its colour in what the X server shows. */
    bool windowShowsLanes (const std::vector<std::pair<juce::Point<int>, juce::Colour>>& centres)
    {
        // No valid picture counts as a mismatch, so a caller that pumps until this returns true
        // simply tries again.
        const auto shown = uitest::grabWindow (peer());
        if (!shown.isValid())
            return false;
        for (const auto& [point, colour] : centres)
            if (uitest::colourDistance (shown.getPixelAt (point.x, point.y), colour) > 2)
                return false;
        return true;
    }

    std::unique_ptr<LinesStandIn> standIn;
    std::unique_ptr<PitchTooltip> tooltip;
};

TEST_F (PitchLinesTest, LanesFollowThePreviewRangeLiveInTheirTwoColours)
{
    // If the two colours were equal, lanes in the wrong order would still pass the pixel
    // comparison.
    ASSERT_NE (lines().findColour (PitchLinesLayer::blackKeyLaneColourId),
               lines().findColour (PitchLinesLayer::whiteKeyLaneColourId));
    // Both start as true, so the check passes only if the layer has turned both off.
    bool clicks = true, childClicks = true;
    lines().getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks || childClicks);

    // Only the preview moves, as during a pan and then a zoom; the committed range stays.
    const auto committed = viewState().spectrogramRange.get();
    // The starting range, a pan upwards that keeps its 2 octaves, and a zoom to a single octave.
    for (const auto& range : {hz (200.0, 800.0), hz (260.0, 1040.0), hz (300.0, 600.0)})
    {
        SCOPED_TRACE (juce::String (range.getStart().getHz()) + " to " +
                      juce::String (range.getEnd().getHz()));
        viewState().spectrogramRangePreview.set (range);
        const auto centres = laneCentres (range);
        // From 300 Hz to 600 Hz the view holds exactly 12 lane centres, MIDI notes 63 (311 Hz) to
        // 74 (587 Hz). The wider ranges hold more, so a smaller count would mean that lanes were
        // lost before the comparison.
        ASSERT_GE (centres.size(), 12u);
        // Setting the preview only asks for a repaint. The lanes change once the message loop has
        // run, so the picture is taken again until it matches.
        EXPECT_TRUE (uitest::pumpUntil ([&] { return windowShowsLanes (centres); }));
        EXPECT_TRUE (sameRange (viewState().spectrogramRange.get(), committed));
    }
    keepScreenshot (uitest::grabWindow (peer()), "pitch-lines.png");
}

// Needs no fixture, as the geometry functions are static and work from a position or a size alone.
TEST (PitchBubble, BothFormsPlaceTheirBodyAndTipAboveThePosition)
{
    struct Case
    {
        bool large;
        int width, height;
        // From the top of the body down to the tip, which is the whole inner height: 58 - 16 = 42
        // and 100 - 16 = 84.
        float bodyWidth, bodyHeight, tipBelowBodyTop;
    };
    // Inner size less a 16-pixel margin; the body one pixel narrower, less a fifth of its width high.
    for (const auto& c :
         {Case{false, 60, 58, 43.0f, 33.4f, 42.0f}, Case{true, 104, 100, 87.0f, 66.6f, 84.0f}})
    {
        SCOPED_TRACE (c.large ? "large" : "small");
        const juce::Point<int> position (500, 400);
        const auto bounds = PitchTooltip::getBubbleBounds (position, c.large);
        EXPECT_EQ (bounds.getWidth(), c.width);
        EXPECT_EQ (bounds.getHeight(), c.height);

        // For the small form the inner width is 60 - 16 = 44, the body's width 44 - 1 = 43 and its
        // height 42 - 43 / 5 = 33.4.
        const auto body = PitchTooltip::getBodyArea (c.width, c.height);
        EXPECT_EQ (body.getPosition(), juce::Point<float> (8.0f, 8.0f));
        EXPECT_FLOAT_EQ (body.getWidth(), c.bodyWidth);
        EXPECT_FLOAT_EQ (body.getHeight(), c.bodyHeight);

        // The outline on pixel centres: the body's top corners and the tip below its middle.
        const auto path = PitchTooltip::createBubblePath (c.width, c.height);
        const auto outline = path.getBounds();
        EXPECT_FLOAT_EQ (outline.getX(), 8.5f);
        EXPECT_FLOAT_EQ (outline.getY(), 8.5f);
        EXPECT_FLOAT_EQ (outline.getWidth(), c.bodyWidth);
        EXPECT_FLOAT_EQ (outline.getHeight(), c.tipBelowBodyTop);
        const juce::Point<float> tip (8.5f + c.bodyWidth / 2.0f, 8.5f + c.tipBelowBodyTop);
        // The tip is a triangle half as wide as a third of the body and a fifth of its width high,
        // so one pixel above the point it reaches only about 0.8 pixels to each side. The middle
        // is inside there and four pixels to the left is not.
        EXPECT_TRUE (path.contains (tip.translated (0.0f, -1.0f)));
        EXPECT_FALSE (path.contains (tip.translated (-4.0f, -1.0f)));

        // On the screen the tip points at the position, to within the outline's pixel.
        const auto tipOnScreen = bounds.getPosition().toFloat() + tip;
        // For the small form the bounds start at (471, 350) and the tip lies at (30, 50.5) in
        // them, which makes (501, 400.5) on the screen. That is about 1.12 pixels from (500, 400),
        // and the large form comes to the same point.
        EXPECT_LE (tipOnScreen.getDistanceFrom (position.toFloat()), 1.2f);
    }
}

TEST_F (PitchLinesTest, BubbleColoursFollowTheKeyColourOfThePitchClass)
{
    tooltip = std::make_unique<PitchTooltip>();
    tooltip->setHost (&lines());
    tooltip->setPlacement (PitchTooltip::Placement::insideHost);
    const auto byId = [this] (int id) { return lines().findColour (id); };

    struct Case
    {
        MT::Pitch pitch;
        const char* text;
        bool dark;
    };
    const Case cases[] = {{MT::Pitch (MT::PitchClass::CSharp, 4), "C#", true},
                          {MT::Pitch (MT::PitchClass::BFlat, 3), "Bb", true},
                          {MT::Pitch (MT::PitchClass::C, 4), "C", false},
                          {MT::Pitch (MT::PitchClass::E, 5), "E", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto centre = lines().localPointToGlobal (juce::Point<int> (400, 300));
        tooltip->show (c.pitch, centre, false);
        EXPECT_EQ (tooltip->getText(), c.text);
        EXPECT_EQ (tooltip->getHasAccidentals(), c.dark);

        const auto image = uitest::render (*tooltip);
        const auto fill =
            byId (c.dark ? PitchTooltip::accidentalFillColourId : PitchTooltip::naturalFillColourId);
        const auto textColour = c.dark ? juce::Colours::white : byId (PitchTooltip::naturalTextColourId);
        // The shape starts at 8.5, so this pixel lies just inside the body's corner, clear of the
        // one-pixel outline and of the centred text.
        EXPECT_EQ (image.getPixelAt (11, 11), fill);
        // The text's own colour inside the body, away from the outline.
        int textPixels = 0;
        // The small body ends near (51.5, 41.9), so stopping at x = 47 and y = 37 keeps the
        // outline out of the count.
        for (int y = 11; y < 38; ++y)
            for (int x = 11; x < 48; ++x)
                textPixels += image.getPixelAt (x, y) == textColour ? 1 : 0;
        // Only pixels with the unmixed text colour count. The smoothed edges of the letters are
        // blended with the fill, so the threshold is low.
        EXPECT_GT (textPixels, 5);
    }

    tooltip->show (cases[0].pitch, lines().localPointToGlobal (juce::Point<int> (300, 200)), false);
    keepScreenshot (uitest::render (window()), "pitch-bubble-small.png");
    tooltip->show (cases[2].pitch, lines().localPointToGlobal (juce::Point<int> (300, 200)), true);
    keepScreenshot (uitest::render (window()), "pitch-bubble-large.png");
}

TEST_F (PitchLinesTest, ALongTextIsShortenedInsideTheBody)
{
    for (const bool large : {false, true})
    {
        SCOPED_TRACE (large ? "large" : "small");
        // Only the size is used here, so the tip's position does not matter.
        const auto bounds = PitchTooltip::getBubbleBounds ({}, large);
        juce::Image image (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);
        {
            // The inner block ends the graphics context before the image's pixels are read.
            juce::Graphics g (image);
            PitchTooltip::drawBubble (g, lines(), bounds.getWidth(), bounds.getHeight(),
                                      "G## Ebb F## Dbb C##", true);
        }
        const auto body = PitchTooltip::getBodyArea (bounds.getWidth(), bounds.getHeight()).toNearestInt();
        // Text with accidentals is drawn in white on an image that starts out transparent, so
        // white pixels are counted as text. One outside the body would mean that the text ran over
        // the edge instead of being cut short.
        int inside = 0, outside = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y) == juce::Colours::white)
                    (body.contains (x, y) ? inside : outside) += 1;
        EXPECT_GT (inside, 5);
        EXPECT_EQ (outside, 0);
    }
}

TEST_F (PitchLinesTest, ShowingTwiceMovesTheOneBubbleAndHidingRemovesIt)
{
    tooltip = std::make_unique<PitchTooltip>();
    tooltip->setHost (&lines());
    auto& desktop = juce::Desktop::getInstance();
    const auto* topLevel = lines().getTopLevelComponent();

    for (const auto placement : {PitchTooltip::Placement::desktopWindow, PitchTooltip::Placement::insideHost,
                                 PitchTooltip::Placement::automatic})
    {
        tooltip->setPlacement (placement);
        // The same choice as the bubble makes: automatic means a desktop window only where
        // semi-transparent windows are available, so the expected parent depends on the machine.
        const bool onDesktop = placement == PitchTooltip::Placement::desktopWindow ||
                               (placement == PitchTooltip::Placement::automatic &&
                                juce::Desktop::canUseSemiTransparentWindows());
        SCOPED_TRACE (onDesktop ? "desktop window" : "inside the window");
        // Counted before the first show. Each show after that must still find exactly one more
        // than this, which proves that the bubble is moved and no second one added.
        const int windowsBefore = desktop.getNumComponents();
        const int childrenBefore = topLevel->getNumChildComponents();

        struct Show
        {
            juce::Point<int> at;
            bool large;
        };
        // Small, large and small again, so the size changes both ways while the bubble is already
        // up.
        for (const auto& s : {Show{{300, 200}, false}, Show{{520, 330}, true}, Show{{140, 410}, false}})
        {
            const auto screen = lines().localPointToGlobal (s.at);
            tooltip->show (MT::Pitch (MT::PitchClass::FSharp, 3), screen, s.large);
            EXPECT_TRUE (tooltip->isVisible());
            EXPECT_EQ (tooltip->isOnDesktop(), onDesktop);
            EXPECT_EQ (tooltip->getParentComponent() == topLevel, !onDesktop);
            EXPECT_EQ (desktop.getNumComponents(), windowsBefore + (onDesktop ? 1 : 0));
            EXPECT_EQ (topLevel->getNumChildComponents(), childrenBefore + (onDesktop ? 0 : 1));
            // Screen bounds must agree for every placement, although inside the window the
            // bubble's own bounds are relative to the top-level component.
            EXPECT_EQ (tooltip->getScreenBounds(), PitchTooltip::getBubbleBounds (screen, s.large));
        }
        tooltip->hide();
        EXPECT_FALSE (tooltip->isVisible());
        EXPECT_FALSE (tooltip->isOnDesktop());
        // Belonging to neither a parent nor the desktop, the bubble can take up the next placement
        // from the start.
        EXPECT_EQ (tooltip->getParentComponent(), nullptr);
        EXPECT_EQ (desktop.getNumComponents(), windowsBefore);
    }
}

} // namespace
} // namespace ostrel::Vendrall::Features::PianoRollView
