#pragma once

// What the tests of the chord lane and the loop-view content base share: the real main window with its
// top bar; as its central view two small detail contents over the real layers, kind 1 (a zoomable view
// under the chords, as the waveform view) and kind 2 (a view under the beat marks, a keyboard under the
// chords and a toolbar over the navigation, as the piano roll), both filling the same place; the real
// chord-edit controller; and an analysed song of 16 s (eight 4/4 bars at 120 bpm) with chords
// C F G Am C F at 0, 2, 4, 6, 10 and 12 s, shown whole at 62.5 pixels a second. Pointer input goes
// through the window's peer.

#include <Vendrall/Features/MainView/ChordEditor/ChordEditor.h>
#include <Vendrall/Features/MainView/ChordLane/ChordLayer.h>
#include "LoopViewContentImplBase.h"
#include <Vendrall/Features/MainView/ChordLane/ScrollingChords.h>

#include <Vendrall/Controllers/ChordEditController.h>
#include <Vendrall/Features/MainWindow/ViewsTestSupport.h>

#include <memory>
#include <vector>

namespace ostrel::Vendrall::Features::MainView::testing
{

namespace MT = MusicTheory;

/** A zoomable view whose drags the content follows. */
struct ZoomableView final : TouchGestures::ComponentWithAnimatableDragOffset
{
    ZoomableView() : ComponentWithAnimatableDragOffset (moveHorizontally, false, false) {}
};

/** A detail content of either kind, with named components of its own among the layers. */
class TestContent final : public juce::Component
{
public:
    class Impl final : public LoopViewContentImplBase
    {
    public:
        Impl (TestContent& ownerToUse, Application& app, int kind)
            : LoopViewContentImplBase (ownerToUse, app, kind)
        {
            view.setName ("view");
            keyboard.setName ("keyboard");
            toolbar.setName ("toolbar");
            createTemporaryLoopMarkers (view);
            setDragOffsetComponent (view);
        }

        Layers getLayerComponents() override
        {
            if (getContentKind() == 1)
                return {{}, {&view}, {}};
            return {{&view, nullptr}, {&keyboard}, {&toolbar}};
        }

        void layersAdded() override { ++stackings; }

        ZoomableView view;
        juce::Component keyboard, toolbar;
        int stackings = 0;
    };

    TestContent (Application& application, int kind)
        : impl (std::make_unique<Impl> (*this, application, kind))
    {
    }
    ~TestContent() override { impl = nullptr; }

    void resized() override
    {
        if (impl == nullptr)
            return;
        impl->layoutLayers (getLocalBounds());
        impl->view.setBounds (getLocalBounds());
    }

    std::unique_ptr<Impl> impl;
};

/** The main window's central view: both contents at the same place, below a margin. */
struct TwoContents final : juce::Component
{
    static constexpr int top = 200;
    static constexpr int contentHeight = 300;

    explicit TwoContents (Application& application) : waveform (application, 1), pianoRoll (application, 2)
    {
        addAndMakeVisible (waveform);
        addAndMakeVisible (pianoRoll);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white); }
    void resized() override
    {
        for (auto* content : {&waveform, &pianoRoll})
            content->setBounds (0, top, getWidth(), contentHeight);
    }

    TestContent waveform, pianoRoll;
};

struct LoopViewContentTest : Vendrall::testing::ViewTest
{
    ChordEditController& editor =
        application->addController (std::make_unique<ChordEditController> (*application));

    static constexpr int windowWidth = 1000;
    static constexpr double songSeconds = 16.0;

    LoopViewContentTest()
    {
        model().settings.chordBarMode.set (Model::ChordBarMode::normal);
        makeSong();

        // The pointer is parked where the window will not be, so that it shows no hover states.
        uitest::movePointer ({1910, 1070});
        application->setMainWindow (std::make_unique<Views::MainWindow>());
        window().initialise (*application, &topBar);
        topBar.initialise (*application);
        window().setBounds (40, 40, windowWidth, 700);
        EXPECT_TRUE (uitest::bringToFront (window()));

        contents = std::make_unique<TwoContents> (*application);
        window().setMainContent (contents.get(), false);
        analyse();
    }

    ~LoopViewContentTest() override
    {
        window().closeAllOverlays();
        uitest::pump (20);
        window().setMainContent (nullptr, false);
        contents = nullptr;
        uitest::pump (20);
        application->setMainWindow (nullptr);
        uitest::pump (20);
    }

    void makeSong()
    {
        auto& file = model().file;
        auto& analysis = file.getAnalysis();
        analysis.key.set (MT::Key (MT::PitchClass::C, MT::KeyType::major));
        analysis.timeSignature.set (MT::TimeSignature::fourFour());
        analysis.tempo.set (Model::Tempo (120.0));
        for (int i = 0; i < 64; ++i)
            analysis.beats.addBeat (0.25 * i, i % 8);
        file.length.set (juce::RelativeTime (songSeconds));
        file.updateGrids();

        const std::pair<double, MT::Chord> chordsToAdd[] = {
            {0.0, MT::Chord (MT::PitchClass::C, MT::ChordType::major)},
            {2.0, MT::Chord (MT::PitchClass::F, MT::ChordType::major)},
            {4.0, MT::Chord (MT::PitchClass::G, MT::ChordType::major)},
            {6.0, MT::Chord (MT::PitchClass::A, MT::ChordType::minor)},
            {10.0, MT::Chord (MT::PitchClass::C, MT::ChordType::major)},
            {12.0, MT::Chord (MT::PitchClass::F, MT::ChordType::major)}};
        for (const auto& [time, chord] : chordsToAdd)
            analysis.chords.addChord (time, chord);

        // Clearing the document resets the view state: the song's own comes with it.
        viewState().loopViewContent.set (Model::LoopViewContent::waveform);
        viewState().zoomBounds.set ({0.0, songSeconds});
        viewState().zoomBoundsPreview.set ({0.0, songSeconds});
        application->getUndoManager().clearUndoHistory();
    }

    /** The analysis applied, as opening a song ends. */
    void analyse()
    {
        model().file.setState (Model::File::audioLoaded);
        model().file.setState (Model::File::analysed);
        uitest::pump (20);
    }

    void setPlaying (bool shouldPlay, double position = 3.0)
    {
        engineState().setPlayPosition (position);
        engineState().setPlaying (shouldPlay);
        uitest::pump (10);
    }

    Views::MainWindow& window() { return *dynamic_cast<Views::MainWindow*> (application->getMainWindow()); }
    juce::ComponentPeer& peer() { return *window().getPeer(); }
    Model::ViewState& viewState() { return model().file.getViewState(); }
    Model::EditState& editState() { return model().file.getEditState(); }
    Model::EngineState& engineState() { return model().file.getEngineState(); }

    TestContent& waveform() { return contents->waveform; }
    TestContent& pianoRoll() { return contents->pianoRoll; }
    TestContent::Impl& base() { return *waveform().impl; }
    ChordLayer& lane() { return base().getChordLayer(); }
    ChordBar& bar() { return lane().getImpl().getChordBar(); }
    ScrollingChords& strip() { return lane().getImpl().getScrollingChords(); }

    Model::Chords& chords() { return model().file.getAnalysis().chords; }
    Model::Chord& chordAt (int index) { return *chords()[index]; }
    ChordLabel& labelOf (int index) { return *bar().getLabelForChord (&chordAt (index)); }

    static std::vector<juce::Component*> childrenOf (const juce::Component& c)
    {
        std::vector<juce::Component*> children;
        for (auto* child : c.getChildren())
            children.push_back (child);
        return children;
    }

    /** The labels on the bar now, visible. */
    int attachedLabels()
    {
        int n = 0;
        for (auto* child : bar().getChildren())
            n += dynamic_cast<ChordLabel*> (child) != nullptr && child->isVisible() ? 1 : 0;
        return n;
    }

    /** The editor overlay over the window now, if any. */
    ChordEditor::Overlay* shownOverlay()
    {
        if (auto* content = window().getContentComponent())
            for (auto* child : content->getChildren())
                if (auto* container = dynamic_cast<OverlayPlacer::Container*> (child))
                    if (!container->isClosing())
                        if (auto* overlay = dynamic_cast<ChordEditor::Overlay*> (container->getOverlay()))
                            return overlay;
        return nullptr;
    }

    /** A pointer move to a point of a component, through the window's peer; the X pointer goes there too,
        as the desktop's mouse position is read from it. */
    void moveTo (juce::Component& c, juce::Point<int> point)
    {
        uitest::movePointer (c.localPointToGlobal (point));
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                 window().getLocalPoint (&c, point).toFloat(), {},
                                 juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation, eventTimeMs += 10);
        uitest::pump (10);
    }

    Views::TopBar topBar;
    std::unique_ptr<TwoContents> contents;
    juce::int64 eventTimeMs = juce::Time::currentTimeMillis();
};

} // namespace ostrel::Vendrall::Features::MainView::testing
