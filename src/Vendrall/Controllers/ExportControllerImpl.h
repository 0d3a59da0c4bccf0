#pragma once

#include <Vendrall/Controllers/ExportController.h>
#include <Vendrall/Engine/Playback/EngineImpl.h>
#include <ui/async/CancellationToken.h>

#include <functional>
#include <memory>
#include <optional>

namespace ostrel::Vendrall
{

/**
    The working half of the export controller: the audio-loop export in the background, the MIDI file
    writer and the test for the graphical ChordPro program.

    Message thread, except the export job, which runs on the application's pool and reaches the message
    thread only through posted calls.
*/
class ExportController::Impl
{
public:
    /** Receives the error text, empty when the file was written; on the message thread. */
    using Completion = std::function<void (const juce::String& error)>;
    /** Shows a progress display with the title and a cancel action; returns what hides it (may be empty). */
    using ProgressDisplay =
        std::function<std::function<void()> (const juce::String& title, std::function<void()> cancel)>;
    /** The engine, or null while there is none. */
    using EngineLookup = std::function<Engine::Impl*()>;

    explicit Impl (Application& application);
    /** Cancels a running export and waits for it. */
    ~Impl();

    /**
        Starts rendering the loop into the target in the background and returns at once. A running export
        is cancelled and awaited first. Playback stops, "isLooping" is on while the export runs and gets its
        old value back before the completion is called; then the progress display is hidden.
    */
    void exportAudioLoop (const juce::File& target, Completion onComplete);

    /** Cancels the running export, waits without time-out until it has let go, and makes ready for the next.
     */
    void cancelAndWait();

    /** Whether the configured ChordPro program is the graphical one. */
    bool isWxChordProApp() const;

    /**
        The song's notes (content 0), chords (1) or both (2) over the range shown in the loop view or the
        whole song, as a MIDI file; an error text in plain English, empty on success.
    */
    juce::String writeMidiFile (const juce::File& target, bool shownRangeOnly, int content);

    /** Until one is set no progress is shown; the overlays install theirs. */
    void setProgressDisplay (ProgressDisplay display) { progressDisplay = std::move (display); }
    /** Replaces how the engine is found (tests hand in their own). */
    void setEngineLookup (EngineLookup lookup) { engineLookup = std::move (lookup); }

    /** The source whose tokens the export jobs hold; the progress display's cancel cancels it. */
    CancellationTokenSource& getTokenSource() noexcept { return *tokenSource; }

private:
    /** What the calls posted by a job may still reach; gone with the implementation. */
    struct Shared
    {
        int latestExport = 0;
        /** The "isLooping" value that the running exports will put back; set while one runs. */
        std::optional<bool> loopingToRestore;
    };

    Application& application;
    Model::Model& model;
    std::shared_ptr<CancellationTokenSource> tokenSource = std::make_shared<CancellationTokenSource>();
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    ProgressDisplay progressDisplay;
    EngineLookup engineLookup;

    JUCE_DECLARE_NON_COPYABLE (Impl)
};

} // namespace ostrel::Vendrall
