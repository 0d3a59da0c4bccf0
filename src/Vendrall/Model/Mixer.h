#pragma once

#include <Vendrall/Model/PropertyTypes.h>
#include <model/ModelObject.h>

namespace ostrel::Vendrall::Model
{

/** Levels and switches of the mixed sources ("MIXER"); kept in the settings file, not in the song. */
class Mixer : public ModelObject, private ModelPropertyListener
{
public:
    /** A level between 0 and 1; setters clamp. */
    using LevelProperty = ConstrainedModelProperty<double, 0, 1>;

    struct Listener
    {
        virtual ~Listener() = default;
        virtual void mixerChanged (const ModelPropertySpec&) = 0;
    };

    Mixer (juce::ValueTree tree, juce::UndoManager* undo);
    ~Mixer() override;

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    LevelProperty fileGain;
    ModelProperty<bool> fileEnable;
    LevelProperty liveInputGain;
    ModelProperty<bool> liveInputEnable;
    ModelProperty<bool> pluginEnable;
    LevelProperty metronomeGain;
    LevelProperty synthGain;
    ModelProperty<bool> synthEnable;
    LevelProperty chordGain;
    ModelProperty<bool> chordEnable;
    /** 1: only the song at full level; 0: only the click, synthesisers and live input; 0.5: each at its own.
     */
    LevelProperty balance;

private:
    void propertyChanged (const ModelPropertySpec& spec) override;

    ostrel::detail::ListenerArray<Listener> listeners;
};

} // namespace ostrel::Vendrall::Model
