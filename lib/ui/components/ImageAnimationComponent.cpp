/*
 * Holds an animation's images and steps through them, one step per paint. Both Frames factories
 * and both copy operations build their list through addFrame, so the pixel bounds grow with the
 * list and need no separate update. setFrames sizes the component from those bounds, start turns
 * the rate into a timer interval, the timer asks for repaints, and paint makes Frames advance its
 * index and draw. Because the index moves before drawing, a fresh animation first shows frame 1,
 * and frame 0 comes up after the wrap.
 */
#include "ImageAnimationComponent.h"

namespace ostrel
{

ImageAnimationComponent::Frames::Frames (const juce::Array<juce::Image>& imagesIn)
{
    for (const auto& image : imagesIn)
        addFrame (image);
}

ImageAnimationComponent::Frames::Frames (const Frames& other) : currentIndex (other.currentIndex)
{
    for (const auto& image : other.images)
        addFrame (image);
}

ImageAnimationComponent::Frames& ImageAnimationComponent::Frames::operator= (const Frames& other)
{
    if (this != &other)
    {
        // The old frames and bounds go first, because addFrame only appends and only widens the
        // union. The self-assignment check above matters for the same reason: clearing would empty
        // the source too.
        images.clear();
        bounds = {};
        for (const auto& image : other.images)
            addFrame (image);
        currentIndex = other.currentIndex;
    }
    return *this;
}

ImageAnimationComponent::Frames ImageAnimationComponent::Frames::fromPng (const void* data, size_t size,
                                                                          unsigned int count)
{
    Frames result;
    // The stream reads the caller's memory without copying it, so the data has to stay valid only
    // until this call returns.
    juce::MemoryInputStream in (data, size, false);
    juce::PNGImageFormat png;
    // canUnderstand reads the signature bytes and moves the stream on, so it must be rewound
    // before decoding.
    const auto picture = png.canUnderstand (in) ? (in.setPosition (0), png.decodeImage (in)) : juce::Image();

    // The count check keeps 0 from being a divisor. The height is rounded: 400 rows in 10 bands
    // give 40 each, and 404 rows also give 40, which leaves the last four rows in no frame.
    const int frameHeight = count > 0 ? juce::roundToInt ((double)picture.getHeight() / (double)count) : 0;
    for (unsigned int i = 0; i < count; ++i)
    {
        if (picture.isValid())
            result.addFrame (
                picture.getClippedImage ({0, (int)i * frameHeight, picture.getWidth(), frameHeight}));
        else
            result.addFrame ({});
    }
    return result;
}

ImageAnimationComponent::Frames
ImageAnimationComponent::Frames::fromRange (const juce::Array<juce::Image>& images, int start, int end)
{
    Frames result;
    for (int i = start; i < end; ++i)
        result.addFrame (juce::isPositiveAndBelow (i, images.size()) ? images.getReference (i)
                                                                     : juce::Image());
    return result;
}

void ImageAnimationComponent::Frames::addFrame (const juce::Image& image)
{
    // A null image is still added, so the indexes and the number of frames stay as the caller
    // asked; only the union below leaves it out.
    images.add (image);
    if (image.getWidth() >= 1 && image.getHeight() >= 1)
        bounds = bounds.getUnion (image.getBounds());
}

juce::Image ImageAnimationComponent::Frames::getFrame (int index) const
{
    return juce::isPositiveAndBelow (index, images.size()) ? images.getReference (index) : juce::Image();
}

juce::Image ImageAnimationComponent::Frames::getNextFrame()
{
    if (images.isEmpty())
        return {};
    // The index moves first and then picks the image. With three frames, successive calls from
    // index 0 give 1, 2, 0.
    currentIndex = (currentIndex + 1) % images.size();
    return images.getReference (currentIndex);
}

juce::Rectangle<float> ImageAnimationComponent::Frames::getDisplayBounds() const
{
    return bounds.toFloat() * 0.5f;
}

void ImageAnimationComponent::Frames::drawFrame (juce::Graphics& g, const juce::Image& frame,
                                                 juce::Rectangle<float> target)
{
    if (!frame.isValid() || g.isClipEmpty())
        return;
    // stretchToFit scales width and height independently, so the frame fills the target even when
    // their proportions differ.
    const auto transform = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                               .getTransformToFit (frame.getBounds().toFloat(), target);
    g.drawImageTransformed (frame, transform);
}

void ImageAnimationComponent::Frames::drawFirstFrame (juce::Graphics& g, juce::Rectangle<float> target) const
{
    if (!images.isEmpty())
        drawFrame (g, images.getReference (0), target);
}

void ImageAnimationComponent::Frames::drawNextFrame (juce::Graphics& g, juce::Rectangle<float> target)
{
    // The index advances before drawFrame decides whether to draw, so a null frame or an empty
    // clip still uses up a step.
    drawFrame (g, getNextFrame(), target);
}

ImageAnimationComponent::ImageAnimationComponent() : juce::Component ("ImageAnimationComponent") {}

ImageAnimationComponent::~ImageAnimationComponent()
{
    stopTimer();
}

void ImageAnimationComponent::setFrames (std::unique_ptr<Frames> newFrames, float newFramesPerSecond)
{
    frames = std::move (newFrames);
    framesPerSecond = newFramesPerSecond;
    const auto shown = frames != nullptr ? frames->getDisplayBounds() : juce::Rectangle<float>();
    // Half of 30 x 15 pixels is 15 x 7.5, which becomes 15 x 8 here. The rectangle starts at the
    // origin, so a caller sets the component's position after this call. A running timer keeps its
    // interval until start is called again.
    setBounds (shown.getSmallestIntegerContainer());
}

void ImageAnimationComponent::start()
{
    // A rate of zero would divide by zero; there is nothing to play at it anyway.
    if (framesPerSecond > 0.0f)
        startTimer ((int)(1000.0f / framesPerSecond));
}

void ImageAnimationComponent::stop()
{
    stopTimer();
}

void ImageAnimationComponent::paint (juce::Graphics& g)
{
    if (frames != nullptr)
        frames->drawNextFrame (g, getLocalBounds().toFloat());
}

void ImageAnimationComponent::mouseUp (const juce::MouseEvent&)
{
    if (isTimerRunning())
        stop();
    else
        start();
}

} // namespace ostrel
