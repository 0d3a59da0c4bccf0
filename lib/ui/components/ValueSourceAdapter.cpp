/*
 * Shows another value through a conversion without caching: getValue converts the source's current
 * value on each read, and valueChanged passes on only the fact of a change, so listeners read
 * again to get the new one.
 */
#include "ValueSourceAdapter.h"

namespace ostrel
{

ValueSourceAdapter::ValueSourceAdapter (const juce::Value& sourceValue, Converter conversion)
    : source (sourceValue), converter (std::move (conversion))
{
    jassert (converter != nullptr);
    source.addListener (this);
}

ValueSourceAdapter::~ValueSourceAdapter()
{
    source.removeListener (this);
}

juce::var ValueSourceAdapter::getValue() const
{
    return converter != nullptr ? converter (source.getValue()) : juce::var();
}

void ValueSourceAdapter::setValue (const juce::var&) {}

void ValueSourceAdapter::valueChanged (juce::Value&)
{
    // Nobody to tell without listeners; with them, one posted notice covers every change before it.
    if (!valuesWithListeners.isEmpty())
        sendChangeMessage (false);
}

juce::Value makeValueSourceAdapterValue (const juce::Value& source, ValueSourceAdapter::Converter converter)
{
    // The value holds the adapter by reference count, so the last one referring to it deletes it.
    return juce::Value (new ValueSourceAdapter (source, std::move (converter)));
}

} // namespace ostrel
