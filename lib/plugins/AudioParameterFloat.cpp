/*
 * Holds a parameter's normalised value in an atomic and reports changes along two independent
 * paths. setValue stores the value, raises a flag for polling readers and triggers an asynchronous
 * update for listeners. Plain values are not stored but computed through the converter when asked
 * for.
 */
#include <plugins/AudioParameterFloat.h>

#include <limits>

namespace ostrel
{

// The initial value is computed with the converter, so converter must stay declared before
// normalisedValue in the class. The plain default is kept unclamped.
AudioParameterFloat::AudioParameterFloat (juce::String nameToUse, float defaultPlainValue,
                                          juce::String labelToUse, bool isAutomatable,
                                          std::unique_ptr<ValueConverter<float, float>> converterToUse,
                                          int numStepsToUse)
    : converter (std::move (converterToUse)), name (std::move (nameToUse)), label (std::move (labelToUse)),
      defaultValue (defaultPlainValue), automatable (isAutomatable), numSteps (numStepsToUse),
      normalisedValue (juce::jlimit (0.0f, 1.0f, toNormalised (defaultPlainValue)))
{
}

AudioParameterFloat::~AudioParameterFloat() = default;

void AudioParameterFloat::setValue (float newNormalisedValue)
{
    // Only a count above 1 ignores the call; otherwise the count goes back to 0. The count is read
    // first, so the usual call (nothing to ignore) writes nothing to it.
    if (ignoreCount.load (std::memory_order_relaxed) != 0)
    {
        // fetch_sub returns the count before the subtraction: after ignoreNextSetValues (3) two
        // calls see 3 and 2 and return, and the third sees 1 and applies.
        if (ignoreCount.fetch_sub (1) > 1)
            return;

        // A count at or below zero, left by a negative argument or by two threads racing for the
        // last step, would otherwise keep falling.
        ignoreCount.store (0);
    }

    const float clamped = juce::jlimit (0.0f, 1.0f, newNormalisedValue);
    if (normalisedValue.exchange (clamped, std::memory_order_acq_rel) == clamped)
        return;

    // Raised after the value is stored, so a reader that takes the flag finds this value or a
    // newer one.
    hasChanged.store (1, std::memory_order_release);
    triggerAsyncUpdate();
}

float AudioParameterFloat::getDefaultValue() const
{
    return juce::jlimit (0.0f, 1.0f, toNormalised (defaultValue));
}

int AudioParameterFloat::getNumSteps() const
{
    return numSteps != 0 ? numSteps : std::numeric_limits<int>::max();
}

juce::String AudioParameterFloat::getText (float value, int maximumStringLength) const
{
    juce::ignoreUnused (maximumStringLength);
    return juce::String (toPlain (value));
}

float AudioParameterFloat::getValueForText (const juce::String& text) const
{
    // Text without a leading number reads as plain 0. The result isn't clamped here; setValue does
    // that.
    return toNormalised (text.getFloatValue());
}

void AudioParameterFloat::setPlainValueNotifyingHost (float plainValue)
{
    // This goes through setValue, so a pending ignore count applies here too.
    setValueNotifyingHost (toNormalised (plainValue));
}

bool AudioParameterFloat::getChangedPlainValue (float& plainValue)
{
    int expected = 1;
    // The flag is cleared before the value is read. A change landing in between raises it again
    // and is reported once more rather than lost.
    if (!hasChanged.compare_exchange_strong (expected, 0))
        return false;

    plainValue = getPlainValue();
    return true;
}

bool AudioParameterFloat::getChangedValue (float& value)
{
    int expected = 1;
    // Both getters take the same flag, so a change taken by one is gone for the other.
    if (!hasChanged.compare_exchange_strong (expected, 0))
        return false;

    value = getValue();
    return true;
}

void AudioParameterFloat::addListener (Listener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    listeners.add (listener);
}

void AudioParameterFloat::removeListener (Listener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    listeners.remove (listener);
}

void AudioParameterFloat::handleAsyncUpdate()
{
    // Read once, so the listeners of one run get the same pair; values set and replaced before
    // this run are skipped.
    const float normalised = getValue();
    const float plain = toPlain (normalised);
    listeners.call ([this, normalised, plain] (Listener& l)
                    { l.parameterChanged (this, normalised, plain); });
}

} // namespace ostrel
