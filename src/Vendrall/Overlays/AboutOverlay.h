#pragma once

#include <Vendrall/Appearance/IconButton.h>
#include <Vendrall/Overlays/OverlayFrame.h>
#include <ui/components/ColoredBox.h>

namespace ostrel::Vendrall
{

/**
    Who made the application and what it is built on: the maker's logo, the product's word mark, the
    version line and the libraries it uses. Any click on it, a plain Escape and quitting close it. It is
    not registered with the main window, so closing the registered overlays leaves it open.
*/
class AboutOverlay final : public OverlayFrame
{
public:
    static constexpr float fontHeight = 18.0f;
    static constexpr float logoWidth = 192.0f;
    static constexpr float wordMarkHeight = 35.0f;
    static constexpr float gapAboveText = 35.0f;

    /** Shows it over the main window; the token is empty when it could not be placed. */
    static OverlayPlacer::HideToken show (Application& application);

    /**
        The text, a line break after every line: maker, product, version and platform; an empty line;
        "Third party libraries:" and one line per library with the version this program runs with.
    */
    static juce::String createText (const juce::String& applicationVersion);

    explicit AboutOverlay (Application& application);
    ~AboutOverlay() override;

    /** Any button released over the overlay or its text closes it. */
    void mouseUp (const juce::MouseEvent& event) override;
    void resized() override;

    OstrelLogo& getLogo() noexcept { return logo; }
    Appearance::IconButton& getWordMark() noexcept { return wordMark; }
    juce::Label& getTextLabel() noexcept { return textLabel; }

private:
    OstrelLogo logo;
    Appearance::IconButton wordMark;
    juce::Label textLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutOverlay)
};

} // namespace ostrel::Vendrall
