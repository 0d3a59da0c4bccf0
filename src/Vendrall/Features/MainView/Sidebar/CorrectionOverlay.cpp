/*
 * Lets the user draw one bar over the loop view and turns it into a start time and a tempo for the
 * edit controller. The bar layer holds and judges the bar, and its callbacks drive the rest: a
 * press clears the old offer, a selection change updates the prompt, and the release offers the
 * buttons, hands on the bar and starts the pulse. Accept and Cancel both pass through
 * restartDrawing, which stops playback and hands on an empty bar. The layout is derived from
 * components outside the overlay, so the drawing steps and view state changes run resized() again.
 */
#include "CorrectionOverlay.h"

#include <Vendrall/Features/MainView/Feature.h>

#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Application/Application.h>
#include <Vendrall/Controllers/EditController.h>
#include <Vendrall/Controllers/EngineStateController.h>
#include <Vendrall/Controllers/ViewStateController.h>
#include <Vendrall/Model/Model.h>

#include <cmath>

namespace ostrel::Vendrall::Features::MainView
{

namespace
{
constexpr int millisecondsPerSecond = 1000;

Appearance::IconButton::Style buttonStyle (const char* name, const char* icon, const char* hoverIcon)
{
    return {name, icon, hoverIcon, true, -1, -1, juce::DropShadow (juce::Colours::transparentBlack, 0, {})};
}
} // namespace

// An alpha of 115 out of 255 is about 45 percent black.
const juce::Colour CorrectionOverlay::dimColour = juce::Colours::black.withAlpha ((juce::uint8)115);

//==============================================================================
CorrectionOverlay::AnimatedOverlay::AnimatedOverlay()
    : clock ([] { return juce::Time::currentTimeMillis(); }), currentColour (juce::Colours::transparentBlack)
{
    // The pulse reaches a little past the play button on either side; clicks there go to what lies
    // beneath.
    setInterceptsMouseClicks (false, false);
}

CorrectionOverlay::AnimatedOverlay::~AnimatedOverlay()
{
    stopTimer();
}

// The running timer is the only record that a pulse is on: getCurrentFill, paint and isPulsing all
// ask for it, so there is no separate flag to keep in step.
void CorrectionOverlay::AnimatedOverlay::startPulse (juce::Colour colour)
{
    currentColour = colour;
    startTimer (intervalMs);
}

void CorrectionOverlay::AnimatedOverlay::stopPulse()
{
    stopTimer();
    // With the timer stopped paint draws nothing, so this repaint wipes the last fill.
    repaint();
}

juce::Colour CorrectionOverlay::AnimatedOverlay::getCurrentFill() const
{
    if (!isTimerRunning())
        return juce::Colours::transparentBlack;
    // Strongest at the half second, gone at the whole second: one pulse per second in step with the clock.
    const auto m = (int)(clock() % millisecondsPerSecond);
    const float half = millisecondsPerSecond / 2.0f;
    // p is the share of fading: 500 ms gives 0 and the full colour, 250 or 750 ms gives 0.5, and 0
    // ms gives 1, fully transparent.
    const float p = std::abs ((float)m - half) / half;
    return currentColour.interpolatedWith (juce::Colours::transparentBlack, p);
}

void CorrectionOverlay::AnimatedOverlay::paint (juce::Graphics& g)
{
    if (!isTimerRunning())
        return;
    g.fillAll (getCurrentFill());
}

void CorrectionOverlay::AnimatedOverlay::timerCallback()
{
    repaint();
}

//==============================================================================
CorrectionOverlay::CorrectionOverlay (juce::Component& host, Application& app)
    : hostPanel (host), application (app), barLayer (app),
      acceptButton (buttonStyle ("Accept", Appearance::Icons::OK_svg, Appearance::Icons::OK_hov_svg)),
      cancelButton (buttonStyle ("Cancel", Appearance::Icons::Cancel_svg, Appearance::Icons::Cancel_hov_svg))
{
    prompt.setFont (juce::Font (promptFontHeight));
    prompt.setColour (juce::Label::textColourId, findColour (promptColourId));
    prompt.setJustificationType (juce::Justification::centred);
    // The prompt lies on top of the bar layer, so it must let presses through or no bar could be
    // started there.
    prompt.setInterceptsMouseClicks (false, false);
    prompt.setText (juce::translate ("labelDrawABar"), juce::dontSendNotification);

    // The order of adding is the stacking order, with the bar layer lowest. The two buttons are
    // left out, as barDrawn adds them once there is a bar.
    addAndMakeVisible (barLayer);
    addAndMakeVisible (prompt);
    addAndMakeVisible (pulse);

    barLayer.onMouseDown = [this] (const juce::MouseEvent&) { drawingStarted(); };
    barLayer.onSelectionChanged = [this] { updateMessage(); };
    barLayer.onMouseUp = [this] { barDrawn(); };
    acceptButton.onClick = [this] { acceptDrawing(); };
    cancelButton.onClick = [this] { cancelDrawing(); };

    setWantsKeyboardFocus (true);
    auto& viewState = application.getModel().file.getViewState();
    listenTo (viewState.zoomBoundsPreview, viewState.loopViewContent);
    mainWindow = application.getMainWindow();
    if (mainWindow != nullptr)
        mainWindow->addComponentListener (this);
}

CorrectionOverlay::~CorrectionOverlay()
{
    unlistenAll();
    // The safe pointer is null if the window was deleted first; then there is nothing to
    // unregister from.
    if (mainWindow != nullptr)
        mainWindow->removeComponentListener (this);
    pulse.stopPulse();
}

juce::Component* CorrectionOverlay::getHost() const
{
    if (auto* window = dynamic_cast<juce::ResizableWindow*> (application.getMainWindow()))
        return window->getContentComponent();
    return nullptr;
}

void CorrectionOverlay::setShown (bool shouldBeShown)
{
    auto* host = getHost();
    if (host == nullptr)
        return;

    if (shouldBeShown)
    {
        barLayer.setSelection ({});
        barLayer.repaint();
        setVisible (true);
        host->addAndMakeVisible (this);
        toFront (false);
        drawingStarted();
        // A changed size makes JUCE call resized() again with the final bounds. If the bounds are
        // the same as at the last showing no such call comes, and the layout made by
        // drawingStarted stands.
        setBounds (host->getLocalBounds());
    }
    else if (auto* parent = getParentComponent())
    {
        // Detaching leaves the bar, the pulse and the controller's looped bar alone; clearing
        // those is the work of abandonDrawing.
        parent->removeChildComponent (this);
    }
}

void CorrectionOverlay::drawingStarted()
{
    if (!application.getModel().file.getEngineState().isPlaying())
    {
        if (auto* viewStates = application.getController<ViewStateController>())
            viewStates->setSelectedLoopBounds ({});
        pulse.stopPulse();
    }
    // This has to come before resized(), which takes the width of the button row from whether
    // Accept is a child.
    removeButtons();
    updateMessage();
    resized();
}

void CorrectionOverlay::barDrawn()
{
    updateMessage();
    const int state = barLayer.checkDrawnBar();
    const auto bar = barLayer.getSelection();
    // Whatever its length, a drawn bar can be cancelled, but only a valid one can be accepted. An
    // Accept button from an earlier bar is already gone, removed at the press.
    if (bar.getStart() != bar.getEnd())
    {
        addAndMakeVisible (cancelButton);
        if (state == BarSelectionLayer::valid)
            addAndMakeVisible (acceptButton);
    }

    // An invalid bar is handed on as an empty range, which replaces a valid one the controller may
    // still hold from before.
    setDrawnBar (state == BarSelectionLayer::valid
                     ? juce::Range<double> (bar.getStart().inSeconds(), bar.getEnd().inSeconds())
                     : juce::Range<double>());

    if (state == BarSelectionLayer::valid)
        pulse.startPulse (dimColour);
    else
        pulse.stopPulse();
    // Runs last so that the buttons just added get their places.
    resized();
}

void CorrectionOverlay::acceptDrawing()
{
    auto& file = application.getModel().file;
    const auto bar = barLayer.getSelection();
    const double start = bar.getStart().inSeconds();
    const double length = (bar.getEnd() - bar.getStart()).inSeconds();
    // Accept is only offered for a valid bar, whose length is positive.
    jassert (length > 0.0);
    // Counting in eighths covers every metre with one formula: 8 eighths in 2 s give 8 / (2 * 2 /
    // 60) = 120, and 6 eighths in 1.5 s give 120 as well.
    const int eighths = file.getAnalysis().timeSignature.get().getNumEighthNotesPerBar();
    // Quarter notes per minute: a bar of n eighths lasting `length` seconds.
    const double tempo = eighths / (length * 2.0 / 60.0);

    auto* controller = application.getController<EditController>();
    if (controller != nullptr)
        controller->correctBeatDetection (start, tempo);
    // Playback is stopped and the drawn bar withdrawn before the mode is left, so an
    // abandonDrawing that follows finds barHandedOn false and sends nothing more.
    restartDrawing();
    if (controller != nullptr)
        controller->leaveCorrectionMode();
}

void CorrectionOverlay::cancelDrawing()
{
    // The bar is cleared before restartDrawing, whose resized() then stops short of placing
    // buttons.
    barLayer.setSelection ({});
    barLayer.repaint();
    removeButtons();
    // Nothing is left to listen to: the play button must not go on inviting a press.
    pulse.stopPulse();
    restartDrawing();
}

void CorrectionOverlay::updateMessage()
{
    juce::String text;
    switch (barLayer.checkDrawnBar())
    {
    case BarSelectionLayer::tooLong:
        text = juce::translate ("labelBarTooLong");
        break;
    case BarSelectionLayer::tooShort:
        text = juce::translate ("labelBarTooShort");
        break;
    case BarSelectionLayer::valid:
        // The prompt stays empty while a valid bar is still being drawn and speaks up once the
        // layer is idle; barDrawn asks again at the release for that reason.
        text = barLayer.isIdle() ? juce::translate ("labelBarWasDrawn") : juce::String();
        break;
    default:
        text = juce::translate ("labelDrawABar");
        break;
    }
    prompt.setText (text, juce::dontSendNotification);
}

void CorrectionOverlay::restartDrawing()
{
    prompt.setText (juce::translate ("labelDrawABar"), juce::dontSendNotification);
    if (auto* transport = application.getController<EngineStateController>())
        transport->stopPlayback();
    // Sent even if no bar was handed on, unlike in abandonDrawing.
    setDrawnBar ({});
    resized();
}

void CorrectionOverlay::abandonDrawing()
{
    barLayer.setSelection ({});
    barLayer.repaint();
    removeButtons();
    pulse.stopPulse();
    prompt.setText (juce::translate ("labelDrawABar"), juce::dontSendNotification);
    // setDrawnBar resets the flag, so a second call sends nothing.
    if (barHandedOn)
        setDrawnBar ({});
}

// Each bar for the controller goes through here, which keeps barHandedOn true to what was last
// sent. Calling the controller directly would mislead abandonDrawing.
void CorrectionOverlay::setDrawnBar (juce::Range<double> bar)
{
    barHandedOn = !bar.isEmpty();
    if (auto* controller = application.getController<EditController>())
        controller->setDrawnBar (bar);
}

// Being a child is what marks a button as offered, so removal, rather than hiding, is what
// resized() can detect.
void CorrectionOverlay::removeButtons()
{
    for (auto* button : {&acceptButton, &cancelButton})
        if (button->getParentComponent() == this)
            removeChildComponent (button);
}

juce::Rectangle<int> CorrectionOverlay::fromScreen (juce::Rectangle<int> screenBounds) const
{
    if (screenBounds.isEmpty())
        return {};
    return getLocalArea (nullptr, screenBounds);
}

juce::Rectangle<int> CorrectionOverlay::getLoopViewArea() const
{
    auto* feature = application.getFeature<Feature>();
    auto* content = feature != nullptr ? feature->getLoopViewContent() : nullptr;
    // Content that is not on screen counts as absent: the bar layer then gets no area and paint
    // leaves no hole for it.
    if (content == nullptr || !content->isShowing())
        return {};
    return getLocalArea (content, content->getLocalBounds());
}

juce::Rectangle<int> CorrectionOverlay::getHostArea() const
{
    return getLocalArea (&hostPanel, hostPanel.getLocalBounds());
}

juce::Rectangle<int> CorrectionOverlay::getPlayButtonArea() const
{
    auto* feature = application.getFeature<Feature>();
    return feature != nullptr ? fromScreen (feature->getPlayButtonScreenBounds()) : juce::Rectangle<int>();
}

juce::Rectangle<int> CorrectionOverlay::getMetronomeButtonArea() const
{
    auto* feature = application.getFeature<Feature>();
    return feature != nullptr ? fromScreen (feature->getMetronomeButtonScreenBounds())
                              : juce::Rectangle<int>();
}

void CorrectionOverlay::resized()
{
    const auto loopView = getLoopViewArea();
    prompt.setBounds (loopView.getX(), loopView.getY() + promptOffset, loopView.getWidth(), buttonSize);
    barLayer.setBounds (loopView);

    const auto play = getPlayButtonArea();
    // The highlight is wider but lower than the button: one at (100, 200) of 40 by 40 gives (95,
    // 205) and 50 by 30. Without a button the height would be -10, which jmax lifts to 0.
    pulse.setBounds (play.getX() - pulseInset, play.getY() + pulseInset,
                     juce::jmax (0, play.getWidth() + 2 * pulseInset),
                     juce::jmax (0, play.getHeight() - 2 * pulseInset));

    const auto bar = barLayer.getSelection();
    if (bar.getStart() == bar.getEnd())
        return;

    // getXForTime answers in the layer's coordinates, hence the added getX().
    const int x0 = juce::roundToInt (barLayer.getXForTime (bar.getStart())) + barLayer.getX();
    const int x1 = juce::roundToInt (barLayer.getXForTime (bar.getEnd())) + barLayer.getX();
    const int right = juce::jmax (x0, x1);
    const bool offersAccept = acceptButton.getParentComponent() == this;
    const int rowWidth = offersAccept ? 2 * buttonSize + buttonGap : buttonSize;
    const int rowY = loopView.getY() - buttonSize;
    // The row ends flush with the bar's right edge. For a bar from 100 to 300 with both buttons
    // the row is 75 wide and starts at 225, with Accept at 225 and Cancel at 270. For a bar from
    // 100 to 140 it would start at 65, left of the bar, so it is centred and starts at 83.
    int rowX = right - rowWidth;
    // A bar narrower than the row gets the row centred on it.
    if (rowX < x0)
        rowX = (x0 + right) / 2 - rowWidth / 2;

    acceptButton.setBounds (rowX, rowY, buttonSize, buttonSize);
    // With Cancel alone the row is one button wide, so both buttons get the same bounds, but
    // Accept is not a child and does not show.
    cancelButton.setBounds (rowX + rowWidth - buttonSize, rowY, buttonSize, buttonSize);
}

void CorrectionOverlay::paint (juce::Graphics& g)
{
    // Subtracting the holes, rather than tracing them backwards in one path, keeps overlapping holes
    // (the sidebar lies over the loop view) clear.
    juce::RectangleList<int> dimmed (getLocalBounds());
    dimmed.subtract (getLoopViewArea());
    dimmed.subtract (getHostArea());
    // The union also keeps the space between the two buttons clear; an empty area adds nothing to
    // it.
    const auto buttons = getPlayButtonArea().getUnion (getMetronomeButtonArea());
    if (!buttons.isEmpty())
        dimmed.subtract (buttons.withX (buttons.getX() - buttonHoleMargin)
                             .withWidth (buttons.getWidth() + 2 * buttonHoleMargin));
    g.setColour (dimColour);
    g.fillRectList (dimmed);
}

// Returning false passes the click to the component beneath. The loop view is undimmed yet not
// listed here, because the bar layer lying over it needs the presses. The margin beside the
// buttons is undimmed too, but still belongs to the overlay.
bool CorrectionOverlay::hitTest (int x, int y)
{
    const juce::Point<int> p (x, y);
    return !(getHostArea().contains (p) || getPlayButtonArea().contains (p) ||
             getMetronomeButtonArea().contains (p));
}

void CorrectionOverlay::propertyChanged (const ModelPropertySpec&)
{
    // While detached the overlay has no place in the window to measure from; setShown lays it out
    // again when it returns.
    if (getParentComponent() != nullptr)
        resized();
}

void CorrectionOverlay::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    // Moving the window leaves its content's size alone, so only a resize matters.
    if (!wasResized || &component != mainWindow.getComponent())
        return;
    // The bounds follow the parent, which is the window's content, not the window itself. While
    // detached there is no parent, and the next setShown sets them.
    if (auto* host = getParentComponent())
        setBounds (host->getLocalBounds());
}

} // namespace ostrel::Vendrall::Features::MainView
