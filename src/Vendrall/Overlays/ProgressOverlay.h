#pragma once

#include <Vendrall/Appearance/TextButtons.h>
#include <Vendrall/Overlays/OverlayFrame.h>
#include <Vendrall/Overlays/ProcessingAnimation.h>

#include <functional>

namespace ostrel::Vendrall
{

/**
    Covers the main window while a controller runs a job: the caller's text, the busy animation and, when
    the caller can cancel, a Cancel button. Cancel and a plain Escape call the cancel function; the
    overlay stays until its caller hides it through the token (or the application quits). Without a
    cancel function there is no button and Escape is used up without doing anything. Text and animation
    sit in the same place with and without the button. Not registered with the main window.
*/
class ProgressOverlay final : public OverlayFrame
{
public:
    /** Shows it over the main window; the token is empty when it could not be placed. */
    static OverlayPlacer::HideToken show (Application& application, const juce::String& text,
                                          const std::function<void()>& cancelFunction);

    ProgressOverlay (Application& application, const juce::String& text,
                     std::function<void()> cancelFunction);
    ~ProgressOverlay() override;

    void resized() override;

    juce::Label& getTextLabel() noexcept { return textLabel; }
    ProcessingAnimation& getAnimation() noexcept { return animation; }
    Appearance::OverlayButton& getCancelButton() noexcept { return cancelButton; }

private:
    void escapePressed() override;
    void cancel();

    std::function<void()> cancelFunction;
    juce::Label textLabel;
    ProcessingAnimation animation;
    Appearance::OverlayButton cancelButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgressOverlay)
};

} // namespace ostrel::Vendrall
