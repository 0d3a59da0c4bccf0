/*
 * Keeps one plain float in two places: an atomic word with the latest value and a pending flag,
 * and a holder behind a spin lock. Setting a value stores it in the word as pending and announces
 * it; committing copies it into the holder and clears the flag, and updating from the holder goes
 * the other way. Reads prefer the pending value and fall back on the holder. The host face
 * converts between plain and normalised values and forwards to its owner, except while the gesture
 * flag holds its values back.
 */
#include <plugins/PluginParameter.h>

#include <plugins/ValueComparison.h>

#include <cstring>

namespace ostrel
{

//==============================================================================
PluginParameter::InternalAudioProcessorParameter::InternalAudioProcessorParameter (
    PluginParameter& ownerToUse)
    : owner (&ownerToUse)
{
}

float PluginParameter::InternalAudioProcessorParameter::getValue() const
{
    return owner->scale.normalise (owner->getValue());
}

void PluginParameter::InternalAudioProcessorParameter::setValue (float normalisedValue)
{
    // Without this, the call that announceChange makes through the host face would come back as a
    // new value, rounded by the trip through the scale.
    if (owner->inGesture)
        return;

    owner->setValue (owner->scale.denormalise (normalisedValue));
}

float PluginParameter::InternalAudioProcessorParameter::getDefaultValue() const
{
    return owner->scale.normalise (owner->defaultValue);
}

juce::String PluginParameter::InternalAudioProcessorParameter::getName (int maximumStringLength) const
{
    return owner->name.substring (0, maximumStringLength);
}

float PluginParameter::InternalAudioProcessorParameter::getValueForText (const juce::String& text) const
{
    return owner->getValueForText (text);
}

bool PluginParameter::InternalAudioProcessorParameter::isAutomatable() const
{
    return owner->automatable;
}

//==============================================================================
PluginParameter::ScopedChangeGesture::ScopedChangeGesture (PluginParameter& parameterToChange)
    : parameter (parameterToChange)
{
    // Set before the host hears of the gesture and cleared after it hears of the end, so a value
    // the host sends from within either callback is ignored too.
    parameter.inGesture = true;
    if (parameter.automatable)
        parameter.hostParameter->beginChangeGesture();
}

PluginParameter::ScopedChangeGesture::~ScopedChangeGesture()
{
    if (parameter.automatable)
        parameter.hostParameter->endChangeGesture();
    parameter.inGesture = false;
}

//==============================================================================
PluginParameter::PluginParameter (juce::String nameToUse, std::unique_ptr<AbstractValue<float>> holder,
                                  float defaultValueToUse, ScaleDescription scaleToUse, bool isAutomatable)
    : name (std::move (nameToUse)), defaultValue (defaultValueToUse),
      currentValue (pack (defaultValueToUse, false)), scale (std::move (scaleToUse)),
      automatable (isAutomatable), hostParameter (std::make_unique<InternalAudioProcessorParameter> (*this))
{
    // The starting 0 does not last: the default overwrites it, as it does whatever a given holder
    // contained, so holder and current value agree with nothing pending.
    valueHolder = holder != nullptr ? std::move (holder) : std::make_unique<SimpleValue<float>> (0.0f);
    valueHolder->set (defaultValue);
}

PluginParameter::~PluginParameter() = default;

std::uint64_t PluginParameter::pack (float value, bool pending)
{
    std::uint32_t bits;
    // The low half holds the float's bits and bit 32 the flag: -6.0f is 0xC0C00000, so it packs to
    // 0x1C0C00000 when pending. A cast would convert the number instead of keeping its bits.
    std::memcpy (&bits, &value, sizeof (bits));
    return (static_cast<std::uint64_t> (pending ? 1 : 0) << 32) | bits;
}

float PluginParameter::valueOf (std::uint64_t state)
{
    const auto bits = static_cast<std::uint32_t> (state);
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

float PluginParameter::readHolder() const
{
    const juce::SpinLock::ScopedLockType lock (holderLock);
    return valueHolder->get();
}

float PluginParameter::getValue() const
{
    const auto state = currentValue.load();
    // With nothing pending the holder is asked anew, so a change made to it elsewhere shows here
    // before updateFromValueHolder has run.
    return isPending (state) ? valueOf (state) : readHolder();
}

bool PluginParameter::getPendingValue (float& value) const
{
    // One load serves both results, so value and flag belong to the same moment.
    const auto state = currentValue.load();
    value = valueOf (state);
    return isPending (state);
}

void PluginParameter::setValue (float plainValue)
{
    if (detail::sameToThreeDecimals (plainValue, valueOf (currentValue.load())))
        return;

    // Stored before the announcement, so that a listener called back reads the new value.
    currentValue = pack (plainValue, true);
    announceChange (plainValue);
}

void PluginParameter::announceChange (float plainValue)
{
    if (!observed)
        triggerAsyncUpdate();

    // The host face's own setValue is called as well and ignores the value, being in a gesture.
    if (automatable && inGesture)
        hostParameter->setValueNotifyingHost (scale.normalise (plainValue));
}

void PluginParameter::updateFromValueHolder (bool notify)
{
    const float held = readHolder();
    if (detail::sameToThreeDecimals (held, valueOf (currentValue.load())))
        return;

    // Not pending, since the holder already has this value; a pending value that differs from it
    // is dropped.
    currentValue = pack (held, false);
    if (notify)
        announceChange (held);
}

void PluginParameter::commitPendingValue()
{
    // If 3 is loaded here and 4 is set while the holder is being written, the holder gets 3, the
    // exchange at the end fails because the word has changed, and 4 waits for the next commit.
    auto state = currentValue.load();
    if (!isPending (state))
        return;

    {
        const juce::SpinLock::ScopedLockType lock (holderLock);
        valueHolder->set (valueOf (state));
    }

    // A value set meanwhile stays pending; it is newer than the one written.
    currentValue.compare_exchange_strong (state, pack (valueOf (state), false));
}

void PluginParameter::setValueHolder (std::unique_ptr<AbstractValue<float>> newHolder)
{
    if (newHolder == nullptr)
        newHolder = std::make_unique<SimpleValue<float>> (0.0f);

    // Declared outside the locked block so that the old holder is destroyed after the lock is
    // released. A pending value is left alone here and goes into the new holder at the next
    // commit.
    std::unique_ptr<AbstractValue<float>> oldHolder;
    {
        const juce::SpinLock::ScopedLockType lock (holderLock);
        const float value = valueHolder != nullptr ? valueHolder->get() : defaultValue;
        oldHolder = std::exchange (valueHolder, std::move (newHolder));
        valueHolder->set (value);
    }
}

void PluginParameter::addListener (Listener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    listeners.add (listener);
    listeners.call ([this] (Listener& l) { l.parameterChanged (this); });
}

void PluginParameter::removeListener (Listener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    listeners.remove (listener);
}

void PluginParameter::handleAsyncUpdate()
{
    listeners.call ([this] (Listener& l) { l.parameterChanged (this); });
}

} // namespace ostrel
