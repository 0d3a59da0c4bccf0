#pragma once

#include "Groups.h"
#include "SettingRows.h"

#include <Vendrall/Appearance/ComboBoxLookAndFeel.h>
#include <Vendrall/Appearance/TextButtons.h>
#include <ui/components/ColoredBox.h>
#include <ui/overlays/OverlayPlacer.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace ostrel::Vendrall::Features::Preferences
{

class GroupHeader;

/**
    The keyboard-shortcut group: one collapsible header per command category and, below it, one row
    per command with its key presses. Edits go straight into the application's key-mapping set, so
    a shortcut works as soon as it is changed and is saved with the settings; the group keeps no
    copy. Rows are made once, for the commands registered when the group is built.

    Message thread only.
*/
class KeyboardSettings : public GroupContent
{
public:
    /** The key-press boxes: flat buttons without an arrow, the text over the whole box. */
    class KeyPressLookAndFeel : public Appearance::ComboBoxLookAndFeel
    {
    public:
        /** For the colour theme given (0 light, 1 dark). */
        explicit KeyPressLookAndFeel (int colourTheme);
        ~KeyPressLookAndFeel() override;

        void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX,
                           int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
        void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    };

    /** One command: its name as the caption, its key presses and an add button as the value. */
    class CommandComponent : public SettingBase
    {
    public:
        class ValueComponent : public juce::Component, public juce::ChangeListener
        {
        public:
            /** One assigned key press; its menu changes or removes it. */
            class KeyPressComponent : public juce::Component
            {
            public:
                static constexpr int changeItem = 1;
                static constexpr int removeItem = 2;

                KeyPressComponent (const juce::KeyPress& keyPress, juce::LookAndFeel& lookAndFeel);
                ~KeyPressComponent() override;

                void resized() override;

                const juce::KeyPress& getKeyPress() const noexcept { return keyPress; }
                juce::ComboBox& getComboBox() noexcept { return comboBox; }

                std::function<void()> changeCallback;
                std::function<void()> removeCallback;

            private:
                void itemChosen();

                juce::KeyPress keyPress;
                juce::ComboBox comboBox;

                JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyPressComponent)
            };

            /**
                Covers the whole window and takes every key, Escape included, as the new combination;
                only its buttons close it. OK asks first when another command holds the combination.
            */
            class EditOverlay : public ColoredBox,
                                public OverlayPlacer::Overlay,
                                private juce::FocusChangeListener
            {
            public:
                EditOverlay (Application& application, int commandId, const juce::KeyPress& oldKeyPress,
                             juce::KeyPressMappingSet& keyMappings);
                ~EditOverlay() override;

                void parentHierarchyChanged() override;
                bool keyPressed (const juce::KeyPress& key) override;
                void resized() override;

                /** The OK button. */
                void confirm();

                const juce::KeyPress& getPendingKeyPress() const noexcept { return pendingKeyPress; }
                juce::Label& getPromptLabel() noexcept { return promptLabel; }
                juce::Label& getPendingLabel() noexcept { return pendingLabel; }
                juce::Label& getNoteLabel() noexcept { return noteLabel; }
                Appearance::OverlayButton& getOkButton() noexcept { return okButton; }
                Appearance::OverlayButton& getCancelButton() noexcept { return cancelButton; }

            private:
                void globalFocusChanged (juce::Component* focusedComponent) override;
                void focusLost (FocusChangeType cause) override;
                /** Whether the keys should come back here from the component that has just got them. */
                bool shouldTakeFocusBackFrom (juce::Component* focusedComponent);

                Application& application;
                juce::KeyPressMappingSet& keyMappings;
                const int commandId;
                const juce::KeyPress oldKeyPress;
                juce::KeyPress pendingKeyPress;
                juce::Label promptLabel, pendingLabel, noteLabel;
                Appearance::OverlayButton okButton, cancelButton;

                JUCE_DECLARE_WEAK_REFERENCEABLE (EditOverlay)
                JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditOverlay)
            };

            ValueComponent (Application& application, int commandId, juce::KeyPressMappingSet& keyMappings,
                            juce::LookAndFeel& keyPressLookAndFeel);
            ~ValueComponent() override;

            /** Makes the key-press boxes again from the mapping set. */
            void refreshKeyPresses();
            /** An invalid key press adds a combination; a valid one changes that one. */
            void showEditOverlay (const juce::KeyPress& oldKeyPress);

            void resized() override;
            void changeListenerCallback (juce::ChangeBroadcaster* source) override;

            const std::vector<std::unique_ptr<KeyPressComponent>>& getKeyPressComponents() const noexcept
            {
                return keyPressComponents;
            }
            juce::TextButton& getAddButton() noexcept { return addButton; }

        private:
            Application& application;
            juce::LookAndFeel& keyPressLookAndFeel;
            const int commandId;
            juce::KeyPressMappingSet& keyMappings;
            std::vector<std::unique_ptr<KeyPressComponent>> keyPressComponents;
            juce::TextButton addButton;

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueComponent)
        };

        CommandComponent (Application& application, int commandId, juce::KeyPressMappingSet& keyMappings,
                          juce::LookAndFeel& keyPressLookAndFeel);
        ~CommandComponent() override;

        juce::Component& getValueComponent() override { return valueComponent; }
        ValueComponent& getKeyPresses() noexcept { return valueComponent; }
        int getCommandId() const noexcept { return commandId; }

    private:
        const int commandId;
        ValueComponent valueComponent;
    };

    struct Category
    {
        std::unique_ptr<GroupHeader> header;
        std::vector<std::unique_ptr<CommandComponent>> rows;
    };

    explicit KeyboardSettings (Application& application);
    ~KeyboardSettings() override;

    /** Shows the rows of the expanded categories only and tells the page of the new height. */
    void updateRowVisibility();

    void resized() override;
    int getContentHeight() override;

    /** By category name, in the names' code-point order. */
    const std::map<juce::String, Category>& getCategories() const noexcept { return categories; }

    static constexpr int headerHeight = 30;
    static constexpr int spacing = 16;
    static constexpr int rowIndent = 20;

private:
    KeyPressLookAndFeel keyPressLookAndFeel;
    juce::KeyPressMappingSet* keyMappings;
    std::map<juce::String, Category> categories;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardSettings)
};

} // namespace ostrel::Vendrall::Features::Preferences
