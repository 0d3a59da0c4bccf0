#pragma once

// What the chord editor's window tests share: an application with the real chord-edit, edit and
// (recording) synth controllers over a generated song, the real main window with its top bar, a
// recording chord strip as the window's central view, and a stand-in for the chord lane that shows the
// editor overlay when editing starts and hides it when editing stops, as the lane does.

#include "ChordEditor.h"

#include <Vendrall/Controllers/EditController.h>
#include <Vendrall/Controllers/SynthController.h>
#include <Vendrall/Features/MainWindow/ViewsTestSupport.h>

#include <string>
#include <vector>

namespace ostrel::Vendrall::Features::MainView::testing
{

namespace MT = MusicTheory;
using ChordEditor::Editor;
using ChordEditor::Overlay;
using ChordEditor::showOverlay;

/** Records the chords the editor asks to sound, and sounds nothing. */
class RecordingSynth : public SynthController
{
public:
    using SynthController::SynthController;

    void playChord (const MT::PitchClass& root, const std::optional<MT::ChordType>& type) override
    {
        log.push_back ("hold " + describe (root, type));
    }
    void playChordBriefly (const MT::PitchClass& root, const std::optional<MT::ChordType>& type) override
    {
        log.push_back ("brief " + describe (root, type));
    }
    void prelistenChordAt (const MT::PitchClass& root, const std::optional<MT::ChordType>& type,
                           double) override
    {
        log.push_back ("prelisten " + describe (root, type));
    }
    void stopPrelisten (bool, bool) override { log.push_back ("stop"); }

    static std::string describe (const MT::PitchClass& root, const std::optional<MT::ChordType>& type)
    {
        return root.getName() + (type.has_value() ? ":" + type->getName() : "");
    }

    std::vector<std::string> log;
};

/** Stands in for the chord strip: the pass-through area, recording the clicks that reach it. */
struct RecordingStrip final : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xffd0d4d8)); }
    void mouseDown (const juce::MouseEvent&) override { ++clicks; }
    int clicks = 0;
};

/** The main window's central view: the strip across it. */
struct CentralView final : juce::Component
{
    CentralView() { addAndMakeVisible (strip); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white); }
    void resized() override { strip.setBounds (0, stripTop, getWidth(), stripHeight); }

    static constexpr int stripTop = 300;
    static constexpr int stripHeight = 44;
    RecordingStrip strip;
};

struct ChordEditorTest : Vendrall::testing::ViewTest, ChordEditController::Listener
{
    EditController& edit = application->addController (std::make_unique<EditController> (*application));
    RecordingSynth& synth = application->addController (std::make_unique<RecordingSynth> (*application));
    ChordEditController& controller =
        application->addController (std::make_unique<ChordEditController> (*application));

    /** The window's place on the screen; its content fills it (no window manager, no frame). */
    static juce::Rectangle<int> windowBounds() { return {60, 40, 1200, 700}; }

    ChordEditorTest()
    {
        makeSong();
        // The pointer is parked where the window will not be, so that it shows no hover states.
        uitest::movePointer ({1910, 1070});
        application->setMainWindow (std::make_unique<Views::MainWindow>());
        bar = std::make_unique<Views::TopBar>();
        window().initialise (*application, bar.get());
        bar->initialise (*application);
        window().setBounds (windowBounds());
        window().setMainContent (&central, false);
        EXPECT_TRUE (uitest::bringToFront (window()));
        controller.addListener (this);
    }

    ~ChordEditorTest() override
    {
        application->closeAllOverlays();
        uitest::pump (20);
        controller.removeListener (this);
        window().setMainContent (nullptr, false);
        // The bar goes before the window, as at shutdown.
        bar = nullptr;
        application->setMainWindow (nullptr);
        uitest::pump (20);
    }

    /** Chords C F C G C at 0, 2, 4, 6, 8 s; sections at 0 (kind 0), 4 (kind 1) and 6 (kind 0); C major. */
    void makeSong()
    {
        auto& analysis = model().file.getAnalysis();
        analysis.key.set (MT::Key (MT::PitchClass::C, MT::KeyType::major));
        model().file.length.set (juce::RelativeTime (10.0));
        const MT::PitchClass roots[] = {MT::PitchClass::C, MT::PitchClass::F, MT::PitchClass::C,
                                        MT::PitchClass::G, MT::PitchClass::C};
        for (int i = 0; i < 5; ++i)
            analysis.chords.addChord (2.0 * i, MT::Chord (roots[i], MT::ChordType::major));
        analysis.sections.addSection (0.0, 0, "Verse");
        analysis.sections.addSection (4.0, 1, "Chorus");
        analysis.sections.addSection (6.0, 0, "Verse");
        model().file.getViewState().zoomBounds.set ({0.0, 10.0});
        model().settings.autoPrelistenWhileChordEditing.set (true);
        application->getUndoManager().clearUndoHistory();
    }

    // As the chord lane: the editor comes with the edit and goes with it.
    void editingStarted() override
    {
        Editor::Anchor anchor;
        if (hasAnchor)
            anchor.getAnchorBounds = [this] { return central.strip.localAreaToGlobal (anchorInStrip); };
        anchor.getPassThroughArea = [this] { return central.strip.getScreenBounds(); };
        token = showOverlay (*application, anchor);
    }
    void editingStopped() override { token.hide(); }

    /**
        Without a window manager the window is made the active one by the test; the server's answer comes
        a little later. Pop-up lists close at once while the application is not the active one, so tests
        that open one wait for it.
    */
    bool waitUntilActive()
    {
        return uitest::pumpUntil ([this]
                                  { return juce::Process::isForegroundProcess() && peer().isFocused(); });
    }

    Views::MainWindow& window() { return *dynamic_cast<Views::MainWindow*> (application->getMainWindow()); }
    juce::ComponentPeer& peer() { return *window().getPeer(); }

    Model::Chords& chords() { return model().file.getAnalysis().chords; }
    Model::Chord& chordAt (int index) { return *chords()[index]; }
    std::vector<std::string> chordTexts()
    {
        std::vector<std::string> texts;
        for (auto* chord : chords())
            texts.push_back (chord->chord.get().toString());
        return texts;
    }

    /** Starts editing the chord with the label at this place of the strip, and waits for the editor. */
    Overlay& openOn (int chordIndex, juce::Rectangle<int> label = {500, 0, 60, 44})
    {
        anchorInStrip = label;
        controller.startEditing (chordAt (chordIndex));
        return waitForOverlay();
    }

    Overlay& openCreating (double time, int x)
    {
        anchorInStrip = {x, 0, 0, CentralView::stripHeight};
        controller.startCreatingChord (MT::Chord (MT::PitchClass::C, MT::ChordType::noChord), time);
        return waitForOverlay();
    }

    /** The overlay the edit just opened; a test that finds none fails here rather than later. */
    Overlay& waitForOverlay()
    {
        const bool shown = uitest::pumpUntil ([this] { return shownOverlay() != nullptr; });
        if (!shown)
            throw std::runtime_error ("no chord editor overlay was shown (token " +
                                      std::string (token.isEmpty() ? "empty" : "set") + ")");
        return *shownOverlay();
    }

    /** The editor overlay over the window now, if any. */
    Overlay* shownOverlay()
    {
        if (auto* content = window().getContentComponent())
            for (auto* child : content->getChildren())
                if (auto* container = dynamic_cast<OverlayPlacer::Container*> (child))
                    if (!container->isClosing())
                        if (auto* overlay = dynamic_cast<Overlay*> (container->getOverlay()))
                            return overlay;
        return nullptr;
    }

    bool overlayGone()
    {
        return uitest::pumpUntil ([this] { return shownOverlay() == nullptr; });
    }

    /** The centre of a component in the peer's coordinates. */
    juce::Point<float> centreOf (juce::Component& c)
    {
        return window().getLocalArea (&c, c.getLocalBounds()).getCentre().toFloat();
    }

    void clickOn (juce::Component& c, juce::ModifierKeys modifiers = {})
    {
        // The peer's clicks do not set the keyboard modifiers; the window system would.
        juce::ModifierKeys::currentModifiers = modifiers;
        uitest::click (peer(), centreOf (c),
                       juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | modifiers.getRawFlags()));
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        uitest::pump (20);
    }

    juce::Rectangle<int> contentScreenBounds() { return window().getContentComponent()->getScreenBounds(); }

    std::unique_ptr<Views::TopBar> bar;
    CentralView central;
    bool hasAnchor = true;
    juce::Rectangle<int> anchorInStrip{500, 0, 60, 44};
    OverlayPlacer::HideToken token;
};

} // namespace ostrel::Vendrall::Features::MainView::testing
