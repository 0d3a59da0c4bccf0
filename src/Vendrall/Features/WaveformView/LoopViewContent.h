#pragma once

#include "WaveformTouchGestures.h"
#include "ZoomBoundsWaveformView.h"

#include <Vendrall/Features/MainView/LoopView/LoopViewContentImplBase.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ostrel::Vendrall::Features::WaveformView
{

/**
    The zoomed waveform as the loop view's content (kind 1): the waveform view between the beat marks
    and the chord lane of the common loop-view layers, its gestures, and the temporary loop markers over
    it. Message thread only.
*/
class LoopViewContent : public juce::Component
{
public:
    class Impl;

    /** The view starts below the temporary loop markers' strip. */
    static constexpr int viewTop = LoopViewContentImplBase::markersHeight;

    explicit LoopViewContent (Application& application);
    ~LoopViewContent() override;

    void resized() override;

    /** Another component on top of the content; nothing in the program uses it. */
    void setContent (juce::Component* component, bool takeOwnership);

    Impl& getImpl() noexcept { return *impl; }

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopViewContent)
};

class LoopViewContent::Impl final : public LoopViewContentImplBase
{
public:
    Impl (LoopViewContent& owner, Application& application);
    ~Impl() override;

    ZoomBoundsWaveformView& getView() noexcept { return view; }
    WaveformTouchGestures& getGestures() noexcept { return gestures; }

private:
    Layers getLayerComponents() override;

    ZoomBoundsWaveformView view;
    WaveformTouchGestures gestures;

    JUCE_DECLARE_NON_COPYABLE (Impl)
};

} // namespace ostrel::Vendrall::Features::WaveformView
