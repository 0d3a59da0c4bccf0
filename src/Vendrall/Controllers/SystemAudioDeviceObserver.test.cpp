/*
 * Drives the observer with a fake device type whose default indices the tests set, then pumps the
 * message loop and checks the letters in a shared log. The fixture opens the device manager and
 * pumps once before a test creates its observer, so that the set-up itself is not reported. The
 * tests cover name lookup, notification order, a switched type, removal during a call and
 * destruction with a call pending.
 */
#include "SystemAudioDeviceObserver.h"

#include <Vendrall/Engine/Playback/AudioDeviceTestSupport.h>
#include <ui/testing/UiTestSupport.h>

#include <gtest/gtest.h>

namespace ostrel::Vendrall
{
namespace
{
using testing::FakeAudioDeviceType;

// Instances share one log, so the order of its letters is the order of the calls.
struct RecordingListener : SystemAudioDeviceObserver::Listener
{
    RecordingListener (std::vector<char>& logToUse, char nameToUse) : log (logToUse), name (nameToUse) {}
    void systemAudioDevicesChanged() override { log.push_back (name); }
    std::vector<char>& log;
    const char name;
};

struct SystemAudioDeviceObserverTest : uitest::GuiTest
{
    juce::AudioDeviceManager deviceManager;
    FakeAudioDeviceType* type = nullptr;
    // Declared before the listeners, which are constructed with a reference to it.
    std::vector<char> log;
    RecordingListener a{log, 'A'}, b{log, 'B'};

    SystemAudioDeviceObserverTest()
    {
        auto fake = std::make_unique<FakeAudioDeviceType> (
            "Fake", juce::StringArray ("Speakers", "Headphones"), juce::StringArray ("Mic", "Line"));
        // The manager takes ownership in the next statement; this pointer lets the tests change
        // the defaults afterwards.
        type = fake.get();
        deviceManager.addAudioDeviceType (std::move (fake));
        EXPECT_EQ (deviceManager.initialise (1, 2, nullptr, false), "");
        uitest::pump();
    }
};

TEST_F (SystemAudioDeviceObserverTest, DefaultNamesFollowTheCurrentType)
{
    SystemAudioDeviceObserver observer (deviceManager);
    EXPECT_EQ (observer.getDefaultDeviceName (true), "Speakers");
    EXPECT_EQ (observer.getDefaultDeviceName (false), "Mic");

    type->setDefaults (1, 1);
    EXPECT_EQ (observer.getDefaultDeviceName (true), "Headphones");
    EXPECT_EQ (observer.getDefaultDeviceName (false), "Line");

    // Index 5 lies past the two outputs and -1 before the inputs, so both lookups give empty text.
    type->setDefaults (5, -1); // outside the lists
    EXPECT_EQ (observer.getDefaultDeviceName (true), "");
    EXPECT_EQ (observer.getDefaultDeviceName (false), "");
}

TEST_F (SystemAudioDeviceObserverTest, OnlyAChangedDefaultNotifiesNewestListenerFirst)
{
    SystemAudioDeviceObserver observer (deviceManager);
    // Registered first, so A is expected last: adding it again below neither doubles the call nor
    // moves it to the front.
    observer.addListener (&a);
    observer.addListener (&b);
    observer.addListener (&a); // once only
    observer.addListener (nullptr);

    // A new buffer size changes the set-up but not the defaults.
    auto setup = deviceManager.getAudioDeviceSetup();
    setup.bufferSize = 256;
    deviceManager.setAudioDeviceSetup (setup, true);
    uitest::pump();
    EXPECT_TRUE (log.empty());

    type->setDefaults (1, 0);
    uitest::pump();
    EXPECT_EQ (log, (std::vector<char>{'B', 'A'}));

    // A further change message without a difference notifies nobody.
    log.clear();
    deviceManager.sendChangeMessage();
    uitest::pump();
    EXPECT_TRUE (log.empty());

    observer.removeListener (&b);
    RecordingListener stranger{log, 'S'};
    observer.removeListener (&stranger);
    // Input and output change together, from 1, 0 to 0, 1, yet one letter is expected.
    type->setDefaults (0, 1);
    uitest::pump();
    EXPECT_EQ (log, (std::vector<char>{'A'}));
}

TEST_F (SystemAudioDeviceObserverTest, SwitchingTheTypeNotifies)
{
    // Same device names as the first type, so only the type's name differs.
    deviceManager.addAudioDeviceType (std::make_unique<FakeAudioDeviceType> (
        "Other", juce::StringArray ("Speakers", "Headphones"), juce::StringArray ("Mic", "Line")));
    SystemAudioDeviceObserver observer (deviceManager);
    observer.addListener (&a);

    deviceManager.setCurrentAudioDeviceType ("Other", true);
    uitest::pump();
    EXPECT_EQ (log, (std::vector<char>{'A'}));
}

TEST_F (SystemAudioDeviceObserverTest, AListenerRemovedDuringANotificationIsNotCalled)
{
    SystemAudioDeviceObserver observer (deviceManager);
    struct Remover : SystemAudioDeviceObserver::Listener
    {
        Remover (SystemAudioDeviceObserver& o, SystemAudioDeviceObserver::Listener& v, std::vector<char>& l)
            : observer (o), victim (v), log (l)
        {
        }
        void systemAudioDevicesChanged() override
        {
            log.push_back ('R');
            observer.removeListener (&victim);
            observer.removeListener (this);
        }
        SystemAudioDeviceObserver& observer;
        SystemAudioDeviceObserver::Listener& victim;
        std::vector<char>& log;
    } remover{observer, a, log};

    observer.addListener (&a);
    observer.addListener (&b);
    observer.addListener (&remover); // newest, so called first
    // The remover takes A out before its turn and then itself; B, which stands between them, must
    // still be called.
    type->setDefaults (1, 0);
    uitest::pump();
    EXPECT_EQ (log, (std::vector<char>{'R', 'B'}));

    // Neither A nor the remover is registered any more, so the next change reaches B alone.
    log.clear();
    type->setDefaults (0, 0);
    uitest::pump();
    EXPECT_EQ (log, (std::vector<char>{'B'}));
}

TEST_F (SystemAudioDeviceObserverTest, ANotificationStillQueuedWhenTheObserverGoesIsDropped)
{
    {
        SystemAudioDeviceObserver observer (deviceManager);
        observer.addListener (&a);
        type->setDefaults (1, 0);
        // Run before the scope ends: otherwise the destructor would unregister from the manager
        // first and no notification would be queued to drop.
        deviceManager.dispatchPendingMessages(); // the change message, which queues the notification
    }
    uitest::pump();
    EXPECT_TRUE (log.empty());
}

} // namespace
} // namespace ostrel::Vendrall
