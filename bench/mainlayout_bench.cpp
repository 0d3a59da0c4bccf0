// The main view's whole content repainted at 1920 x 1080 over an analysed 10-minute song: the overview
// strip with its waveform, the expand buttons and their shadows, the empty loop view's label and the
// bottom bar with its key, tempo and buttons. It must fit half a 60 fps frame (8.3 ms). Timed twice: as
// a repaint usually is, with the overview's buffered image still valid, and with the overview redrawn
// (as after a resize or a new waveform). Beside it a plain juce::Graphics pass drawing the same pixels:
// the backgrounds, the waveform as one path over the overview's width, the label and the bar's texts.
// The content lays itself out only while it shows, so this opens a window: run it on a display
// (cmake/run-on-own-display build/bench/mainlayout_bench).

#include <Vendrall/Appearance/ColourScheme.h>
#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Application/ApplicationTestSupport.h>
#include <Vendrall/Features/MainView/MainWindowContent.h>
#include <Vendrall/Features/MainView/WaveformDrawer.h>
#include <Vendrall/Model/Model.h>
#include <dsp/coloredwaveform/WaveformContainer.h>
#include <ui/lookandfeel/RobotoTypefaceLookAndFeel.h>
#include <ui/testing/UiTestSupport.h>

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
using namespace ostrel::Vendrall;
namespace MT = ostrel::MusicTheory;

constexpr double songSeconds = 600.0;
constexpr double beatsPerMinute = 120.0;
constexpr int screenWidth = 1920, screenHeight = 1080;
constexpr int waveformValuesPerSecond = 30;

struct Screen
{
    Screen()
    {
        window.setBounds (0, 0, screenWidth, screenHeight);
        window.addToDesktop (0);
        Appearance::applyColourScheme (1, lookAndFeel);
        Appearance::applyIconTheme (1);
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

        auto& file = application->getModel().file;
        auto& analysis = file.getAnalysis();
        analysis.tempo.set (Model::Tempo (beatsPerMinute));
        const double eighth = 30.0 / beatsPerMinute;
        for (int i = 0; i * eighth < songSeconds; ++i)
            analysis.beats.addBeat (i * eighth, i % 8);
        file.length.set (juce::RelativeTime (songSeconds));
        analysis.sections.addSection (0.0, 0, "Intro");
        analysis.sections.addSection (songSeconds / 2, 1, "Verse");
        file.updateGrids();

        // The waveform values of a 44.1 kHz song, a slow swell.
        auto waveform = std::make_unique<ostColoredWaveform::WaveformContainer> (
            44100.0f, 1, 44100 / waveformValuesPerSecond,
            static_cast<int> (ostColoredWaveform::kAbsMaxAmplitude));
        for (int i = 0; i < static_cast<int> (songSeconds * waveformValuesPerSecond); ++i)
        {
            ostColoredWaveform::WaveformSample sample;
            const float level = 0.5f + 0.4f * std::sin (i * 0.01f);
            sample.amplitude = {-level, level};
            waveform->append ({sample});
        }
        analysis.getWaveform() = std::move (waveform);
        analysis.key.set (MT::Key (MT::PitchClass::C, MT::KeyType::major));
        file.getEngineState().tempo.set (Model::Tempo (beatsPerMinute));
        file.getViewState().zoomBounds.set ({0.0, 16.0});

        content.initialise (*application, drawer);
        file.setState (Model::File::audioLoaded);
        file.setState (Model::File::analysed);
        window.addAndMakeVisible (content);
        window.setVisible (true);
        content.setBounds (window.getLocalBounds());
    }

    ~Screen()
    {
        window.removeFromDesktop();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // Before the framework opens the display: a server without a window manager lacks the atoms it reads.
    bool atomsInterned = ostrel::uitest::internWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI gui;
    ostrel::RobotoTypefaceLookAndFeel lookAndFeel;
    std::unique_ptr<Application> application = ostrel::Vendrall::testing::makeApplication();
    Features::MainView::WaveformDrawer drawer{*application};
    Features::MainView::MainWindowContent content;
    juce::Component window;
};

Screen& screen()
{
    static Screen instance;
    return instance;
}

void repaintMainView (benchmark::State& state, bool redrawOverview)
{
    auto& s = screen();
    auto& overview = s.content.getImpl()->main.getOverview();
    juce::Image image (juce::Image::ARGB, screenWidth, screenHeight, true);
    for (auto _ : state)
    {
        if (redrawOverview)
            overview.repaint(); // drops the overview's buffered image
        juce::Graphics g (image);
        s.content.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}

void BM_MainViewRepaint (benchmark::State& state)
{
    repaintMainView (state, false);
}
BENCHMARK (BM_MainViewRepaint)->Unit (benchmark::kMillisecond);

void BM_MainViewRepaintWithOverview (benchmark::State& state)
{
    repaintMainView (state, true);
}
BENCHMARK (BM_MainViewRepaintWithOverview)->Unit (benchmark::kMillisecond);

void BM_PlainGraphicsSamePixels (benchmark::State& state)
{
    screen(); // the same typeface and colours
    juce::Image image (juce::Image::ARGB, screenWidth, screenHeight, true);
    const juce::Rectangle<float> overview (24.0f, 22.0f, screenWidth - 93.0f, 53.0f);
    const int barTop = screenHeight - 64;
    const char* barTexts[] = {"C", "MAJ", "Oct", "1/4", "1/2", "3/4", "1", "120", "BPM"};
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff202124));
        g.setColour (juce::Colour (0xff2c3e66));
        g.fillRect (overview);
        // The waveform: one point a pixel along the top and back along the bottom.
        juce::Path outline;
        const int points = static_cast<int> (overview.getWidth());
        outline.startNewSubPath (overview.getX(), overview.getCentreY());
        for (int i = 0; i < points; ++i)
        {
            const float level = 0.5f + 0.4f * std::sin (i * 0.01f);
            outline.lineTo (overview.getX() + i, overview.getCentreY() - level * overview.getHeight() * 0.5f);
        }
        for (int i = points; --i >= 0;)
        {
            const float level = 0.5f + 0.4f * std::sin (i * 0.01f);
            outline.lineTo (overview.getX() + i, overview.getCentreY() + level * overview.getHeight() * 0.5f);
        }
        outline.closeSubPath();
        g.setColour (juce::Colour (0xff5b7bc0));
        g.fillPath (outline);
        g.setColour (juce::Colours::white);
        g.setFont (30.0f);
        g.drawText ("Drop audio file here.", 68, 120, screenWidth - 137, screenHeight - 64 - 24 - 120 - 138,
                    juce::Justification::centred);
        g.setColour (juce::Colour (0xff17191c));
        g.fillRect (0, barTop, screenWidth, 64);
        g.setColour (juce::Colours::lightgrey);
        g.setFont (22.0f);
        int x = 0;
        for (const char* text : barTexts)
        {
            g.drawText (text, x, barTop, 64, 64, juce::Justification::centred);
            x += screenWidth / 9;
        }
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}
BENCHMARK (BM_PlainGraphicsSamePixels)->Unit (benchmark::kMillisecond);

} // namespace
