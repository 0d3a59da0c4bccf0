#pragma once

#include <Vendrall/Application/CommandIds.h>
#include <Vendrall/Appearance/TextButtons.h>
#include <Vendrall/Overlays/OverlayFrame.h>

#include <functional>

namespace ostrel::Vendrall
{

/** The command that switches the live input on and off (its action flips the mixer's "liveInputEnable"). */
static constexpr juce::CommandID toggleLiveInputCommand = toggleLiveInputEnablement;

/**
    The warning shown once, at start-up, when the audio device has active inputs and outputs: the live
    input was switched off to avoid feedback; Mute keeps it off and calls the mute callback, Unmute
    invokes the live-input command (from the button, so later) and closes. Escape and quitting only close.
    Registered with the main window.
*/
class PotentialAudioFeedbackOverlay final : public OverlayFrame
{
public:
    static OverlayPlacer::HideToken show (Application& application, std::function<void()> muteCallback);

    PotentialAudioFeedbackOverlay (Application& application, std::function<void()> muteCallback);
    ~PotentialAudioFeedbackOverlay() override;

    void resized() override;

    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::Label& getMessageLabel() noexcept { return messageLabel; }
    Appearance::OverlayButton& getMuteButton() noexcept { return muteButton; }
    Appearance::OverlayButton& getUnmuteButton() noexcept { return unmuteButton; }

private:
    juce::Label titleLabel, messageLabel;
    std::function<void()> muteCallback;
    Appearance::OverlayButton muteButton, unmuteButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PotentialAudioFeedbackOverlay)
};

/**
    How to switch the live input on later: a text and a picture of the mixer with its toggle button (1)
    and the INPUT button (2). OK, Escape and quitting close it; it changes nothing. Registered with the
    main window.
*/
class EnableLiveInputInfoOverlay final : public OverlayFrame
{
public:
    static OverlayPlacer::HideToken show (Application& application);

    explicit EnableLiveInputInfoOverlay (Application& application);
    ~EnableLiveInputInfoOverlay() override;

    void resized() override;

    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::Label& getMessageLabel() noexcept { return messageLabel; }
    juce::ImageComponent& getPicture() noexcept { return picture; }
    Appearance::OverlayButton& getOkButton() noexcept { return okButton; }

private:
    juce::Label titleLabel, messageLabel;
    juce::ImageComponent picture;
    Appearance::OverlayButton okButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnableLiveInputInfoOverlay)
};

/**
    The last step of the post-launch sequence, on the message thread. Only while the setting
    "showAudioFeedbackAvoidanceOnStartup" is on: turns it off, switches the live input off, and when the
    current audio device has at least one active input and one active output channel (no device: none),
    posts the showing of the feedback warning, whose Mute posts the showing of the live-input information.
    Waits for neither.
*/
void checkForPotentialAudioFeedback (Application& application);

} // namespace ostrel::Vendrall
