/*
 * Lays out a caption beside a value component and supplies the toggle, combo box and file variants
 * of such a row. The base class reaches a row's control through the virtual getValueComponent and
 * adopts it during layout, so until the first resize a row holds nothing but its caption. Toggle
 * and file rows share state with the outside by making a widget's juce::Value refer to the bound
 * one, whereas combo rows hand out their boxes. A file picked in the dialog takes a separate way:
 * it goes to a callback and does not itself touch the path text.
 */
#include "SettingRows.h"

#include <Vendrall/Appearance/ColourScheme.h>
#include <Vendrall/Appearance/HoverEffects.h>
#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Application/Application.h>
#include <Vendrall/Features/MainView/FileCommands.h>
#include <Vendrall/Model/Model.h>

#include <stdexcept>

namespace ostrel::Vendrall::Features::Preferences
{
namespace
{
// The caption grows by 1 and the value component by 1.7, so a row 540 pixels wide is split into
// 200 and 340.
constexpr float valueComponentGrow = 1.7f;
}

// --- SettingBase
// ---------------------------------------------------------------------------------------------

SettingBase::SettingBase (const juce::String& caption)
{
    label.setText (caption.toUpperCase(), juce::dontSendNotification);
    label.setFont (juce::Font (15.0f, juce::Font::plain));
    // The colour is looked up once, without asking a parent, as the row has none yet. The label
    // keeps this copy until setLabelColour replaces it.
    label.setColour (juce::Label::textColourId, findColour (Appearance::Palette::textColourId, false));
    // A long caption is cut, never squeezed.
    label.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (label);
}

SettingBase::~SettingBase() = default;

void SettingBase::setLabelColour (juce::Colour colour)
{
    label.setColour (juce::Label::textColourId, colour);
}

void SettingBase::resized()
{
    // getValueComponent is pure virtual and the derived part does not exist yet in the base
    // constructor, so the component is added here. Adding it again on later layouts changes
    // nothing, but it does make a hidden value component visible again.
    auto& value = getValueComponent();
    addAndMakeVisible (value);

    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::row;
    box.items.add (juce::FlexItem (label).withFlex (1.0f, 1.0f));
    box.items.add (juce::FlexItem (value).withFlex (valueComponentGrow, 1.0f));
    box.performLayout (getLocalBounds());
}

// --- ToggleSetting
// -------------------------------------------------------------------------------------------

ToggleSetting::ValueComponent::ValueComponent()
{
    // A click flips the toggle state by itself; once bound, that alone writes the setting.
    button.setClickingTogglesState (true);
    addAndMakeVisible (button);
}

void ToggleSetting::ValueComponent::resized()
{
    // A fixed width at the left edge: the switch does not stretch with the row.
    button.setBounds (0, 0, 64, getHeight());
}

ToggleSetting::ToggleSetting (const juce::String& caption) : SettingBase (caption) {}

void ToggleSetting::bindToValue (const juce::Value& value)
{
    // Both sides share one value source afterwards, so a click changes the setting and a change of
    // the setting moves the switch, with no listener needed here.
    valueComponent.button.getToggleStateValue().referTo (value);
}

// --- ComboBoxSetting
// -----------------------------------------------------------------------------------------

template <int NumBoxes> ComboBoxSetting<NumBoxes>::ValueComponent::ValueComponent (int colourScheme)
{
    // Scheme 1 is the dark one, matching the 1 or 0 that the ComboBoxSetting constructor passes.
    const auto dark = colourScheme == 1;
    for (size_t i = 0; i < boxes.size(); ++i)
    {
        auto& box = boxes[i];
        lookAndFeels[i] = std::make_unique<Appearance::ComboBoxLookAndFeel> (&box, dark, dark);
        // Must precede the findColour call below, which takes the box's text colour from this
        // look-and-feel.
        Appearance::applyColourScheme (colourScheme, *lookAndFeels[i]);
        Appearance::HoverAndDisableStateEffectSetter::install (box, true, 0.7f);
        // The box does not own its look-and-feel; the lookAndFeels array keeps it alive.
        box.setLookAndFeel (lookAndFeels[i].get());
        box.setColour (juce::ComboBox::textColourId,
                       lookAndFeels[i]->findColour (Appearance::Palette::activeColourId));
        addAndMakeVisible (box);
    }
}

// lookAndFeels is declared after boxes, so without this body it would be destroyed first, while
// the boxes still referred to it.
template <int NumBoxes> ComboBoxSetting<NumBoxes>::ValueComponent::~ValueComponent()
{
    // The boxes must not point at their look-and-feels once those are gone.
    for (auto& box : boxes)
        box.setLookAndFeel (nullptr);
    for (auto& lookAndFeel : lookAndFeels)
        lookAndFeel.reset();
}

template <int NumBoxes> void ComboBoxSetting<NumBoxes>::ValueComponent::resized()
{
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::row;
    // The 10 pixel right margin is left out after the last box. Given enough room, two boxes cover
    // 0 to 200 and 210 to 410.
    for (size_t i = 0; i < boxes.size(); ++i)
        box.items.add (juce::FlexItem (boxes[i]).withWidth (200.0f).withMargin (
            {0, i + 1 < boxes.size() ? 10.0f : 0.0f, 0, 0}));
    box.performLayout (getLocalBounds());
}

// Any theme other than dark selects scheme 0.
template <int NumBoxes>
ComboBoxSetting<NumBoxes>::ComboBoxSetting (Application& application, const juce::String& caption)
    : SettingBase (caption),
      valueComponent (std::make_unique<ValueComponent> (
          application.getModel().settings.colourTheme.get() == Model::ColourTheme::dark ? 1 : 0))
{
}

template <int NumBoxes> juce::ComboBox& ComboBoxSetting<NumBoxes>::getComboBox (int index)
{
    // Checked before the cast, which would turn -1 into a huge index; the array's own operator
    // does not check.
    if (index < 0 || index >= NumBoxes)
        throw std::out_of_range ("ComboBoxSetting::getComboBox");
    return valueComponent->boxes[static_cast<size_t> (index)];
}

// The member templates are defined in this source file, so other code can link only against the
// sizes instantiated here. A further size needs a line here and a wider static_assert in the
// class.
template class ComboBoxSetting<1>;
template class ComboBoxSetting<2>;

// --- FileSetting
// ---------------------------------------------------------------------------------------------

FileSetting::ValueComponent::ChangeButton::ChangeButton() : juce::TextButton ("...") {}

// The pressed state is ignored: a button held down looks the same as one under the mouse.
void FileSetting::ValueComponent::ChangeButton::paintButton (juce::Graphics& g, bool isMouseOver, bool)
{
    Appearance::paintButtonBackground (*this, g, isMouseOver);
    g.setFont (juce::Font (19.0f, juce::Font::bold));
    g.setColour (findColour (
        isMouseOver ? Appearance::Palette::activeColourId : Appearance::Palette::textColourId, false));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, false);
}

FileSetting::ValueComponent::ValueComponent (const juce::String& title, bool directory, bool editable)
    : chooseDirectory (directory), dialogTitle (title)
{
    changeButton.onClick = [this] { chooseFile(); };
    addAndMakeVisible (changeButton);

    pathLabel.setFont (juce::Font (15.0f, juce::Font::plain));
    // A juce::Label passes the colours set on it to the text editor it opens. That is why the
    // highlight and caret colours are set on the label, although they belong to other components.
    pathLabel.setColour (juce::Label::textColourId, findColour (Appearance::Palette::textColourId, false));
    pathLabel.setColour (juce::Label::textWhenEditingColourId,
                         findColour (Appearance::Palette::textColourId, false));
    pathLabel.setColour (juce::TextEditor::highlightColourId,
                         findColour (Appearance::Palette::selectionColourId, false));
    pathLabel.setColour (juce::CaretComponent::caretColourId,
                         findColour (Appearance::Palette::alternateLaneColourId, false));
    pathLabel.setMinimumHorizontalScale (1.0f);
    // A single or a double click starts editing where that is allowed. The last argument keeps the
    // typed text when the focus is lost, instead of discarding it.
    pathLabel.setEditable (editable, editable, false);
    addAndMakeVisible (pathLabel);
}

void FileSetting::ValueComponent::resized()
{
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::row;
    box.items.add (juce::FlexItem (changeButton).withWidth (64.0f));
    box.items.add (juce::FlexItem (pathLabel).withFlex (1.0f));
    box.performLayout (getLocalBounds());
}

// getText gives the label's committed text, not what is being typed in an open editor. The path is
// not checked for existence.
FileChoice FileSetting::ValueComponent::getChoice() const
{
    const auto path = pathLabel.getText();
    // A relative or empty text is no place to start from; the framework then picks its own.
    return {dialogTitle, juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File(),
            chooseDirectory};
}

void FileSetting::ValueComponent::chooseFile()
{
    const auto choice = getChoice();
    MainView::FileDialogRequest request;
    request.title = choice.title;
    request.initialFileOrDirectory = choice.start;
    // Without the flag for multiple selection one entry is expected, so the callback reads just
    // the first.
    request.flags = juce::FileBrowserComponent::openMode |
                    (choice.chooseDirectory ? juce::FileBrowserComponent::canSelectDirectories
                                            : juce::FileBrowserComponent::canSelectFiles);

    MainView::showFileDialog (request,
                              [safeThis = juce::Component::SafePointer<ValueComponent> (this)] (
                                  const juce::Array<juce::URL>& chosen)
                              {
                                  // The null test must stay first, as the last test reads through
                                  // the pointer. With no callback bound, the choice is dropped.
                                  if (safeThis == nullptr || chosen.isEmpty() || !safeThis->onFileChosen)
                                      return;
                                  const auto file = chosen.getFirst().getLocalFile();
                                  // A default juce::File means the choice gave no local path, and
                                  // the callback is spared an empty file.
                                  if (file != juce::File())
                                      safeThis->onFileChosen (file);
                              });
}

FileSetting::FileSetting (const juce::String& caption, const juce::String& dialogTitle, bool chooseDirectory,
                          bool editable)
    : SettingBase (caption), valueComponent (dialogTitle, chooseDirectory, editable)
{
}

void FileSetting::bindToValue (const juce::Value& value, std::function<void (const juce::File&)> onFileChosen)
{
    // Text typed into the label goes straight into the bound value and does not pass through
    // onFileChosen.
    valueComponent.pathLabel.getTextValue().referTo (value);
    // chooseFile looks the callback up when the dialog answers, so a binding made while it is open
    // already counts.
    valueComponent.onFileChosen = std::move (onFileChosen);
}

} // namespace ostrel::Vendrall::Features::Preferences
