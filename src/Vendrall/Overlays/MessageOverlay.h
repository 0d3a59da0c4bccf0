#pragma once

#include <Vendrall/Appearance/TextButtons.h>
#include <Vendrall/Application/Function.h>
#include <Vendrall/Overlays/OverlayFrame.h>

#include <memory>

namespace ostrel::Vendrall
{

/**
    The application's message box: a title, a message, a warning or error icon for those types, and an
    OK button, a Cancel button or both. Every press of a button, of Return (OK) or of a plain Escape
    (Cancel), whichever buttons are shown, goes to the callback with the overlay's hide token; the overlay
    never hides itself there, so a callback that wants it gone hides through the token. It is not
    registered with the main window: it stays through a quit request and goes when the application quits.
*/
class MessageOverlay final : public OverlayFrame
{
public:
    /** One message; move-only, because of its callback. */
    struct Options
    {
        /** Icon and backdrop; any other value shows as information. */
        enum Type : juce::int32
        {
            information = 0,
            question = 1,
            warning = 2,
            error = 3
        };

        /** Bits: the buttons shown; also the pressed one (always cancel or ok). */
        enum Buttons : juce::int32
        {
            cancel = 1,
            ok = 2,
            okAndCancel = 3
        };

        Type type = information;
        /** Shown as given: callers translate. */
        juce::String title;
        Buttons buttons = ok;
        /** May be empty: then presses do nothing beyond being used. */
        Function<void (OverlayPlacer::HideToken, Buttons)> callback;
        juce::String message;
        /** Empty: the translation of "labelOk". */
        juce::String okText;
        /** Empty: the translation of "labelCancel". */
        juce::String cancelText;
    };

    /** The error type's backdrop, whatever the colour theme. */
    static constexpr juce::uint32 errorBackdropArgb = 0xD94D1724;

    /** Shows the message over the main window; the caller learns of it only through the callback. */
    static void show (Application& application, Options&& options);

    /**
        The application's message presenter: shows the filled message with a callback that hides the
        overlay through its token (asynchronously, with the hide animation) and then, for the OK/Cancel
        forms, reports true for OK and false for Cancel. The overlay holds the application's turn until it
        has gone (Application::setPresentedOverlay). A message that cannot be placed, for want of a main
        window, goes to the log.
    */
    static void showApplicationMessage (Application& application, Application::Message&& message);

    MessageOverlay (Application& application, Options&& options);
    ~MessageOverlay() override;

    void resized() override;
    /** A message is never hidden under an overlay shown after it. */
    bool staysOnTop() const override { return true; }

    const Options& getOptions() const noexcept { return options; }
    juce::Drawable* getIcon() const noexcept { return icon.get(); }
    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::Label& getMessageLabel() noexcept { return messageLabel; }
    Appearance::OverlayButton& getCancelButton() noexcept { return cancelButton; }
    Appearance::OverlayButton& getOkButton() noexcept { return okButton; }

private:
    static OverlayPlacer::HideToken place (Application& application, Options&& options);

    void escapePressed() override;
    bool plainKeyPressed (const juce::KeyPress& key) override;
    void report (Options::Buttons pressed);

    Options options;
    std::unique_ptr<juce::Drawable> icon;
    juce::Label titleLabel, messageLabel;
    Appearance::OverlayButton cancelButton, okButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageOverlay)
};

} // namespace ostrel::Vendrall
