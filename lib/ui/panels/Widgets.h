#pragma once

#include <layout/Section.h>
#include <ui/buttons/ToolkitButtons.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel
{

/** A text field with a unit selector at its right. */
class TextEditorWithUnit : public juce::Component
{
public:
    /** 0 or less: the selector is as wide as its widest unit plus 16. */
    explicit TextEditorWithUnit (int unitButtonWidth = 0);

    void setUnitButtonWidth (int width);
    juce::TextEditor& getEditor() noexcept { return editor; }
    CyclingSelectorButton& getUnitSelector() noexcept { return unitSelector; }
    void resized() override;

private:
    juce::TextEditor editor;
    CyclingSelectorButton unitSelector;
    int unitButtonWidth;
};

/** A see-through cover asking for a higher sampling frequency; clicks pass through it. */
class SampleRateWarningPage : public juce::Component
{
public:
    explicit SampleRateWarningPage (float minimumFrequency);

    /** Visibility, and the size when made visible (the position stays). */
    void setVisibleWithSize (bool visible, int width, int height);
    void paint (juce::Graphics& g) override;

    static juce::String createText (float minimumFrequency);

private:
    float minimumFrequency;
};

/**
    Lays a darkened layer with a "Content" section over a component (or a desktop window); the
    "Content" section is where a caller places what it shows.
*/
class OverlayManager : public Layout::LayoutRoot
{
public:
    OverlayManager();

    /** Only the "Content" section, over black at 0.7 opacity. */
    void reset();
    /** The "Content" section (the layout's diagnostic when it is missing). */
    Layout::Section* getContentSection();
    /** A fully transparent colour leaves no background component. */
    void setBackgroundColour (juce::Colour colour);
    bool isVisible();
    void showOver (juce::Component* target, bool reset);
    /** Nothing for an index outside the desktop's windows. */
    void showOverDesktopComponent (int index, bool reset);
    void hide (bool reset);

    /** A button that takes its manager's layer away. */
    class HideButton : public juce::TextButton
    {
    public:
        HideButton (OverlayManager& manager, const juce::String& name, bool resetOnHide);
        void clicked() override;

    private:
        OverlayManager& manager;
        bool resetOnHide;
    };
};

} // namespace ostrel
