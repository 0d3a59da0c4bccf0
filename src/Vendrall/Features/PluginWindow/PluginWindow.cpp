/*
 * Lays out the plug-in window's contents, fits the window to the component it shows and keeps it
 * stacked above the main window while it is pinned. PluginWindow forwards its calls to an Impl,
 * which holds the WindowContent and the ZOrderMaintainer. Size changes travel outwards: updateSize
 * sizes the content from the shown component, the ResizableWindow follows its content, and resized
 * places the children inside. The pin button and the maintainer share only the
 * pluginWindowIsAlwaysOnTop setting: the button writes it and the maintainer reads it afresh at
 * each check.
 */
#include "PluginWindow.h"
#include "Toolbar.h"

#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Application/Application.h>
#include <Vendrall/Controllers/ViewStateController.h>
#include <Vendrall/Model/Model.h>

namespace ostrel::Vendrall::Views
{
namespace
{
// Not named backgroundColourId: inside the box that name is ColoredBox's own id.
constexpr int windowContentColourId = Appearance::Palette::panelColourId;

Appearance::IconButton::Style headerButtonStyle (const char* name, const char* normal, const char* on)
{
    // No icon colour ids: the theme's SVGs keep their own colours; no shadow.
    return Appearance::IconButton::Style (name, normal, on, false, -1, -1,
                                          juce::DropShadow (juce::Colours::transparentBlack, 1, {}));
}

// A Value bound to the setting's tree property: a change on either side shows on the other, and
// writes through it go to the property's undo manager.
juce::Value valueOfSetting (ModelProperty<bool>& property)
{
    return property.tree.getPropertyAsValue (property.property, property.getUndoManager());
}
} // namespace

// --- WindowContent
// --------------------------------------------------------------------------------------------

WindowContent::WindowContent()
    : ostrel::ColoredBox (windowContentColourId),
      alwaysOnTopButton (headerButtonStyle ("labelPluginWindowAlwaysOnTopToggle",
                                            Appearance::Icons::onTop_0_svg, Appearance::Icons::onTop_1_svg)),
      closeButton (
          headerButtonStyle ("close", Appearance::Icons::HamMen1_svg, Appearance::Icons::HamMen1_svg))
{
    titleLabel.setName ("windowTitle");
    titleLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    titleLabel.setJustificationType (juce::Justification::centred);
    // A press on the title drags the window like one on the background.
    titleLabel.setInterceptsMouseClicks (false, false);

    addAndMakeVisible (titleLabel);
    addAndMakeVisible (alwaysOnTopButton);
    addAndMakeVisible (closeButton);
}

WindowContent::~WindowContent() = default;

void WindowContent::setToolbar (std::unique_ptr<juce::Component> newToolbar)
{
    if (newToolbar.get() == toolbar.get())
        return;
    toolbar = std::move (newToolbar);
    if (toolbar != nullptr)
    {
        addAndMakeVisible (*toolbar);
        // Among siblings this keeps the toolbar in front, even of a content component added later.
        toolbar->setAlwaysOnTop (true);
    }
    // The toolbar's row has a fixed height, so only the layout has to be redone here, not the
    // size.
    resized();
}

void WindowContent::setContentComponent (juce::Component* component)
{
    // The pointer is a SafePointer, so a component deleted by its owner in the meantime reads as
    // null and is skipped.
    if (auto* shown = contentComponent.getComponent())
    {
        shown->setVisible (false);
        removeChildComponent (shown);
    }
    contentComponent = component;
    if (component == nullptr)
        return;
    // One missing dimension replaces both: 0 x 300 becomes 800 x 400. This happens before the
    // component is a child, so it triggers no childBoundsChanged.
    if (component->getWidth() < 1 || component->getHeight() < 1)
        component->setBounds (0, 0, defaultContentWidth, defaultContentHeight);
    addChildComponent (component);
    // Also sets the visibility, so a component set while the window is collapsed stays hidden
    // until it is expanded.
    updateSize();
}

void WindowContent::setCollapsed (bool shouldBeCollapsed)
{
    collapsed = shouldBeCollapsed;
    updateSize();
}

// Takes the size from the shown component. An editor of 600 x 300 gives max (800, 600) = 800 wide
// and 42 + 32 + 300 = 374 high, or 74 when collapsed. With nothing shown the result is 800 x 74.
void WindowContent::updateSize()
{
    // setSize and resized below can move the shown component, which comes back here through
    // childBoundsChanged; the guard ends that recursion.
    if (inSizeUpdate)
        return;
    const juce::ScopedValueSetter<bool> guard (inSizeUpdate, true);

    int contentWidth = 0, contentHeight = 0;
    if (auto* shown = contentComponent.getComponent())
    {
        shown->setVisible (!collapsed);
        contentWidth = shown->getWidth();
        contentHeight = shown->getHeight();
    }
    setSize (std::max (minimumWidth, contentWidth),
             toolbarHeight + headerHeight + (collapsed ? 0 : contentHeight));
    // setSize lays out only when the size changes. A new component of the same height, or one
    // narrower than 800, may leave it unchanged and still needs centring.
    resized();
}

void WindowContent::childBoundsChanged (juce::Component* child)
{
    // An editor that resizes itself resizes the window.
    if (child != nullptr && child == contentComponent.getComponent())
        updateSize();
}

void WindowContent::mouseDown (const juce::MouseEvent&)
{
    // The start position is kept because mouseDrag gets the whole offset since the press, not the
    // last step. From (200, 100), an offset of (30, -10) puts the window at (230, 90).
    if (auto* window = findParentComponentOfClass<PluginWindow>())
        dragStartPosition = window->getPosition();
}

void WindowContent::mouseDrag (const juce::MouseEvent& event)
{
    if (auto* window = findParentComponentOfClass<PluginWindow>())
    {
        const auto offset = event.getOffsetFromDragStart();
        window->setTopLeftPosition (dragStartPosition + offset);
    }
}

void WindowContent::resized()
{
    // The nested boxes are referred to, not copied, so header and toolbarRow must live until
    // performLayout has run.
    juce::FlexBox header;
    header.flexDirection = juce::FlexBox::Direction::row;
    header.items.add (juce::FlexItem (alwaysOnTopButton).withWidth (static_cast<float> (headerHeight)));
    header.items.add (juce::FlexItem (titleLabel).withFlex (1.0f));
    header.items.add (juce::FlexItem (closeButton).withWidth (static_cast<float> (headerHeight)));

    juce::FlexBox toolbarRow;
    toolbarRow.flexDirection = juce::FlexBox::Direction::row;
    if (toolbar != nullptr)
        toolbarRow.items.add (juce::FlexItem (*toolbar).withFlex (1.0f));

    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    column.items.add (juce::FlexItem (header).withHeight (static_cast<float> (headerHeight)));
    column.items.add (juce::FlexItem (toolbarRow).withHeight (static_cast<float> (toolbarHeight)));
    // The content area takes the height left over. It must stay the last item, since its bounds
    // are read back with getLast below.
    column.items.add (juce::FlexItem().withFlex (1.0f));
    column.performLayout (getLocalBounds());

    if (auto* shown = contentComponent.getComponent(); shown != nullptr && shown->isVisible())
    {
        const auto area = column.items.getLast().currentBounds.toNearestInt();
        // Centres without scaling: the editor keeps its own size, so 600 wide in an 800 wide area
        // starts at x = 100.
        shown->setBounds (juce::RectanglePlacement (juce::RectanglePlacement::centred |
                                                    juce::RectanglePlacement::doNotResize)
                              .appliedTo (shown->getLocalBounds(), area));
    }
}

// --- ZOrderMaintainer
// -----------------------------------------------------------------------------------------

ZOrderMaintainer::ZOrderMaintainer (Application& app, juce::Component::SafePointer<juce::Component> windowIn)
    : application (app), window (std::move (windowIn))
{
    startTimer (intervalMilliseconds);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

ZOrderMaintainer::~ZOrderMaintainer()
{
    // The desktop keeps a plain pointer to the listener, so it must be removed before this object
    // goes.
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    window = nullptr;
    stopTimer();
}

bool ZOrderMaintainer::isPinned() const
{
    return application.getModel().settings.pluginWindowIsAlwaysOnTop.get();
}

void ZOrderMaintainer::keepAboveMainWindow()
{
    auto* pluginWindow = window.getComponent();
    auto* mainWindow = application.getMainWindow();
    if (pluginWindow == nullptr || mainWindow == nullptr || !isPinned())
        return;
    const auto main = mainWindow->getScreenBounds();
    const auto plugin = pluginWindow->getScreenBounds();
    // Windows that are apart, or only touch at an edge, keep the order they have.
    if (main.isEmpty() || plugin.isEmpty() || !main.intersects (plugin))
        return;
    stacking.putBehind (*mainWindow, *pluginWindow);
}

void ZOrderMaintainer::updateTransientMark()
{
    auto* pluginWindow = window.getComponent();
    auto* mainWindow = application.getMainWindow();
    // Without a main window the mark counts as unwanted, so an earlier one is cleared even while
    // the setting is on.
    const bool shouldBeMarked = mainWindow != nullptr && isPinned();
    if (pluginWindow == nullptr || shouldBeMarked == markedTransient)
        return;
    // Tried again at the next check when the window system could not be reached.
    if (stacking.setTransientFor (*pluginWindow, shouldBeMarked ? mainWindow : nullptr))
        markedTransient = shouldBeMarked;
}

void ZOrderMaintainer::propertyChanged (const ModelPropertySpec&)
{
    keepAboveMainWindow();
}

void ZOrderMaintainer::timerCallback()
{
    updateTransientMark();
    keepAboveMainWindow();
}

void ZOrderMaintainer::globalFocusChanged (juce::Component* focused)
{
    // A null component means that no component of this application has the focus, so the order is
    // left alone.
    if (!isPinned() || focused == nullptr)
        return;
    if (focused->getTopLevelComponent() == application.getMainWindow())
    {
        if (auto* pluginWindow = window.getComponent())
            stacking.raise (*pluginWindow);
        keepAboveMainWindow();
    }
}

// --- PluginWindow
// ---------------------------------------------------------------------------------------------

class PluginWindow::Impl
{
public:
    Impl (Application& app, PluginWindow& windowIn)
        : application (app), window (windowIn),
          orderMaintainer (app, juce::Component::SafePointer<juce::Component> (&windowIn))
    {
        // A provisional size for the window to adopt; updateSize replaces it once a component is
        // set or the collapsed state is given.
        content.setBounds (content.getX(), content.getY(), 100, 100);
        window.setContentNonOwned (&content, true);
        window.addKeyListener (application.getCommandManager().getKeyMappings());

        content.setToolbar (std::make_unique<Toolbar> (application));

        auto& settings = application.getModel().settings;
        content.alwaysOnTopButton.setClickingTogglesState (true);
        content.alwaysOnTopButton.getToggleStateValue().referTo (
            valueOfSetting (settings.pluginWindowIsAlwaysOnTop));
        // Captures the application rather than this Impl, which belongs to the window being
        // hidden. Without a ViewStateController a click does nothing.
        content.closeButton.onClick = [&app = application]
        {
            if (auto* view = app.getController<ViewStateController>())
                view->hidePluginWindow();
        };
    }

    ~Impl()
    {
        window.removeKeyListener (application.getCommandManager().getKeyMappings());
        // The window does not own the content, so it has to let go of it here, before the members
        // are destroyed.
        window.clearContentComponent();
    }

    Application& application;
    PluginWindow& window;
    ZOrderMaintainer orderMaintainer;
    WindowContent content;
};

PluginWindow::PluginWindow (Application& application) : juce::ResizableWindow ({}, true)
{
    // The Impl attaches its content to the window while being built, so it is made in the body,
    // once the ResizableWindow base exists.
    impl = std::make_unique<Impl> (application, *this);
}

PluginWindow::~PluginWindow()
{
    impl = nullptr;
}

void PluginWindow::setContentComponent (juce::Component* component)
{
    impl->content.setContentComponent (component);
}

void PluginWindow::setCollapsed (bool collapsed)
{
    impl->content.setCollapsed (collapsed);
}

WindowContent& PluginWindow::getWindowContent() noexcept
{
    return impl->content;
}

} // namespace ostrel::Vendrall::Views
