#pragma once

// What the main view's window tests share: an application with an analysed song of known beats, its
// colours, and the layer under test in a window of its own.

#include <Vendrall/Appearance/ColourScheme.h>
#include <Vendrall/Application/ControllerTestSupport.h>
#include <Vendrall/Model/Model.h>
#include <Vendrall/Features/MainWindow/MainWindow.h>
#include <Vendrall/Features/MainWindow/TopBar.h>
#include <ui/testing/UiTestSupport.h>

namespace ostrel::Vendrall::Features::MainView::testing
{

/**
    Opens the application's real main window with its top bar at the screen bounds, the pointer parked
    away from it first (there is no window manager, and a window opening under the pointer gets hover
    events nobody asked for). The caller keeps the top bar.
*/
inline std::unique_ptr<Views::TopBar> openMainWindow (Application& application, juce::Rectangle<int> bounds)
{
    uitest::movePointer ({1910, 1070});
    application.setMainWindow (std::make_unique<Views::MainWindow>());
    auto bar = std::make_unique<Views::TopBar>();
    auto& window = *dynamic_cast<Views::MainWindow*> (application.getMainWindow());
    window.initialise (application, bar.get());
    bar->initialise (application);
    window.setBounds (bounds);
    return bar;
}

/** Brings the main window to the front and waits until it has the keyboard focus. */
inline void bringMainWindowToFront (Application& application)
{
    EXPECT_TRUE (uitest::bringToFront (*application.getMainWindow()));
}

/** Closes what openMainWindow opened, the features first, then the controllers, serving what each posts. */
inline void closeMainWindow (Application& application, std::unique_ptr<Views::TopBar>& bar)
{
    application.destroyFeatures();
    uitest::pump (20);
    bar = nullptr;
    application.setMainWindow (nullptr);
    uitest::pump (20);
    application.destroyControllers();
}

struct MainViewTest : Vendrall::testing::ControllerTest
{
    MainViewTest()
    {
        Appearance::applyColourScheme (0, lookAndFeel);
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    }

    ~MainViewTest() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    Model::File& file() { return model().file; }

    /**
        A song of bars of eighth-note beats (numbered from the downbeat) at the tempo, in the time
        signature, starting at firstBeat; its grids are up to date.
    */
    void makeSong (double beatsPerMinute, MusicTheory::TimeSignature timeSignature, int numBars,
                   double firstBeat = 0.0)
    {
        auto& analysis = file().getAnalysis();
        analysis.timeSignature.set (timeSignature);
        analysis.tempo.set (Model::Tempo (beatsPerMinute));
        const int eighthsPerBar = timeSignature.getNumEighthNotesPerBar();
        const double eighth = 30.0 / beatsPerMinute; // the tempo counts quarter notes
        for (int i = 0; i < numBars * eighthsPerBar; ++i)
            analysis.beats.addBeat (firstBeat + eighth * i, i % eighthsPerBar);
        file().length.set (juce::RelativeTime (firstBeat + eighth * numBars * eighthsPerBar));
        file().updateGrids();
    }

    void showRange (double start, double end) { file().getViewState().zoomBoundsPreview.set ({start, end}); }

    juce::LookAndFeel_V4 lookAndFeel;
};

} // namespace ostrel::Vendrall::Features::MainView::testing
