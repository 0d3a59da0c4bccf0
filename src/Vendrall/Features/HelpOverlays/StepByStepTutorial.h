#pragma once

#include <Vendrall/Appearance/HelpColourIds.h>
#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Application/Application.h>
#include <Vendrall/Appearance/IconButton.h>
#include <Vendrall/Appearance/TextButtons.h>
#include <Vendrall/Model/PluginState.h>
#include <Vendrall/Overlays/TooltipPopup.h>
#include <Vendrall/Scripting/ScriptingEngine.h>
#include <model/Optional.h>
#include <ui/components/ColoredBox.h>
#include <ui/overlays/OverlayPlacer.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace ostrel::Vendrall::Features::HelpOverlays
{

/** The press-anywhere button at the top of the tutorial that ends it: a label and a cross. */
class CloseTutorialButton : public ColoredBox
{
public:
    static constexpr int backgroundColourId = Appearance::Palette::brightAccentColourId;
    static constexpr int foregroundColourId = Appearance::HelpColours::tutorialTextColourId;

    CloseTutorialButton();
    ~CloseTutorialButton() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void resized() override;

    std::function<void()> onClick;
    Appearance::IconButton icon;
    juce::Label label;
    juce::DropShadower shadower;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CloseTutorialButton)
};

/**
    The interactive lesson over the whole main window. A built-in script, run by a scripting engine of the
    tutorial's own, sets up a demo song, shows messages with a button to go on, highlights the controls it
    talks about (everything else is dimmed and swallows clicks) and waits for the user to operate them.

    While it runs, the help feature's tutorial-running flag keeps the file controller from opening other
    songs. It ends when the script ends, on its close button, on Escape or when the application quits; the
    previous song then comes back, the mixer switches it turned off are restored and the demo song leaves
    the library.

    Message thread only, but for the Impl's script operations.
*/
class StepByStepTutorial : public juce::Component, public OverlayPlacer::Overlay
{
public:
    struct Impl;

    static constexpr int messageColourId = Appearance::Palette::panelTextColourId;
    static constexpr int dimmingColourId = Appearance::HelpColours::dimmingColourId;
    static constexpr int outlineColourId = Appearance::HelpColours::highlightedOutlineColourId;

    /**
        Closes the overlays registered with the main window and shows a new tutorial over the whole main
        window; it starts at once. The token is empty, and the tutorial gone, when it could not be placed.
    */
    static OverlayPlacer::HideToken show (Application& application);

    /** Shows the tutorial over the whole main window, as show does, without closing other overlays. */
    static OverlayPlacer::HideToken place (Application& application,
                                           std::unique_ptr<StepByStepTutorial> tutorial);

    /** How long the hiding fades. */
    static constexpr int fadeOutMs = 500;

    /** Runs the built-in script. */
    explicit StepByStepTutorial (Application& application);
    /** Runs the given script instead (tests); an empty one runs nothing. */
    StepByStepTutorial (Application& application, const juce::String& script);
    ~StepByStepTutorial() override;

    void parentHierarchyChanged() override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    Impl& getImpl() noexcept { return *impl; }

    /** The built-in lesson. */
    static const char* getBuiltInScript();

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepByStepTutorial)
};

struct StepByStepTutorial::Impl : public Application::Listener, public Scripting::ScriptingEngine::Listener
{
    struct TutorialObject;
    struct DocumentWatch;

    /** The demo song's fixed library id. */
    static constexpr const char* demoLibraryId = "00000000000000000000000000000001";

    Impl (StepByStepTutorial& owner, Application& application, const juce::String& script);
    ~Impl() override;

    void applicationAboutToQuit() override;
    void scriptFinished (const juce::String& errorText) override;

    // The script's operations, called on the script thread; each returns once its work is done on the
    // message thread (waitForButton once the button was pressed or the tutorial stopped).
    void initializeDemoProject();
    void showMessage (const juce::String& text);
    void showTooltip (const juce::String& title, const juce::String& text);
    void waitForButton (const juce::String& buttonText);
    void resetHighlights();
    void highlightCommandButton (const juce::String& commandName);
    void highlightComponentWithTooltipId (const juce::String& tooltipId);

    /** Message thread: releases a script waiting for the continue button, and every later such wait. */
    void abortWaitForButton();
    /** Message thread: undoes the demo-project set-up, once. */
    void restoreAfterDemoProject();

    void paint (juce::Graphics& g);
    void resized();
    bool hitTest (int x, int y);

    /** The highlighted components' bounds in the overlay's coordinates; deleted ones are skipped. */
    std::vector<juce::Rectangle<int>> getHighlightedAreas() const;

    StepByStepTutorial& owner;
    Application& application;
    /** What the demo song's set-up waits on while the song loads. */
    std::unique_ptr<DocumentWatch> documentWatch;
    Scripting::ScriptingEngine scriptingEngine;
    juce::Label messageLabel;
    juce::DropShadowEffect messageShadow;
    Appearance::OverlayButton continueButton;
    juce::DropShadower continueButtonShadower;
    CloseTutorialButton closeButton;
    TooltipPopup tooltipPopup;
    std::vector<juce::Component::SafePointer<juce::Component>> highlightedComponents;
    juce::String previousLibraryId;
    bool savedChordEnable = false;
    bool savedLiveInputEnable = false;
    /** The demo song's own plug-in state, as it was opened. Deliberately not written back: after the
        previous song is open again it would replace that song's state. */
    Optional<Model::PluginState> savedPluginState;
    std::atomic<bool> demoProjectInitialized{false};

    /** Set by a stop: a wait for the continue button that has not begun yet returns at once. */
    std::atomic<bool> stopped{false};
    /** The event the script waits on for the continue button, while it waits. */
    std::shared_ptr<juce::WaitableEvent> pendingButtonWait;
    juce::CriticalSection buttonWaitLock;

    JUCE_DECLARE_NON_COPYABLE (Impl)
};

/** The object the tutorial's script sees as "Tutorial": natives that forward to the tutorial's Impl. */
struct StepByStepTutorial::Impl::TutorialObject : public Scripting::ScriptingEngine::ScriptObject
{
    explicit TutorialObject (Impl& impl);

    /** Releases a script blocked in "waitForButton". Message thread. */
    void interrupt() override;

    Impl& impl;
};

/** The demo project the tutorial imports: "demo.Vendrall" in the per-user data folder's "Demo project". */
juce::File getDemoProjectFile();

/** Where the installation keeps its demo project: "share/ostrel/Vendrall/Demo project" beside the
    program's "bin" folder. */
juce::File getInstalledDemoProjectFolder();

/**
    Copies the installation's demo project into the per-user folder when the per-user file is missing.
    True when the per-user file exists afterwards.
*/
bool installDemoProject (const juce::File& installedFolder = getInstalledDemoProjectFolder());

} // namespace ostrel::Vendrall::Features::HelpOverlays
