/*
 * Builds and lays out a panel over the window with a text, the moving dots and an optional button.
 * show() passes its arguments on to the frame's show() and returns the token through which the
 * caller later hides the overlay. A click on the button and the Escape key meet in cancel(), which
 * calls the stored function and hides nothing itself.
 */
#include "ProgressOverlay.h"

namespace ostrel::Vendrall
{

namespace
{
constexpr float progressTextFontHeight = 18.0f;
constexpr float progressAnimationWidth = 150.0f;
constexpr float progressButtonWidth = 150.0f;
constexpr float progressButtonHeight = 50.0f;
} // namespace

OverlayPlacer::HideToken ProgressOverlay::show (Application& application, const juce::String& text,
                                                const std::function<void()>& cancelFunction)
{
    return OverlayFrame::show<ProgressOverlay> (application, {}, text, cancelFunction);
}

ProgressOverlay::ProgressOverlay (Application& app, const juce::String& text,
                                  std::function<void()> cancelToCall)
    : OverlayFrame (app), cancelFunction (std::move (cancelToCall))
{
    setBackdropColour (findBackdropColour (backdropAlpha));
    styleLabel (textLabel, progressTextFontHeight);
    textLabel.setText (text, juce::dontSendNotification);
    addAndMakeAllVisible (*this, {&textLabel, &animation});

    // Without a function the button gets no parent, so it is neither drawn nor clickable, though
    // resized() still sets its bounds.
    if (cancelFunction)
    {
        cancelButton.setButtonText (juce::translate ("labelCancel"));
        // The keys are the overlay's, also after a click on the button.
        cancelButton.setWantsKeyboardFocus (false);
        cancelButton.onClick = [this] { cancel(); };
        addAndMakeVisible (cancelButton);
    }
}

ProgressOverlay::~ProgressOverlay() = default;

void ProgressOverlay::cancel()
{
    // A copy: the function may hide, and so delete, this overlay.
    if (auto function = cancelFunction)
        function();
}

// Also reached when there is no cancel function; cancel() then finds its copy empty and does
// nothing.
void ProgressOverlay::escapePressed()
{
    cancel();
}

void ProgressOverlay::resized()
{
    // The button's 50 pixels are fixed and the rest is shared by weights that add up to 19.2. At a
    // height of 700 that leaves 650, about 33.9 for a weight of 1: some 17 for the text and 24 for
    // the animation. The equal 8s at both ends keep the group near the middle.
    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    column.items.add (juce::FlexItem().withFlex (8.0f));
    column.items.add (juce::FlexItem (textLabel).withFlex (0.5f));
    column.items.add (juce::FlexItem().withFlex (1.0f));
    column.items.add (juce::FlexItem (animation)
                          .withFlex (0.7f)
                          .withWidth (progressAnimationWidth)
                          .withAlignSelf (juce::FlexItem::AlignSelf::center));
    column.items.add (juce::FlexItem().withFlex (1.0f));
    // Laid out also when the button is not shown, so that nothing else moves.
    column.items.add (juce::FlexItem (cancelButton)
                          .withWidth (progressButtonWidth)
                          .withHeight (progressButtonHeight)
                          .withAlignSelf (juce::FlexItem::AlignSelf::center));
    column.items.add (juce::FlexItem().withFlex (8.0f));
    column.performLayout (getLocalBounds().toFloat());
}

} // namespace ostrel::Vendrall
