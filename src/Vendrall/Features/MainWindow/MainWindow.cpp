/*
 * Builds the application window in two steps and tracks what is shown over it. Construction gives
 * a titled but empty frame; initialise adds the content, bounds and key listener, and hands the
 * application two callbacks for registering and closing overlays. The window's methods mostly
 * forward to Impl, whose application pointer also tells whether initialise has run. Overlays
 * gather in one list, from showMainMenu, direct calls or the application, and closeAllOverlays
 * empties it. Key presses pass through KeysBehindDialogs, which checks for a covering dialog
 * before the command mappings see them.
 */
#include "MainWindow.h"

#include "MainMenu.h"
#include "MainWindowContent.h"
#include "TopBar.h"

#include <Vendrall/Controllers/ViewStateController.h>
#include <Vendrall/Model/ApplicationVersion.h>
#include <Vendrall/Overlays/OverlayFrame.h>
#include <ui/lookandfeel/OstLookAndFeel.h>

#include <limits>
#include <stdexcept>

namespace ostrel::Vendrall::Views
{

//==============================================================================
MainWindow::MainWindow()
    : juce::DocumentWindow (createTitle(), juce::Colours::white, juce::DocumentWindow::allButtons, true),
      impl (std::make_unique<Impl> (*this))
{
}

MainWindow::~MainWindow()
{
    // The desktop would keep pointing at a window that is gone.
    if (juce::Desktop::getInstance().getKioskModeComponent() == this)
        juce::Desktop::getInstance().setKioskModeComponent (nullptr);

    // Null when initialise never ran, and then there is nothing to unhook.
    if (auto* application = impl->getApplication())
    {
        // The listener is a member of Impl and both callbacks capture Impl, so all three must be
        // detached before impl is reset.
        removeKeyListener (&impl->getKeyListener());
        application->setOverlayCloser ({});
        application->setOverlayRegistrar ({});
    }

    impl = nullptr;
    clearContentComponent();
}

juce::String MainWindow::createTitle()
{
    const auto version = getApplicationVersion();
    return juce::String (applicationName) + " " + juce::String (version.major) + "." +
           juce::String (version.minor) + "." + juce::String (version.patch);
}

juce::Rectangle<int> MainWindow::computeDefaultBounds (juce::Rectangle<int> userArea)
{
    // For a user area of 1920 x 1080 at x = -1920 the size stays 1320 x 800, x is 960 - 1920 - 660
    // = -1620 and y is 540 + 0 - 400 = 140. A smaller area caps the size, which puts the window at
    // the area's own origin.
    const int width = juce::jmin (userArea.getWidth(), defaultWidth);
    const int height = juce::jmin (userArea.getHeight(), defaultHeight);
    // Integer divisions towards zero, as written, so an odd area leaves the extra pixel on the right.
    return {userArea.getWidth() / 2 + userArea.getX() - width / 2,
            userArea.getHeight() / 2 + userArea.getY() - height / 2, width, height};
}

void MainWindow::initialise (Application& application, TopBar* topBar)
{
    impl->initialise (application, topBar);
}

void MainWindow::setMainContent (juce::Component* component, bool owned)
{
    impl->setMainContent (component, owned);
}

void MainWindow::addOverlay (const OverlayPlacer::HideToken& overlay)
{
    impl->addOverlay (overlay);
}

void MainWindow::closeAllOverlays()
{
    impl->closeAllOverlays();
}

void MainWindow::showMainMenu()
{
    impl->showMainMenu();
}

void MainWindow::closeButtonPressed()
{
    // The application decides whether and how to quit; the window stays until it is deleted.
    if (auto* application = juce::JUCEApplicationBase::getInstance())
        application->systemRequestedQuit();
}

//==============================================================================
MainWindow::Impl::Impl (MainWindow& w) : window (w) {}

MainWindow::Impl::~Impl() = default;

void MainWindow::Impl::initialise (Application& app, TopBar* topBar)
{
    jassert (application == nullptr);
    application = &app;
    window.setName (createTitle());

    // Set before the bounds, so that the content is laid out when the window takes its size. The
    // false keeps the window from resizing itself to fit the content.
    window.setContentOwned (new MainWindowContent (app, topBar), false);

    window.setResizable (true, true);
    window.setUsingNativeTitleBar (true);
    window.setResizeLimits (minimumWidth, minimumHeight, std::numeric_limits<int>::max(),
                            std::numeric_limits<int>::max());

    auto bounds = app.getModel().settings.lastMainWindowBounds.get();
    // A width or height below 1 means no usable size is stored; the stored position is then
    // ignored too.
    if (bounds.getWidth() < 1 || bounds.getHeight() < 1)
    {
        juce::Rectangle<int> userArea;
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            userArea = display->userArea;
        bounds = computeDefaultBounds (userArea);
    }
    // Stored bounds are used as stored, even off the current screens.
    window.setBounds (bounds);
    window.setVisible (true);

    window.setColour (juce::ResizableWindow::backgroundColourId,
                      findColourFromIds (&window, {backgroundColourId}, juce::Colours::white));

    // JUCE offers a key to the focused component and its parents first, so this listener hears
    // only what they did not consume.
    window.addKeyListener (&keys);

    // A quit or a restart closes the overlays through the application, where the overlays register.
    app.setOverlayCloser ([this] { closeAllOverlays(); });
    app.setOverlayRegistrar ([this] (const OverlayPlacer::HideToken& token) { addOverlay (token); });
}

void MainWindow::Impl::setMainContent (juce::Component* component, bool owned)
{
    // The content exists only after initialise, so a failed cast doubles as the check for it. It
    // comes before the component is handed on.
    auto* content = dynamic_cast<MainWindowContent*> (window.getContentComponent());
    if (content == nullptr)
        throw std::runtime_error ("MainWindow is not initialized!");
    content->setContent (component, owned);
}

void MainWindow::Impl::addOverlay (const OverlayPlacer::HideToken& overlay)
{
    // Overlays that close by themselves do not report here; their tokens stay until the next
    // registration drops them. Code that reads the list must therefore expect tokens without a
    // container.
    overlays.erase (std::remove_if (overlays.begin(), overlays.end(),
                                    [] (const OverlayPlacer::HideToken& token)
                                    {
                                        auto* container = token.getContainer();
                                        return container == nullptr || container->getOverlay() == nullptr;
                                    }),
                    overlays.end());
    overlays.push_back (overlay);
}

void MainWindow::Impl::closeAllOverlays()
{
    // Taken out first: an on-hide function may show or register another overlay meanwhile.
    auto open = std::move (overlays);
    // A moved-from vector has no guaranteed contents, so it is cleared explicitly before the
    // on-hide functions can add to it.
    overlays.clear();
    for (const auto& token : open)
        if (auto* container = token.getContainer())
            container->hide (false, true);
}

bool MainWindow::Impl::isCoveredByDialog() const
{
    auto* content = window.getContentComponent();
    if (content == nullptr)
        return false;
    // Only a frame that spans the whole content counts: over 1200 x 700, one of 600 x 400 leaves
    // plain keys working. A dialog that is already closing or hidden does not count either.
    for (auto* child : content->getChildren())
        if (auto* container = dynamic_cast<OverlayPlacer::Container*> (child))
            if (auto* dialog = dynamic_cast<OverlayFrame*> (container->getOverlay()))
                if (!container->isClosing() && container->isVisible() && dialog->isVisible() &&
                    dialog->getBounds().contains (content->getLocalBounds()))
                    return true;
    return false;
}

bool MainWindow::Impl::KeysBehindDialogs::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    auto* mappings =
        impl.application != nullptr ? impl.application->getCommandManager().getKeyMappings() : nullptr;
    if (mappings == nullptr)
        return false;
    const auto modifiers = key.getModifiers();
    // Shift alone is not an exception, so Shift+Space is held back like Space. Every such key is
    // taken, whether or not a command is mapped to it.
    if (!modifiers.isCtrlDown() && !modifiers.isAltDown() && !modifiers.isCommandDown() &&
        impl.isCoveredByDialog())
        return true; // taken, so that nothing behind the dialog acts on it
    return mappings->keyPressed (key, origin);
}

bool MainWindow::Impl::KeysBehindDialogs::keyStateChanged (bool isKeyDown, juce::Component* origin)
{
    auto* mappings =
        impl.application != nullptr ? impl.application->getCommandManager().getKeyMappings() : nullptr;
    // Passed on without the dialog check, so a key released while a dialog is open still reaches
    // the mappings, which keep track of held keys.
    return mappings != nullptr && mappings->keyStateChanged (isKeyDown, origin);
}

void MainWindow::Impl::showMainMenu()
{
    if (application == nullptr)
        return;

    OverlayPlacer::Options options;
    options.mode = OverlayPlacer::Options::catchClicks;
    // In a parent 700 high the menu gets x 0, y 32, width 238 and height 668.
    options.coordinates = [] (const juce::Component& parent)
    {
        return OverlayPlacer::Coordinates (
            {0, TopBar::barHeight, mainMenuWidth, parent.getHeight() - TopBar::barHeight},
            OverlayPlacer::Coordinates::parent);
    };
    // Resets the view state however the menu gets closed, also by closeAllOverlays. It captures
    // the application pointer rather than this, so it does not depend on Impl, and does nothing if
    // no view-state controller was added.
    options.onHide = [app = application]
    {
        if (auto* view = app->getController<ViewStateController>())
            view->hideMainMenu();
    };

    const int width = options.coordinates (window).bounds.getWidth();

    // Starts one menu width to the left of its place and slides in; hiding slides it back out.
    OverlayPlacer::Animation slide;
    // With a width of 238 the menu starts at x = -238, its right edge just touching the window's
    // left edge.
    slide.offset = {-width, 0};
    slide.size = {0, 0};
    // Equal alphas make this a pure slide without a fade.
    slide.shownAlpha = 1.0f;
    slide.hiddenAlpha = 1.0f;
    slide.durationMs = mainMenuSlideMs;
    slide.useProxyComponent = false;
    slide.startSpeed = 1.0;
    slide.endSpeed = 0.0;

    std::unique_ptr<juce::Component> menu = std::make_unique<MainMenu> (*application);
    // The returned token goes into the list, as otherwise a quit or restart could not close the
    // menu.
    addOverlay (OverlayPlacer::showAnimated (menu, &window, options, slide));
}

} // namespace ostrel::Vendrall::Views
