/*
 * Drives the audio settings group in a real window against device types with scripted behaviour,
 * and once against the system's ALSA type. A test adds its types, opens the default devices, then
 * builds the group, in that order because the group lists the types only while it is constructed.
 * Choices are made in the boxes with synchronous notification, and the results are read from the
 * device manager, the boxes and the recorded messages. Visibility updates and device manager
 * broadcasts are posted, so tests serve the message queue before they check what depends on them.
 */
#include "AudioSettings.h"
#include "AudioSettingsTestSupport.h"
#include "Page.h"

#include <Vendrall/Controllers/EngineStateController.h>
#include <Vendrall/Controllers/ViewStateController.h>
#include <Vendrall/Engine/JoiningAudioDeviceTestSupport.h>

namespace
{
using namespace ostrel;
using namespace ostrel::Vendrall;
using namespace ostrel::Vendrall::Features::Preferences;
using Vendrall::testing::ConfigurableDeviceType;
using Vendrall::testing::DeviceOffer;

/** The group in a real window, sized to its content height whenever it says its layout changed. */
struct AudioGroup : Vendrall::testing::AudioGroupTest
{
    AudioGroup() { openWindow(); }

    // Destroys the group while the base fixture's application and window still exist.
    ~AudioGroup() override { group = nullptr; }

    // Call after the device types are added. The callback is set before the queue is served, so
    // the update posted by the constructor already reaches it.
    AudioSettings& makeGroup()
    {
        group = std::make_unique<AudioSettings> (*application);
        group->onLayoutChanged = [this]
        {
            ++layoutChanges;
            // Setting the bounds runs the group's resized, which does not call onLayoutChanged, so
            // this cannot loop.
            group->setBounds (10, 10, 670, group->getContentHeight());
        };
        group->setBounds (10, 10, 670, group->getContentHeight());
        window().getContentComponent()->addAndMakeVisible (*group);
        modeltest::serveQueuedMessages();
        return *group;
    }

    ConfigurableDeviceType& addStandardType (DeviceOffer offer = {})
    {
        auto& type = addType (std::make_unique<ConfigurableDeviceType> (
            "Test", juce::StringArray ("Main", "Spare", "Busy"), juce::StringArray ("Mic", "Line")));
        type.offer = offer;
        type.refusing = {"Busy"};
        type.withControlPanel = {"Spare"};
        return type;
    }

    /** Chooses the item with this id as a user does: the box reports the change at once. */
    static void choose (juce::ComboBox& box, int id) { box.setSelectedId (id, juce::sendNotificationSync); }

    // Joins text and id, as in "44100 Hz#1", so one comparison checks the names, their order and
    // their ids.
    static juce::StringArray itemTexts (const juce::ComboBox& box)
    {
        juce::StringArray texts;
        for (int i = 0; i < box.getNumItems(); ++i)
            texts.add (box.getItemText (i) + "#" + juce::String (box.getItemId (i)));
        return texts;
    }

    // One flag per item in list order, looked up by the item's own id rather than by its position.
    static std::vector<bool> enabledItems (juce::ComboBox& box)
    {
        std::vector<bool> enabled;
        for (int i = 0; i < box.getNumItems(); ++i)
            enabled.push_back (box.isItemEnabled (box.getItemId (i)));
        return enabled;
    }

    static int shownRows (AudioSettings& g)
    {
        int shown = 0;
        for (auto* row : g.getChildren())
            shown += row->isVisible() ? 1 : 0;
        return shown;
    }

    // A click through the window, unlike choose. The rows change in a posted update, so the queue
    // is served before returning.
    void clickToggle()
    {
        auto& button = group->getSystemDevicesRow().getButton();
        uitest::click (peer(), centreOf (button));
        modeltest::serveQueuedMessages();
    }

    juce::AudioIODevice* device() { return deviceManager().getCurrentAudioDevice(); }

    std::unique_ptr<AudioSettings> group;
    // Counts the calls of onLayoutChanged on the group from makeGroup.
    int layoutChanges = 0;
};

TEST_F (AudioGroup, FreshSettingsShowTheFixedRowsAndTheToggleShowsAndHidesTheDeviceRows)
{
    addStandardType();
    openDefaults();
    auto& g = makeGroup();

    // Two rows of 60 pixels give 120. The type row is one of them: its box shows the type but
    // cannot be used.
    EXPECT_EQ (shownRows (g), 2);
    EXPECT_EQ (g.getContentHeight(), 120);
    EXPECT_EQ (g.getHeight(), 120);
    EXPECT_FALSE (g.getDeviceTypeRow().getTypeBox().isEnabled());
    EXPECT_EQ (g.getDeviceTypeRow().getTypeBox().getText(), "Test");
    EXPECT_EQ (g.getSystemDevicesRow().getLabel().getText(), "USE SYSTEM DEFAULT AUDIO DEVICES");
    // At least the update posted by the constructor must have arrived.
    EXPECT_GE (layoutChanges, 1);

    clickToggle();
    EXPECT_FALSE (settings().useSystemAudioDevices.get());
    EXPECT_EQ (shownRows (g), 8);
    EXPECT_EQ (g.getHeight(), 480);
    EXPECT_TRUE (g.getDeviceTypeRow().getTypeBox().isEnabled());
    // One column: 28 pixels per row, 20 in from the left, 60 apart.
    for (int i = 0; i < 8; ++i)
    {
        // Children are added fixed rows first, then device rows, so child i is the row at place i.
        // The last one ends at 16 + 420 + 28 = 464, within the height of 480.
        auto* row = g.getChildComponent (i);
        EXPECT_EQ (row->getBounds(), juce::Rectangle<int> (20, 16 + 60 * i, 650, 28)) << i;
    }
    EXPECT_EQ (g.getOutputDeviceBox().getText(), "Main");
    EXPECT_EQ (g.getInputDeviceBox().getText(), "Mic");

    clickToggle();
    EXPECT_TRUE (settings().useSystemAudioDevices.get());
    EXPECT_EQ (shownRows (g), 2);
    EXPECT_EQ (g.getHeight(), 120);
}

// Changes the setting in the model instead of clicking, so this covers the way from
// propertyChanged through the posted update to the page's own height.
TEST_F (AudioGroup, ThePageGrowsAndShrinksWithTheGroup)
{
    addStandardType();
    application->addController (std::make_unique<EngineStateController> (*application));
    application->addController (std::make_unique<ViewStateController> (*application));
    Content page (*application);
    modeltest::serveQueuedMessages();

    const int withSystemDevices = page.getHeight();
    settings().useSystemAudioDevices.set (false);
    modeltest::serveQueuedMessages();
    // Six device rows of 60 pixels each.
    EXPECT_EQ (page.getHeight() - withSystemDevices, 360);
    settings().useSystemAudioDevices.set (true);
    modeltest::serveQueuedMessages();
    EXPECT_EQ (page.getHeight(), withSystemDevices);
}

// 480 is not a power of two, so it is not listed and shows as plain text with id 0. 256 is the
// third listed size and is selected with id 3.
TEST_F (AudioGroup, OnlyPowersOfTwoAreListedAsBufferSizesAndOtherCurrentSizesShowAsText)
{
    struct Case
    {
        int defaultSize;
        juce::String text;
        int selectedId;
    };
    const std::vector<Case> cases{{480, "480 samples", 0}, {256, "256 samples", 3}};
    // One type per case, each opening its devices with its default buffer size.
    for (const auto& c : cases)
    {
        DeviceOffer offer;
        offer.defaultBufferSize = c.defaultSize;
        // Each type is named after its default size, so the loop below can switch to it by that
        // name.
        addType (std::make_unique<ConfigurableDeviceType> (
                     juce::String (c.defaultSize), juce::StringArray ("Main"), juce::StringArray ("Mic")))
            .offer = offer;
    }
    openDefaults();
    settings().useSystemAudioDevices.set (false);
    auto& g = makeGroup();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.defaultSize);
        // The switch goes to the device manager and not through the type box, so the group hears
        // of it only by the change message served next.
        deviceManager().setCurrentAudioDeviceType (juce::String (c.defaultSize), true);
        modeltest::serveQueuedMessages();
        ASSERT_NE (device(), nullptr);
        // The list is the same for both types; only the shown text and the selected id differ.
        EXPECT_EQ (itemTexts (g.getBufferSizeBox()),
                   juce::StringArray ("64 samples#1", "128 samples#2", "256 samples#3", "512 samples#4"));
        EXPECT_EQ (g.getBufferSizeBox().getText(), c.text);
        EXPECT_EQ (g.getBufferSizeBox().getSelectedId(), c.selectedId);
    }
}

TEST_F (AudioGroup, RatesAndBufferSizesReadAndApplyAsTheBoxesShowThem)
{
    auto& type = addStandardType();
    openDefaults();
    settings().useSystemAudioDevices.set (false);
    auto& g = makeGroup();

    EXPECT_EQ (itemTexts (g.getSampleRateBox()), juce::StringArray ("44100 Hz#1", "48000 Hz#2"));
    EXPECT_EQ (g.getSampleRateBox().getText(), "44100 Hz");

    // Item 2 reads "48000 Hz", from which the handler takes 48000.0. Device, set-up and box must
    // then agree.
    choose (g.getSampleRateBox(), 2);
    EXPECT_EQ (device()->getCurrentSampleRate(), 48000.0);
    EXPECT_EQ (deviceManager().getAudioDeviceSetup().sampleRate, 48000.0);
    EXPECT_EQ (g.getSampleRateBox().getText(), "48000 Hz");

    choose (g.getBufferSizeBox(), 2);
    EXPECT_EQ (device()->getCurrentBufferSizeSamples(), 128);
    EXPECT_EQ (g.getBufferSizeBox().getText(), "128 samples");
    EXPECT_TRUE (messages.empty());

    // A text without a listed item (the user cannot choose one) applies nothing.
    const int opens = type.opens;
    // The handler does run, but the text matches no item and the id is 0, so updateSetup returns
    // before applying. The unchanged count shows that nothing was opened again.
    g.getSampleRateBox().setText ("96000 Hz", juce::sendNotificationSync);
    EXPECT_EQ (type.opens, opens);
    EXPECT_EQ (device()->getCurrentSampleRate(), 48000.0);
}

TEST_F (AudioGroup, OutputChannelBoxesShowTheActiveChannelsAndKeepTheOtherBoxsChoiceOut)
{
    auto& type = addStandardType();
    openDefaults();
    settings().useSystemAudioDevices.set (false);
    auto& g = makeGroup();
    auto& first = g.getOutputChannelBox (0);
    auto& second = g.getOutputChannelBox (1);

    // The defaults: channels 0 and 1.
    EXPECT_EQ (first.getSelectedId(), 1);
    EXPECT_EQ (second.getSelectedId(), 2);
    // Each box blocks the other's choice: item 2 is off in the first box, item 1 in the second.
    EXPECT_EQ (enabledItems (first), (std::vector<bool>{true, false, true, true}));
    EXPECT_EQ (enabledItems (second), (std::vector<bool>{false, true, true, true}));

    // Swapped boxes give the same channels: nothing is applied, the device is not opened again.
    const int opens = type.opens;
    // Set silently, so that the handler runs once, when both boxes already hold the swapped ids 2
    // and 1. They give bits 1 and 0, the mask already in force.
    first.setSelectedId (2, juce::dontSendNotification);
    choose (second, 1);
    EXPECT_EQ (type.opens, opens);

    // Only channel 3.
    auto setup = deviceManager().getAudioDeviceSetup();
    setup.outputChannels = 0;
    setup.outputChannels.setBit (3);
    // With the flag left on, the device manager would use its default channels instead of this
    // mask.
    setup.useDefaultOutputChannels = false;
    ASSERT_EQ (deviceManager().setAudioDeviceSetup (setup, true), "");
    modeltest::serveQueuedMessages();
    // Channel 3 has id 4. No second channel is active, so the second box is blank and blocks
    // nothing in the first, while item 4 is off in the second.
    EXPECT_EQ (first.getSelectedId(), 4);
    EXPECT_EQ (second.getSelectedId(), 0);
    EXPECT_EQ (enabledItems (first), (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ (enabledItems (second), (std::vector<bool>{true, true, true, false}));

    // Choosing a second channel applies exactly the two.
    choose (second, 2);
    // Id 4 in the first box and id 2 in the second set bits 3 and 1, written 1010 in binary.
    EXPECT_EQ (device()->getActiveOutputChannels().toString (2), "1010");
    EXPECT_FALSE (deviceManager().getAudioDeviceSetup().useDefaultOutputChannels);
    // The boxes have changed places: the refresh puts the lower active channel into the first box,
    // although it was chosen in the second.
    EXPECT_EQ (first.getSelectedId(), 2);
    EXPECT_EQ (second.getSelectedId(), 4);
}

TEST_F (AudioGroup, TheInputChannelBoxShowsAndAppliesTheChosenInput)
{
    addStandardType();
    openDefaults();
    settings().useSystemAudioDevices.set (false);
    auto& g = makeGroup();

    EXPECT_EQ (itemTexts (g.getInputChannelBox()), juce::StringArray ("In 1#1", "In 2#2"));
    EXPECT_EQ (g.getInputChannelBox().getSelectedId(), 1);
    choose (g.getInputChannelBox(), 2);
    // Id 2 is channel 1, so bit 1 alone is set: binary 10.
    EXPECT_EQ (device()->getActiveInputChannels().toString (2), "10");
    EXPECT_EQ (g.getInputChannelBox().getSelectedId(), 2);
}

// A sound output stalled in a write (a suspended sound server) and another device chosen: the device
// manager closed the stuck device and opened the new one beside it, whose thread got stuck too, without a
// message; a change of the rate or buffer size held the window 4 s before its message, after which every
// device box stood empty. Now a change while a device is stuck is refused at once with the message, and the
// page goes on showing the device that was chosen, which the device manager still has.
TEST_F (AudioGroup, AChangeWhileTheDeviceIsStuckIsRefusedAndThePageKeepsShowingTheDevice)
{
    const enginetest::ScopedDeviceClock clock;
    // Shared by the test and the device type, so the test can hold and release the write from
    // outside.
    auto card = std::make_shared<enginetest::HeldCard>();
    deviceManager().addAudioDeviceType (
        std::make_unique<enginetest::HeldCardDeviceType> (juce::StringArray ("Card A", "Card B"), card));
    openDefaults();
    settings().useSystemAudioDevices.set (false);
    auto* chosen = device();
    ASSERT_NE (chosen, nullptr);
    auto& g = makeGroup();
    card->hold();
    // The device must be inside the held write before the clock moves on, or there would be no
    // stuck write to detect.
    ASSERT_TRUE (card->inHeldWrite.wait (uitest::waitLimitMs));
    enginetest::ScopedDeviceClock::passStuckTime();

    // Id 2 is Card B. The message is checked before the queue is served, so the refusal must come
    // within the choice itself.
    choose (g.getOutputDeviceBox(), 2);
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_EQ (messages[0].first, "Error opening audio device");
    EXPECT_EQ (messages[0].second, juce::String (JoiningAudioDevice::stuckDeviceMessage));
    modeltest::serveQueuedMessages();
    // The same device object is still current: the refusal came before the device manager could
    // close it.
    EXPECT_EQ (device(), chosen);
    // The choice had put Card B into the box; the refresh after the refusal brought Card A back.
    EXPECT_EQ (g.getOutputDeviceBox().getText(), "Card A");
    EXPECT_EQ (g.getSampleRateBox().getText(), "44100 Hz");

    // The write is let go before the device is closed, and the test then waits for closes still
    // under way, so none is left running when it ends.
    card->release();
    deviceManager().closeAudioDevice();
    EXPECT_TRUE (JoiningAudioDevice::waitForClosesUnderWay (static_cast<int> (uitest::waitLimitMs)));
}

TEST_F (AudioGroup, ADeviceThatFailsToOpenIsReportedAndShowsAsNoDeviceUntilAChangeSucceeds)
{
    addStandardType();
    openDefaults();
    settings().useSystemAudioDevices.set (false);
    auto& g = makeGroup();
    auto& test = g.getDeviceTypeRow().getTestButton();

    // Id 3 is Busy, which refuses to open. The device's own error text must reach the user as the
    // message body.
    choose (g.getOutputDeviceBox(), 3);
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_EQ (messages[0].first, "Error opening audio device");
    EXPECT_EQ (messages[0].second, "Busy is busy");
    EXPECT_EQ (device(), nullptr);

    // Also after the device manager's change message has been heard.
    modeltest::serveQueuedMessages();
    // Both boxes go blank, the input too, although only the output was changed: after the failed
    // open there is no current device for either side.
    for (auto* box : {&g.getOutputDeviceBox(), &g.getInputDeviceBox()})
    {
        EXPECT_EQ (box->getText(), "");
        EXPECT_EQ (box->getSelectedId(), 0);
    }
    EXPECT_FALSE (test.isEnabled());
    // Without a device refreshControls returns before it fills the rates, having already emptied
    // the box.
    EXPECT_EQ (g.getSampleRateBox().getNumItems(), 0);

    // A device type switch that opens a device is no device change of the user's: Test stays off.
    choose (g.getDeviceTypeRow().getTypeBox(), 1);
    modeltest::serveQueuedMessages();
    EXPECT_FALSE (test.isEnabled());

    // Spare can still be chosen because the device names are listed even while no device is open.
    // The message count stays at the one from Busy.
    choose (g.getOutputDeviceBox(), 2);
    EXPECT_EQ (messages.size(), 1u);
    ASSERT_NE (device(), nullptr);
    EXPECT_EQ (g.getOutputDeviceBox().getSelectedId(), 2);
    EXPECT_TRUE (test.isEnabled());
    // This one has a control panel.
    EXPECT_TRUE (g.getDeviceTypeRow().getControlPanelButton().isVisible());

    choose (g.getOutputDeviceBox(), 1);
    // Main has no control panel, so the button disappears again with the change of device.
    EXPECT_FALSE (g.getDeviceTypeRow().getControlPanelButton().isVisible());
}

TEST_F (AudioGroup, ADeviceChoiceCarriesOverToTheOtherSideOnlyWithoutSeparateInputsAndOutputs)
{
    struct Case
    {
        bool separate;
        bool changeOutput;
        juce::String output, input;
    };
    // The last argument says whether the type has separate inputs and outputs. The names are the
    // same on both sides, so a device can carry over from one to the other.
    addType (std::make_unique<ConfigurableDeviceType> ("Separate", juce::StringArray ("A", "B"),
                                                       juce::StringArray ("A", "B"), true));
    addType (std::make_unique<ConfigurableDeviceType> ("Combined", juce::StringArray ("A", "B"),
                                                       juce::StringArray ("A", "B"), false));
    openDefaults();
    settings().useSystemAudioDevices.set (false);
    auto& g = makeGroup();

    for (const auto& c : {Case{false, true, "B", "B"}, Case{false, false, "B", "B"},
                          Case{true, true, "B", "A"}, Case{true, false, "A", "B"}})
    {
        SCOPED_TRACE (juce::String (c.separate ? "separate, " : "combined, ") +
                      (c.changeOutput ? "output" : "input"));
        deviceManager().setCurrentAudioDeviceType (c.separate ? "Separate" : "Combined", true);
        auto setup = deviceManager().getAudioDeviceSetup();
        // Both sides start from A, so a B can come only from the choice itself or from being
        // carried over.
        setup.outputDeviceName = setup.inputDeviceName = "A";
        ASSERT_EQ (deviceManager().setAudioDeviceSetup (setup, true), "");
        // The boxes must show A on both sides before the choice, because updateSetup reads both
        // names from them.
        modeltest::serveQueuedMessages();

        choose (c.changeOutput ? g.getOutputDeviceBox() : g.getInputDeviceBox(), 2);
        setup = deviceManager().getAudioDeviceSetup();
        EXPECT_EQ (setup.outputDeviceName, c.output);
        EXPECT_EQ (setup.inputDeviceName, c.input);
    }
}

TEST_F (AudioGroup, AGroupDestroyedBeforeItsPostedVisibilityUpdateIsNeverTouched)
{
    addStandardType();
    openDefaults();
    // Declared outside the block, so the callback's reference would still be valid if a late
    // message did reach it.
    int layoutChangesOfTheGone = 0;
    {
        // A group of its own, apart from the fixture's, so that it ends with the block while its
        // messages are still queued.
        AudioSettings gone (*application);
        gone.onLayoutChanged = [&layoutChangesOfTheGone] { ++layoutChangesOfTheGone; };
        // And once more through the setting, while it exists.
        settings().useSystemAudioDevices.set (false);
    }
    // The posted updates run only now; each finds its SafePointer null and does nothing, so the
    // count stays 0.
    modeltest::serveQueuedMessages();
    EXPECT_EQ (layoutChangesOfTheGone, 0);
}

TEST_F (AudioGroup, ChangesOfTheDeviceManagerShowInTheBoxes)
{
    addStandardType();
    addType (
        std::make_unique<ConfigurableDeviceType> ("Other", juce::StringArray ("X"), juce::StringArray ("Y")));
    openDefaults();
    settings().useSystemAudioDevices.set (false);
    auto& g = makeGroup();
    EXPECT_EQ (itemTexts (g.getDeviceTypeRow().getTypeBox()), juce::StringArray ("Test#1", "Other#2"));

    deviceManager().setCurrentAudioDeviceType ("Other", true);
    modeltest::serveQueuedMessages();
    // The refresh selects the type by its name, which also gives the box that type's id.
    EXPECT_EQ (g.getDeviceTypeRow().getTypeBox().getSelectedId(), 2);
    EXPECT_EQ (itemTexts (g.getOutputDeviceBox()), juce::StringArray ("X#1"));
    EXPECT_EQ (g.getOutputDeviceBox().getText(), "X");

    // Back through the type box.
    choose (g.getDeviceTypeRow().getTypeBox(), 1);
    // Checked without serving the queue: changeDeviceType refreshes the boxes itself and does not
    // wait for the change message.
    EXPECT_EQ (deviceManager().getCurrentAudioDeviceType(), "Test");
    EXPECT_EQ (g.getOutputDeviceBox().getText(), "Main");
}

/** JUCE's own ALSA type, over the null default PCM of the test program's home folder. */
TEST_F (AudioGroup, OnTheAlsaNullDeviceTheDevicesListAndARateChangeReopens)
{
    // No test type: the device manager makes the system's own types and opens the first with devices, as
    // the application does at start.
    openDefaults();
    settings().useSystemAudioDevices.set (false);
    auto& g = makeGroup();
    auto& typeBox = g.getDeviceTypeRow().getTypeBox();
    int alsa = 0;
    // The id is looked up by name, since which types the system offers, and in what order, is not
    // fixed here. It stays 0, and the test stops, if there is no ALSA type.
    for (int i = 0; i < typeBox.getNumItems(); ++i)
        if (typeBox.getItemText (i) == "ALSA")
            alsa = typeBox.getItemId (i);
    ASSERT_GT (alsa, 0);

    choose (typeBox, alsa);
    modeltest::serveQueuedMessages();
    ASSERT_NE (device(), nullptr) << "no ALSA device opened";
    EXPECT_TRUE (g.getOutputDeviceBox().getNumItems() > 0);
    EXPECT_NE (g.getOutputDeviceBox().getText(), "");
    // With fewer than two rates there would be none to change to.
    ASSERT_GT (g.getSampleRateBox().getNumItems(), 1);

    // Another rate than the current one.
    const auto current = g.getSampleRateBox().getText();
    // Zero also means "not found yet", so a match at item 0 does not end the search. The result
    // still holds: with two rates of which the second is current, other stays 0, and item 0 is the
    // one wanted.
    int other = 0;
    for (int i = 0; i < g.getSampleRateBox().getNumItems() && other == 0; ++i)
        if (g.getSampleRateBox().getItemText (i) != current)
            other = i;
    const auto wanted = g.getSampleRateBox().getItemText (other);
    // Kept only to compare addresses: a change of rate opens the same device object again instead
    // of making a new one.
    const auto* before = device();
    choose (g.getSampleRateBox(), g.getSampleRateBox().getItemId (other));
    EXPECT_TRUE (messages.empty());
    ASSERT_NE (device(), nullptr);
    EXPECT_EQ (before, device()) << "the same device, opened again";
    EXPECT_TRUE (device()->isOpen());
    EXPECT_EQ (g.getSampleRateBox().getText(), wanted);
    // The number is read from the item's text, just as updateSetup reads it.
    EXPECT_EQ (device()->getCurrentSampleRate(), wanted.getDoubleValue());
}

} // namespace
