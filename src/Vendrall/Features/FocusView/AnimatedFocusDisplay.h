#pragma once

#include <Vendrall/Appearance/FrequencyPositionManager.h>
#include <Vendrall/Appearance/LoopViewColourIds.h>
#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Processors/FocusProcessor.h>
#include <model/ModelProperty.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace ostrel::Vendrall
{
class Application;
}

namespace ostrel::Vendrall::Features::FocusView
{

/** One analysed point of the focus processor: frequency, azimuth (-1 left to +1 right), level. */
using PointInfo = FocusProcessor::DisplayEntry;

/**
    Where the sound lies while the focus works: each analysed point of the song as a dot, placed by its
    stereo position (x) and frequency (y, 50 Hz at the bottom to 8000 Hz at the top, logarithmic), sized
    and coloured by its level against the song's loudness; each frame starts from the previous one,
    blurred and faded, so the picture drifts like smoke. Over it the display shades what the focus
    removes and outlines the selection.

    The frames come from a renderer on a thread of its own (SoftwareRenderer). That thread touches no
    component, look-and-feel or document: the display publishes its size, its two dot colours and the
    song's level to the renderer as one snapshot whenever one of them changes.
*/
class AnimatedFocusDisplay : public juce::Component,
                             public FrequencyPositionManager,
                             private ModelPropertyListener
{
public:
    // The display's colour ids.
    static constexpr int backgroundColourId = Appearance::LoopViewColours::focusDisplayBackgroundColourId;
    static constexpr int gridColourId = Appearance::LoopViewColours::focusDisplayGridColourId;
    static constexpr int outlineColourId = Appearance::LoopViewColours::focusDisplayOutlineColourId;
    static constexpr int topDotColourId = Appearance::Palette::toggledOnFillColourId;
    static constexpr int bottomDotColourId = Appearance::Palette::accentColourId;

    static constexpr double lowestFrequencyHz = 50.0;
    static constexpr double highestFrequencyHz = 8000.0;

    /** What a frame is drawn from, taken on the message thread. */
    struct Snapshot
    {
        int width = 0, height = 0;
        juce::Colour topColour, bottomColour;
        double rms = 0.0; // linear

        bool operator== (const Snapshot& other) const noexcept
        {
            return width == other.width && height == other.height && topColour == other.topColour &&
                   bottomColour == other.bottomColour && rms == other.rms;
        }
        bool operator!= (const Snapshot& other) const noexcept { return !(*this == other); }
    };

    class Renderer
    {
    public:
        Renderer (Application& application, AnimatedFocusDisplay& display,
                  const FrequencyPositionManager& positionManager);
        virtual ~Renderer();

        /** Starts (true) or stops producing frames; the current state again does nothing. */
        virtual void setActive (bool shouldBeActive) = 0;
        /** Draws the current frame (message thread). */
        virtual void paint (juce::Graphics& g) = 0;
        /** Message thread: the display's size, colours or the song's level changed. */
        virtual void setSnapshot (const Snapshot& newSnapshot) { snapshot = newSnapshot; }

        /** The display's background with the azimuth and frequency grid (message thread). */
        void drawBackground (juce::Graphics& g);
        /** The points as dots, from the latest snapshot and the latest copy of the point list; callable
            from the renderer's thread while the snapshot cannot change. */
        void drawPoints (juce::Graphics& g);

        Application& application;
        AnimatedFocusDisplay& display;
        const FrequencyPositionManager& positionManager;
        /** The processor's list as last copied; a busy processor leaves it as it was. */
        std::vector<PointInfo> pointInfos;
        juce::Image displayImage;
        const int framesPerSecond = 20;
        const float fadePer50ms = 0.95f;
        const int maxDotDiameter = 55; // pixels

    protected:
        Snapshot snapshot;

    private:
        JUCE_DECLARE_NON_COPYABLE (Renderer)
    };

    /**
        Computes the frames on the thread "Ostrel Vendrall: Animated focus display", at most 20 a second
        and never faster than the display paints them: after each frame it posts a repaint, sleeps one
        frame period and waits until the display's paint has drawn it.
    */
    class SoftwareRenderer : public Renderer, private juce::Thread, private juce::AsyncUpdater
    {
    public:
        /** Where the thread reads the time and sleeps; replaceable while inactive. */
        struct Clock
        {
            virtual ~Clock() = default;
            virtual double getMilliseconds() { return juce::Time::getMillisecondCounterHiRes(); }
            virtual void sleep (int milliseconds) { juce::Thread::sleep (milliseconds); }
        };

        SoftwareRenderer (Application& application, AnimatedFocusDisplay& display,
                          const FrequencyPositionManager& positionManager);
        ~SoftwareRenderer() override;

        void setActive (bool shouldBeActive) override;
        void paint (juce::Graphics& g) override;
        void setSnapshot (const Snapshot& newSnapshot) override;

        bool isActive() const { return isThreadRunning(); }
        /** A frame was posted and the display has not been asked to repaint for it yet. */
        bool isRepaintPending() const { return isUpdatePending(); }
        void setClock (std::shared_ptr<Clock> clockToUse);

        /**
            One step of the smoke: every destination pixel in columns 1 to W - 2 of rows 1 to H - 2 gets,
            per premultiplied channel, the 3 × 3 Gaussian (radius 1) weighted sum of the source around it
            times `factor`, truncated and limited to 255; columns 0 and W - 1 of those rows become
            transparent; rows 0 and H - 1 keep what they held. Images with fewer than 3 rows stay as they
            are. Both images ARGB of one size.
        */
        static void blurAndFade (const juce::Image& source, juce::Image& destination, float factor);

        juce::CriticalSection lock;

    private:
        void run() override;
        void handleAsyncUpdate() override;
        void renderFrame (juce::Image& workImage, double& lastTime);

        std::shared_ptr<Clock> clock;
    };

    explicit AnimatedFocusDisplay (Application& application);
    ~AnimatedFocusDisplay() override;

    /** In display pixels; repaints the whole display. */
    void setSelection (juce::Rectangle<int> newSelection);
    juce::Rectangle<int> getSelection() const noexcept { return selection; }

    Renderer& getRenderer() noexcept { return *renderer; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void colourChanged() override;
    void lookAndFeelChanged() override;

    juce::Range<int> getPositionRange() const override;
    juce::Range<Frequency> getFrequencyRange() const override;
    Frequency getTuningFrequency() const override;

    /** The snapshot of the display as it is now (message thread). */
    Snapshot makeSnapshot() const;

private:
    void propertyChanged (const ModelPropertySpec& spec) override;
    void publishSnapshot();

    std::unique_ptr<Renderer> renderer;
    Application& application;
    juce::Rectangle<int> selection;
    Snapshot publishedSnapshot;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnimatedFocusDisplay)
};

} // namespace ostrel::Vendrall::Features::FocusView
