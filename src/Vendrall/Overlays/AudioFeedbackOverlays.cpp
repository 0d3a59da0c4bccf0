/*
 * Runs the start-up guard against audio feedback: it switches the live input off once and, when
 * the current device has active inputs and outputs, puts a warning in front of the user. Control
 * starts in checkForPotentialAudioFeedback, which posts the warning; Mute there posts a second
 * overlay that tells how to switch the input on later, while Unmute triggers the live-input
 * command. Both posts go through postForApplication, which drops a call whose application is no
 * longer the running one. The overlays share their text set-up and constants, but no state.
 */
#include "AudioFeedbackOverlays.h"

#include <Vendrall/Appearance/OverlayColourIds.h>
#include <Vendrall/Overlays/OverlayLayout.h>

#include <VendrallImages.h>

namespace ostrel::Vendrall
{

namespace
{
// The texts of both overlays use the colour of the information pages.
constexpr int pageTextColourId = Appearance::OverlayColours::headingColourId;
constexpr float feedbackTitleFontHeight = 28.0f;
constexpr float feedbackMessageFontHeight = 20.0f;
constexpr float feedbackTitleHeight = 35.0f;
constexpr float messageHeight = 60.0f;
constexpr float feedbackButtonRowHeight = 44.0f;
constexpr float feedbackButtonWidth = 140.0f;
constexpr float feedbackGapBetweenButtons = 20.0f;
constexpr float gapAbovePicture = 35.0f;
// The picture takes three times the share of each flexible spacer.
constexpr float pictureGrow = 3.0f;

// Takes translation keys, not finished texts. The colour is looked up through the overlay and
// copied into both labels, so a later change of the overlay's colour does not reach them.
void setUpTexts (juce::Component& overlay, juce::Label& title, const juce::String& titleKey,
                 juce::Label& message, const juce::String& messageKey)
{
    const auto colour = overlay.findColour (pageTextColourId);
    title.setText (juce::translate (titleKey), juce::dontSendNotification);
    title.setFont (juce::Font (feedbackTitleFontHeight));
    title.setJustificationType (juce::Justification::centred);
    message.setText (juce::translate (messageKey), juce::dontSendNotification);
    message.setFont (juce::Font (feedbackMessageFontHeight));
    // Without a border the bottom-aligned text sits right on the label's lower edge, and the
    // message height of 60 holds three lines of 20.
    message.setBorderSize (juce::BorderSize<int> (0));
    message.setJustificationType (juce::Justification::centredBottom);
    for (auto* label : {&title, &message})
        label->setColour (juce::Label::textColourId, colour);
}

/** Posts a call that runs only while the application it was made for is still the running one. */
void postForApplication (Application& application, std::function<void (Application&)> call)
{
    // The posted function runs after this call has returned, so it owns the call and keeps only
    // the application's address. With no running application the cast yields null, which never
    // equals that address, and the call is dropped.
    auto* expected = &application;
    juce::MessageManager::callAsync (
        [expected, call = std::move (call)]
        {
            // Compared, not read: a test may have deleted its application before the message came.
            if (dynamic_cast<Application*> (juce::JUCEApplicationBase::getInstance()) == expected)
                call (*expected);
        });
}
} // namespace

//==============================================================================
OverlayPlacer::HideToken PotentialAudioFeedbackOverlay::show (Application& application,
                                                              std::function<void()> muteCallback)
{
    return OverlayFrame::show<PotentialAudioFeedbackOverlay> (application, {false, true, {}},
                                                              std::move (muteCallback));
}

PotentialAudioFeedbackOverlay::PotentialAudioFeedbackOverlay (Application& app, std::function<void()> mute)
    : OverlayFrame (app), muteCallback (std::move (mute))
{
    setBackdropColour (findBackdropColour (backdropAlpha));
    setUpTexts (*this, titleLabel, "labelAvoidanceOfAudioFeedbackTitle", messageLabel,
                "msgPotentialFeedback");

    // Clicks then leave the keyboard focus with the overlay, so Escape still reaches it.
    for (auto* button : {&muteButton, &unmuteButton})
        button->setWantsKeyboardFocus (false);

    muteButton.setButtonText (juce::translate ("labelMuteAudioInput"));
    muteButton.onClick = [this]
    {
        // The callback only posts the next overlay; the live input stays off.
        const auto token = getHideToken();
        // The callback is copied and the token taken beforehand, so neither depends on this
        // overlay should the callback delete it. An empty callback is skipped and the overlay
        // still hides.
        if (auto callback = muteCallback)
            callback();
        hideThrough (token, false, false);
    };

    unmuteButton.setButtonText (juce::translate ("labelUnmuteAudioInput"));
    // The button invokes the command itself (later, as from a button) before its click handler runs.
    unmuteButton.setCommandToTrigger (&application.getCommandManager(), toggleLiveInputCommand, true);
    // Only hides: the command is already posted to its target by now, so closing the overlay does
    // not cancel it.
    unmuteButton.onClick = [this] { hideThrough (getHideToken(), false, false); };

    addAndMakeAllVisible (*this, {&titleLabel, &messageLabel, &muteButton, &unmuteButton});
}

PotentialAudioFeedbackOverlay::~PotentialAudioFeedbackOverlay()
{
    // The button listens to the command manager, so it is detached while all members still exist;
    // id 0 stands for no command.
    unmuteButton.setCommandToTrigger (nullptr, 0, false);
}

void PotentialAudioFeedbackOverlay::resized()
{
    // The row is 140 + 20 + 140 = 300 wide and centred: in an overlay 1200 wide it starts at 450.
    // The buttons have no height of their own and stretch to the row's.
    juce::FlexBox buttons;
    buttons.justifyContent = juce::FlexBox::JustifyContent::center;
    buttons.items.add (juce::FlexItem (muteButton).withWidth (feedbackButtonWidth));
    buttons.items.add (juce::FlexItem().withWidth (feedbackGapBetweenButtons));
    buttons.items.add (juce::FlexItem (unmuteButton).withWidth (feedbackButtonWidth));

    // The fixed heights add up to 35 + 60 + 44 = 139 and the four equal springs share the rest: at
    // a height of 700 each gets 561 / 4, about 140.
    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    column.items.add (spring());
    column.items.add (juce::FlexItem (titleLabel).withHeight (feedbackTitleHeight));
    column.items.add (spring());
    column.items.add (juce::FlexItem (messageLabel).withHeight (messageHeight));
    column.items.add (spring());
    // The item only points to the row's FlexBox, so the row must stay alive until performLayout
    // has run.
    column.items.add (juce::FlexItem (buttons).withHeight (feedbackButtonRowHeight));
    column.items.add (spring());
    column.performLayout (getLocalBounds().toFloat());
}

//==============================================================================
OverlayPlacer::HideToken EnableLiveInputInfoOverlay::show (Application& application)
{
    return OverlayFrame::show<EnableLiveInputInfoOverlay> (application, {false, true, {}});
}

EnableLiveInputInfoOverlay::EnableLiveInputInfoOverlay (Application& app) : OverlayFrame (app)
{
    setBackdropColour (findBackdropColour (backdropAlpha));
    setUpTexts (*this, titleLabel, "LabelEnableLiveInputInfo", messageLabel, "msgHowToLaterUnmute");

    // A picture that does not decode leaves the component empty.
    picture.setImage (
        juce::ImageFileFormat::loadFrom (Resources::Images::LiveInputInfo_png,
                                         static_cast<size_t> (Resources::Images::LiveInputInfo_pngSize)),
        juce::RectanglePlacement::centred);
    // Clicks on the picture go to the overlay behind it.
    picture.setInterceptsMouseClicks (false, false);

    okButton.setButtonText (juce::translate ("labelOk"));
    okButton.setWantsKeyboardFocus (false);
    okButton.onClick = [this] { hideThrough (getHideToken(), false, false); };

    addAndMakeAllVisible (*this, {&titleLabel, &messageLabel, &okButton, &picture});
}

EnableLiveInputInfoOverlay::~EnableLiveInputInfoOverlay() = default;

void EnableLiveInputInfoOverlay::resized()
{
    juce::FlexBox buttons;
    buttons.justifyContent = juce::FlexBox::JustifyContent::center;
    buttons.items.add (juce::FlexItem (okButton).withWidth (feedbackButtonWidth));

    // Fixed heights take 35 + 60 + 35 + 44 = 174. The rest is split into seven shares, four for
    // the springs and three for the picture: at a height of 700 a share is about 75 and the
    // picture about 225 high.
    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    column.items.add (spring());
    column.items.add (juce::FlexItem (titleLabel).withHeight (feedbackTitleHeight));
    column.items.add (spring());
    column.items.add (juce::FlexItem (messageLabel).withHeight (messageHeight));
    // A fixed gap instead of a spring keeps the message at the same distance from the picture at
    // any overlay height.
    column.items.add (juce::FlexItem().withHeight (gapAbovePicture));
    column.items.add (juce::FlexItem (picture).withFlex (pictureGrow));
    column.items.add (spring());
    column.items.add (juce::FlexItem (buttons).withHeight (feedbackButtonRowHeight));
    column.items.add (spring());
    column.performLayout (getLocalBounds().toFloat());
}

//==============================================================================
void checkForPotentialAudioFeedback (Application& application)
{
    auto& model = application.getModel();
    if (!model.settings.showAudioFeedbackAvoidanceOnStartup.get())
        return;
    // Cleared before anything is shown, so the check counts as done even if the user quits without
    // answering the warning.
    model.settings.showAudioFeedbackAvoidanceOnStartup.set (false);

    const auto* device = application.getAudioDeviceManager().getCurrentAudioDevice();
    // Counts the channels that are active, not those the device offers: a device with inputs, none
    // of them active, gives no warning.
    const bool inputAndOutput = device != nullptr &&
                                device->getActiveInputChannels().countNumberOfSetBits() > 0 &&
                                device->getActiveOutputChannels().countNumberOfSetBits() > 0;
    // Happens whatever the device is, so the input also ends up off when no warning follows.
    model.mixer.liveInputEnable.set (false);

    if (inputAndOutput)
        postForApplication (application,
                            [] (Application& app)
                            {
                                PotentialAudioFeedbackOverlay::show (
                                    app,
                                    [&app] {
                                        // Posted rather than shown at once: the Mute handler first
                                        // goes on to hide the warning, and the information comes
                                        // from a later message.
                                        postForApplication (app, [] (Application& a)
                                                            { EnableLiveInputInfoOverlay::show (a); });
                                    });
                            });
}

} // namespace ostrel::Vendrall
