#pragma once

#include "LoopViewContent.h"

#include <Vendrall/Application/CommandIds.h>
#include <Vendrall/Features/MainView/LoopView/LoopViewFeature.h>

namespace ostrel::Vendrall::Features::WaveformView
{

/**
    The zoomed waveform's entry into the application, created right after the main view's feature. It
    owns the waveform content and the command "Show waveform" (ticked while the loop view shows
    the waveform), and puts the content into the main view's loop view whenever an analysed song is
    loaded and the view state chooses the waveform.

    Message thread only.
*/
class Feature : public MainView::LoopViewFeature<LoopViewContent>
{
public:
    explicit Feature (Application& application);
    ~Feature() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Feature)
};

} // namespace ostrel::Vendrall::Features::WaveformView
