/*
 * Checks the animation component with a generated PNG strip whose bands differ in colour, so a
 * pixel tells which frame it came from. The first two tests work on Frames alone, apart from one
 * size check: cutting, ranges, bounds, wrapping and copying. The third renders the component
 * directly to tie paints to index steps, and the last puts it in a window to drive the timer with
 * clicks.
 */
#include "ImageAnimationComponent.h"

#include <ui/testing/UiTestSupport.h>

namespace
{

using namespace ostrel::uitest;
using ostrel::ImageAnimationComponent;
using Frames = ImageAnimationComponent::Frames;

juce::Colour bandColour (int i)
{
    // Hues a tenth apart keep the ten bands distinct; an index of 10 would come round to the hue
    // of 0.
    return juce::Colour::fromHSV ((float)i / 10.0f, 1.0f, 1.0f, 1.0f);
}

/** A 40 × 400 PNG of ten bands, each its own colour. */
juce::MemoryBlock tenBandStrip()
{
    juce::Image strip (juce::Image::ARGB, 40, 400, true);
    {
        // The inner scope ends the Graphics object before the image is encoded, so drawing is
        // finished by then.
        juce::Graphics g (strip);
        for (int i = 0; i < 10; ++i)
        {
            g.setColour (bandColour (i));
            g.fillRect (0, i * 40, 40, 40);
        }
    }
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (strip, out);
    return out.getMemoryBlock();
}

struct ImageAnimation : GuiTest
{
};

TEST_F (ImageAnimation, APngStripIsCutIntoItsFramesAndShownAtHalfSize)
{
    const auto png = tenBandStrip();
    auto frames = std::make_unique<Frames> (Frames::fromPng (png.getData(), png.getSize(), 10));
    ASSERT_EQ (frames->getNumFrames(), 10);
    for (int i = 0; i < 10; ++i)
    {
        const auto frame = frames->getFrame (i);
        ASSERT_EQ (frame.getBounds(), juce::Rectangle<int> (0, 0, 40, 40)) << i;
        EXPECT_EQ (frame.getPixelAt (20, 20), bandColour (i)) << i;
        // Row 39 is the last one of a 40-row band, so a cut even one row too low would show the
        // next colour here.
        EXPECT_EQ (frame.getPixelAt (20, 39), bandColour (i)) << i;
    }
    EXPECT_FALSE (frames->getFrame (10).isValid());
    EXPECT_EQ (frames->getBounds(), juce::Rectangle<int> (0, 0, 40, 40));

    ImageAnimationComponent animation;
    animation.setFrames (std::move (frames), 25.0f);
    // 40 pixels at half size give 20, and setFrames leaves the component at the origin.
    EXPECT_EQ (animation.getBounds(), juce::Rectangle<int> (0, 0, 20, 20));

    // Data that is no PNG gives null frames.
    const char garbage[] = "not a picture";
    const auto broken = Frames::fromPng (garbage, sizeof (garbage), 3);
    EXPECT_EQ (broken.getNumFrames(), 3);
    EXPECT_FALSE (broken.getFrame (0).isValid());
    EXPECT_TRUE (broken.getBounds().isEmpty());
}

TEST_F (ImageAnimation, ARangePastTheEndGivesNullFramesAndBoundsIgnoreThem)
{
    juce::Array<juce::Image> images;
    // The images measure 10 x 5, 30 x 15 and 20 x 10, so a width alone identifies one.
    for (const int size : {10, 30, 20})
        images.add (juce::Image (juce::Image::ARGB, size, size / 2, true));

    // Indexes 1 and 2 exist, 3 and 4 lie past the end, and the end index 5 is not included: two
    // images followed by two null frames.
    const auto range = Frames::fromRange (images, 1, 5);
    ASSERT_EQ (range.getNumFrames(), 4);
    EXPECT_EQ (range.getFrame (0).getWidth(), 30);
    EXPECT_EQ (range.getFrame (1).getWidth(), 20);
    EXPECT_FALSE (range.getFrame (2).isValid());
    EXPECT_FALSE (range.getFrame (3).isValid());
    EXPECT_EQ (range.getBounds(), juce::Rectangle<int> (0, 0, 30, 15));
    EXPECT_EQ (range.getDisplayBounds(), juce::Rectangle<float> (0, 0, 15, 7.5f));

    // Next frame wraps; a copy keeps the position.
    Frames frames (images);
    EXPECT_EQ (frames.getNextFrame().getWidth(), 30);
    EXPECT_EQ (frames.getNextFrame().getWidth(), 20);
    EXPECT_EQ (frames.getNextFrame().getWidth(), 10);
    // The fourth step takes the index from 0 to 1, so the copy below is made at a position that
    // differs from the initial one.
    frames.getNextFrame();
    const Frames copy (frames);
    EXPECT_EQ (copy.getCurrentIndex(), 1);
    EXPECT_EQ (copy.getBounds(), juce::Rectangle<int> (0, 0, 30, 15));

    Frames none;
    EXPECT_FALSE (none.getNextFrame().isValid());
}

TEST_F (ImageAnimation, EveryPaintShowsTheNextFrameStretchedOverTheComponent)
{
    const auto png = tenBandStrip();
    ImageAnimationComponent animation;
    animation.setFrames (std::make_unique<Frames> (Frames::fromPng (png.getData(), png.getSize(), 10)),
                         25.0f);

    // Counting starts at 1 because a paint advances the index before it draws. The exact match
    // also shows that one render makes one step.
    for (int expected = 1; expected <= 3; ++expected)
    {
        const auto image = render (animation);
        EXPECT_EQ (animation.getFrames()->getCurrentIndex(), expected);
        // The 40-pixel frame fills the 20-pixel component, to its corners.
        EXPECT_LE (colourDistance (image.getPixelAt (10, 10), bandColour (expected)), 2);
        EXPECT_LE (colourDistance (image.getPixelAt (19, 19), bandColour (expected)), 2);
    }

    // No frames at all: nothing drawn, nothing advanced.
    ImageAnimationComponent empty;
    empty.setFrames (std::make_unique<Frames>(), 25.0f);
    // Empty frames have shrunk the component to nothing, so it needs a size before there is a
    // pixel to look at.
    empty.setSize (10, 10);
    EXPECT_EQ (render (empty).getPixelAt (5, 5).getAlpha(), 0);
}

TEST_F (ImageAnimation, AClickStartsTheTimerAtTheFrameRateAndASecondClickStopsIt)
{
    const auto png = tenBandStrip();
    TestWindow window;
    ImageAnimationComponent animation;
    animation.setFrames (std::make_unique<Frames> (Frames::fromPng (png.getData(), png.getSize(), 10)),
                         25.0f);
    // The 20 x 20 component now covers 40 to 60 in both directions, which puts the clicks at (50,
    // 50) in its middle.
    animation.setTopLeftPosition (40, 40);
    window.addAndMakeVisible (animation);
    pump();

    click (window.peer(), {50.0f, 50.0f});
    EXPECT_TRUE (animation.isRunning());
    EXPECT_EQ (animation.getIntervalMilliseconds(), 40);
    const int before = animation.getFrames()->getCurrentIndex();
    // At 40 ms a frame this is about five steps. Returning to the same index would take ten, so a
    // plain inequality is enough and exact timing doesn't matter.
    pump (200);
    EXPECT_NE (animation.getFrames()->getCurrentIndex(), before); // the timer asks for paints

    click (window.peer(), {50.0f, 50.0f});
    EXPECT_FALSE (animation.isRunning());

    // At no frame rate neither start nor a click runs anything.
    animation.setFrames (std::make_unique<Frames> (Frames::fromPng (png.getData(), png.getSize(), 10)), 0.0f);
    // setFrames moved the component back to the origin; without this the click below would miss it
    // and prove nothing.
    animation.setTopLeftPosition (40, 40);
    animation.start();
    EXPECT_FALSE (animation.isRunning());
    click (window.peer(), {50.0f, 50.0f});
    EXPECT_FALSE (animation.isRunning());
}

} // namespace
