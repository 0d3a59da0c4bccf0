#pragma once

#include <Vendrall/Controllers/ControllerBase.h>
#include <Vendrall/Model/Model.h>
#include <ui/overlays/OverlayPlacer.h>

#include <functional>
#include <memory>

namespace ostrel::Vendrall
{

/**
    Carries out the user's corrections of the song's analysis. This is its frame: registration with the
    application and the document, the reactions that keep the correction mode consistent, and how it comes
    apart. The corrections themselves run on the beat re-analysis job.
*/
class EditController : public ControllerBase, public Application::Listener, public ModelPropertyListener
{
public:
    class BeatReAnalyzer;

    explicit EditController (Application& application);
    /** With a re-analysis job of the caller's (made for the same application). */
    EditController (Application& application, std::unique_ptr<BeatReAnalyzer> analyzer);
    ~EditController() override;

    /** Shows a progress overlay with the title and returns its handle. */
    using ProgressOverlayShower = std::function<OverlayPlacer::HideToken (const juce::String& title)>;
    /** How progress overlays are shown; the overlays are built above the controllers, so the application
        builder installs them. Until then no progress is shown. */
    void setProgressOverlayShower (ProgressOverlayShower shower);

    /** Re-analyses the beat grid for another time signature; the current one changes nothing. */
    void changeTimeSignature (MusicTheory::TimeSignature timeSignature);
    /** Moves the downbeat by a number of places of the beat grid, later when positive. The grid's places
        are eighth notes whatever the time signature: one place in 4/4 is half a quarter. */
    void shiftDownbeat (int beats);
    /** Re-analyses the beat grid from one bar the user drew: its start and its tempo in quarters per minute.
     */
    void correctBeatDetection (double barStart, double tempo);
    /** Goes back to the first detected key, tempo and beat grid, behind a progress overlay. */
    void resetKeyAndTime();
    /** Recalculates the chords for the song key. */
    void recalculateChords();

    /**
        The bar the user draws while correcting the beat grid: playback loops it with one click per beat
        of the song's time signature. An empty range goes back to the loop view's region and the song's
        own clicks. Either way the range becomes the selection ("selectedLoopBounds").
    */
    void setDrawnBar (juce::Range<double> bar);
    /** Ends correcting the beat grid ("isInCorrectionMode"). */
    void leaveCorrectionMode();
    /** Turns note editing in the piano roll on or off ("isInNoteEditMode"). */
    void setNoteEditing (bool on);

    /** A section with the time range it covers. */
    struct SectionRange
    {
        Model::Section* section = nullptr;
        juce::Range<double> range;
    };

    /** The chords sounding within the range: the one sounding at its start (the first chord when none has
        started yet) and every later one that starts at or before its end. An empty range has none. */
    static std::vector<Model::Chord*> findChordsInRange (const Model::Chords& chords,
                                                         juce::Range<double> range);

    /** The last section that starts at or before the time, up to the next later section's start (the last
        one up to the largest float). Before every section: the first, with an empty range; none without
        sections. */
    static SectionRange findSectionAt (const Model::Sections& sections, double time);

    /**
        Gives the new value to the edited chord and, by scope, to other chords equal to its old value: 1 in
        the loop, 2 in the section at the chord, 3 in every section of the same kind, 4 everywhere; any other
        scope changes the edited chord alone. Changes are recorded in the given undo manager.
    */
    void changeChords (Model::Chord& editedChord, const MusicTheory::Chord& newChord, int scope,
                       juce::UndoManager* undoManager);

    /** The one re-analysis job, kept from construction to destruction. */
    BeatReAnalyzer& getBeatReAnalyzer() noexcept { return *beatReAnalyzer; }

    void applicationAboutToQuit() override;
    void propertyChanged (const ModelPropertySpec& spec) override;

private:
    /** Shows a result's error text; true when there was one. */
    bool showError (const juce::String& errorMessage);

    std::unique_ptr<BeatReAnalyzer> beatReAnalyzer;
    ProgressOverlayShower progressOverlayShower;

    JUCE_DECLARE_NON_COPYABLE (EditController)
};

} // namespace ostrel::Vendrall
