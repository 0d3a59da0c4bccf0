#pragma once

#include <Vendrall/Model/PropertyTypes.h>

#include <juce_data_structures/juce_data_structures.h>

namespace ostrel::Vendrall
{

/**
    One option of an enumeration stored as text, seen as a toggle: it reads true exactly when the stored
    value, read as the enumeration, is its option (an empty value or an unknown text reads as option 0).
    Writing true stores the option's stored form (option 0 of the settings' enumerations is an empty
    value); writing anything else changes nothing, so clicking the lit option leaves it lit. A change of
    the stored value reaches the source's users one message-loop turn later.

    One instance per option button, over the same stored value. Message thread only.
*/
template <typename Enum>
class EnumValueSource : public juce::Value::ValueSource, private juce::Value::Listener
{
public:
    EnumValueSource (const juce::Value& storedValue, Enum optionToShow)
        : source (storedValue), option (optionToShow)
    {
        source.addListener (this);
    }

    EnumValueSource (const juce::Value& storedValue, int optionToShow)
        : EnumValueSource (storedValue, static_cast<Enum> (optionToShow))
    {
    }

    ~EnumValueSource() override { source.removeListener (this); }

    juce::var getValue() const override { return Traits::fromVar (source.getValue()) == option; }

    void setValue (const juce::var& newValue) override
    {
        // Only a true boolean selects; numbers and texts that merely convert are not a choice.
        if (newValue.isBool() && static_cast<bool> (newValue))
            source.setValue (Traits::toVar (option));
    }

    Enum getOption() const noexcept { return option; }

    /** A value over a new source of this option. */
    static juce::Value makeValue (const juce::Value& storedValue, Enum option)
    {
        return juce::Value (new EnumValueSource (storedValue, option));
    }

private:
    using Traits = ModelPropertyTraits<Enum>;

    void valueChanged (juce::Value&) override { sendChangeMessage (false); }

    juce::Value source;
    const Enum option;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnumValueSource)
};

} // namespace ostrel::Vendrall
