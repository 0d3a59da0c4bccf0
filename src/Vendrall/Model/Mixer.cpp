/*
 * Binds the mix levels and switches to keys of one tree and passes their changes on: a property
 * reports to propertyChanged, which calls mixerChanged on the registered listeners.
 */
#include <Vendrall/Model/Mixer.h>

namespace ostrel::Vendrall::Model
{

Mixer::Mixer (juce::ValueTree treeToUse, juce::UndoManager* undo)
    : ModelObject (std::move (treeToUse), undo), fileGain (tree, "fileGain", undoManager, 1.0, true, {}),
      fileEnable (tree, "fileEnable", undoManager, true, true, {}),
      liveInputGain (tree, "liveInputGain", undoManager, 1.0, true, {}),
      liveInputEnable (tree, "liveInputEnable", undoManager, true, true, {}),
      pluginEnable (tree, "pluginEnable", undoManager, true, true, {}),
      metronomeGain (tree, "metronomeGain", undoManager, 1.0, true, {}),
      synthGain (tree, "synthGain", undoManager, 1.0, true, {}),
      synthEnable (tree, "synthEnable", undoManager, true, true, {}),
      chordGain (tree, "chordGain", undoManager, 1.0, true, {}),
      chordEnable (tree, "chordEnable", undoManager, false, true, {}),
      balance (tree, "balance", undoManager, 0.5, true, {})
{
    // Each property needs its own call here; one left out would change without mixerChanged being
    // called.
    listenTo (fileGain);
    listenTo (fileEnable);
    listenTo (liveInputGain);
    listenTo (liveInputEnable);
    listenTo (pluginEnable);
    listenTo (metronomeGain);
    listenTo (synthGain);
    listenTo (synthEnable);
    listenTo (chordGain);
    listenTo (chordEnable);
    listenTo (balance);
}

Mixer::~Mixer()
{
    // Done in the body, while the properties and the listener list still exist; members are
    // destroyed after it.
    unlistenAll();
}

void Mixer::propertyChanged (const ModelPropertySpec& spec)
{
    listeners.call ([&spec] (Listener& l) { l.mixerChanged (spec); });
}

} // namespace ostrel::Vendrall::Model
