/*
 * Listens to a value tree and reports each change as a line of text. Registration lasts from
 * constructor to destructor; in between, the callbacks build a message from getPath and, for
 * properties, valueToText, then pass it to log, which adds the time stamp and chooses the
 * destination.
 */
#include "ValueTreeLogger.h"

namespace ostrel
{

ValueTreeLogger::ValueTreeLogger (juce::ValueTree t, Output o) : tree (t), output (std::move (o))
{
    // JUCE ties a listener to the ValueTree object it was added to, not to the shared data, so the
    // member is registered and not the parameter, which dies with this call.
    tree.addListener (this);
}

ValueTreeLogger::~ValueTreeLogger()
{
    tree.removeListener (this);
}

juce::String ValueTreeLogger::formatTimeStamp (juce::Time time)
{
    return "[" + time.formatted ("%H:%M:%S.") + juce::String (time.getMilliseconds()) + "] ";
}

juce::String ValueTreeLogger::getPath (const juce::ValueTree& node, const juce::ValueTree& givenParent,
                                       int index)
{
    // A removed child no longer knows its parent, so the removal callback has to supply it.
    const auto parent = givenParent.isValid() ? givenParent : node.getParent();
    if (!parent.isValid())
        return node.getType().toString();

    auto path = parent.getType().toString() + "/" + node.getType().toString();

    // A removed node is no longer among the parent's children but still counts as one of its kind.
    int sameType = parent.indexOf (node) < 0 ? 1 : 0;
    for (const auto& sibling : parent)
        sameType += sibling.hasType (node.getType()) ? 1 : 0;

    // The index counts all children, not just those of this type. For a removed node indexOf would
    // give -1, hence the passed index: when an S leaves index 4 and one S remains, the count is 1
    // + 1 and the path ends in "S[4]".
    if (sameType >= 2)
        path << "[" << (index >= 0 ? index : parent.indexOf (node)) << "]";
    return path;
}

juce::String ValueTreeLogger::valueToText (const juce::var& value)
{
    if (value.isBinaryData())
        return "[" + juce::String ((juce::int64)value.getBinaryData()->getSize()) + " bytes]";
    if (value.isVoid())
        return "[void]";
    if (value.isUndefined())
        return "[undefined]";
    if (const auto* array = value.getArray())
    {
        juce::StringArray items;
        // Recursion applies the same rules to nested arrays and void elements.
        for (const auto& element : *array)
            items.add (valueToText (element));
        return "[" + items.joinIntoString (", ") + "]";
    }
    if (value.isDouble())
        return juce::String (static_cast<double> (value), 3);
    return value.toString();
}

void ValueTreeLogger::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property)
{
    // Removing a property also arrives here; its value then reads as void and is logged as
    // "[void]".
    log (getPath (changed) + "::" + property.toString() + " = " +
         valueToText (changed.getProperty (property)));
}

void ValueTreeLogger::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    log ("added: " + getPath (child, parent));
}

void ValueTreeLogger::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index)
{
    log ("removed: " + getPath (child, parent, index));
}

void ValueTreeLogger::valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex)
{
    log ("child order changed: " + getPath (parent) + "/[" + juce::String (oldIndex) + " -> " +
         juce::String (newIndex) + "]");
}

void ValueTreeLogger::valueTreeParentChanged (juce::ValueTree& changed)
{
    log ("parent changed: " + getPath (changed));
}

void ValueTreeLogger::log (const juce::String& message)
{
    const auto line = formatTimeStamp (juce::Time::getCurrentTime()) + message;
    // Calling an empty std::function would throw, so it is tested first.
    if (output)
        output (line);
    else
        juce::Logger::outputDebugString (line);
}

} // namespace ostrel
