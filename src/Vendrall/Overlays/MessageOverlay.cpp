/*
 * Builds the message box from its options and carries button and key presses back to their
 * callback. Both static entry points go through place(), which has the frame construct the overlay
 * and returns its hide token. The constructor settles backdrop, icon, texts and visible buttons;
 * resized() then arranges them as one column of fixed height. Buttons, Return and Escape meet in
 * report(), which moves the callback out of the overlay for the call, since the callback may
 * delete the overlay while it runs.
 */
#include "MessageOverlay.h"

#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Overlays/OverlayLayout.h>

namespace ostrel::Vendrall
{

namespace
{
constexpr float titleFontHeight = 30.0f;
constexpr float messageFontHeight = 18.0f;

// The fixed layout, top to bottom; the message takes what the fixed items leave of the content height.
constexpr float contentHeight = 463.0f;
// The icon row, title, button row and three gaps add up to 69 + 30 + 28 + 25 + 70 + 44 = 266,
// which leaves the message 463 - 266 = 197. Changing one of them changes the message's height, not
// the column's.
constexpr float iconHeight = 69.0f;
constexpr float gapAboveTitle = 30.0f;
constexpr float titleHeight = 28.0f;
constexpr float gapAboveMessage = 25.0f;
constexpr float minimumMessageWidth = 293.0f;
constexpr float gapAboveButtons = 70.0f;
constexpr float buttonRowWidth = 292.0f;
constexpr float buttonRowHeight = 44.0f;
constexpr float gapBetweenButtons = 10.0f;
// A single button takes half the row, centred between two quarters.
constexpr float singleButtonShare = 0.5f;
constexpr float besideSingleButtonShare = 0.25f;

constexpr int returnKeyCode = 13;

juce::FlexItem space (float height)
{
    return juce::FlexItem().withHeight (height);
}
} // namespace

void MessageOverlay::show (Application& application, Options&& options)
{
    place (application, std::move (options));
}

// show() drops the returned token; showApplicationMessage() needs it to see whether the message
// was placed and to hold the turn.
OverlayPlacer::HideToken MessageOverlay::place (Application& application, Options&& options)
{
    return OverlayFrame::show<MessageOverlay> (application, {}, std::move (options));
}

void MessageOverlay::showApplicationMessage (Application& application, Application::Message&& message)
{
    const auto logLine = message.title + ": " + message.message;

    Options options;
    // The casts carry the numbers over unchanged, so the application's values must agree with
    // these enums: a type of 3 arrives as error, buttons of 3 as both buttons.
    options.type = static_cast<Options::Type> (message.type);
    options.title = message.title;
    options.buttons = static_cast<Options::Buttons> (message.buttons);
    options.message = message.message;
    options.okText = message.okText;
    options.cancelText = message.cancelText;
    options.callback =
        [result = std::move (message.result)] (OverlayPlacer::HideToken token, Options::Buttons pressed)
    {
        // Hiding starts before the result is reported, so the receiver finds the message already
        // closing, and a result function that throws cannot keep it on screen.
        hideThrough (token, true, false);
        if (result.has_value())
            (*result) (pressed == Options::ok);
    };

    const auto token = place (application, std::move (options));
    if (token.isEmpty())
        juce::Logger::writeToLog (logLine);
    // The next message waits until this one has gone: two drawn over each other can both not be read.
    application.setPresentedOverlay (token);
}

MessageOverlay::MessageOverlay (Application& app, Options&& optionsToShow)
    : OverlayFrame (app), options (std::move (optionsToShow))
{
    // The body has to read the member options: the parameter has already been moved from.
    if (options.type == Options::error)
        setBackdropColour (juce::Colour (errorBackdropArgb));
    else
        setBackdropColour (findBackdropColour (messageBackdropAlpha));

    // Information, question and unknown values match neither branch and leave icon null, so later
    // uses test for it.
    if (options.type == Options::warning)
        icon = createDrawableFromSvgText (Appearance::Icons::WarnYel_svg);
    else if (options.type == Options::error)
        icon = createDrawableFromSvgText (Appearance::Icons::WarnRed_svg);

    styleLabel (titleLabel, titleFontHeight);
    styleLabel (messageLabel, messageFontHeight);

    titleLabel.setText (options.title, juce::dontSendNotification);
    messageLabel.setText (options.message, juce::dontSendNotification);
    cancelButton.setButtonText (options.cancelText.isNotEmpty() ? options.cancelText
                                                                : juce::translate ("labelCancel"));
    okButton.setButtonText (options.okText.isNotEmpty() ? options.okText : juce::translate ("labelOk"));

    if (icon != nullptr)
        addAndMakeVisible (*icon);
    addAndMakeVisible (titleLabel);
    addAndMakeVisible (messageLabel);
    // A button that is not shown is still laid out, but never added.
    if ((options.buttons & Options::cancel) != 0)
        addAndMakeVisible (cancelButton);
    // Tested by bit: okAndCancel is 3, which contains both cancel (1) and ok (2), so both buttons
    // are added.
    if ((options.buttons & Options::ok) != 0)
        addAndMakeVisible (okButton);

    // The keys are the overlay's: a clicked button that kept the focus would take Return for itself.
    cancelButton.setWantsKeyboardFocus (false);
    okButton.setWantsKeyboardFocus (false);
    cancelButton.onClick = [this] { report (Options::cancel); };
    okButton.onClick = [this] { report (Options::ok); };
}

MessageOverlay::~MessageOverlay() = default;

void MessageOverlay::report (Options::Buttons pressed)
{
    if (!options.callback)
        return;

    // The callback is held here while it runs: it may hide, and so delete, the overlay that keeps it. It
    // goes back to the overlay afterwards, also when it throws, unless the overlay is gone.
    struct Hold
    {
        // Becomes null when the overlay is deleted; the callback is then destroyed with hold
        // instead of being moved into a dead object.
        juce::Component::SafePointer<MessageOverlay> overlay;
        Function<void (OverlayPlacer::HideToken, Options::Buttons)> callback;
        ~Hold()
        {
            if (overlay != nullptr)
                overlay->options.callback = std::move (callback);
        }
    } hold{this, std::move (options.callback)};
    // The token is fetched before the call begins. Afterwards this may no longer exist, so no
    // member may be used below.
    hold.callback (getHideToken(), pressed);
}

void MessageOverlay::escapePressed()
{
    report (Options::cancel);
}

bool MessageOverlay::plainKeyPressed (const juce::KeyPress& key)
{
    // Returning false leaves other keys unused, so they pass on.
    if (key.getKeyCode() != returnKeyCode)
        return false;
    report (Options::ok);
    return true;
}

void MessageOverlay::resized()
{
    const auto width = static_cast<float> (getWidth());

    juce::FlexBox buttons;
    if (options.buttons == Options::okAndCancel)
    {
        // Cancel stands left of OK, each (292 - 10) / 2 = 141 wide.
        buttons.items.add (juce::FlexItem (cancelButton).withFlex (1.0f));
        buttons.items.add (juce::FlexItem().withWidth (gapBetweenButtons));
        buttons.items.add (juce::FlexItem (okButton).withFlex (1.0f));
    }
    else
    {
        // Whatever is neither both buttons nor OK alone falls to Cancel. The shares give 73 + 146
        // + 73 of the 292.
        auto& only = options.buttons == Options::ok ? okButton : cancelButton;
        buttons.items.add (spring (besideSingleButtonShare));
        buttons.items.add (juce::FlexItem (only).withFlex (singleButtonShare));
        buttons.items.add (spring (besideSingleButtonShare));
    }

    juce::FlexBox content;
    content.flexDirection = juce::FlexBox::Direction::column;
    if (icon != nullptr)
        content.items.add (juce::FlexItem (*icon)
                               .withHeight (iconHeight)
                               .withWidth (static_cast<float> (icon->getWidth()))
                               .withAlignSelf (juce::FlexItem::AlignSelf::center));
    else
        content.items.add (space (iconHeight));
    content.items.add (space (gapAboveTitle));
    content.items.add (juce::FlexItem (titleLabel).withHeight (titleHeight));
    content.items.add (space (gapAboveMessage));
    // A width of 1500 gives the message 750; at 500, half would be 250, so the minimum of 293
    // applies.
    content.items.add (juce::FlexItem (messageLabel)
                           .withFlex (1.0f)
                           .withWidth (juce::jmax (width / 2.0f, minimumMessageWidth))
                           .withAlignSelf (juce::FlexItem::AlignSelf::center));
    content.items.add (space (gapAboveButtons));
    content.items.add (juce::FlexItem (buttons)
                           .withWidth (buttonRowWidth)
                           .withHeight (buttonRowHeight)
                           .withAlignSelf (juce::FlexItem::AlignSelf::center));

    // Flex items refer to the nested boxes instead of copying them, so buttons and content must
    // live until performLayout(), which places the children. At a height of 700 each spring takes
    // (700 - 463) / 2 = 118.5.
    juce::FlexBox outer;
    outer.flexDirection = juce::FlexBox::Direction::column;
    outer.items.add (spring (1.0f));
    outer.items.add (juce::FlexItem (content).withHeight (contentHeight));
    outer.items.add (spring (1.0f));
    outer.performLayout (getLocalBounds().toFloat());
}

} // namespace ostrel::Vendrall
