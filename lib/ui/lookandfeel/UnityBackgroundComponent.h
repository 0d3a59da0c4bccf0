#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel
{

/**
    The page background of the toolkit's information pages: it holds a heading and a footer text
    layout and leaves all drawing to the look-and-feel (ostLookAndFeelMethods), which adds the
    maker's logo and, when asked, the product information.
*/
class UnityBackgroundComponent : public juce::Component
{
public:
    /** What a look-and-feel implements to draw the page. */
    class ostLookAndFeelMethods
    {
    public:
        virtual ~ostLookAndFeelMethods() = default;
        virtual void drawUnityBackground (juce::Graphics& g, UnityBackgroundComponent& component,
                                          bool showProductInformation) = 0;
    };

    /** The footer is built at once: the legal notice with the current year and the maker's name, in
        the toolkit look-and-feel's fonts (the framework's default font without one). */
    explicit UnityBackgroundComponent (const juce::TextLayout& heading);
    ~UnityBackgroundComponent() override;

    void setHeading (const juce::TextLayout& heading);
    juce::TextLayout& getHeading() noexcept { return heading; }
    juce::TextLayout& getFooter() noexcept { return footer; }

    /** The words of the footer's two lines. */
    static juce::String legalNotice();
    static const char* const companyName;

private:
    juce::TextLayout heading, footer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UnityBackgroundComponent)
};

} // namespace ostrel
