#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cmath>

namespace ostrel
{

/** Whole-number bounds known at compile time; a value is clamped into [Minimum, Maximum]. */
template <int Minimum, int Maximum> struct RangeConstrainer
{
    static_assert (Minimum <= Maximum);
    static constexpr double minimum = Minimum;
    static constexpr double maximum = Maximum;

    /** Not-a-number (a stored text that is no number reads as 0, but a stored NaN stays NaN) counts as the
        minimum, so a slider never gets a position it cannot draw. */
    static double constrain (double value) noexcept
    {
        return std::isnan (value) ? minimum : juce::jlimit (minimum, maximum, value);
    }
};

/**
    A value seen through a clamp: reading gives the source as a number within the constrainer's bounds,
    writing stores the clamped number. A slider bound to it never sees a stored value outside its range,
    and the stored value is rewritten only when someone writes. A change of the source reaches the users at
    once (a pending asynchronous notification is dropped), the last registered first.

    Message thread only. Lives as long as some juce::Value refers to it.
*/
template <typename ValueType, typename Constrainer>
class ConstrainedValueSource : public juce::Value::ValueSource, private juce::Value::Listener
{
public:
    explicit ConstrainedValueSource (const juce::Value& value) : source (value) { source.addListener (this); }
    ~ConstrainedValueSource() override { source.removeListener (this); }

    juce::var getValue() const override
    {
        return static_cast<ValueType> (Constrainer::constrain (static_cast<double> (source.getValue())));
    }

    void setValue (const juce::var& newValue) override
    {
        source.setValue (static_cast<ValueType> (Constrainer::constrain (static_cast<double> (newValue))));
    }

    /** A value over a new source clamping the given one. */
    static juce::Value makeValue (const juce::Value& value)
    {
        return juce::Value (new ConstrainedValueSource (value));
    }

private:
    void valueChanged (juce::Value&) override { sendChangeMessage (true); }

    juce::Value source;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConstrainedValueSource)
};

} // namespace ostrel
