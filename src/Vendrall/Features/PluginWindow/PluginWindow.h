#pragma once

#include "WindowStacking.h"

#include <Vendrall/Appearance/IconButton.h>
#include <model/ModelProperty.h>
#include <ui/components/ColoredBox.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ostrel::Vendrall
{
class Application;
}

namespace ostrel::Vendrall::Views
{

/**
    What the plug-in window shows: a header (pin toggle, title, close button), the toolbar and the
    content area with the plug-in's editor or the select-plug-in page, which the window never owns.

    The content sizes itself from what it shows: at least 800 wide, the header and the toolbar 74 high
    plus the shown component's height unless collapsed. A press on the title or the bare background
    drags the window. Message thread only.
*/
class WindowContent : public ostrel::ColoredBox
{
public:
    static constexpr int headerHeight = 32;
    static constexpr int toolbarHeight = 42;
    static constexpr int minimumWidth = 800;
    /** What a shown component without a size gets. */
    static constexpr int defaultContentWidth = 800;
    static constexpr int defaultContentHeight = 400;

    WindowContent();
    ~WindowContent() override;

    /** Owns the toolbar from now on; a different one held before is deleted. */
    void setToolbar (std::unique_ptr<juce::Component> toolbar);
    /** Shows the component (not owned) in the content area in place of the one shown so far; null
        clears the area and keeps the size. */
    void setContentComponent (juce::Component* component);
    void setCollapsed (bool collapsed);
    void updateSize();

    juce::Component* getContentComponent() const noexcept { return contentComponent.getComponent(); }
    juce::Component* getToolbar() const noexcept { return toolbar.get(); }
    bool isCollapsed() const noexcept { return collapsed; }

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void resized() override;
    void childBoundsChanged (juce::Component* child) override;

    juce::Label titleLabel;
    Appearance::IconButton alwaysOnTopButton;
    Appearance::IconButton closeButton;

private:
    juce::Component::SafePointer<juce::Component> contentComponent;
    std::unique_ptr<juce::Component> toolbar;
    juce::Point<int> dragStartPosition;
    bool collapsed = false;
    bool inSizeUpdate = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowContent)
};

/**
    While "pluginWindowIsAlwaysOnTop" is on, keeps the plug-in window above the application's main
    window where the two overlap: every 50 ms, and at once when the main window takes the focus. The
    plug-in window never floats above other programs. While pinned it is also marked as transient for
    the main window (set and cleared with the 50 ms check), which window managers keep above it.
*/
class ZOrderMaintainer : private ModelPropertyListener, private juce::Timer, private juce::FocusChangeListener
{
public:
    static constexpr int intervalMilliseconds = 50;

    ZOrderMaintainer (Application& application, juce::Component::SafePointer<juce::Component> window);
    ~ZOrderMaintainer() override;

    /** Puts the main window right behind the plug-in window when pinned and overlapping. */
    void keepAboveMainWindow();

private:
    void propertyChanged (const ModelPropertySpec& spec) override;
    void timerCallback() override;
    void globalFocusChanged (juce::Component* focused) override;
    bool isPinned() const;
    void updateTransientMark();

    Application& application;
    juce::Component::SafePointer<juce::Component> window;
    WindowStacking stacking;
    bool markedTransient = false;
};

/**
    The desktop window of the hosted input plug-in. The plug-in window controller makes one each time
    the window is shown, tells it what to show and whether its content area is collapsed, and deletes
    it when the window is hidden. The window fits itself to its content; the application's keyboard
    shortcuts work while it has the focus. Message thread only.
*/
class PluginWindow : public juce::ResizableWindow
{
public:
    class Impl;

    explicit PluginWindow (Application& application);
    ~PluginWindow() override;

    void setContentComponent (juce::Component* component);
    void setCollapsed (bool collapsed);

    WindowContent& getWindowContent() noexcept;

    /** No frame: the window is exactly as large as its content, which draws its own header. */
    juce::BorderSize<int> getBorderThickness() override { return {}; }
    juce::BorderSize<int> getContentComponentBorder() override { return {}; }

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginWindow)
};

} // namespace ostrel::Vendrall::Views
