#pragma once

#include <Vendrall/Appearance/ComboBoxLookAndFeel.h>
#include <Vendrall/Appearance/TextButtons.h>
#include <ui/components/ColoredBox.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace ostrel::Vendrall
{
class Application;
}

namespace ostrel::Vendrall::Features::Preferences
{

/**
    One line of the preferences page: an upper-case caption on the left (10/27 of the width) and the row's
    value component on the right (17/27). Rows know no settings: their group binds them to values.

    Message thread only.
*/
class SettingBase : public juce::Component
{
public:
    explicit SettingBase (const juce::String& caption);
    ~SettingBase() override;

    virtual void setLabelColour (juce::Colour colour);
    virtual juce::Component& getValueComponent() = 0;

    /** Adds the value component (from the first layout on) and lays out caption and value component. */
    void resized() override;

    juce::Label& getLabel() noexcept { return label; }

protected:
    juce::Label label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingBase)
};

/** An on/off switch bound to a boolean. */
class ToggleSetting : public SettingBase
{
public:
    struct ValueComponent : juce::Component
    {
        ValueComponent();
        void resized() override;
        Appearance::SettingsToggleButton button;
    };

    explicit ToggleSetting (const juce::String& caption);
    void bindToValue (const juce::Value& value);
    juce::Component& getValueComponent() override { return valueComponent; }
    Appearance::SettingsToggleButton& getButton() noexcept { return valueComponent.button; }

private:
    ValueComponent valueComponent;
};

/** One or two combo boxes 200 pixels wide; the owning group fills them and reacts to them. */
template <int NumBoxes> class ComboBoxSetting : public SettingBase
{
public:
    static_assert (NumBoxes == 1 || NumBoxes == 2);

    struct ValueComponent : juce::Component
    {
        explicit ValueComponent (int colourScheme);
        ~ValueComponent() override;
        void resized() override;

        std::array<juce::ComboBox, NumBoxes> boxes;
        std::array<std::unique_ptr<Appearance::ComboBoxLookAndFeel>, NumBoxes> lookAndFeels;
    };

    /** Reads the colour theme in effect once, for the boxes' look. */
    ComboBoxSetting (Application& application, const juce::String& caption);

    /** Throws std::out_of_range for an index of no box. */
    juce::ComboBox& getComboBox (int index);
    juce::Component& getValueComponent() override { return *valueComponent; }

private:
    std::unique_ptr<ValueComponent> valueComponent;
};

/** What a file row's dialog is asked for. */
struct FileChoice
{
    juce::String title;
    juce::File start;
    bool chooseDirectory = false;
};

/** A "..." button opening a file or folder chooser, then the path, typed in place where allowed. */
class FileSetting : public SettingBase
{
public:
    struct ValueComponent : juce::Component
    {
        struct ChangeButton : juce::TextButton
        {
            ChangeButton();
            void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;
        };

        ValueComponent (const juce::String& dialogTitle, bool chooseDirectory, bool editable);
        void resized() override;
        /** Opens the chooser; a confirmed choice reaches onFileChosen, a cancelled one nothing. */
        void chooseFile();
        FileChoice getChoice() const;

        bool chooseDirectory;
        juce::String dialogTitle;
        std::function<void (const juce::File&)> onFileChosen;
        ChangeButton changeButton;
        LabelWithoutTextEditorPopup pathLabel;
    };

    FileSetting (const juce::String& caption, const juce::String& dialogTitle, bool chooseDirectory,
                 bool editable);

    /** The path text refers to the value; the callback is called with a confirmed choice only. */
    void bindToValue (const juce::Value& value, std::function<void (const juce::File&)> onFileChosen);

    juce::Component& getValueComponent() override { return valueComponent; }
    ValueComponent& getFileComponent() noexcept { return valueComponent; }

private:
    ValueComponent valueComponent;
};

} // namespace ostrel::Vendrall::Features::Preferences
