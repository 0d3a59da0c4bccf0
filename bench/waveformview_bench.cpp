// One frame of the zoomed waveform while the song plays, 1920 x 700 pixels: a new play position and (while
// scrolling) displayed range, then the whole loop-view content drawn into an image (its waveform view
// under bar numbers, beat grid, chord bar and play cursor); the waveform view alone, and its drawing
// alone; against a quarter of a 60 fps frame (4.17 ms). Beside them a plain juce::Graphics pass filling the
// same shaded outline from the same waveform values. The layers lay out only while they show, so the
// benchmark opens a window: run it on a display (cmake/run-on-own-display).

#include <Vendrall/Application/ApplicationTestSupport.h>
#include <Vendrall/Appearance/ColourScheme.h>
#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Features/MainView/Feature.h>
#include <Vendrall/Features/WaveformView/LoopViewContent.h>
#include <Vendrall/Model/Model.h>
#include <dsp/coloredwaveform/WaveformContainer.h>

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
using namespace ostrel::Vendrall;
namespace MT = ostrel::MusicTheory;

constexpr double songSeconds = 600.0;
constexpr double beatsPerMinute = 120.0;
constexpr double eighthSeconds = 30.0 / beatsPerMinute; // the tempo counts quarter notes
constexpr int numChords = 300;
constexpr double chordSeconds = songSeconds / numChords;
constexpr int valuesPerSecond = 30; // the analysis's waveform rate
constexpr int contentWidth = 1920, contentHeight = 700;
constexpr double shownSeconds = 16.0;
constexpr double frameSeconds = 1.0 / 60.0;
constexpr double scrollPerFrame = 0.05; // 3 s a second at 60 fps

/** A level that swells and falls over a few seconds, as music does. */
float levelAt (int valueIndex)
{
    return 0.5f + 0.4f * std::sin (static_cast<float> (valueIndex) * 0.1f);
}

struct Song
{
    Song()
    {
        Appearance::applyColourScheme (0, lookAndFeel);
        Appearance::applyIconTheme (0);
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

        // The waveform view draws with the main view's drawer.
        application->addFeature (std::make_unique<Features::MainView::Feature> (*application));

        auto& model = application->getModel();
        model.settings.chordBarMode.set (Model::ChordBarMode::normal);
        auto& file = model.file;
        auto& analysis = file.getAnalysis();
        analysis.timeSignature.set (MT::TimeSignature::fourFour());
        analysis.tempo.set (Model::Tempo (beatsPerMinute));
        for (int i = 0; i * eighthSeconds < songSeconds; ++i)
            analysis.beats.addBeat (i * eighthSeconds, i % 8);
        file.length.set (juce::RelativeTime (songSeconds));
        file.updateGrids();
        for (int i = 0; i < numChords; ++i)
            analysis.chords.addChord (i * chordSeconds, MT::Chord (MT::PitchClass::C, MT::ChordType::major));

        constexpr float rate = 48000.0f;
        auto waveform = std::make_unique<ostColoredWaveform::WaveformContainer> (
            rate, 1, juce::roundToInt (rate / valuesPerSecond),
            static_cast<int> (ostColoredWaveform::kAbsMaxAmplitude));
        for (int i = 0; i < static_cast<int> (songSeconds) * valuesPerSecond; ++i)
        {
            ostColoredWaveform::WaveformSample sample;
            sample.amplitude = {-levelAt (i), levelAt (i)};
            waveform->append ({sample});
        }
        analysis.getWaveform() = std::move (waveform);

        file.getViewState().loopViewContent.set (Model::LoopViewContent::waveform);
        file.getViewState().zoomBounds.set ({0.0, shownSeconds});
        file.getViewState().zoomBoundsPreview.set ({0.0, shownSeconds});

        content = std::make_unique<Features::WaveformView::LoopViewContent> (*application);
        content->setBounds (0, 0, contentWidth, contentHeight);
        content->addToDesktop (0);
        content->setVisible (true);
        file.setState (Model::File::audioLoaded);
        file.setState (Model::File::analysed);
        file.getEngineState().setPlaying (true);
    }

    ~Song()
    {
        application->getModel().file.getEngineState().setPlaying (false);
        content = nullptr;
        application->destroyFeatures();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::LookAndFeel_V4 lookAndFeel;
    std::unique_ptr<Application> application = ostrel::Vendrall::testing::makeApplication();
    std::unique_ptr<Features::WaveformView::LoopViewContent> content;
};

Song& song()
{
    static Song instance;
    return instance;
}

/** The next frame's displayed range and play position while scrolling. */
struct Scroll
{
    void next()
    {
        start = std::fmod (start + scrollPerFrame, songSeconds - shownSeconds);
        position = start + std::fmod (position - start + frameSeconds, shownSeconds);
    }
    double start = 0.0, position = 0.0;
};

void BM_WaveformContentFrame (benchmark::State& state)
{
    auto& s = song();
    auto& file = s.application->getModel().file;
    juce::Image image (juce::Image::ARGB, contentWidth, contentHeight, true);
    Scroll scroll;
    file.getViewState().zoomBoundsPreview.set ({0.0, shownSeconds});
    for (auto _ : state)
    {
        scroll.next();
        // Mode 0 scrolls; mode 1 keeps the range and moves only the play cursor, so the view's buffered
        // image is drawn again as it is.
        if (state.range (0) == 0)
        {
            file.getEngineState().setPlayPosition (scroll.position);
            file.getViewState().zoomBoundsPreview.set ({scroll.start, scroll.start + shownSeconds});
        }
        else
        {
            file.getEngineState().setPlayPosition (std::fmod (scroll.position, shownSeconds));
        }
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        s.content->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
    state.counters["layers"] = s.content->getNumChildComponents();
}
BENCHMARK (BM_WaveformContentFrame)->Arg (0)->Arg (1)->ArgName ("still")->Unit (benchmark::kMicrosecond);

/** The waveform view's own share: its paint for a new range, without the layers around it; drawn into its
    buffer first, which costs a clearing and a copy beside the drawing. */
void BM_WaveformViewFrame (benchmark::State& state)
{
    auto& s = song();
    auto& file = s.application->getModel().file;
    auto& view = s.content->getImpl().getView();
    juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
    Scroll scroll;
    for (auto _ : state)
    {
        scroll.next();
        file.getViewState().zoomBoundsPreview.set ({scroll.start, scroll.start + shownSeconds});
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        view.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}
BENCHMARK (BM_WaveformViewFrame)->Unit (benchmark::kMicrosecond);

/** The drawing alone, without the view's buffer. */
void BM_WaveformDrawerInBand (benchmark::State& state)
{
    auto& s = song();
    auto& drawer = s.application->getFeature<Features::MainView::Feature>()->getWaveformDrawer();
    const int height = contentHeight - Features::WaveformView::LoopViewContent::viewTop;
    const auto area = Features::WaveformView::ZoomBoundsWaveformView::getWaveformArea (contentWidth, height);
    juce::Image image (juce::Image::ARGB, contentWidth, height, true);
    Scroll scroll;
    for (auto _ : state)
    {
        scroll.next();
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        drawer.draw (g, area, {scroll.start, scroll.start + shownSeconds}, juce::Colours::lightblue,
                     juce::Colours::blue, false);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}
BENCHMARK (BM_WaveformDrawerInBand)->Unit (benchmark::kMicrosecond);

/** The same outline filled directly: one point per two pixels from the same values, mirrored, shaded. */
void BM_PlainWaveformFrame (benchmark::State& state)
{
    const int width = contentWidth;
    const int height = contentHeight - Features::WaveformView::LoopViewContent::viewTop;
    const auto area = Features::WaveformView::ZoomBoundsWaveformView::getWaveformArea (width, height);
    juce::Image image (juce::Image::ARGB, width, height, true);
    const auto top = static_cast<float> (area.getY()), middle = static_cast<float> (area.getCentreY());
    const auto half = static_cast<float> (area.getHeight()) / 2.0f;
    Scroll scroll;
    for (auto _ : state)
    {
        scroll.next();
        const auto levelAtX = [&] (int x)
        { return levelAt (static_cast<int> ((scroll.start + x * shownSeconds / width) * valuesPerSecond)); };
        juce::Path outline;
        outline.startNewSubPath (0.0f, middle);
        for (int x = 0; x <= width; x += 2)
            outline.lineTo (static_cast<float> (x), middle - half * levelAtX (x));
        for (int x = width; x >= 0; x -= 2)
            outline.lineTo (static_cast<float> (x), middle + half * levelAtX (x));
        outline.closeSubPath();
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        g.setGradientFill (juce::ColourGradient (juce::Colours::lightblue, 0.0f, top, juce::Colours::blue,
                                                 0.0f, static_cast<float> (area.getBottom()), false));
        g.fillPath (outline);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}
BENCHMARK (BM_PlainWaveformFrame)->Unit (benchmark::kMicrosecond);

} // namespace
