/*
 * Keeps the audio graphs in step with the song document. Model notifications arrive in the
 * "Changed" methods, which pick a matching "update" method; that method reads the current model
 * values afresh and pushes them into the engine or live input processor, so a missed call leaves
 * the processor on old values. A newly analysed song runs these updates together in fileAnalysed.
 * In the other direction, processor callbacks and a timer write the play position, the playing
 * flag and the sounding notes back into the engine state. Teardown depends on order: model
 * listeners go first, then the audio callbacks, then the processors.
 */
#include <Vendrall/Engine/Playback/EngineImpl.h>

#include <Vendrall/Engine/Playback/SongPlayback.h>
#include <Vendrall/Processors/FilePlayerProcessor.h>
#include <Vendrall/Processors/SpectrumProcessors.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace ostrel::Vendrall
{
namespace
{
using Grid = Model::Grid;

// A grid point "at" a time lies up to a millisecond after it, so a loop start that sits a hair
// before its beat still counts from that beat.
constexpr double kPointTolerance = 0.001;
constexpr int kEighthsPerCountInBar = 8; // a count-in bar is eight eighths in every time signature
constexpr int kSixtyFourthsPerEighth = 8;
constexpr int kExtrapolatedBars = 2; // clicks added before the first grid point

// Each grid used here is fetched through this function, so the eighth, bar and sixty-fourth grids
// share all options except their resolution.
const Grid& songGrid (const Model::File& file, Grid::Resolution resolution)
{
    return file.getGrids().getGrid (resolution, Grid::Alignment::none, 0, 1, Grid::TupletMode::straight);
}

// The last point earlier than the time, else 0 (also for an empty grid).
int lastPointBefore (const Grid& grid, double time)
{
    // The scan stops at the first point that is not earlier, so it relies on points in ascending
    // time. The comparison is strict: with points at 0.0, 0.5 and 1.0, time 0.75 gives index 1,
    // but time 0.5 gives index 0. Callers that want a point at the time itself add kPointTolerance
    // first.
    int index = 0;
    for (int i = 0; i < grid.getNumPoints() && grid.getPoint (i).time < time; ++i)
        index = i;
    return index;
}

// Builds a throwaway grid point that has only a position, so that added clicks are classified by
// the same getType rule as real grid points.
int clickType (int positionInSixtyFourths)
{
    Grid::Point point;
    point.position = positionInSixtyFourths;
    return static_cast<int> (point.getType());
}
} // namespace

// Wires up the processors first and the model listeners last, so a notification finds the
// callbacks in place. No document values are pushed here; levels, ranges and clicks reach the
// processors in fileAnalysed or when a single property changes.
Engine::Impl::Impl (Application& app, juce::AudioDeviceManager& devices)
    : application (app), model (app.getModel()), deviceManager (devices), libraryPreviewPlayer (app)
{
    listeners.clear();

    enginePlayer.setProcessor (&engineProcessor);
    deviceManager.addAudioCallback (&enginePlayer);
    // Live input plays only while a song is analysed (see fileAnalysed).
    liveInputPlayer.setProcessor (&liveInputProcessor);
    liveInputProcessor.setPluginEditedCallback (
        [this] { listeners.call ([] (Engine::Listener& l) { l.pluginEdited(); }); });

    // These callbacks capture this, so releaseProcessors clears them before the object goes away.
    engineProcessor.onStop = [this] { onStop(); };
    engineProcessor.onPlayStartChanged = [this] { notifyPlayStartChanged(); };
    engineProcessor.onSoundingNotesChanged = [this] { onSoundingNotesChanged(); };

    auto& file = model.file;
    auto& engineState = file.getEngineState();
    // Each registration here needs its counterpart in unregister, otherwise the model would keep a
    // pointer to a destroyed listener.
    application.addListener (this);
    file.addListener (this);
    engineState.addListener (this);
    engineState.getFocus().addListener (this);
    model.mixer.addListener (this);
    file.getAnalysis().beats.addListener (this);
    model.settings.addListener (this);
    registered = true;
}

// Ends the timer and the notifications before anything is taken apart, so no handler runs against
// half-released processors. After applicationAboutToQuit the listeners are already gone and the
// flag skips their removal.
Engine::Impl::~Impl()
{
    stopTimer();
    liveInputProcessor.setPluginEditedCallback ({});
    if (registered)
        unregister();
    detach();
    releaseProcessors();
}

//==============================================================================
void Engine::Impl::unregister()
{
    auto& file = model.file;
    auto& engineState = file.getEngineState();
    model.settings.removeListener (this);
    file.getAnalysis().beats.removeListener (this);
    model.mixer.removeListener (this);
    engineState.getFocus().removeListener (this);
    engineState.removeListener (this);
    file.removeListener (this);
    application.removeListener (this);
    registered = false;
}

// Must run before releaseProcessors, so that the device no longer calls the players while their
// processors are taken away. Removing a callback that is not registered does nothing in JUCE, so
// this works whether or not a song has been analysed and may run twice.
void Engine::Impl::detach()
{
    deviceManager.removeAudioCallback (&enginePlayer);
    deviceManager.removeAudioCallback (&liveInputPlayer);
}

void Engine::Impl::releaseProcessors()
{
    // The players release what they prepared, under their own locks.
    enginePlayer.setProcessor (nullptr);
    // The editor has to go while the plug-in it belongs to still exists.
    closeEditor();
    liveInputPlayer.setProcessor (nullptr);
    engineProcessor.setReaderFactory (nullptr);
    // Releasing the graph posts a stop; the engine no longer answers for the document.
    engineProcessor.onStop = nullptr;
    engineProcessor.onPlayStartChanged = nullptr;
    engineProcessor.onSoundingNotesChanged = nullptr;
}

// Closes the device while the processors still exist and releases them afterwards. The destructor
// later repeats the release steps.
void Engine::Impl::applicationAboutToQuit()
{
    stopTimer();
    if (registered)
        unregister();
    detach();
    deviceManager.closeAudioDevice();
    releaseProcessors();
}

//==============================================================================
void Engine::Impl::fileResetting()
{
    // Silences the live input and drops the old song's reader factory until fileAnalysed sets both
    // again for the next song.
    deviceManager.removeAudioCallback (&liveInputPlayer);
    engineProcessor.setReaderFactory (nullptr);
}

// Brings the processor fully in line with a new song. The reader factory comes first and the live
// input joins the device last, once its gain, mute, bypass and tempo are set. A new engine
// property that reaches the processor needs a call here as well as in enginePropertyChanged, or it
// would not take effect until its next change.
void Engine::Impl::fileAnalysed()
{
    auto& file = model.file;
    auto& engineState = file.getEngineState();
    engineProcessor.setReaderFactory (file.getAudioFormatReaderFactory());
    engineProcessor.setSynthSequence ({});
    engineProcessor.setMetronomeResolution (static_cast<int> (engineState.metronomeResolution.get()));
    updatePlayRange();
    updateMetronomeClicks();
    updateMetronomeSwitch();
    updateLevels();
    updateSwitches();
    updateTempo();
    // Also sets the pitch factor, which is why updatePitch has no call of its own here.
    updateTuning();
    updateFocusMode();
    updateFocusRanges();
    engineProcessor.setScrubNoteLevel (model.settings.noteLevelWhenScrubbing.get());
    deviceManager.addAudioCallback (&liveInputPlayer);
}

void Engine::Impl::playingChanged (bool shouldPlay)
{
    auto& viewState = model.file.getViewState();
    if (viewState.mainWindowContent.get() == Model::MainWindowContent::libraryView)
    {
        // In the library the flag plays the selected item; the song stays where it is.
        if (shouldPlay)
        {
            if (!libraryPreviewPlayer.play (viewState.getSelectedLibraryItem()))
                application.showErrorMessage (juce::translate ("errorCouldNotOpenFile"));
        }
        else
        {
            // Stops the preview and the song graph, whichever of them was playing.
            libraryPreviewPlayer.stop();
            engineProcessor.setPlaying (false);
        }
        return;
    }

    engineProcessor.setPlaying (shouldPlay);
    if (shouldPlay)
    {
        // Only song playback gets this far when playing starts; a library preview has returned
        // above and does not start the position timer.
        startTimer (timerPeriodMs);
    }
    else
    {
        stopTimer();
        // Without looping the cursor may have run to the song end; it returns into the range.
        if (!model.file.getEngineState().isLooping.get())
            updatePlayRange();
    }
}

void Engine::Impl::scrubbingChanged (bool isScrubbing)
{
    engineProcessor.setScrubbing (isScrubbing);
}

void Engine::Impl::enginePropertyChanged (const ModelPropertySpec& spec)
{
    auto& engineState = model.file.getEngineState();
    // While the view follows playback to the song end, changes of the loop bounds and the start
    // position are held back from the processor, so they do not pull the cursor away from the
    // running playback. Switching looping on or off still applies at once.
    const bool followingPlayToEnd = model.file.getViewState().isAutoScrollingInPlayToEndMode.get();

    if (refersTo (spec, engineState.loopBounds))
    {
        if (!followingPlayToEnd)
            updatePlayRange();
    }
    else if (refersTo (spec, engineState.isLooping))
    {
        updatePlayRange();
    }
    else if (refersTo (spec, engineState.isMetronomeEnabled) || refersTo (spec, engineState.numPrerollBars) ||
             refersTo (spec, engineState.repeatPreroll))
    {
        // The preroll properties share this call with the metronome switch because all three feed
        // computeCountIn.
        updateMetronomeSwitch();
    }
    else if (refersTo (spec, engineState.metronomeResolution))
    {
        engineProcessor.setMetronomeResolution (static_cast<int> (engineState.metronomeResolution.get()));
    }
    else if (refersTo (spec, engineState.tempo))
    {
        updateTempo();
    }
    else if (refersTo (spec, engineState.transpose) || refersTo (spec, engineState.octaveUp))
    {
        updatePitch();
    }
    else if (refersTo (spec, engineState.startPosition))
    {
        if (!followingPlayToEnd)
            moveCursor();
    }
    else if (refersTo (spec, engineState.pauseAfterLoop))
    {
        engineProcessor.setPauseAfterLoop (engineState.pauseAfterLoop.get().inSeconds());
    }
}

// One change can need several updates: the state and the bypass switch affect mode and level, the
// frequency range affects band and level, and the azimuth range affects only the focus ranges.
void Engine::Impl::focusChanged (const ModelPropertySpec& spec)
{
    auto& focus = model.file.getEngineState().getFocus();
    const bool state = refersTo (spec, focus.state);
    const bool bypass = refersTo (spec, focus.isNotBypassed);
    const bool frequencies = refersTo (spec, focus.frequencyRange);

    if (state || bypass)
        updateFocusMode();
    if (frequencies || refersTo (spec, focus.azimuthRange))
        updateFocusRanges();
    // The bypass switch also decides whether the level is compensated.
    if (state || bypass || frequencies)
        updateSongLevel();
}

// The balance weighs every source, so a change of it or of a single gain recomputes all levels
// together.
void Engine::Impl::mixerChanged (const ModelPropertySpec& spec)
{
    auto& mixer = model.mixer;
    if (refersTo (spec, mixer.fileGain) || refersTo (spec, mixer.liveInputGain) ||
        refersTo (spec, mixer.metronomeGain) || refersTo (spec, mixer.synthGain) ||
        refersTo (spec, mixer.chordGain) || refersTo (spec, mixer.balance))
        updateLevels();
    else if (refersTo (spec, mixer.fileEnable) || refersTo (spec, mixer.liveInputEnable) ||
             refersTo (spec, mixer.pluginEnable) || refersTo (spec, mixer.synthEnable) ||
             refersTo (spec, mixer.chordEnable))
        updateSwitches();
}

// The count-in length is measured on the beat grids, so it has to be recomputed along with the
// clicks. The play range stays as it is.
void Engine::Impl::beatsChanged()
{
    updateMetronomeClicks();
    const auto countIn = computeCountIn();
    engineProcessor.setCountIn (countIn.length, countIn.repeat);
}

void Engine::Impl::settingsChanged (const ModelPropertySpec& spec)
{
    auto& settings = model.settings;
    if (refersTo (spec, settings.tuningFrequency))
        updateTuning();
    else if (refersTo (spec, settings.noteLevelWhenScrubbing))
        engineProcessor.setScrubNoteLevel (settings.noteLevelWhenScrubbing.get());
}

//==============================================================================
void Engine::Impl::moveCursor()
{
    // The processor clamps the cursor into the play range and reports a change of the at-start state.
    const double p = model.file.getEngineState().startPosition.get().inSeconds();
    // An unchanged position is not sent again, so the processor is not asked to seek to where it
    // already is.
    if (p != engineProcessor.getCursorPosition())
        engineProcessor.setCursorPosition (p);
}

// Range and count-in go to the processor in one call. For a loop of 10 to 20 s in a 180 s song,
// looping gives 10 to 20 and no looping gives 10 to 180. Taking the larger of song length and
// start keeps the range from being inverted: a start at 185 s gives the empty range 185 to 185.
void Engine::Impl::updatePlayRange()
{
    auto& file = model.file;
    auto& engineState = file.getEngineState();
    const auto loop = engineState.loopBounds.get();
    const bool looping = engineState.isLooping.get();
    const double start = loop.getStart().inSeconds();
    // Without looping playback goes on to the song end.
    const double end = looping ? loop.getEnd().inSeconds() : std::max (file.length.get().inSeconds(), start);
    const auto countIn = computeCountIn();
    // The processor moves the cursor into the range and reports a change of the at-start state.
    engineProcessor.setPlayRange (start, end, looping, countIn.length, countIn.repeat);
}

// Finds the eighth on which the count-in begins and returns its distance to the loop start. With
// the metronome off, no preroll bars, no eighth grid, or a loop that differs from the view, the
// result is length 0 without repeat, meaning no count-in.
Engine::Impl::CountIn Engine::Impl::computeCountIn() const
{
    const auto& file = model.file;
    const auto& engineState = file.getEngineState();
    const bool metronomeOn = engineState.isMetronomeEnabled.get();
    const int bars = engineState.numPrerollBars.get();
    const auto loop = engineState.loopBounds.get();
    // The bounds are compared exactly below, so a view that is off by even a fraction of a
    // millisecond turns the count-in off.
    const auto zoom = file.getViewState().zoomBounds.get();

    // Only a loop that fills the view is counted in.
    if (!metronomeOn || bars <= 0 || loop.getStart().inSeconds() != zoom.getStart() ||
        loop.getEnd().inSeconds() != zoom.getEnd())
        return {};

    const double loopStart = loop.getStart().inSeconds();
    const auto& eighths = songGrid (file, Grid::Resolution::eighth);
    if (eighths.isEmpty())
        return {};

    const double reference = loopStart + kPointTolerance;
    const int i = lastPointBefore (eighths, reference);
    const auto& barLines = songGrid (file, Grid::Resolution::bar);
    const double barLine =
        barLines.isEmpty() ? reference : barLines.getPoint (lastPointBefore (barLines, reference)).time;
    // The nearest eighth is taken because the bar line's time need not match an eighth exactly.
    const int j = eighths.getIndexOfNearestPoint (barLine);
    // A loop start inside a bar uses the started bar as one of the count-in bars. With i = 19 and
    // j = 16, d is 3; for one bar k = 19 + 5 - 8 = 16, so three eighths are counted, and for two
    // bars k = 8, so eleven are. On the bar line, i = j = 16, one bar gives k = 8 and a full eight
    // eighths. A negative d, as when the first bar line lies after the loop start, is treated like
    // 0.
    const int d = i - j; // eighths from the bar line to the loop start

    // Forward to the next bar line, then back the count-in's bars.
    const int k = i + (d > 0 ? kEighthsPerCountInBar - d : 0) - kEighthsPerCountInBar * bars;

    CountIn countIn;
    if (k >= 0)
    {
        // The added tolerance starts the count-in a millisecond ahead of its first grid point, so
        // the click on that point falls inside it.
        countIn.length = loopStart - eighths.getPoint (k).time + kPointTolerance;
    }
    else
    {
        // Before the first grid point the eighths go on at the analysed tempo.
        const double tempo = file.getAnalysis().tempo.get().getBeatsPerMinute();
        // Without a tempo the length stays 0, and the repeat flag below then stays off too.
        if (tempo > 0.0)
        {
            // At 120 beats per minute an eighth lasts 60 / 120 / 2 = 0.25 s. With k = -8 the
            // count-in begins 2 s before the first grid point.
            const double eighth = 60.0 / tempo / 2.0;
            const double firstPoint = eighths.getPoint (0).time;
            countIn.length = loopStart - (firstPoint + k * eighth) + kPointTolerance;
        }
    }
    countIn.repeat = countIn.length != 0.0 && engineState.repeatPreroll.get();
    return countIn;
}

void Engine::Impl::updateMetronomeSwitch()
{
    engineProcessor.setMetronomeEnabled (model.file.getEngineState().isMetronomeEnabled.get());
    const auto countIn = computeCountIn();
    engineProcessor.setCountIn (countIn.length, countIn.repeat);
}

// Builds the whole click list anew: first the extrapolated clicks, then one for each sixty-fourth
// of the song's grid. If the eighth grid is empty or the tempo is 0, the extrapolated part is left
// out and the grid's own clicks are still passed on.
void Engine::Impl::updateMetronomeClicks()
{
    const auto& file = model.file;
    const auto& analysis = file.getAnalysis();
    const auto timeSignature = analysis.timeSignature.get();
    const auto& eighths = songGrid (file, Grid::Resolution::eighth);
    const int eighthsPerBar = timeSignature.getNumEighthNotesPerBar();
    const double tempo = analysis.tempo.get().getBeatsPerMinute();

    std::vector<EngineProcessor::Click> clicks;
    // Two bars of clicks before the first grid point, at the analysed tempo, for a count-in there.
    if (!eighths.isEmpty() && eighthsPerBar >= 1 && tempo > 0.0)
    {
        // In 4/4 a bar has n = 8 * 8 = 64 steps, and at 120 beats per minute each step s lasts 60
        // / 120 / 16 = 0.03125 s. Two bars are then 128 steps, which begin 4 s before the first
        // point and may have negative times.
        const int n = kSixtyFourthsPerEighth * eighthsPerBar;
        const double s = 60.0 / tempo / 16.0;
        const auto& first = eighths.getPoint (0);
        const double t0 = first.time;
        // The first grid point need not sit on a bar line; its position keeps the added clicks in
        // phase with the bars that follow. A point without a position counts as the start of a
        // bar.
        const int p0 = first.position.hasValue() ? first.position.value() : 0;
        const int count = kExtrapolatedBars * n;
        for (int m = 0; m < count; ++m)
        {
            // Wraps the position into 0 to n - 1. The remainder of a negative number is negative
            // in C++, hence the second step: with p0 = 0, count = 128, n = 64 and m = 1, -127 % 64
            // is -63, and adding 64 gives 1.
            const int q = ((p0 - count + m) % n + n) % n;
            clicks.push_back ({t0 - count * s + m * s, clickType (q)});
        }
    }

    // The last added click lies one step before the first eighth, so appending the grid's points
    // keeps the list in time order when both grids start together.
    for (const auto& point : songGrid (file, Grid::Resolution::sixtyfourth).getPoints())
        clicks.push_back ({point.time, static_cast<int> (point.getType())});

    const int accentBase = timeSignature.getDenominator() == 8 ? 3 : 2;
    engineProcessor.setMetronomeClicks (clicks, accentBase);
}

// Uses the same setter as updateMetronomeClicks, which has to run afterwards to restore the song's
// own clicks. For 4/4 over 2.0 to 4.0 s the clicks fall at 2.0, 2.5, 3.0 and 3.5 with types 1, 2,
// 2, 2. The end of the range gets no click, as it belongs to the next bar.
void Engine::Impl::setMetronomeBarClicks (juce::Range<double> range,
                                          const MusicTheory::TimeSignature& timeSignature)
{
    const int base = timeSignature.getDenominator() == 4 ? 2 : 3;
    const int c = timeSignature.getNumerator();
    std::vector<EngineProcessor::Click> clicks;
    for (int i = 0; i < c; ++i)
        clicks.push_back ({range.getStart() + i * range.getLength() / c, i == 0 ? 1 : base});
    engineProcessor.setMetronomeClicks (clicks, base);
}

// At balance 0.25 the weight w is 1, while the song plays at half its gain; at 0.75 w is 0.5 and
// the song plays at full gain. The song's own weight is worked out in updateSongLevel, because
// focus changes need it without the rest.
void Engine::Impl::updateLevels()
{
    const auto& mixer = model.mixer;
    // Balance 0.5 plays every source at its own gain; towards 0 the song fades, towards 1 the others.
    const double w = std::clamp ((1.0 - mixer.balance.get()) * 2.0, 0.0, 1.0);
    engineProcessor.getMetronomeGain() = static_cast<float> (w * mixer.metronomeGain.get());
    engineProcessor.getSynthGain() = static_cast<float> (w * mixer.synthGain.get());
    engineProcessor.getChordGain() = static_cast<float> (w * mixer.chordGain.get());
    liveInputProcessor.getGainParameter() = static_cast<float> (w * mixer.liveInputGain.get());
    updateSongLevel();
}

void Engine::Impl::updateSongLevel()
{
    const auto& file = model.file;
    const auto& mixer = model.mixer;
    auto& focus = model.file.getEngineState().getFocus();
    const double v = std::clamp (mixer.balance.get() * 2.0, 0.0, 1.0);

    // Isolating a narrow band raises the song by the energy the band lacks, up to the spectrum's limit.
    double compensation = 1.0;
    const auto* spectrum = file.getAnalysis().getNormalizationSpectrum();
    if (focus.state.get() != Model::FocusState::disabled && focus.isNotBypassed.get() && spectrum != nullptr)
    {
        // Both edges are held between 0 and half the sample rate, the highest frequency the
        // spectrum can hold: at 44100 Hz an upper edge of 30000 Hz becomes 22050. A range with
        // equal edges has no width to compensate for and keeps the factor 1.
        const auto range = focus.frequencyRange.get();
        const double nyquist = spectrum->getSampleRate() / 2.0;
        const double lo = std::clamp (range.getStart().getHz(), 0.0, nyquist);
        const double hi = std::clamp (range.getEnd().getHz(), 0.0, nyquist);
        if (range.getStart().getHz() != range.getEnd().getHz())
            compensation = spectrum->gainForBand (lo, hi);
    }
    engineProcessor.getSongGain() = static_cast<float> (v * mixer.fileGain.get() * compensation);
}

// The mixer stores "enabled" while most processor switches mean "muted" or "bypassed", hence the
// negations. The chord sequence is the exception and takes the flag as it is.
void Engine::Impl::updateSwitches()
{
    const auto& mixer = model.mixer;
    engineProcessor.getSongMute() = !mixer.fileEnable.get();
    engineProcessor.getSynthMute() = !mixer.synthEnable.get();
    engineProcessor.setChordSequenceEnabled (mixer.chordEnable.get());
    liveInputProcessor.getMuteParameter() = !mixer.liveInputEnable.get();
    liveInputProcessor.setPluginBypassed (!mixer.pluginEnable.get());
}

// The song is stretched by a factor, while the live input receives the tempo itself in beats per
// minute.
void Engine::Impl::updateTempo()
{
    engineProcessor.setStretchFactor (SongPlayback::stretchFactor (model.file));
    liveInputProcessor.getTempoParameter() =
        static_cast<float> (model.file.getEngineState().tempo.get().getBeatsPerMinute());
}

void Engine::Impl::updatePitch()
{
    engineProcessor.setPitchFactor (SongPlayback::pitchFactor (model));
}

// The tuning frequency affects both the synth and the song's pitch factor, so the two are updated
// together and stay in tune with each other.
void Engine::Impl::updateTuning()
{
    engineProcessor.setSynthTuning (model.settings.tuningFrequency.get().getHz());
    updatePitch();
}

// Inversion is a parameter of its own beside the mode, so both have to be set whenever the focus
// state changes.
void Engine::Impl::updateFocusMode()
{
    auto& focus = model.file.getEngineState().getFocus();
    engineProcessor.setFocusMode (SongPlayback::focusMode (focus));
    engineProcessor.getFocus().getInvertParameter() = focus.state.get() == Model::FocusState::enabledInverted;
}

// The band is derived with the file's sample rate, so it has to be recomputed for each new song
// even if the focus itself has not changed.
void Engine::Impl::updateFocusRanges()
{
    auto& focus = model.file.getEngineState().getFocus();
    const auto band = SongPlayback::focusBand (focus, model.file.sampleRate.get());
    auto& processor = engineProcessor.getFocus();
    processor.getFreqLowParameter() = static_cast<float> (band.getStart());
    processor.getFreqHighParameter() = static_cast<float> (band.getEnd());
    const auto azimuth = focus.azimuthRange.get();
    processor.getAzimuthLeftParameter() = static_cast<float> (azimuth.getStart());
    processor.getAzimuthRightParameter() = static_cast<float> (azimuth.getEnd());
}

//==============================================================================
void Engine::Impl::timerCallback()
{
    // Without a play head position the last stored play position stays as it is.
    const auto position = engineProcessor.getFilePlayer().getPosition();
    if (!position)
        return;
    const auto& file = model.file;
    const double length = file.length.get().inSeconds();
    // A position that carries no time is taken as the song end.
    const double p = position->getTimeInSeconds() ? engineProcessor.getHeardPosition() : length;
    const double z = file.getViewState().zoomBounds.get().getStart();
    // The upper limit is never below the view's start, even if the view begins past the song end.
    // With a length of 180 s and a view from 10 s, a position of 8 becomes 10 and 181 becomes 180.
    const double u = std::max (length, z);
    model.file.getEngineState().setPlayPosition (p < z ? z : p > u ? u : p);
}

// Playback that ends by itself clears the playing flag in the document; the command status is then
// refreshed so that buttons and menus tied to commands can show it.
void Engine::Impl::onStop()
{
    model.file.getEngineState().setPlaying (false);
    application.getCommandManager().commandStatusChanged();
}

void Engine::Impl::notifyPlayStartChanged()
{
    listeners.call ([] (Engine::Listener& l) { l.atPlayStartChanged(); });
}

void Engine::Impl::onSoundingNotesChanged()
{
    // Only a bare pointer is passed on, without a size, so this array's length has to match the
    // block that the processor writes and the engine state reads.
    std::array<std::uint8_t, Model::EngineState::noteStatesSize> notes{};
    engineProcessor.getSoundingNotes (notes.data());
    // Stores the block and tells the engine state's listeners (the piano roll).
    model.file.getEngineState().setNoteStates (notes.data());
}

//==============================================================================
juce::String Engine::Impl::loadPlugin (const juce::PluginDescription& description,
                                       juce::AudioPluginFormatManager& formatManager)
{
    // The old plug-in is gone even if the new one fails to load. Listeners hear pluginUnloaded and
    // then pluginLoaded when one replaces another, and only the first on a failure.
    unloadPlugin();
    const auto error = liveInputProcessor.loadPluginInstance (description, formatManager);
    if (error.isEmpty())
        listeners.call ([] (Engine::Listener& l) { l.pluginLoaded(); });
    return error;
}

void Engine::Impl::unloadPlugin()
{
    if (!liveInputProcessor.hasPlugin())
        return;
    // A JUCE editor refers to its processor, so it must be destroyed before the plug-in instance
    // is unloaded.
    closeEditor();
    liveInputProcessor.unloadPlugin();
    listeners.call ([] (Engine::Listener& l) { l.pluginUnloaded(); });
}

// The returned pointer stays owned by pluginEditor; callers must not delete it but use
// deletePluginEditor.
juce::AudioProcessorEditor* Engine::Impl::createPluginEditor()
{
    auto* editor = liveInputProcessor.createEditor();
    // If the processor hands back the editor already held here, nothing may be reset, since that
    // would delete the very object being returned. A different one, or null, replaces it after the
    // old editor is closed.
    if (editor != pluginEditor.get())
    {
        closeEditor();
        pluginEditor.reset (editor);
    }
    return pluginEditor.get();
}

void Engine::Impl::deletePluginEditor()
{
    closeEditor();
}

// The live input processor does the deleting and receives ownership for it. Each path here that
// drops an editor goes through this method.
void Engine::Impl::closeEditor()
{
    liveInputProcessor.deletePluginEditor (std::move (pluginEditor));
}

// Without a plug-in the destination is left untouched.
void Engine::Impl::getPluginState (juce::MemoryBlock& destination)
{
    if (!liveInputProcessor.hasPlugin())
        return;
    // The audio thread skips the live input while the plug-in's state is read.
    liveInputProcessor.suspendProcessing (true);
    liveInputProcessor.getStateInformation (destination);
    liveInputProcessor.suspendProcessing (false);
}

void Engine::Impl::setPluginState (const juce::MemoryBlock& state)
{
    if (!liveInputProcessor.hasPlugin())
        return;
    // As in getPluginState, processing must be resumed on the way out, or the live input would
    // stay silent.
    liveInputProcessor.suspendProcessing (true);
    liveInputProcessor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    liveInputProcessor.suspendProcessing (false);
}

//==============================================================================
void Engine::Impl::addListener (Engine::Listener* listener)
{
    listeners.add (listener);
}

void Engine::Impl::removeListener (Engine::Listener* listener)
{
    listeners.remove (listener);
}

} // namespace ostrel::Vendrall
