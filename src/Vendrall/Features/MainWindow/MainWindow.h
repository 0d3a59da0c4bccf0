#pragma once

#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Application/Application.h>
#include <ui/overlays/OverlayPlacer.h>

#include <memory>
#include <vector>

namespace ostrel::Vendrall::Views
{

class TopBar;

/**
    The application's one top-level window. It holds the main-window content (the top bar over the
    view a feature installs), keeps the overlays that are open over it so that a quit or a restart
    can close them all at once, and shows the main menu sliding in from the left under the top bar.
    Its close button asks the application to quit; the window itself stays.

    Message thread only.
*/
class MainWindow : public juce::DocumentWindow
{
public:
    class Impl;

    static constexpr int backgroundColourId = Appearance::Palette::windowBackgroundColourId;
    static constexpr int minimumWidth = 1200;
    static constexpr int minimumHeight = 700;
    /** The first start's size, unless the user area is smaller. */
    static constexpr int defaultWidth = 1320;
    static constexpr int defaultHeight = 800;
    static constexpr int mainMenuWidth = 238;
    static constexpr int mainMenuSlideMs = 200;

    MainWindow();
    ~MainWindow() override;

    /** "Vendrall" and the application's major.minor.patch. */
    static juce::String createTitle();

    /** The first start's bounds: the default size, at most the user area, centred in it. */
    static juce::Rectangle<int> computeDefaultBounds (juce::Rectangle<int> userArea);

    /**
        Creates the content with the given top bar (owned by the caller, which keeps it alive as long
        as the window), takes the stored bounds or the first start's, shows the window and lets the
        command manager's key mappings hear its key presses. Once only.
    */
    void initialise (Application& application, TopBar* topBar);

    /** Shows the component as the central view. Throws std::runtime_error before initialise, and then
        the component stays with the caller. */
    void setMainContent (juce::Component* component, bool owned = false);

    /** Remembers an overlay that was just shown over the window. */
    void addOverlay (const OverlayPlacer::HideToken& overlay);
    /** Closes every remembered overlay at once, without animation. */
    void closeAllOverlays();
    /** Shows the main menu as an overlay under the top bar; nothing before initialise. */
    void showMainMenu();

    void closeButtonPressed() override;

    Impl& getImpl() noexcept { return *impl; }

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};

class MainWindow::Impl
{
public:
    explicit Impl (MainWindow& window);
    ~Impl();

    void initialise (Application& application, TopBar* topBar);
    void setMainContent (juce::Component* component, bool owned);
    void addOverlay (const OverlayPlacer::HideToken& overlay);
    void closeAllOverlays();
    void showMainMenu();

    Application* getApplication() const noexcept { return application; }
    const std::vector<OverlayPlacer::HideToken>& getOverlays() const noexcept { return overlays; }

    /** Whether a dialog (an overlay of the common frame) is open over the whole content. */
    bool isCoveredByDialog() const;
    juce::KeyListener& getKeyListener() noexcept { return keys; }

private:
    /**
        The command manager's key mappings, as the window hears them: keys without ctrl or alt do not act
        behind a dialog over the whole content (Space would start the song behind the welcome overlay);
        the commands with ctrl or alt, quitting among them, still do.
    */
    struct KeysBehindDialogs : juce::KeyListener
    {
        explicit KeysBehindDialogs (Impl& owner) : impl (owner) {}
        bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
        bool keyStateChanged (bool isKeyDown, juce::Component* origin) override;
        Impl& impl;
    };

    MainWindow& window;
    Application* application = nullptr;
    std::vector<OverlayPlacer::HideToken> overlays;
    KeysBehindDialogs keys{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Impl)
};

} // namespace ostrel::Vendrall::Views
