#pragma once

#include "ConstrainedValueSource.h"
#include "SettingRows.h"

#include <Vendrall/Appearance/EnumValueSource.h>
#include <Vendrall/Features/MainView/RightBar/Fader.h>
#include <ui/components/ValueSourceAdapter.h>

namespace ostrel::Vendrall::Features::Preferences
{

/**
    A fader on a page that scrolls: the mouse wheel scrolls the page over it, and moves the fader only once
    the user has engaged it, by a click on it (until the pointer leaves it) or by giving it the keyboard
    focus. A wheel turned to scroll the page must never change a setting on the way.
*/
class PageFader : public MainView::Fader
{
public:
    using MainView::Fader::Fader;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

private:
    bool clicked = false;
};

/** The value as text beside a fader; the fader is clamped to the row's range, the text shows the stored
 * value. */
class SliderSetting : public SettingBase
{
public:
    using TextFunction = std::function<juce::var (const juce::var&)>;

    struct ValueComponent : juce::Component
    {
        explicit ValueComponent (int colourId);
        void resized() override;
        juce::Label valueLabel;
        PageFader fader;
    };

    SliderSetting (const juce::String& caption, int colourId);

    juce::Slider& getSlider() noexcept { return valueComponent.fader; }
    juce::Label& getValueLabel() noexcept { return valueComponent.valueLabel; }
    juce::Component& getValueComponent() override { return valueComponent; }

    template <typename Constrainer> void bindToValue (const juce::Value& value, TextFunction text)
    {
        valueComponent.valueLabel.getTextValue().referTo (
            makeValueSourceAdapterValue (value, std::move (text)));
        valueComponent.fader.setRange (Constrainer::minimum, Constrainer::maximum, 0.0);
        valueComponent.fader.getValueObject().referTo (
            ConstrainedValueSource<double, Constrainer>::makeValue (value));
    }

private:
    ValueComponent valueComponent;
};

/** The frequency with one decimal and " Hz". */
juce::var frequencyText (const juce::var& hertz);
/** A linear gain in decibels with one decimal, a plus sign from 0 dB on, "-INF" at -100 dB and below. */
juce::var gainDecibelText (const juce::var& gain);

/** One push button per option of an enumeration; the lit one is the stored option. */
template <typename Enum> class EnumSetting : public SettingBase
{
public:
    struct Buttons : juce::Component
    {
        void resized() override
        {
            juce::FlexBox box;
            for (auto& [option, button] : options)
                box.items.add (juce::FlexItem (*button).withWidth (64.0f).withMargin ({0, 5, 0, 0}));
            box.performLayout (getLocalBounds());
        }

        std::vector<std::pair<int, std::unique_ptr<Appearance::SettingsButton>>> options;
    };

    explicit EnumSetting (const juce::String& caption) : SettingBase (caption) {}

    /** The text is shown as given (callers pass the translation in upper case). */
    void addOption (int option, const juce::String& text)
    {
        auto button = std::make_unique<Appearance::SettingsButton>();
        button->setClickingTogglesState (true);
        button->setButtonText (text);
        buttons.addAndMakeVisible (*button);
        buttons.options.emplace_back (option, std::move (button));
        buttons.resized();
    }

    /** Once, after the options: each button's state becomes "the stored value is my option". */
    void bindToValue (const juce::Value& value)
    {
        for (auto& [option, button] : buttons.options)
            button->getToggleStateValue().referTo (
                EnumValueSource<Enum>::makeValue (value, static_cast<Enum> (option)));
    }

    juce::Component& getValueComponent() override { return buttons; }
    juce::Button& getOptionButton (int index)
    {
        return *buttons.options.at (static_cast<size_t> (index)).second;
    }

private:
    Buttons buttons;
};

} // namespace ostrel::Vendrall::Features::Preferences
