#pragma once

#include <model/ListenerArray.h>
#include <model/ValueConverter.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace ostrel
{

/**
    A float parameter that any thread may set without a lock or an allocation: the normalised value
    (always 0..1) is swapped in atomically, a change raises a flag and an asynchronous update, and the
    listeners hear of it on the message thread, newest first. The converter maps normalised values to
    plain ones (convert) and back (convertBack).

    A reader that polls instead of listening takes each change once with getChangedValue or
    getChangedPlainValue. ignoreNextSetValues (n) makes the next n - 1 calls of setValue do nothing,
    e.g. the echoes of a value the reader has just sent to the host itself.
*/
class AudioParameterFloat : public juce::AudioProcessorParameter, public juce::AsyncUpdater
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void parameterChanged (AudioParameterFloat* parameter, float normalisedValue,
                                       float plainValue) = 0;
    };

    /** numSteps 0 is a continuous parameter. */
    AudioParameterFloat (juce::String name, float defaultPlainValue, juce::String label, bool isAutomatable,
                         std::unique_ptr<ValueConverter<float, float>> converter, int numSteps);
    ~AudioParameterFloat() override;

    float getValue() const override { return normalisedValue.load (std::memory_order_acquire); }
    void setValue (float newNormalisedValue) override;
    float getDefaultValue() const override;
    juce::String getName (int maximumStringLength) const override
    {
        return name.substring (0, maximumStringLength);
    }
    juce::String getLabel() const override { return label; }
    /** 2147483647 for a continuous parameter. */
    int getNumSteps() const override;
    /** The plain value in the framework's default float format. */
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    /** The normalised value of the text's plain value. */
    float getValueForText (const juce::String& text) const override;
    bool isAutomatable() const override { return automatable; }

    float getPlainValue() const { return toPlain (getValue()); }
    float getMinimum() const { return toPlain (0.0f); }
    float getMaximum() const { return toPlain (1.0f); }

    /** Sets the value and tells the host's listeners. */
    void setPlainValueNotifyingHost (float plainValue);

    /** The plain value, once per change: true when the value changed since the last call. */
    bool getChangedPlainValue (float& plainValue);
    /** The normalised value, once per change. */
    bool getChangedValue (float& value);

    /** The next count - 1 calls of setValue are ignored. */
    void ignoreNextSetValues (int count) { ignoreCount.store (count); }

    /** Calls the listeners again (asynchronously) with the current value. */
    void triggerUpdate() { triggerAsyncUpdate(); }

    using juce::AudioProcessorParameter::addListener;
    using juce::AudioProcessorParameter::removeListener;
    /** Message thread; a listener already there is not added again. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    void handleAsyncUpdate() override;

private:
    float toPlain (float normalised) const { return converter.convert (normalised, 0.0f); }
    float toNormalised (float plain) const { return converter.convertBack (plain, 0.0f); }

    ValueConverterWithDefault<float, float> converter;
    juce::String name;
    juce::String label;
    float defaultValue;
    bool automatable;
    int numSteps;
    std::atomic<float> normalisedValue;
    detail::ListenerArray<Listener> listeners;
    std::atomic<int> hasChanged{1};
    std::atomic<int> ignoreCount{0};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioParameterFloat)
};

} // namespace ostrel
