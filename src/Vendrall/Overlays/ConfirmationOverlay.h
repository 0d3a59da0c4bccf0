#pragma once

#include <Vendrall/Appearance/TextButtons.h>
#include <Vendrall/Overlays/OverlayFrame.h>

#include <functional>

namespace ostrel::Vendrall
{

/**
    Asks to confirm or cancel one action: a message and two buttons whose texts and actions the caller
    gives. Each button calls its callback and then hides the overlay. A plain Escape calls the cancel
    callback and leaves the overlay where it is; quitting hides it without calling either. Not registered
    with the main window.
*/
class ConfirmationOverlay final : public OverlayFrame
{
public:
    struct Options
    {
        /** Shown as given. */
        juce::String message;
        /** Shown as given; no default. */
        juce::String confirmText;
        std::function<void()> onConfirm;
        /** Shown as given; no default. */
        juce::String cancelText;
        /** Also called by Escape. */
        std::function<void()> onCancel;
    };

    /** Shows it over the main window; the token is empty when it could not be placed. */
    static OverlayPlacer::HideToken show (Application& application, Options options);

    ConfirmationOverlay (Application& application, const Options& options);
    ~ConfirmationOverlay() override;

    void resized() override;

    juce::Label& getMessageLabel() noexcept { return messageLabel; }
    Appearance::OverlayButton& getConfirmButton() noexcept { return confirmButton; }
    Appearance::OverlayButton& getCancelButton() noexcept { return cancelButton; }

private:
    void escapePressed() override;
    /** Calls the callback, when there is one, and then hides: a button skips an empty callback but still
        hides. */
    void press (const std::function<void()>& callback);

    Options options;
    juce::Label messageLabel;
    Appearance::OverlayButton confirmButton, cancelButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConfirmationOverlay)
};

} // namespace ostrel::Vendrall
