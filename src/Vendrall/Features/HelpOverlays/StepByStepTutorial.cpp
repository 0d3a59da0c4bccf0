#include "StepByStepTutorial.h"

#include "Feature.h"

#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Controllers/FileController.h>
#include <model/WritingDoor.h>
#include <Vendrall/Overlays/TooltipIds.h>
#include <Vendrall/Library/LibraryController.h>
#include <Vendrall/Model/DataFolders.h>
#include <Vendrall/Scripting/VendrallObject.h>
#include <ui/core/MessageThreadCall.h>

namespace ostrel::Vendrall::Features::HelpOverlays
{

namespace
{
constexpr int closeButtonWidth = 90;
// The toolkit's bar height of 32, less 5.
constexpr int closeButtonHeight = 27;
constexpr int continueButtonWidth = 100;
constexpr int continueButtonHeight = 50;
constexpr float messageFontHeight = 25.0f;
constexpr float outlineThickness = 3.0f;
constexpr int outlineMargin = 2;
// How long the set-up waits for a change of the document before it looks again.
constexpr int documentPollMs = 100;

const juce::String projectExtension (".Vendrall");

Feature* getHelpFeature (Application& application)
{
    return application.getFeature<Feature>();
}

void setTutorialRunning (Application& application, bool running)
{
    if (auto* help = getHelpFeature (application))
        help->setTutorialRunning (running);
}

/** The demo id as the library's 16 bytes: fifteen zero bytes, then 1. */
juce::Uuid getDemoUuid()
{
    juce::uint8 bytes[16] = {};
    bytes[15] = 1;
    return juce::Uuid (bytes);
}

using Object = StepByStepTutorial::Impl::TutorialObject;

/**
    The calling rules of every native: fewer arguments than it needs, or a "this" that is not a tutorial
    object (the function taken out of "Tutorial"), do nothing. Every native returns undefined.
*/
template <typename Body> juce::var::NativeFunction makeNative (int minimumArguments, Body body)
{
    return [minimumArguments, body] (const juce::var::NativeFunctionArgs& args) -> juce::var
    {
        if (args.numArguments < minimumArguments)
            return juce::var::undefined();
        if (auto* self = dynamic_cast<Object*> (args.thisObject.getDynamicObject()))
            body (*self, args);
        return juce::var::undefined();
    };
}

/** The bounds of the component in the overlay's coordinates. */
juce::Rectangle<int> areaInOverlay (juce::Component& overlay, juce::Component& component)
{
    return overlay.getLocalArea (&component, component.getLocalBounds());
}
} // namespace

/** Tells the script thread whenever the song document changes its state. */
struct StepByStepTutorial::Impl::DocumentWatch : Model::File::Listener
{
    void fileStateChanged (int) override { changed.signal(); }
    juce::WaitableEvent changed;
};

//==============================================================================
CloseTutorialButton::CloseTutorialButton()
    : ColoredBox (backgroundColourId),
      icon (Appearance::IconButton::Style (
          "Icon", Appearance::Icons::xicon_svg, nullptr, false, foregroundColourId, -1,
          juce::DropShadow (juce::Colours::transparentBlack, 1, {}), juce::Justification::centred)),
      shadower (juce::DropShadow (juce::Colours::black.withAlpha (juce::uint8 (128)), 8, {0, 4}))
{
    label.setText (juce::translate ("labelClose").toUpperCase(), juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, findColour (foregroundColourId));
    label.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), "light", 17.0f));
    label.setJustificationType (juce::Justification::centredRight);

    // Every press reaches the button itself.
    icon.setInterceptsMouseClicks (false, false);
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);
    addAndMakeVisible (icon);
    shadower.setOwner (this);
}

CloseTutorialButton::~CloseTutorialButton() = default;

void CloseTutorialButton::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

void CloseTutorialButton::resized()
{
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::row;
    box.items.add (juce::FlexItem (label).withFlex (1.0f));
    box.items.add (juce::FlexItem (icon).withWidth (25.0f));
    box.items.add (juce::FlexItem().withWidth (5.0f));
    box.performLayout (getLocalBounds());
}

//==============================================================================
OverlayPlacer::HideToken StepByStepTutorial::show (Application& application)
{
    application.closeAllOverlays();
    return place (application, std::make_unique<StepByStepTutorial> (application));
}

OverlayPlacer::HideToken StepByStepTutorial::place (Application& application,
                                                    std::unique_ptr<StepByStepTutorial> tutorial)
{
    OverlayPlacer::Options options;
    options.mode = OverlayPlacer::Options::passThrough;
    options.coordinates = [] (const juce::Component& parent)
    {
        return OverlayPlacer::Coordinates ({0, 0, parent.getWidth(), parent.getHeight()},
                                           OverlayPlacer::Coordinates::parent);
    };

    // Not registered with the main window: closing the other overlays must not end a lesson. When it
    // cannot be placed, the tutorial is deleted here, which stops its queued script.
    std::unique_ptr<juce::Component> overlay = std::move (tutorial);
    const auto token = OverlayPlacer::show (overlay, application.getMainWindow(), options);

    // It fades out, so that a last message (the error of a failing script) is seen a moment.
    if (auto* container = token.getContainer())
    {
        OverlayPlacer::Animation fade;
        fade.hiddenAlpha = 0.0f;
        fade.durationMs = fadeOutMs;
        container->setHideAnimation (fade);
    }
    return token;
}

StepByStepTutorial::StepByStepTutorial (Application& application)
    : StepByStepTutorial (application, getBuiltInScript())
{
}

StepByStepTutorial::StepByStepTutorial (Application& application, const juce::String& script)
{
    impl = std::make_unique<Impl> (*this, application, script);
    setWantsKeyboardFocus (true);
}

StepByStepTutorial::~StepByStepTutorial()
{
    impl = nullptr;
}

void StepByStepTutorial::parentHierarchyChanged()
{
    juce::MessageManager::callAsync (
        [self = juce::Component::SafePointer<StepByStepTutorial> (this)]
        {
            if (self != nullptr && self->isShowing())
                self->grabKeyboardFocus();
        });
}

// While the Impl goes, its stop serves the message loop: a paint or a click may come in then.
bool StepByStepTutorial::hitTest (int x, int y)
{
    return impl == nullptr || impl->hitTest (x, y);
}

void StepByStepTutorial::paint (juce::Graphics& g)
{
    if (impl != nullptr)
        impl->paint (g);
}

bool StepByStepTutorial::keyPressed (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();
    if (key.getKeyCode() != juce::KeyPress::escapeKey || modifiers.isShiftDown() || modifiers.isCtrlDown() ||
        modifiers.isAltDown())
        return false;

    if (auto* container = getHideToken().getContainer())
        container->hide (true, false);
    return true;
}

void StepByStepTutorial::resized()
{
    if (impl != nullptr)
        impl->resized();
}

//==============================================================================
StepByStepTutorial::Impl::Impl (StepByStepTutorial& o, Application& app, const juce::String& script)
    : owner (o), application (app), documentWatch (std::make_unique<DocumentWatch>()), scriptingEngine (app),
      continueButtonShadower (juce::DropShadow (juce::Colours::black.withAlpha (juce::uint8 (76)), 8, {0, 5}))
{
    messageLabel.setJustificationType (juce::Justification::centred);
    // The label is laid out as wide as its widest line: a border would make that line wrap.
    messageLabel.setBorderSize ({});
    messageLabel.setColour (juce::Label::textColourId, owner.findColour (messageColourId));
    messageLabel.setFont (juce::Font (messageFontHeight));
    messageShadow.setShadowProperties (juce::DropShadow (juce::Colours::black, 5, {0, 1}));
    messageLabel.setComponentEffect (&messageShadow);

    continueButtonShadower.setOwner (&continueButton);
    closeButton.onClick = [this] { scriptingEngine.stop(); };

    owner.addAndMakeVisible (messageLabel);
    owner.addAndMakeVisible (closeButton);
    owner.addChildComponent (continueButton);
    owner.addChildComponent (tooltipPopup);

    application.addListener (this);
    scriptingEngine.registerObject ("Tutorial", new TutorialObject (*this));
    scriptingEngine.addListener (this);
    setTutorialRunning (application, true);
    if (script.isNotEmpty())
        scriptingEngine.runScript (script);
}

StepByStepTutorial::Impl::~Impl()
{
    application.removeListener (this);
    scriptingEngine.removeListener (this);
    // A script still running is stopped here: a native that blocks returns, the rest runs to its end.
    scriptingEngine.stop();
    // Cleared before the undo, whose reopening of the previous song would be refused otherwise.
    setTutorialRunning (application, false);
    restoreAfterDemoProject();
    application.getModel().file.removeListener (documentWatch.get());
}

void StepByStepTutorial::Impl::applicationAboutToQuit()
{
    // No song is reopened on the way out. Closed at once rather than faded: the undo that the
    // destruction does (removing the demo song) needs the controllers, which the shutdown takes down.
    previousLibraryId = {};
    if (auto* container = owner.getHideToken().getContainer())
        container->hide (false, true);
}

void StepByStepTutorial::Impl::scriptFinished (const juce::String& errorText)
{
    setTutorialRunning (application, false);
    restoreAfterDemoProject();
    if (errorText.isNotEmpty())
    {
        juce::Logger::writeToLog ("Tutorial script failed: " + errorText);
        messageLabel.setText (juce::translate ("errorCouldNotExecuteTutorial"), juce::dontSendNotification);
        resized();
    }
    if (auto* container = owner.getHideToken().getContainer())
        container->hide (true, false);
}

//==============================================================================
void StepByStepTutorial::Impl::initializeDemoProject()
{
    // Set once the set-up ran: the controller that opens the demo song (null when it was not opened).
    bool setUp = false;
    FileController* files = nullptr;
    callOnMessageThreadAndWait (
        [this, &setUp, &files]
        {
            auto* library = application.getController<LibraryController>();
            auto* fileController = application.getController<FileController>();
            if (library == nullptr || fileController == nullptr)
                return;
            setUp = true;

            library->storeCurrentSong (false);
            auto& model = application.getModel();
            previousLibraryId = model.file.libraryId.get();
            savedChordEnable = model.mixer.chordEnable.get();
            model.mixer.chordEnable.set (false);

            // What an interrupted tutorial left behind goes first.
            const auto leftover = library->getInternalLibrary().getItemById (demoLibraryId);
            if (leftover.id.isNotEmpty())
                library->removeItem (leftover);

            installDemoProject();
            LibraryItem imported;
            library->importProject (getDemoProjectFile(), getDemoUuid(),
                                    [&imported] (const LibraryItem& item) { imported = item; });

            // From here on there is something to undo, whatever the open does.
            demoProjectInitialized = true;
            if (imported.id.isEmpty())
            {
                // Handed to the file controller, an item without id would make it ask for the song's
                // missing audio file: the failed import is reported as the file controller reports one.
                application.showErrorMessage (juce::translate ("errorCouldNotImportProject"));
                return;
            }
            model.file.addListener (documentWatch.get());
            fileController->openSongOrProject (imported, true);
            files = fileController;
        });

    // The message thread never waits for the analysis: this thread does, while the loop hands the
    // results over. Between two jobs of a load no token may be held, so the document itself tells
    // when the load has ended: the demo song analysed, or something else (a failure) in its place.
    if (files != nullptr)
    {
        for (;;)
        {
            bool settled = true;
            if (!callOnMessageThreadAndWait (
                    [this, &settled]
                    {
                        auto& document = application.getModel().file;
                        settled = document.isAnalysed() || document.libraryId.get() != demoLibraryId;
                    }))
                break;
            if (settled)
                break;
            documentWatch->changed.wait (documentPollMs);
        }
        files->waitForLoadingToFinish();
    }

    callOnMessageThreadAndWait (
        [this, setUp]
        {
            application.getModel().file.removeListener (documentWatch.get());
            if (!setUp)
                return;
            auto& model = application.getModel();
            savedLiveInputEnable = model.mixer.liveInputEnable.get();
            model.mixer.liveInputEnable.set (false);

            // No input plug-in plays during the lesson.
            auto& pluginState = model.file.getEngineState().pluginState;
            savedPluginState = pluginState.get();
            pluginState.set (Model::PluginState (juce::PluginDescription(), juce::MemoryBlock()));
        });
}

void StepByStepTutorial::Impl::restoreAfterDemoProject()
{
    if (!demoProjectInitialized.exchange (false))
        return;

    auto* library = application.getController<LibraryController>();
    auto* files = application.getController<FileController>();
    if (library == nullptr || files == nullptr)
        return;

    const auto demoItem = library->getInternalLibrary().getItemById (demoLibraryId);

    // The previous song loads in the background: nothing waits for it here.
    if (previousLibraryId.isNotEmpty())
    {
        const auto previous = library->getInternalLibrary().getItemById (previousLibraryId);
        if (previous.id.isNotEmpty())
            files->openSongOrProject (previous, false);
    }

    auto& mixer = application.getModel().mixer;
    mixer.chordEnable.set (savedChordEnable);
    mixer.liveInputEnable.set (savedLiveInputEnable);

    // With no previous song the demo song is still open, and the library closes it first.
    if (demoItem.id.isNotEmpty())
        library->removeItem (demoItem);
}

void StepByStepTutorial::Impl::showMessage (const juce::String& text)
{
    callOnMessageThreadAndWait (
        [this, text]
        {
            messageLabel.setText (text, juce::dontSendNotification);
            resized();
        });
}

void StepByStepTutorial::Impl::showTooltip (const juce::String& title, const juce::String& text)
{
    callOnMessageThreadAndWait (
        [this, title, text]
        {
            if (highlightedComponents.empty())
                return;
            tooltipPopup.setVisible (true);
            tooltipPopup.setContent (title, text);
            if (auto* target = highlightedComponents.front().getComponent())
                tooltipPopup.showNextTo (owner, *target);
        });
}

void StepByStepTutorial::Impl::waitForButton (const juce::String& buttonText)
{
    auto pressed = std::make_shared<juce::WaitableEvent>();
    {
        // A stop that came first, even before this button could be shown, ends the wait at once.
        const juce::ScopedLock lock (buttonWaitLock);
        if (stopped)
            return;
        pendingButtonWait = pressed;
    }

    juce::Component::SafePointer<StepByStepTutorial> overlay (&owner);
    juce::MessageManager::callAsync (
        [this, overlay, pressed, buttonText]
        {
            if (overlay == nullptr || stopped)
            {
                pressed->signal();
                return;
            }
            try
            {
                continueButton.onClick = [pressed] { pressed->signal(); };
                continueButton.setButtonText (buttonText);
                continueButton.setVisible (true);
                resized();
            }
            catch (...)
            {
                pressed->signal();
            }
        });

    pressed->wait (-1);

    {
        const juce::ScopedLock lock (buttonWaitLock);
        pendingButtonWait = nullptr;
    }
    callOnMessageThreadAndWait (
        [this]
        {
            continueButton.onClick = nullptr;
            continueButton.setVisible (false);
        });
}

void StepByStepTutorial::Impl::abortWaitForButton()
{
    {
        const juce::ScopedLock lock (buttonWaitLock);
        stopped = true;
        // Released even when its button was never shown (a post the quitting loop dropped).
        if (pendingButtonWait != nullptr)
            pendingButtonWait->signal();
    }
    if (continueButton.onClick)
        continueButton.onClick();
}

void StepByStepTutorial::Impl::resetHighlights()
{
    callOnMessageThreadAndWait (
        [this]
        {
            tooltipPopup.setVisible (false);
            highlightedComponents.clear();
            owner.repaint();
        });
}

void StepByStepTutorial::Impl::highlightCommandButton (const juce::String& commandName)
{
    const auto commandId = Scripting::getCommandIdForName (commandName);
    if (commandId == 0)
        return;

    callOnMessageThreadAndWait (
        [this, commandId]
        {
            if (auto* window = application.getMainWindow())
                forEachComponent (*window,
                                  [this, commandId] (juce::Component& c)
                                  {
                                      if (!c.isVisible())
                                          return false;
                                      if (auto* button = dynamic_cast<juce::Button*> (&c))
                                          if (button->getCommandID() == commandId)
                                              highlightedComponents.emplace_back (&c);
                                      return true;
                                  });
            owner.repaint();
        });
}

void StepByStepTutorial::Impl::highlightComponentWithTooltipId (const juce::String& tooltipId)
{
    if (tooltipId.isEmpty())
        return;

    callOnMessageThreadAndWait (
        [this, tooltipId]
        {
            if (auto* window = application.getMainWindow())
                forEachComponent (*window,
                                  [this, &tooltipId] (juce::Component& c)
                                  {
                                      if (!c.isVisible())
                                          return false;
                                      if (getTooltipId (c) == tooltipId)
                                          highlightedComponents.emplace_back (&c);
                                      return true;
                                  });
            owner.repaint();
        });
}

//==============================================================================
std::vector<juce::Rectangle<int>> StepByStepTutorial::Impl::getHighlightedAreas() const
{
    std::vector<juce::Rectangle<int>> areas;
    for (const auto& component : highlightedComponents)
        if (auto* c = component.getComponent())
            areas.push_back (areaInOverlay (owner, *c));
    return areas;
}

void StepByStepTutorial::Impl::paint (juce::Graphics& g)
{
    const auto bounds = owner.getLocalBounds();
    const auto areas = getHighlightedAreas();

    // The highlighted rectangles run the other way round, so that with non-zero winding they are holes.
    juce::Path dimmed;
    dimmed.addRectangle (bounds);
    for (const auto& area : areas)
    {
        const auto r = area.toFloat();
        dimmed.startNewSubPath (r.getTopLeft());
        dimmed.lineTo (r.getBottomLeft());
        dimmed.lineTo (r.getBottomRight());
        dimmed.lineTo (r.getTopRight());
        dimmed.closeSubPath();
    }
    g.setColour (owner.findColour (dimmingColourId));
    g.fillPath (dimmed);

    g.setColour (owner.findColour (outlineColourId));
    for (const auto& area : areas)
        g.drawRect (area.expanded (outlineMargin).getIntersection (bounds).toFloat(), outlineThickness);
}

bool StepByStepTutorial::Impl::hitTest (int x, int y)
{
    for (const auto& area : getHighlightedAreas())
        if (area.contains (x, y))
            return false;
    return true;
}

void StepByStepTutorial::Impl::resized()
{
    juce::StringArray lines;
    lines.addLines (messageLabel.getText());
    const auto font = messageLabel.getFont();
    float maxWidth = 0.0f;
    for (const auto& line : lines)
        maxWidth = juce::jmax (maxWidth, font.getStringWidthFloat (line));

    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::column;
    box.items.add (juce::FlexItem().withFlex (1.0f));
    box.items.add (juce::FlexItem (messageLabel)
                       .withWidth (maxWidth + 3.0f)
                       .withHeight (font.getHeight() * 10.0f)
                       .withAlignSelf (juce::FlexItem::AlignSelf::center));
    box.items.add (juce::FlexItem().withFlex (1.0f));
    if (continueButton.isVisible())
    {
        box.items.add (juce::FlexItem (continueButton)
                           .withWidth (static_cast<float> (continueButtonWidth))
                           .withHeight (static_cast<float> (continueButtonHeight))
                           .withAlignSelf (juce::FlexItem::AlignSelf::center));
        box.items.add (juce::FlexItem().withFlex (1.0f));
    }
    box.performLayout (owner.getLocalBounds());

    const int width = owner.getWidth();
    closeButton.setBounds (2 + (juce::jmax (0, width - 4) - closeButtonWidth) / 2, 2, closeButtonWidth,
                           closeButtonHeight);
}

//==============================================================================
StepByStepTutorial::Impl::TutorialObject::TutorialObject (Impl& implToUse) : impl (implToUse)
{
    using Args = juce::var::NativeFunctionArgs;
    setMethod ("initializeDemoProject",
               makeNative (0, [] (Object& self, const Args&) { self.impl.initializeDemoProject(); }));
    setMethod ("sleep", makeNative (1,
                                    [] (Object&, const Args& args)
                                    {
                                        const int milliseconds = args.arguments[0];
                                        if (milliseconds > 0)
                                            juce::Thread::sleep (milliseconds);
                                    }));
    setMethod ("showMessage", makeNative (1, [] (Object& self, const Args& args)
                                          { self.impl.showMessage (args.arguments[0].toString()); }));
    setMethod (
        "showTooltip",
        makeNative (2, [] (Object& self, const Args& args)
                    { self.impl.showTooltip (args.arguments[0].toString(), args.arguments[1].toString()); }));
    setMethod ("waitForButton", makeNative (1, [] (Object& self, const Args& args)
                                            { self.impl.waitForButton (args.arguments[0].toString()); }));
    setMethod ("resetHighlights",
               makeNative (0, [] (Object& self, const Args&) { self.impl.resetHighlights(); }));
    setMethod ("highlightCommandButton",
               makeNative (1, [] (Object& self, const Args& args)
                           { self.impl.highlightCommandButton (args.arguments[0].toString()); }));
    setMethod ("highlightComponentWithTooltipId",
               makeNative (1, [] (Object& self, const Args& args)
                           { self.impl.highlightComponentWithTooltipId (args.arguments[0].toString()); }));
}

void StepByStepTutorial::Impl::TutorialObject::interrupt()
{
    impl.abortWaitForButton();
}

//==============================================================================
juce::File getDemoProjectFile()
{
    return getApplicationDataDirectory()
        .getChildFile ("Demo project")
        .getChildFile ("demo" + projectExtension);
}

juce::File getInstalledDemoProjectFolder()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getParentDirectory()
        .getSiblingFile ("share")
        .getChildFile ("ostrel")
        .getChildFile ("Vendrall")
        .getChildFile ("Demo project");
}

bool installDemoProject (const juce::File& installedFolder)
{
    const auto target = getDemoProjectFile();
    if (target.existsAsFile())
        return true;

    const auto source = installedFolder.getChildFile (target.getFileName());
    if (!source.existsAsFile() || target.getParentDirectory().createDirectory().failed())
        return false;

    // Through the one door, so an interrupted copy never looks like a demo project.
    return copyFileSafely (source, target);
}

} // namespace ostrel::Vendrall::Features::HelpOverlays
