/*
 * Polls a text list of sound cards and runs a callback once a changed list has settled;
 * separately, wraps a device type so that a new scan can be announced to its listeners. The two
 * are not connected here: the callback decides what a change leads to.
 */
#include "SoundCardWatcher.h"

#include <Vendrall/Engine/JoiningAudioDevice.h>

namespace ostrel::Vendrall
{

// The base class is initialised before the member, so the name is read before the pointer is moved
// away.
RescanningDeviceType::RescanningDeviceType (std::unique_ptr<juce::AudioIODeviceType> wrappedType)
    : juce::AudioIODeviceType (wrappedType->getTypeName()), wrapped (std::move (wrappedType))
{
}

void RescanningDeviceType::rescan()
{
    wrapped->scanForDevices();
    // Comes after the scan, so listeners that ask for names now get the new list.
    callDeviceChangeListeners();
}

void RescanningDeviceType::scanForDevices()
{
    wrapped->scanForDevices();
}

juce::StringArray RescanningDeviceType::getDeviceNames (bool wantInputNames) const
{
    return wrapped->getDeviceNames (wantInputNames);
}

int RescanningDeviceType::getDefaultDeviceIndex (bool forInput) const
{
    return wrapped->getDefaultDeviceIndex (forInput);
}

int RescanningDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    // The wrapped type knows its own devices only.
    if (auto* joining = dynamic_cast<JoiningAudioDevice*> (device))
        device = &joining->getWrappedDevice();
    return wrapped->getIndexOfDevice (device, asInput);
}

bool RescanningDeviceType::hasSeparateInputsAndOutputs() const
{
    return wrapped->hasSeparateInputsAndOutputs();
}

juce::AudioIODevice* RescanningDeviceType::createDevice (const juce::String& outputDeviceName,
                                                         const juce::String& inputDeviceName)
{
    std::unique_ptr<juce::AudioIODevice> device (wrapped->createDevice (outputDeviceName, inputDeviceName));
    // The wrapper takes ownership of the device and the caller owns the wrapper; a null device is
    // passed on as null.
    return device != nullptr ? new JoiningAudioDevice (std::move (device)) : nullptr;
}

// The first read relies on readCards being declared before reportedList.
SoundCardWatcher::SoundCardWatcher (std::function<void()> onCardsChanged, CardListReader reader)
    : action (std::move (onCardsChanged)), readCards (std::move (reader)), reportedList (readCards())
{
}

SoundCardWatcher::~SoundCardWatcher()
{
    stopTimer();
}

void SoundCardWatcher::start()
{
    startTimer (pollIntervalMs);
}

void SoundCardWatcher::poll()
{
    const auto list = readCards();
    if (list == reportedList)
    {
        changePending = false; // a card that came and went before it settled changed nothing
        return;
    }

    // With A reported, the reads B, C, C act only on the second C, because a differing read
    // restarts the wait.
    if (!changePending || list != pendingList)
    {
        changePending = true;
        pendingList = list;
        return;
    }

    changePending = false;
    // Stored before the action runs, so a poll made from inside it compares with the new list.
    reportedList = list;
    if (action)
        action();
}

juce::String SoundCardWatcher::readKernelCardList()
{
    return juce::File ("/proc/asound/cards").loadFileAsString();
}

RescanningDeviceType* replaceAlsaTypeWithRescanningType (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    for (int i = 0; i < types.size(); ++i)
    {
        if (types[i]->getTypeName() != "ALSA")
            continue;

        // Ownership leaves the array without deleting the type, and the replacement goes in at the
        // same index, which keeps the order. The array owns the returned pointer.
        std::unique_ptr<juce::AudioIODeviceType> alsa (types.removeAndReturn (i));
        auto* replacement = new RescanningDeviceType (std::move (alsa));
        types.insert (i, replacement);
        return replacement;
    }
    return nullptr;
}

} // namespace ostrel::Vendrall
