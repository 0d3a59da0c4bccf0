#pragma once

#include <Vendrall/Appearance/IconButton.h>
#include <ui/components/ColoredBox.h>
#include <ui/overlays/OverlayPlacer.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace ostrel::Vendrall
{
class Application;
}

namespace ostrel::Vendrall::Features::MainView
{

/**
    The callout that hangs above the loop view at the end marker of a temporary loop: a pause after
    each pass of the loop (on or off, 1, 2, 3 or 5 seconds) and a Cancel button that removes the
    temporary loop. Every change goes to the engine state's "pauseAfterLoop" at once; the view state
    remembers the last choice for the next callout. Shown over the main window as an overlay that a
    click outside it or Escape closes. Message thread only.
*/
class TemporaryLoopPauseEditor : public juce::Component, public OverlayPlacer::Overlay
{
public:
    class Impl;

    /** The screen point of the end marker's tip; nothing while there is no temporary loop. */
    using PositionFunction = std::function<std::optional<juce::Point<int>>()>;
    /** Called once when the callout closes: true when its Cancel button closed it. */
    using ClosingCallback = std::function<void (bool cancelled)>;

    /** The pause lengths of the combo box items 1 to 4, in seconds. */
    static constexpr std::array<double, 4> pauseLengths{1.0, 2.0, 3.0, 5.0};

    /** Size of the callout's body; the margin around it holds the shadow and the pointer. */
    static constexpr int bodyWidth = 220;
    static constexpr int bodyHeight = 40;
    static constexpr int margin = 5;

    /**
        Builds the callout and shows it over the main window, registered with its open overlays. Returns
        the handle of its container; empty (and nothing shown) when there is no main window.
    */
    static OverlayPlacer::HideToken show (Application& application, PositionFunction position,
                                          ClosingCallback closing);

    /**
        Where the callout goes, in screen coordinates, for a marker tip and the main window's screen
        bounds: 25 pixels left of and just above the tip, kept inside the window.
    */
    static juce::Rectangle<int> computeBounds (juce::Point<int> tip, juce::Rectangle<int> windowBounds);

    TemporaryLoopPauseEditor (Application& application, PositionFunction position);
    ~TemporaryLoopPauseEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    Impl& getImpl() noexcept { return *impl; }

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TemporaryLoopPauseEditor)
};

class TemporaryLoopPauseEditor::Impl
{
public:
    /** The toggle "pause": a flat text button. */
    class EditorButton : public juce::TextButton
    {
    public:
        EditorButton();
        void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;
    };

    /** The cross that removes the temporary loop. */
    class CancelButton : public Appearance::IconButton
    {
    public:
        CancelButton();
        void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;
    };

    /** The pause length's combo box and its menu, in the callout's colours. */
    class EditorComboBoxLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        explicit EditorComboBoxLookAndFeel (TemporaryLoopPauseEditor& editor);

        void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX,
                           int buttonY, int buttonW, int buttonH, juce::ComboBox& box) override;
        void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;
        void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
        void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                const juce::String& text, const juce::String& shortcutKeyText,
                                const juce::Drawable* icon, const juce::Colour* textColour) override;
        void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                        int standardMenuItemHeight, int& idealWidth,
                                        int& idealHeight) override;

    private:
        TemporaryLoopPauseEditor& editor;
    };

    Impl (TemporaryLoopPauseEditor& editor, Application& application, PositionFunction position);
    ~Impl();

    void paint (juce::Graphics& g);
    void resized();

    /** Sends the current choice to the engine state and enables the combo box only while the pause is on. */
    void apply();
    /** Closes the callout (deferred) and reports it as cancelled. */
    void cancel();

    /** The marker tip on the screen: the last one the position function gave. */
    juce::Point<int> getTipPoint();
    bool wasCancelled() const noexcept { return cancelled; }

    juce::ComboBox& getComboBox() noexcept { return comboBox; }
    EditorButton& getPauseButton() noexcept { return pauseButton; }
    CancelButton& getCancelButton() noexcept { return cancelButton; }

    juce::Colour getBackgroundColour() const;
    juce::Colour getDarkenedBackgroundColour() const;

private:
    TemporaryLoopPauseEditor& editor;
    Application& application;
    juce::DropShadowEffect shadow;
    EditorComboBoxLookAndFeel lookAndFeel{editor};
    PositionFunction position;
    juce::Point<int> lastTip;
    juce::ComboBox comboBox;
    ColoredBox separator1;
    EditorButton pauseButton;
    ColoredBox separator2;
    CancelButton cancelButton;
    bool cancelled = false;

    JUCE_DECLARE_NON_COPYABLE (Impl)
};

} // namespace ostrel::Vendrall::Features::MainView
