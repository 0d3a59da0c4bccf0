// The chord bar's layout for one frame of a scroll or zoom animation (a new displayed range, then
// updateLabels through the view state), with 1,000 chords on a 1920-pixel bar, against the tenth of a
// 60 fps frame it must fit (1.67 ms); beside it a plain juce::Graphics pass drawing the same boxes and
// texts into an image. Two ranges: 16 s of the song (about 27 labels attached) and the whole song (every
// label attached, 2 pixels wide). The bar lays out only while it shows, so the benchmark opens a window:
// run it on a display (cmake/run-on-own-display).

#include <Vendrall/Application/ApplicationTestSupport.h>
#include <Vendrall/Appearance/ColourScheme.h>
#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Features/MainView/ChordLane/ChordBar.h>
#include <Vendrall/Model/Model.h>
#include <ui/core/ChordSymbolWidths.h>

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
using namespace ostrel::Vendrall;
namespace MT = ostrel::MusicTheory;

constexpr int numChords = 1000;
constexpr double chordSeconds = 0.6;
constexpr double songSeconds = numChords * chordSeconds;
constexpr int barWidth = 1920;
constexpr double shownSeconds = 16.0;
constexpr double stepPerFrame = 0.05; // 3 s a second at 60 fps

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
        file.length.set (juce::RelativeTime (songSeconds));
        file.getAnalysis().key.set (MT::Key (MT::PitchClass::C, MT::KeyType::major));
        const MT::ChordType types[] = {MT::ChordType::major, MT::ChordType::minor,
                                       MT::ChordType::minorSeventh};
        const MT::PitchClass roots[] = {MT::PitchClass::C, MT::PitchClass::G, MT::PitchClass::D,
                                        MT::PitchClass::A, MT::PitchClass::E, MT::PitchClass::F};
        for (int i = 0; i < numChords; ++i)
            file.getAnalysis().chords.addChord (i * chordSeconds, MT::Chord (roots[i % 6], types[i % 3]));
        file.getViewState().zoomBoundsPreview.set ({0.0, shownSeconds});

        bar = std::make_unique<Features::MainView::ChordBar> (*application);
        window.setBounds (0, 0, barWidth, Features::MainView::ChordBar::barHeight);
        window.addAndMakeVisible (*bar);
        window.addToDesktop (0);
        window.setVisible (true);
        bar->setBounds (window.getLocalBounds());
    }

    ~Song()
    {
        bar = nullptr;
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::LookAndFeel_V4 lookAndFeel;
    std::unique_ptr<Application> application = ostrel::Vendrall::testing::makeApplication();
    juce::Component window;
    std::unique_ptr<Features::MainView::ChordBar> bar;
};

Song& song()
{
    static Song instance;
    return instance;
}

void BM_ChordBarFrame (benchmark::State& state)
{
    auto& s = song();
    auto& range = s.application->getModel().file.getViewState().zoomBoundsPreview;
    const double shown = state.range (0) != 0 ? songSeconds : shownSeconds;
    double start = 0.0;
    int frame = 0;
    for (auto _ : state)
    {
        // The whole song alternates between two ranges a pixel apart, so every frame moves every label.
        ++frame;
        start = shown < songSeconds ? std::fmod (start + stepPerFrame, songSeconds - shown)
                                    : (frame % 2) * songSeconds / barWidth;
        range.set ({start, start + shown});
        benchmark::DoNotOptimize (s.bar->getNumChildComponents());
    }
    state.counters["labels"] = s.bar->getNumChildComponents();
}
BENCHMARK (BM_ChordBarFrame)->Arg (0)->Arg (1)->ArgName ("wholeSong")->Unit (benchmark::kMicrosecond);

/** The same boxes and texts drawn directly: fill, shortest-fitting symbol, for every chord in range. */
void BM_PlainBoxesAndTexts (benchmark::State& state)
{
    auto& s = song();
    const double shown = state.range (0) != 0 ? songSeconds : shownSeconds;
    juce::Image image (juce::Image::ARGB, barWidth, Features::MainView::ChordBar::barHeight, true);
    const juce::Font font (16.0f);
    const auto& chords = s.application->getModel().file.getAnalysis().chords;
    double start = 0.0;
    for (auto _ : state)
    {
        start = shown < songSeconds ? std::fmod (start + stepPerFrame, songSeconds - shown) : 0.0;
        juce::Graphics g (image);
        g.fillAll (juce::Colours::transparentBlack);
        g.setFont (font);
        const double pixelsPerSecond = barWidth / shown;
        for (int i = 0; i < chords.size(); ++i)
        {
            const int x = juce::roundToInt ((i * chordSeconds - start) * pixelsPerSecond);
            const int w = std::min (juce::roundToInt (chordSeconds * pixelsPerSecond), 64);
            if (x + w <= 0 || x >= barWidth)
                continue;
            g.setColour (i % 2 != 0 ? juce::Colours::steelblue : juce::Colours::royalblue);
            g.fillRect (x, 0, w, 32);
            const auto text = MT::chordToStringFittingWidth (chords[i]->chord.get(), font, w, 4);
            g.setColour (juce::Colours::white);
            g.drawText (text, x, 0, w, 32, juce::Justification::centredLeft, false);
        }
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}
BENCHMARK (BM_PlainBoxesAndTexts)->Arg (0)->Arg (1)->ArgName ("wholeSong")->Unit (benchmark::kMicrosecond);

} // namespace
