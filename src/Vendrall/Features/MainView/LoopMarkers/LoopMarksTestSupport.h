#pragma once

// What the tests of the temporary loop share: the real main window (with its top bar and overlay
// registry) showing a loop view made of the marker strip over a detail view, the view-state
// controller that turns the selection into the engine's start, a clock for the highlight's pulse,
// and pointer input through the window's peer with its own event times, so that two gestures never
// count as one double click unless a test wants them to.

#include "TemporaryLoopMarkers.h"
#include "TemporaryLoopPauseEditor.h"

#include <Vendrall/Controllers/ViewStateController.h>
#include <Vendrall/Features/MainWindow/ViewsTestSupport.h>

#include <memory>

namespace ostrel::Vendrall::Features::MainView::testing
{

/** The loop view as its owner lays it out: the strip across the top, the detail view below it. */
struct LoopViewStandIn : juce::Component
{
    static constexpr int stripHeight = 18;

    LoopViewStandIn (Application& application, TemporaryLoopMarkers::Clock clock)
        : markers (application, view, std::move (clock))
    {
        addAndMakeVisible (view);
        addAndMakeVisible (markers);
    }

    void resized() override
    {
        markers.setBounds (0, 0, getWidth(), stripHeight);
        view.setBounds (0, stripHeight, getWidth(), getHeight() - stripHeight);
        markers.setPauseEditorAnchor (anchorY, this);
    }

    int anchorY = 0;
    // Before the markers, which observe it.
    juce::Component view;
    TemporaryLoopMarkers markers;
};

struct LoopMarksTest : Vendrall::testing::ViewTest
{
    using TimeRange = juce::Range<juce::RelativeTime>;

    LoopMarksTest()
    {
        application->addController (std::make_unique<ViewStateController> (*application));
        uitest::movePointer ({1910, 1070});
        application->setMainWindow (std::make_unique<Views::MainWindow>());
        window().initialise (*application, &bar);
        bar.initialise (*application);
        EXPECT_TRUE (uitest::bringToFront (window()));

        loopView = std::make_unique<LoopViewStandIn> (*application, [this] { return clockMs; });
        window().setMainContent (loopView.get(), false);
        uitest::pump (20);
        // A tenth of a second per pixel: x 100 is 10 s.
        viewState().zoomBounds.set ({0.0, 0.1 * width()});
        uitest::pump (20);
    }

    ~LoopMarksTest() override
    {
        window().closeAllOverlays();
        uitest::pump (20);
        window().setMainContent (nullptr, false);
        loopView = nullptr;
        uitest::pump (20);
        application->setMainWindow (nullptr);
        uitest::pump (20);
    }

    Views::MainWindow& window() { return *dynamic_cast<Views::MainWindow*> (application->getMainWindow()); }
    juce::ComponentPeer& peer() { return *window().getPeer(); }
    TemporaryLoopMarkers& markers() { return loopView->markers; }
    TemporaryLoopMarkers::Impl& impl() { return markers().getImpl(); }
    int width() const { return loopView->markers.getWidth(); }

    Model::ViewState& viewState() { return model().file.getViewState(); }
    Model::EngineState& engineState() { return application->getEngineState(); }

    void select (double start, double end) { viewState().selectedLoopBounds.set (seconds (start, end)); }
    static TimeRange seconds (double start, double end)
    {
        return {juce::RelativeTime (start), juce::RelativeTime (end)};
    }

    /** A point of the strip, x in the strip, in the peer's coordinates. */
    juce::Point<float> onStrip (int x, int y = LoopViewStandIn::stripHeight / 2)
    {
        return window().getLocalPoint (&markers(), juce::Point<int> (x, y)).toFloat();
    }

    /**
        One pointer event through the peer. The X pointer stays where it is: moving it makes the server
        send a motion event of its own, without buttons, which can arrive in the middle of a later drag
        and end it there.
    */
    void send (juce::Point<float> position, juce::ModifierKeys modifiers)
    {
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, modifiers,
                                 juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation, eventTimeMs += 10);
    }

    /** A new gesture, well after the last one, so that it is a single click. */
    void pressAt (juce::Point<float> position)
    {
        eventTimeMs += 2000;
        send (position, {});
        send (position, juce::ModifierKeys::leftButtonModifier);
        uitest::pump (5);
    }
    void dragTo (juce::Point<float> position)
    {
        send (position, juce::ModifierKeys::leftButtonModifier);
        uitest::pump (5);
    }
    void releaseAt (juce::Point<float> position)
    {
        send (position, {});
        uitest::pump (5);
    }
    void clickAt (juce::Point<float> position)
    {
        pressAt (position);
        releaseAt (position);
    }
    /** Hovering: the framework reads the X pointer to tell what the mouse is over, so it moves there too. */
    void moveTo (juce::Point<float> position)
    {
        uitest::movePointer (peer().localToGlobal (position).roundToInt());
        send (position, {});
        uitest::pump (5);
    }

    /**
        The callout catches every click outside itself and only closes: the user's first click after a
        temporary loop appeared goes to it. This is that click, away from the strip.
    */
    void dismissCallout()
    {
        if (pauseEditor() == nullptr)
            return;
        clickAt (window().getLocalPoint (&loopView->view, juce::Point<int> (5, 30)).toFloat());
        uitest::pumpUntil ([this] { return impl().getPauseEditor().getContainer() == nullptr; });
    }

    /** The callout shown now, if any. */
    TemporaryLoopPauseEditor* pauseEditor()
    {
        if (auto* container = impl().getPauseEditor().getContainer())
            if (!container->isClosing())
                return dynamic_cast<TemporaryLoopPauseEditor*> (container->getOverlay());
        return nullptr;
    }

    juce::Colour colour (int id) { return lookAndFeel.findColour (id); }

    Views::TopBar bar;
    juce::int64 clockMs = 0;
    juce::int64 eventTimeMs = juce::Time::currentTimeMillis();
    std::unique_ptr<LoopViewStandIn> loopView;
};

} // namespace ostrel::Vendrall::Features::MainView::testing
