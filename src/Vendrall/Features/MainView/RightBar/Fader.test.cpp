/*
 * Tests the fader in three steps: the plain geometry of its two track parts, its construction for
 * both slider styles and both thumb kinds, and the pixels it draws. The geometry test calls a
 * static function and needs no component. The other two choose an icon theme before they build a
 * fader, and the last one renders into an off-screen image, so no window is opened.
 */
#include "Fader.h"

#include <Vendrall/Appearance/Icons.h>

#include <gtest/gtest.h>

namespace ostrel::Vendrall::Features::MainView
{
namespace
{
constexpr int firstId = 0x7000001;
constexpr int secondId = 0x7000002;

TEST (FaderTest, TrackPartsMeetAtTheThumbAndNeverGoNegative)
{
    struct Case
    {
        bool vertical;
        int width, height, p;
        juce::Rectangle<int> first, second;
    };
    // The two parts share the boundary p: for width 132 and p = 33 the first is 33 long and the
    // second 132 - 33 = 99. For width 10 and p = 14 the second would be -4 long, and 0 is
    // expected.
    const Case cases[] = {
        {false, 132, 28, 33, {0, 13, 33, 3}, {33, 13, 99, 3}},
        {false, 132, 28, 0, {0, 13, 0, 3}, {0, 13, 132, 3}},
        {false, 132, 28, 132, {0, 13, 132, 3}, {132, 13, 0, 3}},
        // A fader narrower than its thumb may put the thumb outside: sizes stay at zero.
        {false, 10, 28, -4, {-4, 13, 0, 3}, {-4, 13, 14, 3}},
        {false, 10, 28, 14, {0, 13, 14, 3}, {14, 13, 0, 3}},
        {true, 31, 125, 40, {14, 0, 3, 40}, {14, 40, 3, 85}},
        {true, 31, 125, 125, {14, 0, 3, 125}, {14, 125, 3, 0}},
    };
    for (const auto& c : cases)
    {
        const auto [first, second] = Fader::trackParts (c.vertical, c.width, c.height, c.p);
        EXPECT_EQ (first, c.first) << c.vertical << " " << c.p;
        EXPECT_EQ (second, c.second) << c.vertical << " " << c.p;
    }
}

TEST (FaderTest, HasNoTextBoxAndAThumbForEveryKind)
{
    Appearance::applyIconTheme (1);
    for (const auto speaker : {false, true})
        for (const auto style : {juce::Slider::LinearHorizontal, juce::Slider::LinearVertical})
        {
            Fader fader (firstId, secondId, style, speaker);
            EXPECT_EQ (fader.getSliderStyle(), style);
            EXPECT_EQ (fader.getTextBoxPosition(), juce::Slider::NoTextBox);
            EXPECT_NE (fader.getNormalThumb(), nullptr);
            EXPECT_NE (fader.getPressedThumb(), nullptr);
        }
}

TEST (FaderTest, PaintsTheFirstColourBeforeTheThumbAndTheSecondAfterIt)
{
    Appearance::applyIconTheme (0);
    Fader fader (firstId, secondId, juce::Slider::LinearHorizontal, false);
    fader.setColour (firstId, juce::Colours::red);
    fader.setColour (secondId, juce::Colours::blue);
    fader.setRange (0.0, 1.0);
    fader.setBounds (0, 0, 200, 28);
    fader.setValue (0.5, juce::dontSendNotification);

    // The samples below lie 30 pixels either side of p, so these limits keep them inside the
    // 200-pixel image and off its ends.
    const auto p = fader.getThumbPixelPosition();
    ASSERT_GT (p, 40);
    ASSERT_LT (p, 160);

    // The image starts out cleared, so an alpha of 0 later proves that nothing was drawn at that
    // pixel.
    juce::Image image (juce::Image::ARGB, 200, 28, true);
    {
        juce::Graphics g (image);
        fader.paintEntireComponent (g, false);
    }
    // Far from the thumb, on the track's middle line.
    EXPECT_EQ (image.getPixelAt (p - 30, 14).withAlpha (1.0f), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (p + 30, 14).withAlpha (1.0f), juce::Colours::blue);
    // Above and below the three-pixel track nothing of the track is drawn.
    EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (197, 25).getAlpha(), 0);
}

} // namespace
} // namespace ostrel::Vendrall::Features::MainView
