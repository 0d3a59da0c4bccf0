#pragma once

// What the tests of the loop-view layers and the touch gestures share: an application with an analysed
// song of eight 4/4 bars at 120 bpm (2 s a bar, 16 s), a window on the virtual display whose content is
// the layer under test, 1024 pixels for 16 s (64 pixels a second, so times of whole pixels are exact),
// displays at 96 dots per inch (10 mm = 37.8 px), and pointer input through the window's peer with
// event times of the test's choosing.

#include <Vendrall/Features/MainView/MainViewTestSupport.h>

#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Controllers/ViewStateController.h>

#include <memory>

namespace ostrel::Vendrall::Features::MainView::testing
{

/** Sets every display to a density for the life of the object. */
class ScopedDisplayDensity
{
public:
    explicit ScopedDisplayDensity (double dpi)
    {
        auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
        saved = displays.displays;
        for (auto& d : displays.displays)
        {
            d.dpi = dpi;
            d.scale = 1.0;
        }
    }

    ~ScopedDisplayDensity()
    {
        const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays()).displays = saved;
    }

private:
    juce::Array<juce::Displays::Display> saved;
};

struct LoopLayersTest : MainViewTest
{
    static constexpr int layerWidth = 1024, layerHeight = 240;
    static constexpr double pixelsPerSecond = 64.0;

    LoopLayersTest()
    {
        Appearance::applyIconTheme (0);
        application->addController (std::make_unique<ViewStateController> (*application));
        makeSong (120.0, MusicTheory::TimeSignature::fourFour(), 8);
        file().setState (Model::File::audioLoaded);
        file().setState (Model::File::analysed);
        viewState().zoomStepSize.set (Model::ZoomStepSize::bar);
        // The displayed range glides to the loop: it has arrived before a test begins.
        juce::Range<double> wholeSong (0.0, 16.0);
        viewStateController().clampRangeToSong (wholeSong);
        uitest::pumpUntil (
            [this] { return viewState().zoomBoundsPreview.get() == juce::Range<double> (0.0, 16.0); });
        window =
            std::make_unique<uitest::TestWindow> (juce::Rectangle<int> (40, 40, layerWidth, layerHeight));
    }

    ~LoopLayersTest() override
    {
        window = nullptr;
        application->destroyControllers();
    }

    /** Puts the component into the window, filling it. */
    void show (juce::Component& c)
    {
        c.setBounds (window->getLocalBounds());
        window->addAndMakeVisible (c);
        uitest::pump (10);
    }

    Model::ViewState& viewState() { return file().getViewState(); }
    Model::EngineState& engineState() { return file().getEngineState(); }
    ViewStateController& viewStateController() { return *application->getController<ViewStateController>(); }
    juce::ComponentPeer& peer() { return window->peer(); }

    /** One mouse event at x, y of the window; each new press starts a new click unless a test says. */
    void send (int x, int y, juce::ModifierKeys buttons, juce::int64 afterMs = 10)
    {
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                 juce::Point<float> ((float)x, (float)y), buttons,
                                 juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation, eventTimeMs += afterMs);
    }
    void press (int x, int y = 120, juce::int64 afterMs = 2000)
    {
        send (x, y, {}, afterMs);
        send (x, y, juce::ModifierKeys::leftButtonModifier, 0);
    }
    void drag (int x, int y = 120, juce::int64 afterMs = 10)
    {
        send (x, y, juce::ModifierKeys::leftButtonModifier, afterMs);
    }
    void release (int x, int y = 120, juce::int64 afterMs = 10) { send (x, y, {}, afterMs); }

    ScopedDisplayDensity density{96.0};
    std::unique_ptr<uitest::TestWindow> window;
    juce::int64 eventTimeMs = juce::Time::currentTimeMillis();
};

} // namespace ostrel::Vendrall::Features::MainView::testing
