#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

namespace ostrel
{

/**
    A named piece of state in a tree of modules. Each module keeps its state in a juce::ValueTree whose
    type is its name; the master at the root saves the whole tree and restores it.

    A module that is detached leaves its state in its former parent (as a child tree of its name), and
    a module of the same name attached there later takes it back. Trees that no attached module claims
    are kept and saved as they are.

    Modules do not own each other: the owner destroys them, children or parents first, in any order.
    Message thread only.
*/
class InternalStateModul
{
public:
    explicit InternalStateModul (const juce::Identifier& name);
    /** Detaches from the parent, leaving the state there, and lets go of the children. */
    virtual ~InternalStateModul();

    juce::Identifier getName() const { return state.getType(); }
    juce::ValueTree& getState() { return state; }

    /** Only a persistent module's own properties are saved and restored; its children take part
        either way. */
    bool isPersistent() const { return persistent; }
    void setPersistent (bool shouldBePersistent) { persistent = shouldBePersistent; }

    InternalStateModul* getParent() const { return parent; }

    /** Attaches the child (detaching it from another parent first) and hands it the state kept here
        under its name, if any. */
    void addChild (InternalStateModul* child);

    /** Detaches the child; a persistent child leaves its state here under its name. */
    virtual void removeChild (InternalStateModul* child);

    /** Passes a change up to the master, named after the module where it started. */
    virtual void stateChanged (const juce::Identifier& name);

    /** Writes this module's state and its children's into the target tree. */
    void collectState (juce::ValueTree& target) const;

    /** Takes the state from the source tree: own properties, attached children's trees, and keeps the
        other trees. */
    void applyState (const juce::ValueTree& source);

private:
    juce::ValueTree state;
    bool persistent = true;
    InternalStateModul* parent = nullptr;
    juce::Array<InternalStateModul*> children;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InternalStateModul)
};

/**
    The root of a module tree: keeps the tree in one property of the user settings of an
    juce::ApplicationProperties, keyed by its name, as the base64 text of the binary tree form. It saves
    at every reported change and every ten seconds; load is the owner's call.
*/
class InternalStateMasterModul : public InternalStateModul, private juce::Timer
{
public:
    static constexpr int savePeriodMs = 10000;

    InternalStateMasterModul (juce::ApplicationProperties& properties, const juce::Identifier& name);
    ~InternalStateMasterModul() override;

    /** Saves, whatever the name. */
    void stateChanged (const juce::Identifier& name) override;

    virtual bool isMaster() const { return true; }

    /** Nothing is saved when the user settings cannot be opened. */
    void save();

    /** A missing property, or one that cannot be read back into a tree, changes nothing. */
    void load();

    /** Saves, except while the application is still initialising. */
    void timerCallback() override;

    using juce::Timer::getTimerInterval;
    using juce::Timer::isTimerRunning;

private:
    juce::ApplicationProperties& properties;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InternalStateMasterModul)
};

} // namespace ostrel
