#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ostrel
{

/**
    Plays a list of images as a looping animation. The frames are drawn at half their pixel size
    (they are made for displays of scale 2). Every paint shows the next frame; the timer only asks
    for paints. A click starts or stops the animation.
*/
class ImageAnimationComponent : public juce::Component, private juce::Timer
{
public:
    class Frames
    {
    public:
        Frames() = default;
        explicit Frames (const juce::Array<juce::Image>& images);
        Frames (const Frames& other);
        Frames& operator= (const Frames& other);

        /** A PNG picture cut into `count` bands of equal height, top to bottom; undecodable data
            gives `count` null frames. */
        static Frames fromPng (const void* data, size_t size, unsigned int count);
        /** Images start to end − 1; an index past the array gives a null frame. */
        static Frames fromRange (const juce::Array<juce::Image>& images, int start, int end);

        void addFrame (const juce::Image& image);
        /** A null image outside the list. */
        juce::Image getFrame (int index) const;
        int getNumFrames() const noexcept { return images.size(); }
        int getCurrentIndex() const noexcept { return currentIndex; }
        void resetIndex() noexcept { currentIndex = 0; }
        /** Advances (wrapping) and returns that frame; a null image when there are none. */
        juce::Image getNextFrame();

        /** The union of all non-empty frames' sizes, in pixels. */
        juce::Rectangle<int> getBounds() const noexcept { return bounds; }
        /** The size the frames are shown at: half their pixels. */
        juce::Rectangle<float> getDisplayBounds() const;

        void drawFirstFrame (juce::Graphics& g, juce::Rectangle<float> target) const;
        void drawNextFrame (juce::Graphics& g, juce::Rectangle<float> target);

    private:
        static void drawFrame (juce::Graphics& g, const juce::Image& frame, juce::Rectangle<float> target);

        juce::Array<juce::Image> images;
        int currentIndex = 0;
        juce::Rectangle<int> bounds;
    };

    ImageAnimationComponent();
    ~ImageAnimationComponent() override;

    /** Takes the frames, keeps the rate and sizes the component to half the frames' bounds. */
    void setFrames (std::unique_ptr<Frames> frames, float framesPerSecond);
    const Frames* getFrames() const noexcept { return frames.get(); }
    float getFramesPerSecond() const noexcept { return framesPerSecond; }

    /** Runs the animation; nothing at a rate of 0 or less. */
    void start();
    void stop();
    bool isRunning() const { return isTimerRunning(); }
    int getIntervalMilliseconds() const { return getTimerInterval(); }

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    void timerCallback() override { repaint(); }

    std::unique_ptr<Frames> frames;
    float framesPerSecond = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageAnimationComponent)
};

} // namespace ostrel
