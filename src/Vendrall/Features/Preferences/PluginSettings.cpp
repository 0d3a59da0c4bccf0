#include "PluginSettings.h"
#include "Page.h"
#include "SettingValue.h"

#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Application/Application.h>
#include <Vendrall/Controllers/ViewStateController.h>
#include <Vendrall/Model/Model.h>
#include <Vendrall/Plugins/PluginController.h>

namespace ostrel::Vendrall::Features::Preferences
{
namespace
{
constexpr int warningColourId = Appearance::Palette::textColourId;
constexpr float warningFontHeight = 15.0f;

// Where the rows' value components start and how wide the button is: caption and value share a row
// 1 : 1.7, and the button takes 0.84 of the value's 1.7.
constexpr float buttonLead = 1.0f;
constexpr float buttonGrow = 0.84f;
constexpr float buttonTrail = 0.86f;

juce::String itemText (const juce::PluginDescription& description)
{
    if (description.name.isEmpty())
        return juce::translate ("labelNoPlugin");
    return description.name + " (" + description.pluginFormatName + ")";
}
} // namespace

PluginSettings::PluginSettings (Application& app, bool defaultPluginMode, std::function<void()> onChangeIn)
    : application (app), searchPathRow (juce::translate ("labelPluginSearchPath"),
                                        juce::translate ("labelLocatePluginSearchPath")),
      pluginRow (app, juce::translate (defaultPluginMode ? "labelDefaultInputPlugin" : "labelInputPlugin")),
      alwaysOnTopRow (juce::translate ("labelPluginWindowAlwaysOnTopToggle")),
      amplitubeSearchRow (juce::translate ("labelSearchForAmplitubeOnStartupToggle")),
      onChange (std::move (onChangeIn)), isDefaultPluginMode (defaultPluginMode), selfReference (this)
{
    openSettingsButton.setButtonText (juce::translate ("labelOpenPluginSettings"));
    changeWarning.setName ("labelPluginChangeWarning");
    changeWarning.setText (juce::translate ("labelPluginChangeWarning"), juce::dontSendNotification);

    if (isDefaultPluginMode)
        rows = {&searchPathRow, &pluginRow, &alwaysOnTopRow, &amplitubeSearchRow};
    else
        rows = {&pluginRow, &openSettingsButton, &changeWarning};
    for (auto* row : rows)
        addAndMakeVisible (row);

    auto& settings = application.getModel().settings;
    searchPathRow.bindToValue (valueOfSetting (settings.pluginSearchPath),
                               [&application = application]
                               {
                                   if (auto* plugins = application.getController<PluginController>())
                                       plugins->scanForPlugins();
                               });
    getComboBox().onChange = [this]
    {
        // The menu, a window of its own, took the window system's focus with it.
        MainWindowContent::takeFocusBackAfterWindow (*this);
        choiceChanged();
    };
    // The menu opens at the box as a window of its own, on the desktop: inside the small plug-in window
    // (the song's chooser), or inside the preferences page's viewport, it would show a few rows of a long
    // list.
    if (auto* look = dynamic_cast<Appearance::ComboBoxLookAndFeel*> (&getComboBox().getLookAndFeel()))
        look->setMenuOnDesktop (true);
    alwaysOnTopRow.bindToValue (valueOfSetting (settings.pluginWindowIsAlwaysOnTop));
    amplitubeSearchRow.bindToValue (valueOfSetting (settings.searchForAmplitubeOnStartup));

    changeWarning.setFont (juce::Font (warningFontHeight, juce::Font::plain));
    changeWarning.setColour (juce::Label::textColourId, findColour (warningColourId, false));
    changeWarning.setJustificationType (juce::Justification::centred);

    openSettingsButton.onClick = [this] { openPluginSettings(); };

    listenTo (settings.defaultPluginDescription);
    listenTo (application.getModel().file.getEngineState().pluginState);
    listenTo (settings.knownPluginList);

    searchPathRow.setVisible (isDefaultPluginMode);
    alwaysOnTopRow.setVisible (isDefaultPluginMode);
    amplitubeSearchRow.setVisible (isDefaultPluginMode);
    changeWarning.setVisible (false);

    refreshPluginList();
}

PluginSettings::~PluginSettings()
{
    unlistenAll();
}

juce::PluginDescription PluginSettings::getCurrentDescription() const
{
    auto& model = application.getModel();
    if (isDefaultPluginMode)
    {
        const auto stored = model.settings.defaultPluginDescription.get();
        return stored.hasValue() ? stored.value() : juce::PluginDescription();
    }
    const auto state = model.file.getEngineState().pluginState.get();
    return state.hasValue() ? state.value().pluginDescription : juce::PluginDescription();
}

bool PluginSettings::isStoredChoice (const juce::PluginDescription& listedDescription,
                                     const juce::PluginDescription& stored)
{
    // A path written with other letter cases (as a file system that ignores case allows) still names the
    // same plug-in; the identifier hashes the path exactly, so the listed one takes the stored spelling.
    auto candidate = listedDescription;
    if (candidate.fileOrIdentifier.toLowerCase() == stored.fileOrIdentifier.toLowerCase())
        candidate.fileOrIdentifier = stored.fileOrIdentifier;
    return candidate.matchesIdentifierString (stored.createIdentifierString());
}

void PluginSettings::refreshPluginList()
{
    auto& box = getComboBox();
    box.clear (juce::dontSendNotification);

    juce::Array<juce::PluginDescription> known;
    if (auto* plugins = application.getController<PluginController>())
        known = plugins->getKnownPluginList().getTypes(); // copied under the list's own lock
    known.insert (0, juce::PluginDescription());

    currentDescription = chosenDescription = getCurrentDescription();
    listed.assign (known.begin(), known.end());

    int selectedId = -1;
    for (int i = 0; i < known.size(); ++i)
    {
        const auto& description = known.getReference (i);
        juce::PopupMenu::Item item (itemText (description));
        item.itemID = i + 1;
        item.isEnabled = true;
        item.action = [safeThis = selfReference, description]
        {
            if (safeThis != nullptr)
                safeThis->chosenDescription = description;
        };
        if (isStoredChoice (description, currentDescription))
        {
            item.isTicked = true;
            selectedId = item.itemID;
        }
        box.getRootMenu()->addItem (std::move (item));
    }
    box.setSelectedId (selectedId, juce::dontSendNotification);
}

void PluginSettings::choiceChanged()
{
    // The chosen item's own action sets the choice too, but only on a later turn of the message loop.
    const auto index = getComboBox().getSelectedId() - 1;
    if (index >= 0 && index < static_cast<int> (listed.size()))
        chosenDescription = listed[static_cast<size_t> (index)];

    changeWarning.setVisible (
        !currentDescription.matchesIdentifierString (chosenDescription.createIdentifierString()));
    if (onChange)
        onChange();
}

void PluginSettings::applySelectedPlugin()
{
    auto& model = application.getModel();
    // A plug-in left out after it ended an earlier run in one of its calls is loaded again when the user
    // chooses it, as the song's plug-in or as the default.
    const auto tryAgainIfLeftOut = [this]
    {
        if (auto* plugins = application.getController<PluginController>())
            if (plugins->isLeftOut (chosenDescription))
                plugins->tryLeftOutPluginAgain (chosenDescription);
    };
    if (isDefaultPluginMode)
    {
        model.settings.defaultPluginDescription.set (Optional<juce::PluginDescription> (chosenDescription));
        tryAgainIfLeftOut();
        return;
    }
    tryAgainIfLeftOut();

    // Storing the song's own plug-in again, with an empty block, would throw its settings away.
    auto& songState = model.file.getEngineState().pluginState;
    const auto stored = songState.get();
    if (stored.hasValue() && isStoredChoice (chosenDescription, stored.value().pluginDescription))
        return;
    songState.set (Model::PluginState (chosenDescription, juce::MemoryBlock()));
}

void PluginSettings::openPluginSettings()
{
    // Without the page there is nothing to open, and closing the plug-in window would only lose it.
    auto* preferences = application.getFeature<Feature>();
    if (preferences == nullptr)
        return;
    preferences->showPluginSettings();
    // Closes the plug-in window and deletes this group with it: nothing may follow.
    if (auto* view = application.getController<ViewStateController>())
        view->hidePluginWindow();
}

void PluginSettings::propertyChanged (const ModelPropertySpec&)
{
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        refreshPluginList();
        return;
    }
    // A scan may end on another thread; by the time the call runs the group may be gone.
    juce::MessageManager::callAsync (
        [safeThis = selfReference]
        {
            if (safeThis != nullptr)
                safeThis->refreshPluginList();
        });
}

int PluginSettings::heightOf (const juce::Component* row) const noexcept
{
    return row == &searchPathRow ? SearchPathSetting::height : rowHeight;
}

int PluginSettings::getContentHeight()
{
    int height = 0;
    for (auto* row : rows)
        height += 2 * rowMargin + heightOf (row);
    return height;
}

void PluginSettings::resized()
{
    juce::FlexBox buttonLine;
    buttonLine.flexDirection = juce::FlexBox::Direction::row;
    buttonLine.items.add (juce::FlexItem().withFlex (buttonLead));
    buttonLine.items.add (juce::FlexItem (openSettingsButton).withFlex (buttonGrow));
    buttonLine.items.add (juce::FlexItem().withFlex (buttonTrail));

    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::column;
    box.alignItems = juce::FlexBox::AlignItems::stretch;
    for (auto* row : rows)
    {
        auto item = row == &openSettingsButton ? juce::FlexItem (buttonLine) : juce::FlexItem (*row);
        box.items.add (
            item.withFlex (0.0f)
                .withHeight (static_cast<float> (heightOf (row)))
                .withMargin ({static_cast<float> (rowMargin), 0.0f, static_cast<float> (rowMargin), 20.0f}));
    }
    box.performLayout (getLocalBounds());
}

} // namespace ostrel::Vendrall::Features::Preferences
