// The main view's timeline pieces on the frame they must fit (a tenth of a 60 fps frame, 1.67 ms):
// the beat marks re-placed while a 10-minute song scrolls under a 1920-pixel layer, and the waveform
// drawer filling 1920 x 120 pixels, each beside a plain juce::Graphics pass drawing the same pixels
// (the marks as filled one-pixel rectangles, the outline as a path of the same points).
//
// The scrolling chord strip: 100 position updates (a 60 fps playback through a 40-second loop view, so
// every update scrolls every block) with 300 chords on a 1600-pixel strip, alone and with the strip
// drawn after each, beside a plain juce::Graphics pass drawing the same blocks and names. The strip
// follows playback only while it shows, so these open a window: run the program on a display
// (cmake/run-on-own-display).

#include <Vendrall/Appearance/ColourScheme.h>
#include <Vendrall/Application/ApplicationTestSupport.h>
#include <Vendrall/Features/MainView/BeatMarks.h>
#include <Vendrall/Features/MainView/ChordLane/ScrollingChords.h>
#include <Vendrall/Features/MainView/WaveformDrawer.h>
#include <Vendrall/Model/Model.h>
#include <dsp/coloredwaveform/WaveformContainer.h>
#include <ui/core/ChordSymbolWidths.h>

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
using namespace ostrel::Vendrall;
namespace MT = ostrel::MusicTheory;

constexpr double songSeconds = 600.0;
constexpr double beatsPerMinute = 120.0;
constexpr int layerWidth = 1920, layerHeight = 22;
constexpr int drawerHeight = 120;
constexpr double shownSeconds = 16.0; // eight bars: every eighth mark shows

constexpr int numChords = 300;
constexpr double chordSeconds = songSeconds / numChords;
constexpr int stripWidth = 1600;
constexpr double loopViewSeconds = 40.0;
constexpr int updatesPerRun = 100;
constexpr double frameSeconds = 1.0 / 60.0;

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

        analysis.key.set (MT::Key (MT::PitchClass::C, MT::KeyType::major));
        const MT::ChordType types[] = {MT::ChordType::major, MT::ChordType::minor,
                                       MT::ChordType::minorSeventh};
        const MT::PitchClass roots[] = {MT::PitchClass::C, MT::PitchClass::G, MT::PitchClass::D,
                                        MT::PitchClass::A, MT::PitchClass::E, MT::PitchClass::F};
        for (int i = 0; i < numChords; ++i)
            analysis.chords.addChord (i * chordSeconds, MT::Chord (roots[i % 6], types[i % 3]));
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
        benchmark::DoNotOptimize (marks.getMarks().size());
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

/** The strip shown in a window of its own on the analysed song, the first update done. */
struct Strip
{
    Strip()
    {
        Appearance::applyColourScheme (0, lookAndFeel);
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        auto& model = s.application->getModel();
        model.settings.chordBarMode.set (Model::ChordBarMode::scrolling);
        model.file.setState (Model::File::analysed);
        model.file.getViewState().zoomBounds.set ({0.0, loopViewSeconds});

        strip = std::make_unique<Features::MainView::ScrollingChords> (*s.application);
        window.setBounds (0, 0, stripWidth, Features::MainView::ScrollingChords::preferredHeight);
        window.addAndMakeVisible (*strip);
        window.addToDesktop (0);
        window.setVisible (true);
        strip->setBounds (window.getLocalBounds());
    }

    ~Strip()
    {
        strip = nullptr;
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    /** The next of the 100 positions, one 60 fps frame after the last. */
    void update()
    {
        position = std::fmod (position + frameSeconds, updatesPerRun * frameSeconds);
        s.application->getModel().file.getEngineState().setPlayPosition (10.0 + position);
    }

    Song& s = song();
    juce::LookAndFeel_V4 lookAndFeel;
    juce::Component window;
    std::unique_ptr<Features::MainView::ScrollingChords> strip;
    double position = 0.0;
};

Strip& strip()
{
    static Strip instance;
    return instance;
}

void reportPerUpdate (benchmark::State& state)
{
    state.counters["perUpdate"] =
        benchmark::Counter (static_cast<double> (state.iterations()) * updatesPerRun,
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ScrollingChordsUpdates (benchmark::State& state)
{
    auto& s = strip();
    for (auto _ : state)
        for (int i = 0; i < updatesPerRun; ++i)
            s.update();
    benchmark::DoNotOptimize (s.strip->getNumChildComponents());
    state.counters["labels"] = s.strip->getNumChildComponents();
    reportPerUpdate (state);
}
BENCHMARK (BM_ScrollingChordsUpdates)->Unit (benchmark::kMillisecond);

/** Each update followed by drawing the whole strip, as the repaint it asks for would. */
void BM_ScrollingChordsUpdatesDrawn (benchmark::State& state)
{
    auto& s = strip();
    juce::Image image (juce::Image::ARGB, stripWidth, Features::MainView::ScrollingChords::preferredHeight,
                       true);
    for (auto _ : state)
        for (int i = 0; i < updatesPerRun; ++i)
        {
            s.update();
            juce::Graphics g (image);
            s.strip->paintEntireComponent (g, true);
        }
    benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    reportPerUpdate (state);
}
BENCHMARK (BM_ScrollingChordsUpdatesDrawn)->Unit (benchmark::kMillisecond);

/** The same blocks and names drawn directly: every chord in the strip's range, filled, its name fitted. */
void BM_PlainChordStrip (benchmark::State& state)
{
    auto& s = song();
    const auto& chords = s.application->getModel().file.getAnalysis().chords;
    constexpr int height = Features::MainView::ScrollingChords::preferredHeight;
    juce::Image image (juce::Image::ARGB, stripWidth, height, true);
    const juce::Font font (28.8f);
    double position = 0.0;
    for (auto _ : state)
        for (int u = 0; u < updatesPerRun; ++u)
        {
            position = std::fmod (position + frameSeconds, updatesPerRun * frameSeconds);
            const double t = 10.0 + position;
            const double start = t - t * 10.0 / loopViewSeconds;
            const double pixelsPerSecond = stripWidth / 10.0;
            juce::Graphics g (image);
            g.fillAll (juce::Colours::lightgrey);
            g.setFont (font);
            for (int i = 0; i < chords.size(); ++i)
            {
                const int x0 = juce::roundToInt ((i * chordSeconds - start) * pixelsPerSecond);
                const int x1 = juce::roundToInt (((i + 1) * chordSeconds - start) * pixelsPerSecond);
                if (x1 <= 0 || x0 >= stripWidth)
                    continue;
                g.setColour (i % 2 != 0 ? juce::Colours::steelblue : juce::Colours::royalblue);
                g.fillRect (std::max (x0, 0), 20, x1 - std::max (x0, 0), 32);
                const auto text = MT::chordToStringFittingWidth (chords[i]->chord.get(), font, x1 - x0, 3);
                g.setColour (juce::Colours::white);
                g.drawText (text, std::max (x0, 0) + 2, 20, x1 - x0, 32, juce::Justification::centredLeft,
                            false);
            }
        }
    benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    reportPerUpdate (state);
}
BENCHMARK (BM_PlainChordStrip)->Unit (benchmark::kMillisecond);

} // namespace
