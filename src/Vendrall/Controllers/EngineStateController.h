#pragma once

#include <Vendrall/Controllers/ControllerBase.h>
#include <Vendrall/Model/Model.h>

namespace ostrel::Vendrall
{

/**
    The transport controller. This is its frame: what it registers with and how it comes apart, and the
    coupling of the chord lane with the chord synth. Starting and stopping playback, the start position and
    the loop range follow the document through the operations of the transport.
*/
class EngineStateController : public ControllerBase,
                              public ModelPropertyListener,
                              public Model::EngineState::Listener,
                              public Model::File::Listener
{
public:
    explicit EngineStateController (Application& application);
    ~EngineStateController() override;

    void propertyChanged (const ModelPropertySpec& spec) override;
    void playingChanged (bool isPlaying) override;
    void fileAnalysed() override;

protected:
    /** Whether the running playback was started in the alternate mode (looping flipped). */
    bool alternatePlaybackActive = false;
    /** "isLooping" when playback last started. */
    bool loopingBeforeAlternatePlayback = false;

private:
    JUCE_DECLARE_NON_COPYABLE (EngineStateController)
};

} // namespace ostrel::Vendrall
