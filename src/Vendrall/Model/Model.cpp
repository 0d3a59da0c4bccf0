/*
 * Builds one tree with three named children and hands each child to the object that works on it.
 */
#include <Vendrall/Model/Model.h>

namespace ostrel::Vendrall::Model
{
namespace
{
juce::ValueTree makeRootTree()
{
    juce::ValueTree root ("VENDRALL");
    root.getOrCreateChildWithName ("SETTINGS", nullptr);
    root.getOrCreateChildWithName ("FILE", nullptr);
    root.getOrCreateChildWithName ("MIXER", nullptr);
    return root;
}
} // namespace

// The base is built first, so tree already has its children when the members look them up by name.
Model::Model (juce::UndoManager* undo)
    : ModelObject (makeRootTree(), undo), settings (tree.getChildWithName ("SETTINGS"), undoManager),
      file (tree.getChildWithName ("FILE"), undoManager), mixer (tree.getChildWithName ("MIXER"), undoManager)
{
}

} // namespace ostrel::Vendrall::Model
