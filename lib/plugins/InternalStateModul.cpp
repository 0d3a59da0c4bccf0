/*
 * Nests the state of named modules as value trees and, at the root, stores the result as text in
 * the user settings. Collecting and applying both recurse through the attached children, matching
 * trees to modules by name, while a tree that fits no child stays in the state of the module that
 * received it. Attaching and detaching use the same two calls to hand state between parent and
 * child. A reported change climbs from parent to parent until the master saves.
 */
#include <plugins/InternalStateModul.h>

#include <model/ReadingDoor.h>

namespace ostrel
{

InternalStateModul::InternalStateModul (const juce::Identifier& name) : state (name) {}

InternalStateModul::~InternalStateModul()
{
    // This has to come before the children are let go: the parent collects this module's state
    // through them, so their trees would otherwise be missing from what stays behind.
    if (parent != nullptr)
        parent->removeChild (this);

    // Children left behind would otherwise point at a module that is gone.
    for (auto* child : children)
        child->parent = nullptr;
}

void InternalStateModul::addChild (InternalStateModul* child)
{
    jassert (child != nullptr && child != this);
    if (child == nullptr || child == this)
        return;

    // One parent at a time: a second parent would keep a pointer that the child's end never clears.
    if (child->parent != nullptr && child->parent != this)
        child->parent->removeChild (child);

    children.addIfNotAlreadyThere (child);
    child->parent = this;

    const auto kept = state.getChildWithName (child->getName());
    if (kept.isValid())
    {
        // Applying copies what it takes, so the kept tree can go afterwards. Left in place, it
        // would be collected along with the live child's state.
        child->applyState (kept);
        state.removeChild (kept, nullptr);
    }
}

void InternalStateModul::removeChild (InternalStateModul* child)
{
    if (child == nullptr || !children.contains (child))
        return;

    child->parent = nullptr;
    children.removeFirstMatchingValue (child);

    // A non-persistent child leaves nothing here, not even the trees of its persistent children.
    if (child->persistent)
    {
        auto kept = state.getOrCreateChildWithName (child->getName(), nullptr);
        child->collectState (kept);
    }
}

void InternalStateModul::stateChanged (const juce::Identifier& name)
{
    // An invalid name is replaced at the first step up, so later modules see where the change
    // began. At a plain module without a parent the report simply ends.
    if (parent != nullptr)
        parent->stateChanged (name.isValid() ? name : getName());
}

void InternalStateModul::collectState (juce::ValueTree& target) const
{
    if (persistent)
        target.copyPropertiesFrom (state, nullptr);

    for (const auto& tree : state)
        target.appendChild (tree.createCopy(), nullptr);

    for (auto* child : children)
    {
        auto childTarget = target.getOrCreateChildWithName (child->getName(), nullptr);
        child->collectState (childTarget);
    }
}

void InternalStateModul::applyState (const juce::ValueTree& source)
{
    // This replaces the whole set: a property that the source lacks is removed from the state.
    if (persistent)
        state.copyPropertiesFrom (source, nullptr);

    for (const auto& tree : source)
    {
        InternalStateModul* claimant = nullptr;
        for (auto* child : children)
            if (child->getName() == tree.getType())
            {
                claimant = child;
                break;
            }

        if (claimant != nullptr)
            claimant->applyState (tree);
        else
            state.appendChild (tree.createCopy(), nullptr);
    }
}

//==============================================================================
InternalStateMasterModul::InternalStateMasterModul (juce::ApplicationProperties& propertiesToUse,
                                                    const juce::Identifier& name)
    : InternalStateModul (name), properties (propertiesToUse)
{
    startTimer (savePeriodMs);
}

InternalStateMasterModul::~InternalStateMasterModul()
{
    stopTimer();
}

void InternalStateMasterModul::stateChanged (const juce::Identifier&)
{
    save();
}

void InternalStateMasterModul::save()
{
    juce::ValueTree tree (getName());
    collectState (tree);

    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);

    if (auto* settings = properties.getUserSettings())
        settings->setValue (getName().toString(), stream.getMemoryBlock().toBase64Encoding());
}

void InternalStateMasterModul::load()
{
    auto* settings = properties.getUserSettings();
    if (settings == nullptr)
        return;

    juce::MemoryBlock block;
    if (!block.fromBase64Encoding (settings->getValue (getName().toString())))
        return;

    // Only a tree of the master's own name is what save wrote: anything else that happens to decode
    // (or nothing at all) would otherwise wipe the properties.
    const auto tree = ReadingDoor::readValueTree (block);
    if (tree.isValid() && tree.getType() == getName())
        applyState (tree);
}

void InternalStateMasterModul::timerCallback()
{
    // A save before the owner has called load would overwrite the stored tree. Without an
    // application object, as in the tests, the timer saves.
    if (auto* application = juce::JUCEApplicationBase::getInstance())
        if (application->isInitialising())
            return;

    save();
}

} // namespace ostrel
