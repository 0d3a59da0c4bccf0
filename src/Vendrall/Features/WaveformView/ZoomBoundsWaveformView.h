#pragma once

#include <Vendrall/Appearance/LoopViewColourIds.h>
#include <Vendrall/Appearance/TimePositionManager.h>
#include <Vendrall/Model/Model.h>
#include <ui/components/ComponentWithAnimatableDragOffset.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace ostrel::Vendrall
{
class Application;
}

namespace ostrel::Vendrall::Features::WaveformView
{

/**
    The loop view's zoomed waveform: the song's coloured waveform over the time range "zoomBoundsPreview",
    in a band between fixed margins, drawn by the main view's waveform drawer (nothing without one). A
   horizontal drag (fed by the waveform gestures) does not move a picture: every 33 ms while it runs the view
   turns its drag offset into "zoomBoundsPreview" and paints itself again, so the waveform and every other
   layer follow the finger; the drag cannot go past the song's start or end. Its time mapping is the committed
    "zoomBounds" over its width. Message thread only.
*/
class ZoomBoundsWaveformView : public TouchGestures::ComponentWithAnimatableDragOffset,
                               public TimePositionManager,
                               private Model::File::Listener,
                               private ModelPropertyListener,
                               private juce::Timer
{
public:
    /** The band's margins: under the chord lane at the top, above the navigation buttons at the bottom. */
    static constexpr int bottomMargin = 26;
    static constexpr int topMargin = bottomMargin + 18;
    static constexpr int previewIntervalMs = 33;
    /** While playing in a scrolling chord mode, presses within the strip's height miss the view. */
    static constexpr int scrollingChordsTop = 32;
    static constexpr int largeScrollingChordsTop = 48;
    static constexpr int waveformColour1Id = Appearance::LoopViewColours::zoomBoundsFirstColourId;
    static constexpr int waveformColour2Id = Appearance::LoopViewColours::zoomBoundsSecondColourId;

    explicit ZoomBoundsWaveformView (Application& application);
    ~ZoomBoundsWaveformView() override;

    /** Where the waveform goes in a view of the size: the middle three quarters of the band between the
        margins; empty when the view is too low for a band. */
    static juce::Rectangle<int> getWaveformArea (int width, int height);

    void paint (juce::Graphics& g) override;
    bool hitTest (int x, int y) override;

    juce::Range<int> getPixelRange() const override;
    juce::Range<double> getTimeRange() const override;

    /** Whether a paint or the start of a drag asked for the next preview. */
    bool isPreviewPending() const noexcept { return previewPending.load(); }
    /** The preview timer's interval while it runs, else 0. */
    int getPreviewInterval() const { return isTimerRunning() ? getTimerInterval() : 0; }

private:
    void fileAnalysed() override;
    void propertyChanged (const ModelPropertySpec& spec) override;
    void timerCallback() override;

    void onDragStart() override;
    void onDragReset() override;
    void constrainDragOffset (juce::Point<float>& newOffset, juce::Point<float>& newScale) override;

    Application& application;
    Model::Model& model;
    std::atomic<bool> previewPending{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZoomBoundsWaveformView)
};

} // namespace ostrel::Vendrall::Features::WaveformView
