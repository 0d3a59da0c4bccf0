/*
 * Checks which audio device the controller opens, with which channels and buffer size, and what
 * error text it returns. Except for the last test, which uses JUCE's own ALSA type, the device
 * manager is filled with fake types whose device lists and defaults the test chooses. A test adds
 * types, sets the stored state and the system-device setting, builds the controller, calls
 * initialiseAudioDevice and reads the outcome back from the device manager and the model. Some
 * tests then change the setting, the defaults or the card list and expect a reopening. Parts of
 * that work arrive as messages, so those tests pump the message loop before they look.
 */
#include "AudioDeviceController.h"

#include <Vendrall/Appearance/XmlHelpers.h>
#include <Vendrall/Application/ControllerTestSupport.h>
#include <Vendrall/Engine/Engine.h>
#include <Vendrall/Engine/Playback/EngineImpl.h>
#include <Vendrall/Processors/FilePlayerProcessor.h>
#include <Vendrall/Engine/Playback/AudioDeviceTestSupport.h>
#include <Vendrall/Engine/SoundCardWatcher.h>

#include <gtest/gtest.h>

namespace ostrel::Vendrall
{
namespace
{
using testing::FakeAudioDeviceType;

// Compared in full with the text the controller returns, so the wording has to match to the
// character.
const juce::String sampleRateError = "The input and output devices don't share a common sample rate!";

struct AudioDeviceControllerTest : testing::ControllerTest
{
    // The stored set-up counts only with the system's devices off (they are on by default).
    AudioDeviceControllerTest() { settings().useSystemAudioDevices.set (false); }

    juce::AudioDeviceManager& deviceManager() { return application->getAudioDeviceManager(); }
    Model::Settings& settings() { return model().settings; }
    Model::EngineState& engineState() { return model().file.getEngineState(); }

    // Moving the unique_ptr hands ownership to the device manager but leaves the object where it
    // is, so the returned reference stays usable for changing defaults or unworkable pairs later.
    // The order of the calls matters where no type is asked for: the first type that has devices
    // wins.
    FakeAudioDeviceType& addType (const juce::String& name, juce::StringArray outputs,
                                  juce::StringArray inputs)
    {
        auto type = std::make_unique<FakeAudioDeviceType> (name, std::move (outputs), std::move (inputs));
        auto& reference = *type;
        deviceManager().addAudioDeviceType (std::move (type));
        return reference;
    }

    // Stores the text as raw UTF-8 bytes; getNumBytesAsUTF8 leaves out the terminating null, so
    // the controller's XML parser sees just the text.
    void storeState (const juce::String& text)
    {
        juce::MemoryBlock block;
        block.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
        settings().audioDeviceManagerState.set (XmlProperty{block});
    }

    // The application owns the controller; the tests keep a reference. From construction on the
    // controller listens to useSystemAudioDevices and opens the devices as soon as it turns true,
    // so a test that wants initialiseAudioDevice to do the first opening sets the value before
    // this call.
    AudioDeviceController& makeController()
    {
        return application->addController (std::make_unique<AudioDeviceController> (*application));
    }

    juce::String outputName() { return deviceManager().getAudioDeviceSetup().outputDeviceName; }
    juce::String inputName() { return deviceManager().getAudioDeviceSetup().inputDeviceName; }
};

TEST_F (AudioDeviceControllerTest, NoUsableStoredStateOpensTheDefaultsOfTheFirstTypeWithDevices)
{
    addType ("Empty", {}, {});
    addType ("Second", {"Out A", "Out B"}, {"In A"});
    auto& controller = makeController();

    // The last text is well-formed XML under another tag. It names the type Empty, so taking its
    // attributes at their word would point away from the expected Second.
    for (const char* stored : {"", "not xml at all <", "<OTHERSETUP deviceType=\"Empty\"/>"})
    {
        SCOPED_TRACE (stored);
        // Without this, the device left open by the previous round could satisfy the checks below.
        deviceManager().closeAudioDevice();
        storeState (stored);

        EXPECT_EQ (controller.initialiseAudioDevice(), "");
        EXPECT_EQ (deviceManager().getCurrentAudioDeviceType(), "Second");
        EXPECT_EQ (outputName(), "Out A");
        EXPECT_EQ (inputName(), "In A");
        auto* device = deviceManager().getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->getActiveInputChannels().countNumberOfSetBits(), 1);
        EXPECT_EQ (device->getActiveOutputChannels().countNumberOfSetBits(), 2);
    }
}

TEST_F (AudioDeviceControllerTest, AStoredSetUpIsRestored)
{
    addType ("First", {"Out A"}, {"In A"});
    addType ("Second", {"Out A", "Out B"}, {"In A", "In B"});
    // Type, output and input all differ from what the defaults would give (First, Out A, In A), so
    // a fall back to the defaults cannot pass for a restored set-up.
    storeState ("<DEVICESETUP deviceType=\"Second\" audioOutputDeviceName=\"Out B\" "
                "audioInputDeviceName=\"In B\" audioDeviceRate=\"44100.0\"/>");

    EXPECT_EQ (makeController().initialiseAudioDevice(), "");
    EXPECT_EQ (deviceManager().getCurrentAudioDeviceType(), "Second");
    EXPECT_EQ (outputName(), "Out B");
    EXPECT_EQ (inputName(), "In B");
}

TEST_F (AudioDeviceControllerTest, AStoredSetUpThatCannotOpenReportsItsErrorWithoutFallingBack)
{
    addType ("First", {"Out A"}, {"In A"});
    // No type lists an output called Gone. The controller tells the device manager not to select a
    // default on failure, so the error comes back and nothing is open.
    storeState ("<DEVICESETUP deviceType=\"First\" audioOutputDeviceName=\"Gone\"/>");

    EXPECT_NE (makeController().initialiseAudioDevice(), "");
    EXPECT_EQ (deviceManager().getCurrentAudioDevice(), nullptr);
}

TEST_F (AudioDeviceControllerTest, SystemModeOpensTheSystemDefaultsWhateverIsStored)
{
    auto& system = addType ("ALSA", {"hw:0", "Speakers"}, {"hw:1", "Mic"});
    addType ("Other", {"Out A"}, {"In A"});
    // Output index first, then input. Both defaults are the second entry of their list, so simply
    // taking the first device would fail the test.
    system.setDefaults (1, 1);
    storeState ("<DEVICESETUP deviceType=\"Other\" audioOutputDeviceName=\"Out A\" "
                "audioInputDeviceName=\"In A\"/>");
    settings().useSystemAudioDevices.set (true);

    EXPECT_EQ (makeController().initialiseAudioDevice(), "");
    EXPECT_EQ (deviceManager().getCurrentAudioDeviceType(), "ALSA");
    EXPECT_EQ (outputName(), "Speakers");
    EXPECT_EQ (inputName(), "Mic");
}

TEST_F (AudioDeviceControllerTest, AnInputThatCannotRunWithTheOutputIsReplacedByTheFirstThatCan)
{
    auto& system = addType ("ALSA", {"Speakers"}, {"Mic", "Line", "USB", "Spare"});
    settings().useSystemAudioDevices.set (true);
    auto& controller = makeController();

    struct Case
    {
        const char* name;
        std::vector<const char*> unworkableInputs;
        juce::String error;
        juce::String input;
    };
    // In the second case the default Mic fails, and the search then tries Mic, Line and USB in
    // list order and stops at USB; Spare would work too but is not reached. In the third the
    // search finds nothing, so the error of the first attempt is what the controller returns.
    const Case cases[] = {
        {"the default works", {}, "", "Mic"},
        {"the first that works, in list order", {"Mic", "Line"}, "", "USB"},
        {"none works", {"Mic", "Line", "USB", "Spare"}, sampleRateError, ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        deviceManager().closeAudioDevice();
        // One fake type serves all the cases, so the pairs refused in the previous round have to
        // go first.
        system.unworkable.clear();
        for (const char* input : c.unworkableInputs)
            system.unworkable.insert ({"Speakers", input});

        // Reopening stops a running playback and starts it again only if the device opened, so
        // playing beforehand lets each case check both outcomes.
        engineState().setPlayPosition (3.0);
        engineState().setPlaying (true);
        // Opening the defaults first fails too when the default input cannot run; only the result counts.
        EXPECT_EQ (controller.initialiseAudioDevice(), c.error);
        // The restart is posted as a message; before this pump playback is still stopped, even
        // after a successful opening.
        uitest::pump();

        EXPECT_EQ (engineState().isPlaying(), c.error.isEmpty());
        if (c.error.isEmpty())
        {
            ASSERT_NE (deviceManager().getCurrentAudioDevice(), nullptr);
            EXPECT_EQ (outputName(), "Speakers");
            EXPECT_EQ (inputName(), c.input);
        }
        else
        {
            EXPECT_EQ (deviceManager().getCurrentAudioDevice(), nullptr);
        }
        engineState().setPlaying (false);
    }
}

// Keeps the changes in order, because a stop followed by a restart leaves isPlaying as it was and
// could not be seen from the final value.
struct PlayingRecorder : Model::EngineState::Listener
{
    void playingChanged (bool isPlaying) override { changes.push_back (isPlaying); }
    std::vector<bool> changes;
};

TEST_F (AudioDeviceControllerTest, ASystemChangeWhilePlayingReopensAndResumesAtThePosition)
{
    auto& system = addType ("ALSA", {"Speakers", "Headphones"}, {"Mic"});
    settings().useSystemAudioDevices.set (true);
    auto& controller = makeController();
    ASSERT_EQ (controller.initialiseAudioDevice(), "");
    // The engine plays a range that holds the position.
    application->getEngine().createImplementation (*application);
    engineState().isLooping.set (true);
    engineState().loopBounds.set ({juce::RelativeTime (0.0), juce::RelativeTime (30.0)});
    uitest::pump();

    engineState().setPlayPosition (12.5);
    engineState().setPlaying (true);
    PlayingRecorder recorder;
    // Added after playback has started, so that start is not recorded. The recorder is a local
    // object and has to be removed again before it goes out of scope.
    engineState().addListener (&recorder);

    // The test does not call the controller here: it has to learn of the new default through its
    // device observer, stop, reopen on Headphones and post the restart, all within the pump.
    system.setDefaults (1, 0);
    uitest::pump (50);

    engineState().removeListener (&recorder);
    EXPECT_EQ (outputName(), "Headphones");
    // Exactly one stop and one start; another reopening after the restart would add a second pair.
    EXPECT_EQ (recorder.changes, (std::vector<bool>{false, true}));
    // The engine plays on from the position (the device is not run, so the play head stays there).
    const auto playHead = application->getEngine().getImpl()->engineProcessor.getFilePlayer().getPosition();
    ASSERT_TRUE (playHead.hasValue());
    EXPECT_DOUBLE_EQ (*playHead->getTimeInSeconds(), 12.5);
}

TEST_F (AudioDeviceControllerTest, TheSettingOnReopensOnTheSystemDefaultsAndOffKeepsTheDevice)
{
    addType ("ALSA", {"Speakers"}, {"Mic"});
    addType ("Other", {"Out A"}, {"In A"});
    storeState ("<DEVICESETUP deviceType=\"Other\" audioOutputDeviceName=\"Out A\" "
                "audioInputDeviceName=\"In A\"/>");
    auto& controller = makeController();
    ASSERT_EQ (controller.initialiseAudioDevice(), "");
    ASSERT_EQ (deviceManager().getCurrentAudioDeviceType(), "Other");

    // The listener runs inside set, so the new device is checked without pumping.
    settings().useSystemAudioDevices.set (true);
    EXPECT_EQ (deviceManager().getCurrentAudioDeviceType(), "ALSA");
    EXPECT_EQ (outputName(), "Speakers");

    // Comparing the device object as well as the type can also reveal a reopening on the same
    // device; the pump gives a posted one time to run.
    auto* open = deviceManager().getCurrentAudioDevice();
    settings().useSystemAudioDevices.set (false);
    uitest::pump();
    EXPECT_EQ (deviceManager().getCurrentAudioDevice(), open);
    EXPECT_EQ (deviceManager().getCurrentAudioDeviceType(), "ALSA");
}

TEST_F (AudioDeviceControllerTest, ACardChangeSeenByTheWatcherReopensTheSystemDefaults)
{
    juce::OwnedArray<juce::AudioIODeviceType> types;
    // The raw pointer is kept because the defaults are changed through it after the rescanning
    // type has taken this one's place in the array.
    auto* system = new FakeAudioDeviceType ("ALSA", {"Speakers", "USB Headset"}, {"Mic"});
    types.add (system);
    auto* rescanning = replaceAlsaTypeWithRescanningType (types);
    ASSERT_NE (rescanning, nullptr);
    // removeAndReturn gives up the array's ownership without deleting, which leaves the device
    // manager as the sole owner.
    deviceManager().addAudioDeviceType (std::unique_ptr<juce::AudioIODeviceType> (types.removeAndReturn (0)));

    settings().useSystemAudioDevices.set (true);
    auto& controller = makeController();
    ASSERT_EQ (controller.initialiseAudioDevice(), "");
    ASSERT_EQ (outputName(), "Speakers");
    uitest::pump(); // the opening's own change messages

    juce::String cards = " 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n";
    // The card list is captured by reference, so text appended to it later is what the next poll
    // reads.
    SoundCardWatcher watcher ([rescanning] { rescanning->rescan(); }, [&cards] { return cards; });

    // The headset becomes the system's default; the system's own type tells nobody.
    system->setDefaults (1, 0);
    // Shows that the new default alone moves nothing, so the switch to the headset further down is
    // owed to the watcher's rescan.
    uitest::pump();
    EXPECT_EQ (outputName(), "Speakers");

    cards += " 1 [Headset        ]: USB-Audio - USB Headset\n";
    watcher.poll();
    watcher.poll();
    EXPECT_TRUE (uitest::pumpUntil ([this] { return outputName() == "USB Headset"; }));
}

TEST_F (AudioDeviceControllerTest, TheSystemDevicesOpenOnTheNullDefaultDevice)
{
    // JUCE's own ALSA type over the null default device of the test's home folder.
    settings().useSystemAudioDevices.set (true);
    auto& controller = makeController();
    EXPECT_EQ (controller.initialiseAudioDevice(), "");
    EXPECT_EQ (deviceManager().getCurrentAudioDeviceType(), "ALSA");
    auto* device = deviceManager().getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_TRUE (device->isPlaying());
    EXPECT_EQ (device->getActiveOutputChannels().countNumberOfSetBits(), 2);
    // The program's own period where the user has chosen none: ALSA's default of 512 frames is heard
    // as a late start.
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 192);

    // A period the user chose stays, and so does the program's default on a first start.
    settings().useSystemAudioDevices.set (false);
    // With the system devices on, the controller asks for 192 frames whatever is stored, so the
    // stored 1024 can only count with the setting off.
    for (const auto& [stored, frames] :
         {std::pair<juce::String, int>{"<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"default\" "
                                       "audioDeviceBufferSize=\"1024\"/>",
                                       1024},
          {"", 192}})
    {
        SCOPED_TRACE (stored);
        // Makes each round open a device anew, so the buffer size read belongs to the state just
        // stored.
        deviceManager().closeAudioDevice();
        storeState (stored);
        EXPECT_EQ (controller.initialiseAudioDevice(), "");
        ASSERT_NE (deviceManager().getCurrentAudioDevice(), nullptr);
        EXPECT_EQ (deviceManager().getCurrentAudioDevice()->getCurrentBufferSizeSamples(), frames);
    }
}

} // namespace
} // namespace ostrel::Vendrall
