#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace ostrel
{

/**
    Writes one time-stamped line per change anywhere in a value tree: property values, added and
    removed children, child order and parent changes. Lines go to the output function, or to the
    debug output when there is none.
*/
class ValueTreeLogger : public juce::ValueTree::Listener
{
public:
    using Output = std::function<void (const juce::String&)>;

    ValueTreeLogger (juce::ValueTree tree, Output output);
    ~ValueTreeLogger() override;

    /** "[HH:MM:SS.m] " with the milliseconds as a plain number (7 ms past gives ".7"). */
    static juce::String formatTimeStamp (juce::Time time);

    /**
        A node's type, after its parent's type and "/" when it has a parent (the given one, else its
        own), then "[index]" when the parent has two or more children of its type. Without an index
        the node's place in the parent is used.
    */
    static juce::String getPath (const juce::ValueTree& node, const juce::ValueTree& parent = {},
                                 int index = -1);

    /** Byte counts for binary data, "[void]", "[undefined]", arrays in brackets, doubles with 3 decimals. */
    static juce::String valueToText (const juce::var& value);

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex) override;
    void valueTreeParentChanged (juce::ValueTree& tree) override;

private:
    void log (const juce::String& message);

    juce::ValueTree tree;
    Output output;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueTreeLogger)
};

} // namespace ostrel
