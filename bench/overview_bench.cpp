// A full repaint of the expanded overview strip (1920 x 138) for a 10-minute song with 200 sections and
// 100 bookmarks, every buffered child (waveform, loop marks) painted afresh, against the quarter of a
// 60 fps frame it must fit (4.2 ms); beside it a plain juce::Graphics pass drawing the same pixels: the
// lower area, the bar lines, the section blocks with their names, the waveform as a filled path, the
// star squares and the loop's frame. And a play-position change painted through a parent, as on screen,
// where only the cursor's areas of the strip's buffered picture are drawn again.

#include <Vendrall/Application/ApplicationTestSupport.h>
#include <Vendrall/Appearance/ColourScheme.h>
#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Controllers/ViewStateController.h>
#include <Vendrall/Features/MainView/Overview/WaveformOverview.h>
#include <Vendrall/Model/Model.h>
#include <dsp/coloredwaveform/WaveformContainer.h>

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
using namespace ostrel::Vendrall;

constexpr double songSeconds = 600.0;
constexpr double beatsPerMinute = 120.0;
constexpr int numSections = 200, numBookmarks = 100;
constexpr int stripWidth = 1920, stripHeight = 138;
constexpr int valuesPerSecond = 30; // waveform values of a 44.1 kHz song at 1470 samples each

struct Song
{
    Song()
    {
        Appearance::applyColourScheme (0, lookAndFeel);
        Appearance::applyIconTheme (0);
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

        auto& file = application->getModel().file;
        auto& analysis = file.getAnalysis();
        analysis.tempo.set (Model::Tempo (beatsPerMinute));
        const double eighth = 30.0 / beatsPerMinute;
        for (int i = 0; i * eighth < songSeconds; ++i)
            analysis.beats.addBeat (i * eighth, i % 8);
        for (int i = 0; i < numSections; ++i)
            analysis.sections.addSection (i * songSeconds / numSections, i % 4,
                                          "Verse " + juce::String (i + 1));
        for (int i = 0; i < numBookmarks; ++i)
            file.getBookmarks().addBookmark (i * songSeconds / numBookmarks, 2.0, "Bar " + juce::String (i));
        file.length.set (juce::RelativeTime (songSeconds));
        file.updateGrids();

        auto waveform = std::make_unique<ostColoredWaveform::WaveformContainer> (
            44100.0f, 1, 44100 / valuesPerSecond, static_cast<int> (ostColoredWaveform::kAbsMaxAmplitude));
        for (int i = 0; i < static_cast<int> (songSeconds * valuesPerSecond); ++i)
        {
            ostColoredWaveform::WaveformSample sample;
            const float level = 0.5f + 0.4f * std::sin (i * 0.01f);
            sample.amplitude = {-level, level};
            waveform->append ({sample});
        }
        analysis.getWaveform() = std::move (waveform);

        application->addController (std::make_unique<ViewStateController> (*application));
        file.getViewState().isOverviewExpanded.set (true);
        file.getViewState().zoomBounds.set ({60.0, 68.0});
        file.setState (Model::File::audioLoaded);
        file.setState (Model::File::analysed);

        overview = std::make_unique<Features::MainView::WaveformOverview> (*application, drawer);
        overview->setBounds (0, 0, stripWidth, stripHeight);
    }

    ~Song()
    {
        overview = nullptr;
        application->destroyControllers();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::LookAndFeel_V4 lookAndFeel;
    std::unique_ptr<Application> application = ostrel::Vendrall::testing::makeApplication();
    Features::MainView::WaveformDrawer drawer{*application};
    std::unique_ptr<Features::MainView::WaveformOverview> overview;
};

Song& song()
{
    static Song instance;
    return instance;
}

void BM_OverviewFullRepaint (benchmark::State& state)
{
    auto& s = song();
    auto& strip = s.overview->getImpl();
    juce::Image image (juce::Image::ARGB, stripWidth, stripHeight, true);
    for (auto _ : state)
    {
        // Every cached picture is invalid, as after a resize or a new song.
        s.overview->repaint();
        strip.getWaveform().repaint();
        strip.getLoopMarks().repaint();
        juce::Graphics g (image);
        s.overview->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}
BENCHMARK (BM_OverviewFullRepaint)->Unit (benchmark::kMicrosecond);

void BM_PlainOverview (benchmark::State& state)
{
    juce::Image image (juce::Image::ARGB, stripWidth, stripHeight, true);
    const double pixelsPerSecond = stripWidth / songSeconds;
    const double bar = 4 * 60.0 / beatsPerMinute;
    const juce::Font font (22.0f);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::darkgrey);
        g.fillRect (0, 34, stripWidth, 102);
        g.setColour (juce::Colours::grey);
        for (double t = 0.0; t <= songSeconds; t += bar)
            g.fillRect (juce::roundToInt (t * pixelsPerSecond), 34, 1, 102);
        g.setFont (font);
        for (int i = 0; i < numSections; ++i)
        {
            const int x0 = juce::roundToInt (i * songSeconds / numSections * pixelsPerSecond);
            const int x1 = juce::roundToInt ((i + 1) * songSeconds / numSections * pixelsPerSecond);
            g.setColour (i % 2 == 0 ? juce::Colours::steelblue : juce::Colours::slategrey);
            g.fillRect (x0, 2, x1 - x0, 32);
            g.setColour (juce::Colours::white);
            g.drawText ("Verse", x0 + 3, 5, x1 - x0 - 6, 26, juce::Justification::centred, false);
        }
        juce::Path outline;
        const int points = stripWidth / 2;
        outline.startNewSubPath (0.0f, 85.0f);
        for (int i = 0; i < points; ++i)
            outline.lineTo (i * 2.0f, 85.0f - 31.0f * (0.5f + 0.4f * std::sin (i * 0.1f)));
        for (int i = points; --i >= 0;)
            outline.lineTo (i * 2.0f, 85.0f + 31.0f * (0.5f + 0.4f * std::sin (i * 0.1f)));
        outline.closeSubPath();
        g.setColour (juce::Colours::lightblue);
        g.fillPath (outline);
        g.setColour (juce::Colours::orange);
        for (int i = 0; i < numBookmarks; ++i)
            g.fillRect (juce::roundToInt (i * songSeconds / numBookmarks * pixelsPerSecond), 119, 16, 16);
        g.setColour (juce::Colours::white.withAlpha (0.4f));
        g.fillRect (192, 0, 26, stripHeight);
        g.setColour (juce::Colours::blue);
        g.drawRect (juce::Rectangle<float> (192.0f, 0.0f, 26.0f, (float)stripHeight), 3.0f);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}
BENCHMARK (BM_PlainOverview)->Unit (benchmark::kMicrosecond);

void BM_OverviewPlayPositionChange (benchmark::State& state)
{
    // A moving play cursor re-places its line only: painted through a parent, as on screen, the strip's
    // buffered picture is redrawn only where the line was and is.
    auto& s = song();
    auto& engineState = s.application->getModel().file.getEngineState();
    engineState.setPlaying (true);
    juce::Component holder;
    holder.setBounds (0, 0, stripWidth, stripHeight);
    holder.addAndMakeVisible (*s.overview);
    juce::Image image (juce::Image::ARGB, stripWidth, stripHeight, true);
    {
        juce::Graphics g (image);
        holder.paintEntireComponent (g, true);
    }
    double position = 0.0;
    for (auto _ : state)
    {
        position = std::fmod (position + 0.04, songSeconds);
        engineState.setPlayPosition (position);
        juce::Graphics g (image);
        holder.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
    holder.removeChildComponent (s.overview.get());
    engineState.setPlaying (false);
}
BENCHMARK (BM_OverviewPlayPositionChange)->Unit (benchmark::kMicrosecond);

} // namespace
