/*
 * Lays out a question with two buttons over the main window and passes the user's choice to the
 * caller's callbacks. The overlay keeps its own copy of the options, which the click and Escape
 * handlers read when they run. Clicks go through press, which hides the overlay after the
 * callback, while Escape goes through escapePressed, which only calls the cancel callback.
 */
#include "ConfirmationOverlay.h"

namespace ostrel::Vendrall
{

namespace
{
constexpr float confirmationMessageFontHeight = 18.0f;
constexpr float confirmationButtonRowWidth = 150.0f;
constexpr float confirmationButtonRowHeight = 50.0f;
constexpr float confirmationGapBetweenButtons = 20.0f;
} // namespace

OverlayPlacer::HideToken ConfirmationOverlay::show (Application& application, Options options)
{
    return OverlayFrame::show<ConfirmationOverlay> (application, {}, options);
}

ConfirmationOverlay::ConfirmationOverlay (Application& app, const Options& optionsToShow)
    : OverlayFrame (app), options (optionsToShow)
{
    setBackdropColour (findBackdropColour (backdropAlpha));

    styleLabel (messageLabel, confirmationMessageFontHeight);
    messageLabel.setText (options.message, juce::dontSendNotification);
    addAndMakeVisible (messageLabel);

    // The keys are the overlay's, also after a click on a button.
    for (auto* button : {&cancelButton, &confirmButton})
        button->setWantsKeyboardFocus (false);

    cancelButton.setButtonText (options.cancelText);
    // Passes a reference to the member, not to the constructor's argument, which is gone by the
    // time of a click.
    cancelButton.onClick = [this] { press (options.onCancel); };
    addAndMakeVisible (cancelButton);

    confirmButton.setButtonText (options.confirmText);
    confirmButton.onClick = [this] { press (options.onConfirm); };
    addAndMakeVisible (confirmButton);
}

ConfirmationOverlay::~ConfirmationOverlay() = default;

void ConfirmationOverlay::press (const std::function<void()>& callback)
{
    // Copies: the callback may hide, and so delete, this overlay and its options.
    const auto token = getHideToken();
    if (auto function = callback)
        function();
    // Works from the token alone, since the members may no longer exist here.
    hideThrough (token, true, false);
}

void ConfirmationOverlay::escapePressed()
{
    // Copied as in press, and no member is touched after the call.
    if (auto function = options.onCancel)
        function();
}

void ConfirmationOverlay::resized()
{
    // The buttons halve what the gap leaves: (150 - 20) / 2 = 65 each.
    juce::FlexBox buttons;
    buttons.items.add (juce::FlexItem (cancelButton).withFlex (0.5f));
    buttons.items.add (juce::FlexItem().withWidth (confirmationGapBetweenButtons));
    buttons.items.add (juce::FlexItem (confirmButton).withFlex (0.5f));

    // Besides the 50 for the buttons the height is split into 17.5 shares: at 700 a share is about
    // 37, so the message gets about 18.6, just enough for one line of 18.
    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    column.items.add (juce::FlexItem().withFlex (8.0f));
    column.items.add (juce::FlexItem (messageLabel).withFlex (0.5f));
    column.items.add (juce::FlexItem().withFlex (1.0f));
    column.items.add (juce::FlexItem (buttons)
                          .withWidth (confirmationButtonRowWidth)
                          .withHeight (confirmationButtonRowHeight)
                          .withAlignSelf (juce::FlexItem::AlignSelf::center));
    column.items.add (juce::FlexItem().withFlex (8.0f));
    column.performLayout (getLocalBounds().toFloat());
}

} // namespace ostrel::Vendrall
