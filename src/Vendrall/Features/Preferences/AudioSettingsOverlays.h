#pragma once

#include <ui/overlays/OverlayPlacer.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace ostrel::Vendrall
{
class Application;

namespace Features::Preferences
{
class AudioSettings;
}

/**
    Shown at start-up when the audio device could not be opened: the error text and the audio settings
    group, whose choices act on the device at once. Close only hides; nothing is undone.
*/
class ChangeAudioSettingsOverlay : public juce::Component, public OverlayPlacer::Overlay
{
public:
    class Impl;

    /** The error text may be empty; the message then ends with a full stop. */
    ChangeAudioSettingsOverlay (Application& application, const juce::String& errorText);
    ~ChangeAudioSettingsOverlay() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /**
        Covers the whole main window (the container catches clicks; Escape hides), registered with the
        window so that closing all overlays hides it. onHide is called once, when the hiding starts.
        Empty token when there is no main window.
    */
    static OverlayPlacer::HideToken show (Application& application, const juce::String& errorText,
                                          std::function<void()> onHide);

    juce::Label& getTitleLabel() noexcept;
    juce::Label& getMessageLabel() noexcept;
    juce::Label& getHintLabel() noexcept;
    Features::Preferences::AudioSettings& getAudioSettings() noexcept;
    juce::Button& getCloseButton() noexcept;

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChangeAudioSettingsOverlay)
};

/** Shown on the first start: a welcome with the product's logo, and the audio settings group. */
class InitialAudioSettingsOverlay : public juce::Component, public OverlayPlacer::Overlay
{
public:
    class Impl;

    explicit InitialAudioSettingsOverlay (Application& application);
    ~InitialAudioSettingsOverlay() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Placed as ChangeAudioSettingsOverlay::show places its overlay. */
    static OverlayPlacer::HideToken show (Application& application, std::function<void()> onHide);

    juce::Label& getWelcomeLabel() noexcept;
    juce::Component& getLogo() noexcept;
    juce::Label& getSetupLabel() noexcept;
    juce::Label& getHintLabel() noexcept;
    Features::Preferences::AudioSettings& getAudioSettings() noexcept;
    juce::Button& getNextButton() noexcept;

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InitialAudioSettingsOverlay)
};

/** The logo the initial overlay shows: 187 × 30, blue-grey. */
const char* audioSetupLogoSvg();

} // namespace ostrel::Vendrall
