#pragma once

#include <model/ListenerArray.h>
#include <model/SaveAndCancelableValue.h>
#include <plugins/ScaleDescription.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace ostrel
{

/**
    A reference-counted parameter of an audio processor: a plain value kept in a value holder, mapped
    to 0..1 through its scale for the host face (a juce::AudioProcessorParameter).

    A value set from anywhere (the host face, the editor) is held as the pending current value until it
    is committed into the holder; a change smaller than the third decimal is no change. Listeners hear
    of changes asynchronously on the message thread, newest first - or, while the parameter observer
    thread watches the parameter, when that thread notices the change.

    Threads: setValue, getValue, commitPendingValue and the host face may be called from any thread;
    the listener functions, updateFromValueHolder and setValueHolder belong to the message thread.
*/
class PluginParameter : public juce::ReferenceCountedObject, public juce::AsyncUpdater
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<PluginParameter>;

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void parameterChanged (PluginParameter* parameter) = 0;
    };

    /** The face handed to a host: values normalised through the parameter's scale. */
    class InternalAudioProcessorParameter : public juce::AudioProcessorParameter
    {
    public:
        explicit InternalAudioProcessorParameter (PluginParameter& owner);

        float getValue() const override;
        /** Ignored during a change gesture; otherwise sets the denormalised value. */
        void setValue (float normalisedValue) override;
        float getDefaultValue() const override;
        juce::String getName (int maximumStringLength) const override;
        juce::String getLabel() const override { return {}; }
        /** The text's plain value, not normalised. */
        float getValueForText (const juce::String& text) const override;
        bool isAutomatable() const override;

    private:
        PluginParameter* owner;

        JUCE_DECLARE_NON_COPYABLE (InternalAudioProcessorParameter)
    };

    /** Marks a change gesture for its lifetime: host values are ignored meanwhile, and an automatable
        parameter tells the host where the gesture begins and ends. */
    class ScopedChangeGesture
    {
    public:
        explicit ScopedChangeGesture (PluginParameter& parameterToChange);
        ~ScopedChangeGesture();

    private:
        PluginParameter& parameter;

        JUCE_DECLARE_NON_COPYABLE (ScopedChangeGesture)
    };

    /** Without a holder the value lives in a SimpleValue; the default is written into the holder. */
    PluginParameter (juce::String name, std::unique_ptr<AbstractValue<float>> valueHolder, float defaultValue,
                     ScaleDescription scale, bool isAutomatable);
    ~PluginParameter() override;

    const juce::String& getName() const { return name; }
    juce::String getLabel() const { return {}; }
    ScaleDescription getScale() const { return scale; }

    /** The pending value while there is one, else the holder's value. */
    float getValue() const;

    /** Takes the value as pending unless it equals the current one to the third decimal; then notifies
        the listeners (unless observed) and, during a gesture of an automatable parameter, the host. */
    void setValue (float plainValue);

    /** Takes the holder's value when it differs to the third decimal (nothing is pending then); with
        `notify`, a change is announced as setValue announces it. */
    void updateFromValueHolder (bool notify);

    /** Writes a pending value into the holder. */
    void commitPendingValue();

    /** The current value, and whether it is pending. */
    bool getPendingValue (float& value) const;

    /** Moves the old holder's value into the new holder (a SimpleValue when none is given). */
    void setValueHolder (std::unique_ptr<AbstractValue<float>> newHolder);

    float getValueForText (const juce::String& text) const { return text.getFloatValue(); }

    /** Adds a listener once, then tells every listener at once. */
    void addListener (Listener* listener);
    /** Safe while the listeners are being called. */
    void removeListener (Listener* listener);

    juce::AudioProcessorParameter& getHostParameter() { return *hostParameter; }

    /** Whether the parameter observer thread watches the parameter. */
    bool isObserved() const { return observed.load(); }

    void handleAsyncUpdate() override;

private:
    friend class PlugParameterChangeAndNotifyThread;
    void setObserved (bool shouldBeObserved) { observed = shouldBeObserved; }

    /** The current value and whether it is pending travel together in one atomic word, so that a value
        set on one thread while another commits is never lost. */
    static std::uint64_t pack (float value, bool pending);
    static float valueOf (std::uint64_t state);
    static bool isPending (std::uint64_t state) { return (state >> 32) != 0; }

    float readHolder() const;
    void announceChange (float plainValue);

    detail::ListenerArray<Listener> listeners;
    juce::String name;
    std::unique_ptr<AbstractValue<float>> valueHolder;
    float defaultValue;
    std::atomic<std::uint64_t> currentValue; // with the pending flag, see pack()
    ScaleDescription scale;
    std::atomic<bool> inGesture{false};
    std::atomic<bool> observed{false};
    bool automatable;
    std::unique_ptr<InternalAudioProcessorParameter> hostParameter;

    // The holder may be read by the observer thread and a host while the message thread replaces or
    // writes it; the sections are a read or a write of one float.
    mutable juce::SpinLock holderLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginParameter)
};

} // namespace ostrel
