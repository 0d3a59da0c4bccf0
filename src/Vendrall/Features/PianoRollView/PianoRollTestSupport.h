#pragma once

// What the piano roll's tests share: hand-made spectrogram frames, and the real main window (with its top
// bar) showing the keyboard beside the spectrogram view as the piano roll lays them out, over a song of
// known frames, with the view-state controller (its processor speed injected) and the spectrogram
// controller that keeps the frequency range inside C1 to C7. Pointer input goes through the window's peer
// with its own event times.

#include "Keyboard.h"
#include "ZoomBoundsSpectrogramView.h"

#include <Vendrall/Controllers/SpectrogramController.h>
#include <Vendrall/Controllers/SynthController.h>
#include <Vendrall/Controllers/ViewStateController.h>
#include <Vendrall/Processors/SpectrumProcessors.h>
#include <Vendrall/Features/MainWindow/ViewsTestSupport.h>

#include <cmath>
#include <memory>
#include <vector>

namespace ostrel::Vendrall::Features::PianoRollView::testing
{

using Frames = Model::Analysis::SpectrogramFrames;
using FrequencyRange = juce::Range<MusicTheory::Frequency>;

struct Peak
{
    double hz;
    float magnitude;
};

/** A frame of the given peaks. */
inline SpectrogramFrame makeFrame (double time, double duration, const std::vector<Peak>& peaks)
{
    const int n = static_cast<int> (peaks.size());
    Vector<float> frequencies (n), magnitudes (n);
    for (int i = 0; i < n; ++i)
    {
        frequencies[i] = static_cast<float> (peaks[static_cast<size_t> (i)].hz);
        magnitudes[i] = peaks[static_cast<size_t> (i)].magnitude;
    }
    return SpectrogramFrame (time, duration, frequencies, magnitudes);
}

inline FrequencyRange hz (double low, double high)
{
    return {MusicTheory::Frequency (low), MusicTheory::Frequency (high)};
}

/** Both ends exactly equal. */
inline bool sameRange (FrequencyRange a, FrequencyRange b)
{
    return a.getStart().getHz() == b.getStart().getHz() && a.getEnd().getHz() == b.getEnd().getHz();
}

inline FrequencyRange wholeRange()
{
    return {SpectrogramController::getLowestFrequency(), SpectrogramController::getHighestFrequency()};
}

/** The frequency of a MIDI note number, A4 at 440 Hz. */
inline MusicTheory::Frequency frequencyOf (int midi)
{
    return MusicTheory::Frequency (440.0 * std::pow (2.0, (midi - 69) / 12.0));
}

/** The beat spacing of the songs the note and gesture tests analyse themselves. */
inline constexpr double beatSeconds = 0.5;

/** The synth controller, with the notes it was asked to sound recorded instead. */
struct RecordingSynth : SynthController
{
    using SynthController::SynthController;
    void playNote (int midiNote) override { played.push_back (midiNote); }
    std::vector<int> played;
};

/** A song's worth of frames: one every 1024 samples at 44.1 kHz, the harmonics of a melody of a note per
    second, each harmonic weaker than the one below. */
inline Frames makeMelodyFrames (double seconds)
{
    constexpr double hop = 1024.0 / 44100.0;
    static constexpr int melody[] = {57, 60, 64, 62, 65, 64, 60, 59};
    Frames frames;
    for (double t = 0.0; t < seconds; t += hop)
    {
        const int note = melody[static_cast<int> (t) % 8];
        const double f0 = 440.0 * std::pow (2.0, (note - 69) / 12.0);
        std::vector<Peak> peaks;
        for (int h = 1; h <= 8; ++h)
            peaks.push_back ({f0 * h, 1.0f / static_cast<float> (h)});
        frames.push_back (makeFrame (t, hop, peaks));
    }
    return frames;
}

/** The keyboard at the left edge and the spectrogram view beside it, as the piano roll places them. */
struct PianoRollStandIn : juce::Component
{
    static constexpr int keyboardWidth = 61;

    explicit PianoRollStandIn (Application& application) : keyboard (application), spectrogram (application)
    {
        addAndMakeVisible (spectrogram);
        addAndMakeVisible (keyboard);
    }

    void resized() override
    {
        keyboard.setBounds (0, 0, keyboardWidth, getHeight());
        spectrogram.setBounds (keyboardWidth, 0, getWidth() - keyboardWidth, getHeight());
    }

    Keyboard keyboard;
    ZoomBoundsSpectrogramView spectrogram;
};

/**
    Stands in for the piano roll's gestures on the spectrogram view: the first movement of a drag picks
    its axis, the drag moves the view's content along it (horizontal: mode 2, vertical: mode 1), and the
    release commits what the view shows: the loop region or the frequency range.
*/
struct GestureStandIn : juce::MouseListener
{
    GestureStandIn (Model::ViewState& viewStateToUse, ZoomBoundsSpectrogramView& viewToUse)
        : viewState (viewStateToUse), view (viewToUse)
    {
        view.addMouseListener (this, true);
    }
    ~GestureStandIn() override { view.removeMouseListener (this); }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        const auto moved = e.getOffsetFromDragStart();
        if (axis == 0 && moved != juce::Point<int>())
        {
            axis = std::abs (moved.x) >= std::abs (moved.y) ? 2 : 1;
            // The gesture is measured from where the button went down.
            move (e.getMouseDownScreenPosition());
        }
        move (e.getScreenPosition());
    }

    void move (juce::Point<int> p)
    {
        using View = TouchGestures::ComponentWithAnimatableDragOffset;
        if (axis == 2)
            view.setDragOffset ({juce::Point<int> (p.x, 0)}, View::moveHorizontally);
        else if (axis == 1)
            view.setDragOffset ({juce::Point<int> (0, p.y)}, View::moveVertically);
    }

    void mouseUp (const juce::MouseEvent&) override
    {
        const int committedAxis = std::exchange (axis, 0);
        if (!view.isDragging())
            return;
        view.resetDragOffset();
        const auto shown = view.getDraggedRanges();
        if (committedAxis == 2)
            viewState.zoomBounds.set (shown.time);
        else
            viewState.spectrogramRange.set (shown.frequency);
    }

    Model::ViewState& viewState;
    ZoomBoundsSpectrogramView& view;
    int axis = 0;
};

struct PianoRollTest : Vendrall::testing::ViewTest
{
    static constexpr double songLength = 60.0;

    PianoRollTest()
    {
        application->addController (std::make_unique<ViewStateController> (
            *application, ViewStateController::Environment{[this] { return cpuMegahertz; }, {}}));
        application->addController (std::make_unique<SpectrogramController> (*application));
        uitest::movePointer ({1910, 1070});
        application->setMainWindow (std::make_unique<Views::MainWindow>());
        window().initialise (*application, &bar);
        bar.initialise (*application);
        EXPECT_TRUE (uitest::bringToFront (window()));
    }

    ~PianoRollTest() override
    {
        gestures = nullptr;
        window().setMainContent (nullptr, false);
        content = nullptr;
        uitest::pump (20);
        application->setMainWindow (nullptr);
        uitest::pump (20);
    }

    Views::MainWindow& window() { return *dynamic_cast<Views::MainWindow*> (application->getMainWindow()); }
    juce::ComponentPeer& peer() { return *window().getPeer(); }
    Model::File& file() { return model().file; }
    Model::ViewState& viewState() { return file().getViewState(); }
    ZoomBoundsSpectrogramView& spectrogram() { return content->spectrogram; }
    Keyboard& keyboard() { return content->keyboard; }

    /** A minute of melody frames, analysed, showing 10 s to 20 s and 100 Hz to 1600 Hz. */
    void loadSong()
    {
        file().getAnalysis().tuningFrequency.set (MusicTheory::Frequency (440.0));
        file().getAnalysis().getSpectrogram() = std::make_shared<Frames> (makeMelodyFrames (songLength));
        file().length.set (juce::RelativeTime (songLength));
        viewState().loopViewContent.set (Model::LoopViewContent::waveform);
        file().setState (Model::File::analysed);
        showRanges ({10.0, 20.0}, hz (100.0, 1600.0));
    }

    /** Commits the ranges and waits until the previews show them: the spectrogram controller copies the
        frequency range at once, the view-state controller glides the loop's preview to a new region. */
    void showRanges (juce::Range<double> time, FrequencyRange frequency)
    {
        viewState().spectrogramRange.set (frequency);
        viewState().spectrogramRangePreview.set (frequency);
        viewState().zoomBounds.set (time);
        EXPECT_TRUE (uitest::pumpUntil ([this] { return previewsEqualRanges(); }));
    }

    /** The piano roll in the window; the spectrogram's gestures only when asked. */
    void showPianoRoll (bool withGestures)
    {
        content = std::make_unique<PianoRollStandIn> (*application);
        window().setMainContent (content.get(), false);
        if (withGestures)
            gestures = std::make_unique<GestureStandIn> (viewState(), spectrogram());
        uitest::pump (50);
    }

    bool previewsEqualRanges()
    {
        const auto& v = viewState();
        return v.zoomBoundsPreview.get() == v.zoomBounds.get() &&
               sameRange (v.spectrogramRangePreview.get(), v.spectrogramRange.get());
    }

    /** A point of a component, in the peer's coordinates. */
    juce::Point<float> at (juce::Component& c, int x, int y)
    {
        return window().getLocalPoint (&c, juce::Point<int> (x, y)).toFloat();
    }

    /** One pointer event through the peer; the X pointer stays where it is, so that the server sends no
        motion events of its own in the middle of a drag. */
    void send (juce::Point<float> position, juce::ModifierKeys modifiers)
    {
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, modifiers,
                                 juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation, eventTimeMs += 10);
    }
    void pressAt (juce::Point<float> position)
    {
        eventTimeMs += 2000; // a new gesture, never a double click
        send (position, {});
        send (position, juce::ModifierKeys::leftButtonModifier);
        uitest::pump (5);
    }
    void dragTo (juce::Point<float> position)
    {
        send (position, juce::ModifierKeys::leftButtonModifier);
        uitest::pump (5);
    }
    void releaseAt (juce::Point<float> position)
    {
        send (position, {});
        uitest::pump (5);
    }

    int cpuMegahertz = 2500;
    juce::int64 eventTimeMs = juce::Time::currentTimeMillis();
    Views::TopBar bar;
    std::unique_ptr<PianoRollStandIn> content;
    std::unique_ptr<GestureStandIn> gestures;
};

using Vendrall::testing::keepScreenshot;

} // namespace ostrel::Vendrall::Features::PianoRollView::testing
