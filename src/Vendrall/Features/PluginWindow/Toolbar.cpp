/*
 * Builds the plug-in window's toolbar and connects it to the model, the plug-in controller and the
 * engine. The toggles and the level fader share their values with model properties, so they need
 * no handlers of their own. The preset buttons call the controller, and the preset list is rebuilt
 * from the controller when it reports a change. Renaming is done in the list's text box, where the
 * start of an edit keeps the editor and its text for the end of the edit to compare. The toolbar
 * listens from its constructor to its destructor, so the application must outlive it.
 */
#include "Toolbar.h"

#include <Vendrall/Appearance/ColourScheme.h>
#include <Vendrall/Appearance/HoverEffects.h>
#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Application/Application.h>
#include <Vendrall/Model/Model.h>

namespace ostrel::Vendrall::Views
{
namespace
{
// The toolbar's colours, by their place in the application's table.
constexpr int onColourId = Appearance::Palette::mixerToggleOnColourId;
constexpr int textColourId = Appearance::Palette::textColourId;
constexpr int offTextColourId = Appearance::Palette::inactiveColourId;
constexpr int faderFirstColourId = Appearance::Palette::mixerLevelColourId;
constexpr int comboTextColourId = Appearance::Palette::activeColourId;
constexpr int editHighlightColourId = Appearance::Palette::selectionColourId;
constexpr int editCaretColourId = Appearance::Palette::alternateLaneColourId;

// The controls fade to this share of their alpha while hovered or disabled.
constexpr float hoverAmount = 0.7f;
constexpr float buttonFontHeight = 14.0f;
// The presets made by SAVE all start under this name; the user renames them in the list.
const char* const newPresetName = "New Preset";

// onWhileHeld is true for the two arrows, which act on a click and keep no state, and false for
// the two buttons that toggle.
Appearance::IconButton::Style iconStyle (const char* name, const char* normal, const char* on,
                                         bool onWhileHeld)
{
    // No icon colour ids: the theme's SVGs keep their own colours; no shadow.
    return Appearance::IconButton::Style (name, normal, on, onWhileHeld, -1, -1,
                                          juce::DropShadow (juce::Colours::transparentBlack, 1, {}));
}

// Gives a value that reads and writes the property itself. The ValueTree made here is another
// handle to the same shared data, which allows the call on a const property. Passing the
// property's own undo manager makes a change from a control go through the same undo handling as
// the property.
template <typename T> juce::Value valueOf (const ModelProperty<T>& property)
{
    return juce::ValueTree (property.tree).getPropertyAsValue (property.property, property.getUndoManager());
}

// The colours are looked up once and copied to the button, so the theme must be in the
// look-and-feel before the toolbar is built. A lit toggle writes its text in the toolbar's
// background colour.
void styleTextToggle (Appearance::InwardShadowTextButton& button)
{
    button.setColour (juce::TextButton::buttonOnColourId, button.findColour (onColourId, false));
    button.setColour (juce::TextButton::textColourOffId, button.findColour (offTextColourId, false));
    button.setColour (juce::TextButton::textColourOnId,
                      button.findColour (Toolbar::backgroundColourId, false));
    button.setFont (juce::Font (buttonFontHeight, juce::Font::plain));
    button.setClickingTogglesState (true);
}
} // namespace

Toolbar::AppearOnDesktopLookAndFeel::AppearOnDesktopLookAndFeel (juce::Component* owner, bool dark)
    : Appearance::ComboBoxLookAndFeel (owner, dark, dark)
{
}

// Calling the LookAndFeel_V2 version by name goes past the options of ComboBoxLookAndFeel, the
// direct base.
juce::PopupMenu::Options
Toolbar::AppearOnDesktopLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    // No parent component: the menu is a window of its own on the desktop.
    return juce::LookAndFeel_V2::getOptionsForComboBoxPopupMenu (box, label);
}

Toolbar::Toolbar (Application& applicationIn)
    : ostrel::ColoredBox (backgroundColourId), application (applicationIn),
      prevButton (
          iconStyle ("Prev", Appearance::Icons::Chevron_L_svg, Appearance::Icons::Chevron_L_On_svg, true)),
      nextButton (
          iconStyle ("Next", Appearance::Icons::Chevron_R_svg, Appearance::Icons::Chevron_R_On_svg, true)),
      hideShowButton (
          iconStyle ("HideShow", Appearance::Icons::openFX_0_svg, Appearance::Icons::openFx_1_svg, false)),
      settingsButton (
          iconStyle ("Settings", Appearance::Icons::Settings0_svg, Appearance::Icons::Settings1_svg, false)),
      presetLabel ("PresetLabel", "Preset"),
      inputLevelFader (faderFirstColourId, textColourId, juce::Slider::LinearHorizontal, false),
      presetList ("presetList"),
      presetListLookAndFeel (&presetList,
                             applicationIn.getModel().settings.colourTheme.get() == Model::ColourTheme::dark)
{
    auto& model = application.getModel();
    auto& mixer = model.mixer;

    inputButton.setButtonText (juce::translate ("labelInputLevel").toUpperCase());
    pluginEnableButton.setButtonText (juce::translate ("labelPluginEnable"));
    styleTextToggle (inputButton);
    styleTextToggle (pluginEnableButton);
    // From here on the button and the property are one value: a click writes to the model, and a
    // change made elsewhere shows on the button.
    inputButton.getToggleStateValue().referTo (valueOf (mixer.liveInputEnable));
    pluginEnableButton.getToggleStateValue().referTo (valueOf (mixer.pluginEnable));

    Appearance::HoverAndDisableStateEffectSetter::install (inputLevelFader, true, hoverAmount);
    // An interval of 0 lets the fader move without steps.
    inputLevelFader.setRange (0.0, 1.0, 0.0);
    inputLevelFader.getValueObject().referTo (valueOf (mixer.liveInputGain));
    // A double-click, or a single click with Alt held, brings the gain back to the model's
    // default.
    inputLevelFader.setDoubleClickReturnValue (true, mixer.liveInputGain.getDefaultValue(),
                                               juce::ModifierKeys::altModifier);

    presetLabel.setColour (juce::Label::textColourId, findColour (textColourId, false));
    presetLabel.setEditable (false);
    presetLabel.setBorderSize ({});
    presetLabel.setJustificationType (juce::Justification::centredLeft);

    // Set before the list takes the look-and-feel, which makes the list's text box at once.
    presetListLookAndFeel.onLabelCreated = [this] (juce::Label* label) { styleComboBoxLabel (label); };
    // This look-and-feel belongs to the list alone, so it has to be given the theme's colours
    // separately.
    Appearance::applyColourScheme (static_cast<int> (model.settings.colourTheme.get()),
                                   presetListLookAndFeel);

    Appearance::HoverAndDisableStateEffectSetter::install (presetList, true, hoverAmount);
    presetList.setLookAndFeel (&presetListLookAndFeel);
    presetList.setColour (juce::ComboBox::textColourId, findColour (comboTextColourId, false));
    // Editable text is what lets the user rename a preset in place; refreshPresetList() turns it
    // off while there is no preset to rename.
    presetList.setEditableText (true);
    presetList.setTextWhenNothingSelected ("~");

    for (auto* button : {&prevButton, &nextButton})
        button->setColour (juce::DrawableButton::backgroundOnColourId, findColour (onColourId, false));
    prevButton.setButtonText (juce::translate ("prevPresetButton"));
    nextButton.setButtonText (juce::translate ("nextPresetButton"));
    // The arrows differ only in the direction they pass on.
    prevButton.onClick = [this] { stepPreset (-1); };
    nextButton.onClick = [this] { stepPreset (+1); };

    saveButton.setButtonText (juce::translate ("labelSaveButton"));
    deleteButton.setButtonText (juce::translate ("labelDeleteButton"));
    for (auto* button : {&saveButton, &deleteButton})
    {
        button->setColour (juce::TextButton::buttonOnColourId, findColour (onColourId, false));
        button->setFont (juce::Font (buttonFontHeight, juce::Font::plain));
    }
    saveButton.onClick = [this] { saveNewPreset(); };
    deleteButton.onClick = [this] { deleteCurrentPreset(); };

    hideShowButton.setClickingTogglesState (true);
    settingsButton.setClickingTogglesState (true);
    // The two toggles are kept in different places: whether the window is collapsed is an
    // application setting, while showing the settings page belongs to the open file's view state.
    hideShowButton.getToggleStateValue().referTo (valueOf (model.settings.isPluginWindowCollapsed));
    settingsButton.getToggleStateValue().referTo (
        valueOf (model.file.getViewState().pluginWindowShowsSettings));

    addAndMakeAllVisible (*this,
                          {&inputButton, &pluginEnableButton, &inputLevelFader, &separators[0], &presetLabel,
                           &prevButton, &presetList, &nextButton, &separators[1], &saveButton, &deleteButton,
                           &separators[2], &settingsButton, &hideShowButton});

    if (auto* controller = getPluginController())
        controller->addListener (this);
    // Notifications tell of later changes, so the present state is fetched by hand once: first the
    // presets, then whether a plug-in is loaded.
    refreshPresetList();
    setPluginControlsEnabled (hasLoadedPlugin());
    application.getEngine().addListener (this);
}

Toolbar::~Toolbar()
{
    // The list must let go of the look-and-feel before that member is destroyed, as JUCE
    // components keep a reference to it. The test leaves the list alone if it is using another
    // one.
    if (&presetList.getLookAndFeel() == &presetListLookAndFeel)
        presetList.setLookAndFeel (nullptr);
    // The controller and the engine hold a pointer to this toolbar until it is removed from both.
    if (auto* controller = getPluginController())
        controller->removeListener (this);
    application.getEngine().removeListener (this);
}

PluginController* Toolbar::getPluginController() const
{
    return application.getController<PluginController>();
}

bool Toolbar::hasLoadedPlugin() const
{
    auto& engine = application.getEngine();
    // The engine is asked for its plug-in once it has an implementation; without one the answer is
    // simply no.
    return engine.getImpl() != nullptr && engine.getPluginDescription().has_value();
}

void Toolbar::currentPresetChanged()
{
    // A change of the current preset moves the tick in the menu, so the whole list is rebuilt,
    // just as when presets are added or removed.
    refreshPresetList();
}

void Toolbar::presetsChanged()
{
    refreshPresetList();
}

void Toolbar::pluginLoaded()
{
    setPluginControlsEnabled (true);
}

void Toolbar::pluginUnloaded()
{
    setPluginControlsEnabled (false);
}

// The live input toggle and its fader are left out too: they are bound to the mixer's live input
// and need no plug-in.
void Toolbar::setPluginControlsEnabled (bool enabled)
{
    // The settings button stays usable: without a plug-in loaded (one left out, or one that would not
    // load) it is the way to choose one.
    for (juce::Component* control :
         std::initializer_list<juce::Component*>{&pluginEnableButton, &prevButton, &presetList, &nextButton,
                                                 &saveButton, &deleteButton, &hideShowButton})
        control->setEnabled (enabled);
}

// Empties the list, has the controller fill it again and selects the entry it has ticked. No step
// sends a notification, so a rebuild is not taken for a choice made by the user.
void Toolbar::refreshPresetList()
{
    presetList.clear (juce::dontSendNotification);
    auto* controller = getPluginController();
    if (controller == nullptr || !hasLoadedPlugin())
    {
        // Clearing an editable list keeps its text: without this the unloaded plug-in's last preset
        // would still be shown instead of "~".
        presetList.setSelectedId (-1, juce::dontSendNotification);
        presetList.setEditableText (false);
        return;
    }

    // The controller writes straight into the combo box's own menu, so that menu can have
    // submenus, which the search below allows for.
    auto& menu = *presetList.getRootMenu();
    controller->fillPresetMenu (menu);

    int tickedId = -1;
    // The true makes the iterator go into submenus as well. The search stops at the first ticked
    // item; if there is none, the id stays -1.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().isTicked)
        {
            tickedId = it.getItem().itemID;
            break;
        }
    // With -1 nothing is selected, so the list shows "~", and its text cannot be edited because
    // there is no current preset to rename.
    presetList.setSelectedId (tickedId, juce::dontSendNotification);
    presetList.setEditableText (tickedId != -1);

    const auto current = controller->getPresetInfo (controller->getCurrentPreset().toString());
    deleteButton.setEnabled (!current.isFactory);
}

// Loads the preset before or after the current one, going round at both ends.
void Toolbar::stepPreset (int direction)
{
    jassert (direction == -1 || direction == 1);
    auto* controller = getPluginController();
    if (controller == nullptr)
        return;

    // The order of stepping is the factory presets first and then the user's, as one sequence.
    auto presets = controller->getFactoryPresets();
    const auto users = controller->getUserPresets();
    presets.insert (presets.end(), users.begin(), users.end());
    const auto count = static_cast<int> (presets.size());
    if (count == 0)
        return;

    // Used when no preset is marked as current: either arrow then loads the first one.
    int target = 0;
    for (int i = 0; i < count; ++i)
        if (presets[static_cast<size_t> (i)].isCurrent)
        {
            // Adding count keeps the sum from going negative, since % in C++ keeps the sign of the
            // left side. With 5 presets, back from index 0 gives (5 - 1 + 0) % 5 = 4, and forward
            // from index 4 gives (5 + 1 + 4) % 5 = 0.
            target = (count + direction + i) % count;
            break;
        }
    controller->loadPreset (presets[static_cast<size_t> (target)].identifier.toString());
}

void Toolbar::saveNewPreset()
{
    auto* controller = getPluginController();
    if (controller == nullptr)
        return;
    // Without an identifier from savePreset() nothing is loaded and the current preset stays.
    // Otherwise the new preset is loaded, because renaming and deleting both act on the current
    // one.
    if (const auto identifier = controller->savePreset (newPresetName))
        controller->loadPreset (*identifier);
}

void Toolbar::deleteCurrentPreset()
{
    if (auto* controller = getPluginController())
        controller->deletePreset (controller->getCurrentPreset().toString());
}

// Runs for each text box the look-and-feel makes for the list. The combo box can replace its box
// when its look-and-feel changes, so colours and the edit hook are set here and not once in the
// constructor.
void Toolbar::styleComboBoxLabel (juce::Label* label)
{
    label->setColour (juce::Label::textColourId, findColour (textColourId, false));
    label->setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::textWhenEditingColourId, findColour (textColourId, false));
    label->setColour (juce::TextEditor::highlightedTextColourId, findColour (textColourId, false));
    label->setColour (juce::TextEditor::highlightColourId, findColour (editHighlightColourId, false));
    label->setColour (juce::CaretComponent::caretColourId, findColour (editCaretColourId, false));
    // The label owns this handler, so the captured pointer is valid whenever it runs.
    label->onEditorShow = [this, label] { beginPresetNameEdit (label); };
}

void Toolbar::beginPresetNameEdit (juce::Label* label)
{
    auto* editor = label->getCurrentTextEditor();
    auto* controller = getPluginController();
    if (editor != nullptr && controller != nullptr)
    {
        // The edit starts from the name the controller holds, not from the text shown in the list,
        // and all of it is selected so that typing replaces it.
        const auto name = controller->getPresetInfo (controller->getCurrentPreset().toString()).name;
        editor->setText (name, false);
        editor->setHighlightedRegion ({0, name.length()});
    }
    nameEditor = editor;
    // Read back from the editor after the name was put in, so that endPresetNameEdit() compares
    // like with like. Without a controller this is the text the editor opened with.
    nameBeforeEdit = editor != nullptr ? editor->getText() : juce::String();
    // Set at the start of each edit, so an end is handled after nameEditor and nameBeforeEdit have
    // been filled.
    label->onEditorHide = [this] { endPresetNameEdit(); };
}

void Toolbar::endPresetNameEdit()
{
    auto* controller = getPluginController();
    if (controller == nullptr)
        return;
    // If the editor is gone, the old name stands in for the text, and the edit counts as
    // unchanged.
    const auto text = nameEditor != nullptr ? nameEditor->getText() : nameBeforeEdit;
    // Changing "New Preset" to "Lead" renames the current preset. Leaving it as "New Preset"
    // renames nothing, and the list is rebuilt so that it shows the ticked entry again.
    if (text != nameBeforeEdit)
        controller->renamePreset (controller->getCurrentPreset().toString(), text);
    else
        refreshPresetList();
}

void Toolbar::resized()
{
    const auto h = static_cast<float> (getHeight());
    constexpr float margin = 2.5f;
    constexpr float separatorMargin = 10.0f;
    // The spacers at both ends keep the controls off the window's edges.
    constexpr float endSpacer = 8.0f;

    // With grow 0 a control keeps its width while there is room; those with grow 1 share what is
    // left over. All of them may shrink in a narrow window, and each is centred vertically.
    const auto item = [] (juce::Component& c, float width, float height, float grow, float sideMargin)
    {
        return juce::FlexItem (c)
            .withWidth (width)
            .withHeight (height)
            .withFlex (grow, 1.0f)
            .withMargin (juce::FlexItem::Margin (0.0f, sideMargin, 0.0f, sideMargin))
            .withAlignSelf (juce::FlexItem::AlignSelf::center);
    };
    const auto spacer = [] { return juce::FlexItem (endSpacer, 0.0f).withFlex (0.0f, 1.0f); };

    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::row;
    // The fader and the preset list are the two that grow. At a height of 40 the fixed widths,
    // spacers and margins add up to 560, so a toolbar 800 wide leaves 240, or 120 for each of the
    // two.
    box.items = {spacer(),
                 item (inputButton, 48.0f, 0.45f * h, 0.0f, margin),
                 item (pluginEnableButton, 48.0f, 0.45f * h, 0.0f, margin),
                 item (inputLevelFader, 0.0f, h, 1.0f, margin),
                 item (separators[0], 3.0f, 0.8f * h, 0.0f, separatorMargin),
                 item (presetLabel, 40.0f, 0.8f * h, 0.0f, margin),
                 item (prevButton, 0.8f * h, 0.8f * h, 0.0f, margin),
                 item (presetList, 0.0f, 0.8f * h, 1.0f, margin),
                 item (nextButton, 0.8f * h, 0.8f * h, 0.0f, margin),
                 item (separators[1], 3.0f, 0.8f * h, 0.0f, separatorMargin),
                 item (saveButton, 60.0f, 0.7f * h, 0.0f, margin),
                 item (deleteButton, 60.0f, 0.7f * h, 0.0f, margin),
                 item (separators[2], 3.0f, 0.8f * h, 0.0f, separatorMargin),
                 item (settingsButton, 50.0f, 0.7f * h, 0.0f, margin),
                 item (hideShowButton, 50.0f, 0.7f * h, 0.0f, margin),
                 spacer()};
    box.performLayout (juce::Rectangle<float> (0.0f, 0.0f, static_cast<float> (getWidth()), h));
}

} // namespace ostrel::Vendrall::Views
