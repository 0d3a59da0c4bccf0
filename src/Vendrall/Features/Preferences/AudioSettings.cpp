/*
 * Shows the audio set-up as rows of boxes and turns a choice in a box into a change at the device
 * manager. A handler takes the manager's current set-up, alters the chosen part and hands it to
 * applySetup; a device type goes to the manager directly. refreshControls then rewrites the boxes
 * from what the manager reports, and runs again when the manager broadcasts a change. It writes
 * without notification, so a refresh sets off no handler. The model's system-devices setting
 * decides which rows are laid out, and their visibility follows in a posted message.
 */
#include "AudioSettings.h"

#include <Vendrall/Application/Application.h>
#include <Vendrall/Engine/JoiningAudioDevice.h>
#include <Vendrall/Model/Model.h>

#include <cstdio>

namespace ostrel::Vendrall::Features::Preferences
{
namespace
{
// Read once, while the device-type row is being constructed; a later change of theme does not
// reach that row through here.
int colourSchemeOf (Application& application)
{
    return application.getModel().settings.colourTheme.get() == Model::ColourTheme::dark ? 1 : 0;
}

/** Six significant digits without trailing zeros: 44100 reads "44100", 22050.5 "22050.5". */
juce::String rateText (double rate)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%g", rate);
    return juce::String (text) + " Hz";
}

juce::String bufferSizeText (int size)
{
    return juce::String (size) + " samples";
}

/** Fills the box with the names, each with its position + 1 as id; an empty name gets no item. */
void fillWithNames (juce::ComboBox& box, const juce::StringArray& names)
{
    // Skipping a name must not shift the ids after it: "L", "", "R" gives ids 1 and 3. Ids start
    // at 1 because a ComboBox uses 0 for "nothing selected".
    for (int i = 0; i < names.size(); ++i)
        if (names[i].isNotEmpty())
            box.addItem (names[i], i + 1);
}

/** The channel the box shows (its id less one), or -1 when it shows none. */
int chosenChannel (const juce::ComboBox& box)
{
    // Id 4 gives channel 3. A box that is blank, or whose text matches no item, reports id 0 and
    // so gives -1.
    return box.getSelectedId() >= 1 ? box.getSelectedId() - 1 : -1;
}
} // namespace

// --- AudioDeviceTypeSetting
// ----------------------------------------------------------------------------------

AudioDeviceTypeSetting::ValueComponent::ValueComponent (int colourScheme)
    : ComboBoxSetting<1>::ValueComponent (colourScheme)
{
    // Both keep the lit look of a switched-on button; they are never switched off.
    testButton.setToggleState (true, juce::dontSendNotification);
    controlPanelButton.setToggleState (true, juce::dontSendNotification);
    testButton.setButtonText (juce::translate ("labelTestAudioSetup"));
    controlPanelButton.setButtonText (juce::translate ("labelOpenAudioControlPanel"));
    addAndMakeVisible (testButton);
    // Added hidden: it appears once a current device turns out to have a control panel.
    addChildComponent (controlPanelButton);
}

AudioDeviceTypeSetting::ValueComponent::~ValueComponent() = default;

// The fixed parts take 200 + 10 + 60 + 10 = 280 pixels and the control panel button takes the rest
// up to 170, so at a width of 400 it gets 120. It comes last, so hiding it moves nothing else.
void AudioDeviceTypeSetting::ValueComponent::resized()
{
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::row;
    box.flexWrap = juce::FlexBox::Wrap::noWrap;
    box.alignContent = juce::FlexBox::AlignContent::stretch;
    box.alignItems = juce::FlexBox::AlignItems::stretch;
    box.justifyContent = juce::FlexBox::JustifyContent::flexStart;
    box.items.add (juce::FlexItem (boxes[0]).withWidth (200.0f));
    box.items.add (juce::FlexItem().withWidth (10.0f));
    box.items.add (juce::FlexItem (testButton).withWidth (60.0f));
    box.items.add (juce::FlexItem().withWidth (10.0f));
    box.items.add (juce::FlexItem (controlPanelButton).withFlex (1.0f).withMaxWidth (170.0f));
    box.performLayout (getLocalBounds());
}

AudioDeviceTypeSetting::AudioDeviceTypeSetting (Application& application, const juce::String& caption)
    : SettingBase (caption), valueComponent (colourSchemeOf (application))
{
}

AudioDeviceTypeSetting::~AudioDeviceTypeSetting() = default;

// --- AudioSettings
// -------------------------------------------------------------------------------------------

AudioSettings::AudioSettings (Application& application)
    : app (application), deviceManager (application.getAudioDeviceManager()),
      useSystemDevicesRow (juce::translate ("labelUseSystemAudioDevices")),
      deviceTypeRow (application, juce::translate ("labelAudioDeviceType")),
      outputDeviceRow (application, juce::translate ("labelOutputDeviceName")),
      outputChannelsRow (application, juce::translate ("labelOutputChannels")),
      inputDeviceRow (application, juce::translate ("labelInputDeviceName")),
      inputChannelRow (application, juce::translate ("labelInputChannel")),
      sampleRateRow (application, juce::translate ("labelSampleRate")),
      bufferSizeRow (application, juce::translate ("labelBufferSize"))
{
    // A type without a name keeps its number, so the ids stay the types' positions + 1.
    auto& typeBox = deviceTypeRow.getTypeBox();
    // The type list is filled here and nowhere else; refreshControls only selects in it.
    // changeDeviceType turns an id back into a position in the manager's list.
    const auto& types = deviceManager.getAvailableDeviceTypes();
    for (int i = 0; i < types.size(); ++i)
        if (types[i]->getTypeName().isNotEmpty())
            typeBox.addItem (types[i]->getTypeName(), i + 1);

    auto& setting = app.getModel().settings.useSystemAudioDevices;
    // The toggle writes straight into the model property. The rows react through propertyChanged,
    // so a change made elsewhere in the model has the same effect as a click.
    useSystemDevicesRow.bindToValue (
        setting.tree.getPropertyAsValue (setting.property, setting.getUndoManager()));

    typeBox.onChange = [this] { changeDeviceType(); };
    getOutputDeviceBox().onChange = [this] { updateSetup (Change::outputDevice); };
    getInputDeviceBox().onChange = [this] { updateSetup (Change::inputDevice); };
    getSampleRateBox().onChange = [this] { updateSetup (Change::sampleRate); };
    getBufferSizeBox().onChange = [this] { updateSetup (Change::bufferSize); };
    getOutputChannelBox (0).onChange = [this] { updateOutputChannels(); };
    getOutputChannelBox (1).onChange = [this] { updateOutputChannels(); };
    getInputChannelBox().onChange = [this] { updateInputChannel(); };

    deviceTypeRow.getTestButton().onClick = [this] { deviceManager.playTestSound(); };
    deviceTypeRow.getControlPanelButton().onClick = [this]
    {
        // The device is looked up at the click, since it may have been replaced or closed after
        // the button was last shown.
        if (auto* device = deviceManager.getCurrentAudioDevice())
            if (device->hasControlPanel())
                device->showControlPanel();
    };

    // Change messages arrive later through the message loop, so the first fill of the boxes is
    // done directly.
    deviceManager.addChangeListener (this);
    refreshControls();

    // These arrays only point at member rows and own nothing. Their order is the order on screen,
    // and also the order of the child components.
    fixedRows = {&useSystemDevicesRow, &deviceTypeRow};
    deviceRows = {&outputDeviceRow, &outputChannelsRow, &inputDeviceRow,
                  &inputChannelRow, &sampleRateRow,     &bufferSizeRow};
    for (auto* row : fixedRows)
        addAndMakeVisible (row);
    for (auto* row : deviceRows)
        addAndMakeVisible (row);

    // The update is posted rather than run here because onLayoutChanged cannot be set before the
    // constructor returns. An owner that sets it straight afterwards still gets the first call.
    listenTo (setting);
    postVisibilityUpdate();
}

AudioSettings::~AudioSettings()
{
    // The device manager belongs to the application and outlives this group, so it must not keep a
    // pointer to it.
    deviceManager.removeChangeListener (this);
    unlistenAll();
}

// Read from the model at each call, so layout and content height follow the setting at once, even
// before the posted update has changed the rows' visibility.
bool AudioSettings::usesSystemDevices() const
{
    return app.getModel().settings.useSystemAudioDevices.get();
}

void AudioSettings::resized()
{
    juce::Array<juce::Component*> rows;
    for (auto* row : fixedRows)
        rows.add (row);
    if (!usesSystemDevices())
        for (auto* row : deviceRows)
            rows.add (row);
    layOutRows (getLocalBounds(), rows);
}

int AudioSettings::getContentHeight()
{
    // Must count the same rows that resized lays out, or the group's height and its rows disagree.
    return heightOfRows (fixedRows.size() + (usesSystemDevices() ? 0 : deviceRows.size()));
}

void AudioSettings::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refreshControls();
}

void AudioSettings::propertyChanged (const ModelPropertySpec& spec)
{
    const auto& setting = app.getModel().settings.useSystemAudioDevices;
    // Both tree and property are compared, so that changes of other properties in the same tree
    // are ignored.
    if (spec.tree == setting.tree && spec.property == setting.property)
        postVisibilityUpdate();
}

void AudioSettings::setLabelColour (juce::Colour colour)
{
    for (auto* row : fixedRows)
        row->setLabelColour (colour);
    for (auto* row : deviceRows)
        row->setLabelColour (colour);
}

// Rebuilds the boxes in stages. All but the type box are emptied first, so each early return
// leaves a defined picture: without a type nothing is listed; with a type but no open device, the
// devices are listed and none is chosen; with a device everything is filled.
void AudioSettings::refreshControls()
{
    auto& typeBox = deviceTypeRow.getTypeBox();
    // setText selects the item with the same text, if there is one, so the box gets that type's id
    // as well as its name.
    typeBox.setText (deviceManager.getCurrentAudioDeviceType(), juce::dontSendNotification);

    auto& outputDevices = getOutputDeviceBox();
    auto& inputDevices = getInputDeviceBox();
    auto& firstOutput = getOutputChannelBox (0);
    auto& secondOutput = getOutputChannelBox (1);
    auto& inputChannels = getInputChannelBox();
    auto& rates = getSampleRateBox();
    auto& sizes = getBufferSizeBox();
    for (auto* box :
         {&outputDevices, &firstOutput, &secondOutput, &inputDevices, &inputChannels, &rates, &sizes})
        box->clear (juce::dontSendNotification);

    const auto setup = deviceManager.getAudioDeviceSetup();
    auto* type = deviceManager.getCurrentDeviceTypeObject();
    if (type == nullptr)
        return;

    // The argument asks for input names: false lists the outputs, true the inputs.
    fillWithNames (outputDevices, type->getDeviceNames (false));
    fillWithNames (inputDevices, type->getDeviceNames (true));

    // A chosen device that did not open shows as none: the boxes show what the device manager has open.
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr)
        return;

    outputDevices.setText (setup.outputDeviceName, juce::dontSendNotification);
    inputDevices.setText (setup.inputDeviceName, juce::dontSendNotification);

    deviceTypeRow.getControlPanelButton().setVisible (device->hasControlPanel());

    const auto outputNames = device->getOutputChannelNames();
    fillWithNames (firstOutput, outputNames);
    fillWithNames (secondOutput, outputNames);

    // The channel chosen in one box cannot be chosen in the other.
    const auto active = device->getActiveOutputChannels();
    // findNextSetBit gives -1 when no further bit is set. With channels 1 and 3 active, first is 1
    // and second is 3, shown as ids 2 and 4. The lower channel goes into the first box whichever
    // box it was chosen in, and active channels beyond the second are not shown.
    const int first = active.findNextSetBit (0);
    const int second = first >= 0 ? active.findNextSetBit (first + 1) : -1;
    if (first >= 0)
        firstOutput.setSelectedId (first + 1, juce::dontSendNotification);
    if (second >= 0)
        secondOutput.setSelectedId (second + 1, juce::dontSendNotification);
    // With channels 0 and 1 active, item 2 is disabled in the first box and item 1 in the second.
    // A missing channel is -1 and matches no position, so it disables nothing.
    for (int position = 0; position < firstOutput.getNumItems(); ++position)
    {
        firstOutput.setItemEnabled (position + 1, position != second);
        secondOutput.setItemEnabled (position + 1, position != first);
    }

    // The chosen input, not what the device runs: an input the device refused still shows as chosen.
    fillWithNames (inputChannels, device->getInputChannelNames());
    // There is one input box, so if several inputs are set the lowest one is shown.
    const int input = setup.inputChannels.findNextSetBit (0);
    if (input >= 0)
        inputChannels.setSelectedId (input + 1, juce::dontSendNotification);

    const auto availableRates = device->getAvailableSampleRates();
    for (int i = 0; i < availableRates.size(); ++i)
        rates.addItem (rateText (availableRates[i]), i + 1);
    // Built with the same rateText as the items, so the text matches one of them and selects it.
    // Formatted otherwise it would show with id 0.
    rates.setText (rateText (device->getCurrentSampleRate()), juce::dontSendNotification);

    // Only powers of two: other sizes make some processors work in uneven blocks.
    int nextId = 1;
    // Zero needs its own test because isPowerOfTwo accepts it. The ids count only the listed
    // sizes, so 64, 480, 512 become ids 1 and 2; updateSetup reads the size from the text, not
    // from the id.
    for (const auto size : device->getAvailableBufferSizes())
        if (juce::isPowerOfTwo (size) && size > 0)
            sizes.addItem (bufferSizeText (size), nextId++);
    // A current size that is not listed, such as 480, still shows as text, with selected id 0.
    sizes.setText (bufferSizeText (device->getCurrentBufferSizeSamples()), juce::dontSendNotification);
}

void AudioSettings::changeDeviceType()
{
    // A box without a selected item has id 0, which gives -1 and is turned away below.
    const int index = deviceTypeRow.getTypeBox().getSelectedId() - 1;
    const auto& types = deviceManager.getAvailableDeviceTypes();
    if (index < 0 || index >= types.size())
        return;

    // A type none of whose devices opens leaves the boxes listing its devices; no message.
    deviceManager.setCurrentAudioDeviceType (types[index]->getTypeName(), true);
    refreshControls();
}

// Starts from the manager's whole current set-up, so what the user did not touch is kept. Only the
// device cases end with showCurrentDevices, so only they change whether Test is enabled.
void AudioSettings::updateSetup (Change change)
{
    auto setup = deviceManager.getAudioDeviceSetup();

    switch (change)
    {
    case Change::outputDevice:
    case Change::inputDevice:
    {
        // Both names come from the boxes, not from the set-up, so the boxes must be up to date
        // before a choice is made. An empty box gives an empty name, meaning no device on that
        // side.
        setup.outputDeviceName = getOutputDeviceBox().getText();
        setup.inputDeviceName = getInputDeviceBox().getText();
        auto* type = deviceManager.getCurrentDeviceTypeObject();
        const bool outputChanged = change == Change::outputDevice;
        // A type without separate inputs and outputs uses one device for both, so the side just
        // changed sets the other: from A/A, choosing output B gives B/B. A type with separate
        // sides gives output B, input A.
        if (type != nullptr && !type->hasSeparateInputsAndOutputs())
        {
            if (outputChanged)
                setup.inputDeviceName = setup.outputDeviceName;
            else
                setup.outputDeviceName = setup.inputDeviceName;
        }
        // The old channel mask belonged to the previous device and may not fit the new one, so the
        // changed side goes back to default channels. The other side's flag stays as it was.
        if (outputChanged)
            setup.useDefaultOutputChannels = true;
        else
            setup.useDefaultInputChannels = true;

        applySetup (setup);
        // Must follow applySetup, whose refresh empties and refills the boxes selected here.
        showCurrentDevices();
        return;
    }

    case Change::sampleRate:
        // Id 0 means the text is no listed item; an empty box would otherwise be read as a rate of
        // 0.
        if (getSampleRateBox().getSelectedId() < 1)
            return;
        // getDoubleValue reads the leading number and stops at the unit: "48000 Hz" gives 48000.0.
        setup.sampleRate = getSampleRateBox().getText().getDoubleValue();
        applySetup (setup);
        return;

    case Change::bufferSize:
        if (getBufferSizeBox().getSelectedId() < 1)
            return;
        setup.bufferSize = getBufferSizeBox().getText().getIntValue();
        applySetup (setup);
        return;
    }
}

void AudioSettings::showCurrentDevices()
{
    auto* device = deviceManager.getCurrentAudioDevice();
    if (auto* type = deviceManager.getCurrentDeviceTypeObject())
    {
        // After a failed open no device is current: both boxes then show none, and Test has nothing to
        // play through.
        const int output = type->getIndexOfDevice (device, false);
        const int input = type->getIndexOfDevice (device, true);
        // Relies on fillWithNames giving ids of position + 1. No item has the id -1, so the box
        // goes blank.
        getOutputDeviceBox().setSelectedId (output >= 0 ? output + 1 : -1, juce::dontSendNotification);
        getInputDeviceBox().setSelectedId (input >= 0 ? input + 1 : -1, juce::dontSendNotification);
        deviceTypeRow.getTestButton().setEnabled (output >= 0);
    }
    // Done here too because refreshControls returns before it reaches this button when no device
    // is open.
    deviceTypeRow.getControlPanelButton().setVisible (device != nullptr && device->hasControlPanel());
}

void AudioSettings::updateOutputChannels()
{
    auto setup = deviceManager.getAudioDeviceSetup();

    // The channels are the items' ids less one, so a channel without a name (no item) shifts nothing.
    juce::BigInteger mask;
    // Ids 2 and 4 set bits 1 and 3, binary 1010. The order of the boxes is lost in the mask, and
    // two blank boxes give an empty one.
    for (int index = 0; index < 2; ++index)
        if (const int channel = chosenChannel (getOutputChannelBox (index)); channel >= 0)
            mask.setBit (channel);

    // Swapping the two boxes gives the same mask, and the device is not opened again for it.
    if (mask == setup.outputChannels)
        return;
    setup.outputChannels = mask;
    // While a default flag is set the device manager picks that side's channels itself and the
    // mask has no effect. Clearing both keeps the other side's present mask too.
    setup.useDefaultInputChannels = false;
    setup.useDefaultOutputChannels = false;
    applySetup (setup);
}

void AudioSettings::updateInputChannel()
{
    auto setup = deviceManager.getAudioDeviceSetup();

    juce::BigInteger mask;
    if (const int channel = chosenChannel (getInputChannelBox()); channel >= 0)
        mask.setBit (channel);

    if (mask == setup.inputChannels)
        return;
    setup.inputChannels = mask;
    setup.useDefaultInputChannels = false;
    setup.useDefaultOutputChannels = false;
    applySetup (setup);
}

void AudioSettings::applySetup (const juce::AudioDeviceManager::AudioDeviceSetup& setup)
{
    // A device stuck in the middle of a write (a suspended sound server) lets no other open, and the device
    // manager would close the chosen one first: the set-up stays as it is, and the page goes on showing it.
    if (JoiningAudioDevice::isAnyDeviceStuck (deviceManager.getCurrentAudioDevice()))
    {
        app.showWarningMessage (juce::translate ("errorOpenAudioDevice"),
                                JoiningAudioDevice::stuckDeviceMessage);
        // The box already shows the refused choice; this puts back the set-up still in force.
        refreshControls();
        return;
    }
    // An empty string means success. The true marks the set-up as the user's own choice.
    const auto error = deviceManager.setAudioDeviceSetup (setup, true);
    if (error.isNotEmpty())
        app.showWarningMessage (juce::translate ("errorOpenAudioDevice"), error);
    // Also after an error: the boxes show what the device manager really has open, possibly nothing.
    refreshControls();
}

// Each message reads the setting when it is delivered, not when it is posted, so several changes
// in a row all end in the latest state.
void AudioSettings::postVisibilityUpdate()
{
    // The group may be gone before the message arrives.
    juce::MessageManager::callAsync (
        [safeThis = juce::Component::SafePointer<AudioSettings> (this)]
        {
            if (safeThis != nullptr)
                safeThis->updateVisibility();
        });
}

void AudioSettings::updateVisibility()
{
    const bool shown = !usesSystemDevices();
    // The type row stays visible with the system's devices, so its box is disabled instead of
    // hidden.
    deviceTypeRow.getTypeBox().setEnabled (shown);
    for (auto* row : deviceRows)
        row->setVisible (shown);
    // Called directly because JUCE calls resized only when the size changes, and the rows must be
    // laid out again even if the owner keeps the bounds or has set no callback.
    resized();
    if (onLayoutChanged)
        onLayoutChanged();
}

} // namespace ostrel::Vendrall::Features::Preferences
