// One frame of a loop-view content of 1920 x 700 pixels while the song plays and the view scrolls: a new
// play position and displayed range, then the whole content drawn into an image (bar numbers, beat grid,
// chord bar with the sounding chord enlarged, play cursor), against a quarter of a 60 fps frame
// (4.17 ms). Beside it a plain juce::Graphics pass drawing the same pixels: shaded bars, beat lines, bar
// numbers, chord boxes with their symbols and the cursor line. The layers lay out only while they show,
// so the benchmark opens a window: run it on a display (cmake/run-on-own-display).

#include <Vendrall/Application/ApplicationTestSupport.h>
#include <Vendrall/Appearance/ColourScheme.h>
#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Features/MainView/LoopView/LoopViewContentImplBase.h>
#include <Vendrall/Model/Model.h>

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
constexpr int contentWidth = 1920, contentHeight = 700;
constexpr double shownSeconds = 16.0;
constexpr double frameSeconds = 1.0 / 60.0;
constexpr double scrollPerFrame = 0.05; // 3 s a second at 60 fps

/** The least detail content: a zoomable view under the chords, as the waveform view has. */
class Content final : public juce::Component
{
public:
    class Impl final : public LoopViewContentImplBase
    {
    public:
        Impl (Content& owner, Application& app) : LoopViewContentImplBase (owner, app, 1)
        {
            createTemporaryLoopMarkers (view);
            setDragOffsetComponent (view);
        }

        Layers getLayerComponents() override { return {{}, {&view}, {}}; }

        ostrel::TouchGestures::ComponentWithAnimatableDragOffset view{2, false, false};
    };

    explicit Content (Application& application) : impl (std::make_unique<Impl> (*this, application)) {}
    ~Content() override { impl = nullptr; }

    void resized() override
    {
        if (impl != nullptr)
            impl->layoutLayers (getLocalBounds());
    }

    std::unique_ptr<Impl> impl;
};

struct Song
{
    Song()
    {
        Appearance::applyColourScheme (0, lookAndFeel);
        Appearance::applyIconTheme (0);
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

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

        analysis.key.set (MT::Key (MT::PitchClass::C, MT::KeyType::major));
        const MT::ChordType types[] = {MT::ChordType::major, MT::ChordType::minor,
                                       MT::ChordType::minorSeventh};
        const MT::PitchClass roots[] = {MT::PitchClass::C, MT::PitchClass::G, MT::PitchClass::D,
                                        MT::PitchClass::A, MT::PitchClass::E, MT::PitchClass::F};
        for (int i = 0; i < numChords; ++i)
            analysis.chords.addChord (i * chordSeconds, MT::Chord (roots[i % 6], types[i % 3]));

        file.getViewState().loopViewContent.set (Model::LoopViewContent::waveform);
        file.getViewState().zoomBounds.set ({0.0, shownSeconds});
        file.getViewState().zoomBoundsPreview.set ({0.0, shownSeconds});

        content = std::make_unique<Content> (*application);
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
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::LookAndFeel_V4 lookAndFeel;
    std::unique_ptr<Application> application = ostrel::Vendrall::testing::makeApplication();
    std::unique_ptr<Content> content;
};

Song& song()
{
    static Song instance;
    return instance;
}

void BM_LoopViewContentFrame (benchmark::State& state)
{
    auto& s = song();
    auto& file = s.application->getModel().file;
    juce::Image image (juce::Image::ARGB, contentWidth, contentHeight, true);
    double start = 0.0, position = 0.0;
    for (auto _ : state)
    {
        start = std::fmod (start + scrollPerFrame, songSeconds - shownSeconds);
        position = start + std::fmod (position - start + frameSeconds, shownSeconds);
        // Part 0 is the whole frame; 1 only the drawing, 2 only the layout that the new position and
        // range cause.
        if (state.range (0) != 1)
        {
            file.getEngineState().setPlayPosition (position);
            file.getViewState().zoomBoundsPreview.set ({start, start + shownSeconds});
        }
        if (state.range (0) != 2)
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colours::black);
            s.content->paintEntireComponent (g, true);
        }
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
    state.counters["layers"] = s.content->getNumChildComponents();
    state.counters["labels"] =
        s.content->impl->getChordLayer().getImpl().getChordBar().getNumChildComponents();
}
BENCHMARK (BM_LoopViewContentFrame)
    ->Arg (0)
    ->Arg (1)
    ->Arg (2)
    ->ArgName ("part")
    ->Unit (benchmark::kMicrosecond);

/** The same pixels drawn directly: bar shading, beat lines, bar numbers, chord boxes and names, cursor. */
void BM_PlainContentFrame (benchmark::State& state)
{
    juce::Image image (juce::Image::ARGB, contentWidth, contentHeight, true);
    const juce::Font numberFont (12.0f), chordFont (16.0f);
    const double pixelsPerSecond = contentWidth / shownSeconds;
    const double barSeconds = 8 * eighthSeconds;
    double start = 0.0, position = 0.0;
    for (auto _ : state)
    {
        start = std::fmod (start + scrollPerFrame, songSeconds - shownSeconds);
        position = start + std::fmod (position - start + frameSeconds, shownSeconds);
        const auto xOf = [&] (double t) { return juce::roundToInt ((t - start) * pixelsPerSecond); };

        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);

        // Bars shaded alternately under the beat grid, a number over each.
        for (int bar = static_cast<int> (start / barSeconds); bar * barSeconds < start + shownSeconds; ++bar)
        {
            const int x0 = xOf (bar * barSeconds), x1 = xOf ((bar + 1) * barSeconds);
            g.setColour (bar % 2 == 0 ? juce::Colours::darkgrey : juce::Colours::dimgrey);
            g.fillRect (x0, 18, x1 - x0, contentHeight - 18);
            g.setColour (juce::Colours::white);
            g.setFont (numberFont);
            g.drawText (juce::String (bar + 1), x0 + 2, 0, 40, 18, juce::Justification::centredLeft, false);
        }
        g.setColour (juce::Colours::lightgrey);
        for (double t = std::ceil (start / eighthSeconds) * eighthSeconds; t < start + shownSeconds;
             t += eighthSeconds)
            g.fillRect (xOf (t), 18, 1, contentHeight - 18);

        // Chord boxes with their names; the sounding one enlarged.
        g.setFont (chordFont);
        for (int i = static_cast<int> (start / chordSeconds); i * chordSeconds < start + shownSeconds; ++i)
        {
            const int x = xOf (i * chordSeconds);
            const bool sounding = i * chordSeconds <= position && position < (i + 1) * chordSeconds;
            const juce::Rectangle<int> box =
                sounding ? juce::Rectangle<int> (x - 4, 18, 72, 44) : juce::Rectangle<int> (x, 18, 64, 32);
            g.setColour (i % 2 != 0 ? juce::Colours::steelblue : juce::Colours::royalblue);
            g.fillRect (box);
            g.setColour (juce::Colours::white);
            g.drawText (MT::Chord (MT::PitchClass::C, MT::ChordType::minorSeventh).toString(), box,
                        juce::Justification::centredLeft, false);
        }

        g.setColour (juce::Colours::white);
        g.fillRect (xOf (position) - 3, 0, 10, contentHeight);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}
BENCHMARK (BM_PlainContentFrame)->Unit (benchmark::kMicrosecond);

} // namespace
