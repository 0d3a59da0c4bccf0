// The main view's timeline pieces on the frame they must fit (a tenth of a 60 fps frame, 1.67 ms):
// the beat marks re-placed while a 10-minute song scrolls under a 1920-pixel layer, and the waveform
// drawer filling 1920 x 120 pixels, each beside a plain juce::Graphics pass drawing the same pixels
// (the marks as filled one-pixel rectangles, the outline as a path of the same points).

#include <Vendrall/Application/ApplicationTestSupport.h>
#include <Vendrall/Features/MainView/BeatMarks.h>
#include <Vendrall/Features/MainView/WaveformDrawer.h>
#include <Vendrall/Model/Model.h>
#include <dsp/coloredwaveform/WaveformContainer.h>

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
using namespace ostrel::Vendrall;

constexpr double songSeconds = 600.0;
constexpr double beatsPerMinute = 120.0;
constexpr int layerWidth = 1920, layerHeight = 22;
constexpr int drawerHeight = 120;
constexpr double shownSeconds = 16.0; // eight bars: every eighth mark shows

struct Song
{
    Song()
    {
        auto& file = application->getModel().file;
        auto& analysis = file.getAnalysis();
        analysis.tempo.set (Model::Tempo (beatsPerMinute));
        const double eighth = 30.0 / beatsPerMinute;
        for (int i = 0; i * eighth < songSeconds; ++i)
            analysis.beats.addBeat (i * eighth, i % 8);
        file.length.set (juce::RelativeTime (songSeconds));
        file.updateGrids();

        // 30 waveform values a second of a 44.1 kHz song, a slow swell.
        auto waveform = std::make_unique<ostColoredWaveform::WaveformContainer> (
            44100.0f, 1, 1470, static_cast<int> (ostColoredWaveform::kAbsMaxAmplitude));
        for (int i = 0; i < static_cast<int> (songSeconds * 30.0); ++i)
        {
            ostColoredWaveform::WaveformSample sample;
            const float level = 0.5f + 0.4f * std::sin (i * 0.01f);
            sample.amplitude = {-level, level};
            waveform->append ({sample});
        }
        analysis.getWaveform() = std::move (waveform);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<Application> application = ostrel::Vendrall::testing::makeApplication();
};

Song& song()
{
    static Song instance;
    return instance;
}

void BM_BeatMarksScroll (benchmark::State& state)
{
    auto& s = song();
    Features::MainView::BeatMarks marks (*s.application, {true, true, false});
    marks.setBounds (0, 0, layerWidth, layerHeight);
    double start = 0.0;
    for (auto _ : state)
    {
        start = std::fmod (start + 0.05, songSeconds - shownSeconds); // 3 s a second at 60 fps
        marks.setTimeRange ({juce::RelativeTime (start), juce::RelativeTime (start + shownSeconds)}, true);
        benchmark::DoNotOptimize (marks.getNumChildComponents());
    }
}
BENCHMARK (BM_BeatMarksScroll)->Unit (benchmark::kMicrosecond);

void BM_PlainMarksScroll (benchmark::State& state)
{
    juce::Image image (juce::Image::ARGB, layerWidth, layerHeight, true);
    const double eighth = 30.0 / beatsPerMinute;
    double start = 0.0;
    for (auto _ : state)
    {
        start = std::fmod (start + 0.05, songSeconds - shownSeconds);
        juce::Graphics g (image);
        g.setColour (juce::Colours::grey);
        for (double t = std::ceil (start / eighth) * eighth; t < start + shownSeconds; t += eighth)
            g.fillRect (juce::roundToInt ((t - start) / shownSeconds * layerWidth), 0, 1, layerHeight);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}
BENCHMARK (BM_PlainMarksScroll)->Unit (benchmark::kMicrosecond);

void BM_WaveformDrawer (benchmark::State& state)
{
    auto& s = song();
    Features::MainView::WaveformDrawer drawer (*s.application);
    juce::Image image (juce::Image::ARGB, layerWidth, drawerHeight, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        drawer.draw (g, image.getBounds(), {0.0, songSeconds}, juce::Colours::blue, juce::Colours::lightblue,
                     false);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}
BENCHMARK (BM_WaveformDrawer)->Unit (benchmark::kMicrosecond);

void BM_PlainOutline (benchmark::State& state)
{
    juce::Image image (juce::Image::ARGB, layerWidth, drawerHeight, true);
    const int points = layerWidth / 2;
    for (auto _ : state)
    {
        juce::Path outline;
        outline.startNewSubPath (0.0f, drawerHeight / 2.0f);
        for (int i = 0; i < points; ++i)
        {
            const float level = 0.5f + 0.4f * std::sin (i * 0.1f);
            outline.lineTo (i * 2.0f, drawerHeight * (1.0f - level) * 0.5f);
        }
        for (int i = points; --i >= 0;)
        {
            const float level = 0.5f + 0.4f * std::sin (i * 0.1f);
            outline.lineTo (i * 2.0f, drawerHeight * (1.0f + level) * 0.5f);
        }
        outline.closeSubPath();
        juce::Graphics g (image);
        g.setGradientFill (juce::ColourGradient (juce::Colours::lightblue, 0.0f, 0.0f, juce::Colours::blue,
                                                 0.0f, static_cast<float> (drawerHeight), false));
        g.fillPath (outline);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}
BENCHMARK (BM_PlainOutline)->Unit (benchmark::kMicrosecond);

} // namespace
