#include "EngineStateController.h"

namespace ostrel::Vendrall
{

EngineStateController::EngineStateController (Application& app)
    : ControllerBase (app), loopingBeforeAlternatePlayback (model->file.getEngineState().isLooping.get())
{
    auto& file = model->file;
    listenTo (file.getViewState().zoomBounds, file.getEngineState().isLooping,
              file.getViewState().areChordsVisible, model->mixer.chordEnable);

    file.getEngineState().addListener (this);
    file.addListener (this);
}

EngineStateController::~EngineStateController()
{
    model->file.removeListener (this);
    model->file.getEngineState().removeListener (this);
    unlistenAll();
}

void EngineStateController::propertyChanged (const ModelPropertySpec& spec)
{
    auto& view = model->file.getViewState();
    auto& mixer = model->mixer;

    // Hiding the chord lane silences the chord synth; sounding the chords shows the lane.
    if (spec.property == view.areChordsVisible.property && spec.tree == view.areChordsVisible.tree)
    {
        if (!view.areChordsVisible.get())
            mixer.chordEnable.set (false);
    }
    else if (spec.property == mixer.chordEnable.property && spec.tree == mixer.chordEnable.tree)
    {
        if (mixer.chordEnable.get())
            view.areChordsVisible.set (true);
    }
}

void EngineStateController::playingChanged (bool isPlaying)
{
    if (!isPlaying)
        model->file.getEngineState().setScrubbing (false);
}

void EngineStateController::fileAnalysed()
{
    if (!model->file.getViewState().areChordsVisible.get())
        model->mixer.chordEnable.set (false);
}

} // namespace ostrel::Vendrall
