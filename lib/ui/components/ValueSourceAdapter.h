#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace ostrel
{

/**
    A read-only value source that shows another value through a conversion: a label bound to it
    displays a model property in a form of its own. Writes are dropped. A change of the source
    reaches the adapter's users one message-loop turn later, several changes before that turn as one
    notification, and only while some value that refers to the adapter has listeners.

    Message thread only. Lives as long as some juce::Value refers to it.
*/
class ValueSourceAdapter : public juce::Value::ValueSource, private juce::Value::Listener
{
public:
    using Converter = std::function<juce::var (const juce::var&)>;

    /** The converter is required; the adapter listens to (a value sharing the source of) source. */
    ValueSourceAdapter (const juce::Value& source, Converter converter);
    ~ValueSourceAdapter() override;

    juce::var getValue() const override;
    /** Does nothing: the adapter is read-only. */
    void setValue (const juce::var& newValue) override;

private:
    void valueChanged (juce::Value& value) override;

    // Destroyed in reverse order: the converter first, then the source, which stops listening.
    juce::Value source;
    Converter converter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueSourceAdapter)
};

/** A value over a new adapter of the source through the converter. */
juce::Value makeValueSourceAdapterValue (const juce::Value& source, ValueSourceAdapter::Converter converter);

} // namespace ostrel
