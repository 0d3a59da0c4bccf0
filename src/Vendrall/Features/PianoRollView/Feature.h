#pragma once

#include "LoopViewContent.h"

#include <Vendrall/Application/CommandIds.h>
#include <Vendrall/Features/MainView/LoopView/LoopViewFeature.h>

namespace ostrel::Vendrall::Features::PianoRollView
{

/**
    The piano roll's entry into the application, created after the waveform view's feature. It owns the
    piano-roll content and two commands: "Show piano roll" (Ctrl+2) and "Toggle note edit mode"
    (P), which also brings the piano roll up before it turns note editing on. It puts the content
    into the main view's loop view whenever an analysed song is loaded and the view state chooses the piano
    roll, and ends note editing whenever another content is chosen.

    Message thread only.
*/
class Feature : public MainView::LoopViewFeature<LoopViewContent>
{
public:
    explicit Feature (Application& application);
    ~Feature() override;

private:
    /** Installs the content while the piano roll is chosen, else ends note editing. */
    void followChoice() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Feature)
};

} // namespace ostrel::Vendrall::Features::PianoRollView
