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
class PluginSettings;
}

/**
    The plug-in window's page for choosing the song's input plug-in: the logo, the title, the plug-in
    group in song mode, OK and Cancel. Nothing is stored before OK; OK stores the choice at once, so that
    the plug-in is loaded or unloaded before the owner hears of the close.

    OK is enabled by the first choice that changes the selection and stays enabled. OK and Cancel ask
    the owner to close the page through onClose, on a later turn of the message loop and only while the
    page still exists; the page never closes itself. Message thread only.
*/
class SelectPluginOverlay : public juce::Component, public OverlayPlacer::Overlay
{
public:
    class Impl;

    SelectPluginOverlay (Application& application, std::function<void()> onClose);
    ~SelectPluginOverlay() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Component& getLogo() noexcept;
    juce::Label& getTitleLabel() noexcept;
    Features::Preferences::PluginSettings& getPluginSettings() noexcept;
    juce::Button& getOkButton() noexcept;
    juce::Button& getCancelButton() noexcept;

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelectPluginOverlay)
};

} // namespace ostrel::Vendrall
