#pragma once

// What the main view's window tests share: an application with an analysed song of known beats, its
// colours, and the layer under test in a window of its own.

#include <Vendrall/Appearance/ColourScheme.h>
#include <Vendrall/Application/ControllerTestSupport.h>
#include <Vendrall/Model/Model.h>

namespace ostrel::Vendrall::Features::MainView::testing
{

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
