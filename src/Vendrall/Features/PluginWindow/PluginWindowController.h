#pragma once

#include <Vendrall/Controllers/ControllerBase.h>

#include <memory>

namespace ostrel::Vendrall
{

/**
    Keeps the plug-in window in step with the view state: the window exists while "isPluginWindowShown"
    is true and shows the plug-in's editor, or the select-plug-in page while "pluginWindowShowsSettings"
    is true; "isPluginWindowCollapsed" collapses its content area. Opening the window for a song that
    names no plug-in shows the page. Every opening makes a new window centred on the main window.

    Driven by the model only, from the application's start on; nothing calls it. Message thread only.
*/
class PluginWindowController : public ControllerBase
{
public:
    class Impl;

    explicit PluginWindowController (Application& application);
    ~PluginWindowController() override;

    /** For tests: the window while shown, else null. */
    juce::Component* getWindow() const noexcept;
    /** For tests: the select-plug-in page while shown, else null. */
    juce::Component* getSelectPluginOverlay() const noexcept;

private:
    std::unique_ptr<Impl> impl;
};

} // namespace ostrel::Vendrall
