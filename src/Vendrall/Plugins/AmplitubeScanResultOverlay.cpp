/*
 * Shows the result of the AmpliTube search and passes the user's answer on to the settings. The
 * static show decides whether an overlay is placed at all and wraps the caller's function so that
 * it runs once on every path. The constructor picks the visible parts from the outcome, and
 * resized lays out the parts it finds visible, so the two must agree on visibility. The buttons
 * end in hideOverlay, Yes by way of storeDefault; the startup switch is tied to its setting and
 * needs no saving on close.
 */
#include "AmplitubeScanResultOverlay.h"

#include <Vendrall/Model/Model.h>

#include <memory>
#include <utility>

namespace ostrel::Vendrall
{

namespace
{
constexpr float resultTitleFontHeight = 28.0f;
constexpr float messageFontHeight = 20.0f;
constexpr float optionFontHeight = 19.0f;

// Serves as the height of the title, message and link rows and also of the empty rows between
// them.
constexpr float rowHeight = 35.0f;
constexpr float gapAboveButtons = 15.0f;
constexpr float buttonRowHeight = 44.0f;
constexpr float resultButtonWidth = 140.0f;
constexpr float buttonGap = 20.0f;
constexpr float optionRowHeight = 28.0f;
constexpr float optionRowMargin = 18.0f;
constexpr float toggleWidth = 64.0f;
// The option's label is a little wider than its text.
constexpr float optionLabelWidthFactor = 1.1f;

// An empty item that takes up spare room. One at each end of a row or column centres what lies
// between, as both get an equal share.
juce::FlexItem spring()
{
    return juce::FlexItem().withFlex (1.0f);
}

// Sets a height only, so it makes a space in a column, not in a row.
juce::FlexItem gap (float height)
{
    return juce::FlexItem().withHeight (height);
}
} // namespace

OverlayPlacer::HideToken AmplitubeScanResultOverlay::show (Application& application,
                                                           AmplitubeScanResult result,
                                                           std::function<void()> onHidden)
{
    // Whatever closes the overlay, or keeps it from being placed, releases the caller once.
    const auto pending = std::make_shared<std::function<void()>> (std::move (onHidden));
    // Copies of this lambda share one function through the pointer, so whichever copy runs first
    // uses it up for the others.
    const auto hiddenOnce = [pending]
    {
        // The function is taken out before it is called, so a second call, even one made from
        // inside the first, finds null and does nothing. An empty onHidden is passed over in the
        // same way.
        if (auto call = std::exchange (*pending, nullptr))
            call();
    };

    // Only the exact outcome notInstalled is held back; the other outcomes are shown whatever this
    // switch says.
    if (result.outcome == AmplitubeScanResult::notInstalled && !isMissingAmplitubeReported())
    {
        hiddenOnce();
        return {};
    }

    // The frame gets a copy of hiddenOnce, which leaves this one usable for the check below. The
    // result is moved, so it must not be read after this call.
    const auto token = OverlayFrame::show<AmplitubeScanResultOverlay> (application, {false, true, hiddenOnce},
                                                                       std::move (result));
    // An empty token means nothing was placed, so no later hide would release the caller. If the
    // function has already run, this call does nothing.
    if (token.isEmpty())
        hiddenOnce();
    return token;
}

AmplitubeScanResultOverlay::AmplitubeScanResultOverlay (Application& app, AmplitubeScanResult resultToShow)
    : OverlayFrame (app), result (std::move (resultToShow))
{
    setBackdropColour (findBackdropColour (backdropAlpha));

    const auto style = [this] (juce::Label& label, float height, int colourId)
    {
        // Font and colour are copied into the label here, so the colours are those in force at
        // construction.
        label.setFont (juce::Font (height));
        label.setJustificationType (juce::Justification::centred);
        label.setColour (juce::Label::textColourId, findColour (colourId));
    };
    style (titleLabel, resultTitleFontHeight, textColourId);
    style (messageLabel, messageFontHeight, textColourId);
    style (showOnStartupLabel, optionFontHeight, optionColourId);
    showOnStartupLabel.setText (juce::translate ("labelSearchForAmplitubeOnStartupToggle"),
                                juce::dontSendNotification);

    // Each click writes the setting at once; the switch always shows what is stored.
    auto& setting = application.getModel().settings.searchForAmplitubeOnStartup;
    // Lets a click flip the toggle state by itself; without it a click would leave the bound value
    // as it was.
    showOnStartupButton.setClickingTogglesState (true);
    // The toggle state and the setting's tree property become one value, so a flip writes the
    // property through the setting's undo manager, and a change made elsewhere shows in the
    // switch.
    showOnStartupButton.getToggleStateValue().referTo (
        setting.tree.getPropertyAsValue (setting.property, setting.getUndoManager()));

    // The keys stay the overlay's, also after a click.
    for (auto* button : std::initializer_list<juce::Button*>{&getAmplitubeLinkButton, &showOnStartupButton,
                                                             &yesButton, &closeButton})
        button->setWantsKeyboardFocus (false);

    // The default text, set before the switch below because the found outcome replaces it with No.
    closeButton.setButtonText (juce::translate ("labelClose"));
    closeButton.onClick = [this] { hideOverlay(); };
    addAndMakeVisible (closeButton);

    const auto setText = [] (juce::Label& label, const char* key)
    { label.setText (juce::translate (key), juce::dontSendNotification); };

    // Parts not named in a case are never added and stay invisible, as components start out.
    // resized relies on this to leave them out.
    switch (result.outcome)
    {
    case AmplitubeScanResult::installed:
        setText (titleLabel, "labelAmplitubeFound");
        setText (messageLabel, "labelShouldUseAmplitubeAsDefault");
        closeButton.setButtonText (juce::translate ("labelNo"));
        yesButton.setButtonText (juce::translate ("labelYes"));
        yesButton.onClick = [this] { storeDefault(); };
        addAndMakeAllVisible (*this, {&titleLabel, &messageLabel, &yesButton});
        break;
    case AmplitubeScanResult::installationDefect:
        setText (titleLabel, "labelAmplitubeInstallationDefect");
        setText (messageLabel, "labelTryReinstallingAmplitube");
        addAndMakeAllVisible (*this, {&titleLabel, &messageLabel, &showOnStartupLabel, &showOnStartupButton});
        break;
    case AmplitubeScanResult::notInstalled:
    // An outcome value unknown here gets the not-installed page.
    default:
        setText (titleLabel, "labelAmplitubeNotInstalled");
        getAmplitubeLinkButton.setButtonText (juce::translate ("labelGetAmplitube"));
        getAmplitubeLinkButton.setURL (juce::URL (amplitubeAddress));
        // The false keeps the font at its own size; otherwise the link would scale it to the
        // button's height.
        getAmplitubeLinkButton.setFont (juce::Font (messageFontHeight), false,
                                        juce::Justification::centredTop);
        addAndMakeAllVisible (
            *this, {&titleLabel, &getAmplitubeLinkButton, &showOnStartupLabel, &showOnStartupButton});
        break;
    }
}

AmplitubeScanResultOverlay::~AmplitubeScanResultOverlay() = default;

void AmplitubeScanResultOverlay::hideOverlay()
{
    hideThrough (getHideToken(), true, false);
}

// Wired up only for the found outcome, where the result carries a description. The setting is
// written before the hide begins, so code released by the on-hide function already finds the new
// default.
void AmplitubeScanResultOverlay::storeDefault()
{
    application.getModel().settings.defaultPluginDescription.set (result.description);
    hideOverlay();
}

// Nested flex boxes: a row of buttons and an option row inside one column. Items refer to the
// boxes and components they place, so both rows must live until performLayout at the end.
void AmplitubeScanResultOverlay::resized()
{
    juce::FlexBox buttons;
    buttons.items.add (spring());
    buttons.items.add (juce::FlexItem (closeButton).withWidth (resultButtonWidth));
    // With Yes the group is 140 + 20 + 140 = 300 wide: in a width of 1000 Close starts at 350 and
    // Yes at 510. Without it Close alone is centred and starts at 430.
    if (yesButton.isVisible())
    {
        buttons.items.add (juce::FlexItem().withWidth (buttonGap));
        buttons.items.add (juce::FlexItem (yesButton).withWidth (resultButtonWidth));
    }
    buttons.items.add (spring());

    juce::FlexBox option;
    option.items.add (spring());
    option.items.add (
        juce::FlexItem (showOnStartupLabel)
            .withWidth (optionLabelWidthFactor *
                        showOnStartupLabel.getFont().getStringWidthFloat (showOnStartupLabel.getText())));
    option.items.add (juce::FlexItem (showOnStartupButton)
                          .withWidth (toggleWidth)
                          .withHeight (optionRowHeight)
                          .withAlignSelf (juce::FlexItem::AlignSelf::center));
    option.items.add (spring());

    // For the not-installed page in a height of 700, the rows from title to buttons take 199 and
    // the option row 28 plus two margins of 18, so 64. The remaining 437 is split between the
    // springs, 218.5 each, and the title starts at 218.5.
    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    column.items.add (spring());
    column.items.add (juce::FlexItem (titleLabel).withHeight (rowHeight));
    column.items.add (gap (rowHeight));
    if (messageLabel.isVisible())
        column.items.add (juce::FlexItem (messageLabel).withHeight (rowHeight));
    if (getAmplitubeLinkButton.isVisible())
        column.items.add (juce::FlexItem (getAmplitubeLinkButton).withHeight (rowHeight));
    column.items.add (gap (gapAboveButtons));
    column.items.add (gap (rowHeight));
    column.items.add (juce::FlexItem (buttons).withHeight (buttonRowHeight));
    column.items.add (spring());
    // Added after the last spring, which pushes it to the bottom edge: in a height of 700 the
    // switch ends at 682. Without it the buttons' group is centred in the full height.
    if (showOnStartupButton.isVisible())
        column.items.add (
            juce::FlexItem (option)
                .withHeight (optionRowHeight)
                .withMargin (juce::FlexItem::Margin (optionRowMargin, 0.0f, optionRowMargin, 0.0f)));
    column.performLayout (getLocalBounds().toFloat());
}

} // namespace ostrel::Vendrall
