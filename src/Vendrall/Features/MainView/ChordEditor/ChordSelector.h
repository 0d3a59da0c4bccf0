#pragma once

#include "ChordEditField.h"

#include <Vendrall/Application/Application.h>
#include <Vendrall/Appearance/TextButtons.h>
#include <Vendrall/Controllers/ChordEditController.h>
#include <ui/components/ColoredBox.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ostrel::Vendrall::Features::MainView::ChordEditor
{

/**
    The chord editor's drop-down: a column of roots (the song's spellings) and two columns of chord
    types. A click sends a selection to the chord-edit controller, which applies it at once; hovering
    sends a preview for prelistening. The toggle states follow the controller's selection; roots of the
    key's scale and chord types related to the chosen one are marked.

    A member of the editor panel but a child of the editor overlay, so that it can hang below the panel.
    Message thread only.
*/
class ChordSelector : public juce::Component,
                      public ChordEditController::Listener,
                      public juce::Button::Listener
{
public:
    class ButtonBase : public Appearance::HoverEffectTextButton
    {
    public:
        explicit ButtonBase (const juce::String& text);

        void setMarked (bool shouldBeMarked);
        bool isMarked() const noexcept { return marked; }
        void paint (juce::Graphics& g) override;

    private:
        bool marked = false;
    };

    class RootButton : public ButtonBase
    {
    public:
        explicit RootButton (const MusicTheory::PitchClass& pitchClass);
        const MusicTheory::PitchClass pitchClass;
    };

    class TypeButton : public ButtonBase
    {
    public:
        explicit TypeButton (const MusicTheory::ChordType& chordType);
        const MusicTheory::ChordType chordType;
    };

    static constexpr int buttonHeight = 30;
    /** Room for the shadow on every side; the painted area lies inside. */
    static constexpr int shadowMargin = 5;
    /** Its size under the editor's panel: 178 wide inside, the chord button's width, with the shadow's
        room. */
    static constexpr int width = 188;
    static constexpr int height = 407;

    explicit ChordSelector (Application& application);
    ~ChordSelector() override;

    void resized() override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void visibilityChanged() override;
    void buttonClicked (juce::Button* button) override;
    void selectionChanged() override;

    void updateToggleStates();
    void updateMarks();
    /** Sends the hovered root and type as the preview; runs from the updater after hover changes. */
    void updatePreview();

    RootButton* findRootButton (const std::function<bool (const RootButton&)>& predicate) const;
    /** Searches the first type column, then the second. */
    TypeButton* findTypeButton (const std::function<bool (const TypeButton&)>& predicate) const;
    std::optional<MusicTheory::PitchClass>
    findRoot (const std::function<bool (const RootButton&)>& predicate) const;
    std::optional<MusicTheory::ChordType>
    findType (const std::function<bool (const TypeButton&)>& predicate) const;

    const std::vector<std::unique_ptr<RootButton>>& getRootButtons() const noexcept { return rootButtons; }
    const std::vector<std::unique_ptr<TypeButton>>& getTypeButtons1() const noexcept { return typeButtons1; }
    const std::vector<std::unique_ptr<TypeButton>>& getTypeButtons2() const noexcept { return typeButtons2; }

private:
    ChordEditController* controller() const;
    void forEachTypeButton (const std::function<void (TypeButton&)>& function) const;
    void followHover (const juce::MouseEvent& event);

    AsyncUpdaterFunction previewUpdater;
    Application& application;
    juce::DropShadowEffect shadow;
    ColoredBox separator1, separator2;
    std::vector<std::unique_ptr<RootButton>> rootButtons;
    std::vector<std::unique_ptr<TypeButton>> typeButtons1, typeButtons2;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordSelector)
};

/** The editor's chord button: shows the chosen root and type, and opens the selector while on. */
class ChordSelectorButton : public juce::Button, public ChordEditController::Listener
{
public:
    explicit ChordSelectorButton (Application& application);
    ~ChordSelectorButton() override;

    void updateText();
    void selectionChanged() override { updateText(); }
    void paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown) override;

private:
    Application& application;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordSelectorButton)
};

} // namespace ostrel::Vendrall::Features::MainView::ChordEditor
