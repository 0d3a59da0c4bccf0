#pragma once

#include <Vendrall/Controllers/AnimatedRange.h>
#include <Vendrall/Controllers/ControllerBase.h>
#include <Vendrall/Controllers/Countdown.h>
#include <Vendrall/Model/Model.h>

#include <atomic>
#include <functional>
#include <memory>

namespace ostrel::Vendrall
{

/**
    Owns the rules by which the loop region moves and changes size. The loop region is the view state's
    "zoomBounds"; its length follows "zoomStepSize" (1 a section, 2 four bars, 3 a bar, 4 a beat) and every
    move snaps to the song's beat, bar or section grid. Every new region goes through clampRangeToSong.

    Besides, it glides the region's preview ("zoomBoundsPreview") from the range on screen towards each new
    region (an analysed song's first region is shown at once, without a glide), follows the play
    position when playback leaves the region, keeps the engine's loop and start position in step with the
    selection, remembers a temporary zoom into one bar, and carries out the main window's reactions to a
    few view-state changes through MainViewHooks.

    Message thread only.
*/
class ViewStateController : public ControllerBase,
                            public ModelPropertyListener,
                            public Model::File::Listener,
                            public Model::EngineState::Listener
{
public:
    using Range = juce::Range<double>;

    /** What the main window and the main view do for this controller; they install themselves once they
        exist. Until then these reactions do nothing. */
    class MainViewHooks
    {
    public:
        virtual ~MainViewHooks() = default;
        /** Opens the main window's main menu. */
        virtual void showMainMenu() = 0;
        /** Shows the project sidebar (the main view shows it only for an analysed song). */
        virtual void showProjectSidebar() = 0;
        /** Replaces the loop view's content; null removes it. */
        virtual void setLoopViewContent (juce::Component* content) = 0;
    };

    /**
        What the controller needs of playback: the transport controller's start position and the engine
        handle's play position. The controller uses the application's own (ApplicationPlayback) unless
        another is set; with none set a start position goes only into the document ("startPosition") and
        playback is not moved.
    */
    class Playback
    {
    public:
        virtual ~Playback() = default;
        /** Sets "startPosition", snapped to a beat when asked, and moves playback as looping and the
            settings say. */
        virtual void setStartPosition (double seconds, bool snapToBeat) = 0;
        /** Moves the running playback there. */
        virtual void setPlayPosition (double seconds) = 0;
    };

    /** The application's playback: its transport controller, found when asked (while there is none only
        "startPosition" is set), and its engine handle. */
    class ApplicationPlayback final : public Playback
    {
    public:
        explicit ApplicationPlayback (Application& applicationToUse) : application (applicationToUse) {}
        void setStartPosition (double seconds, bool snapToBeat) override;
        void setPlayPosition (double seconds) override;

    private:
        Application& application;
    };

    /** Where the controller reads the processor speed, and the preview's animation and flag their clock.
        Empty members use the framework's readings. */
    struct Environment
    {
        std::function<int()> cpuSpeedMegahertz;
        AnimatedRange::Clock clock;
    };

    /** Ways of moving the region (computeMovedLoopBounds): scroll it as a whole (edge 0 backwards, 1
        forwards), or reduce or expand it at its start (edge 0) or its end (edge 1). The commands
        "cmdScrollLeftName", "cmdScrollRightName", "cmdReduceLoopLengthLeftName",
        "cmdReduceLoopLengthRightName", "cmdExpandLoopLengthLeftName" and "cmdExpandLoopLengthRightName"
        are (scroll, 0), (scroll, 1), (reduce, 0), (reduce, 1), (expand, 0) and (expand, 1). */
    enum MoveMode
    {
        scroll = 0,
        reduce = 1,
        expand = 2
    };

    explicit ViewStateController (Application& application, Environment environment = {});
    ~ViewStateController() override;

    void setMainViewHooks (MainViewHooks* hooks) noexcept { mainView = hooks; }
    /** Replaces the application's playback; null disconnects playback. */
    void setPlayback (Playback* playbackToUse) noexcept { playback = playbackToUse; }
    /** The connected playback; null when disconnected. */
    Playback* getPlayback() const noexcept { return playback; }

    /** One step of the given size around the range's start (following the play position when asked,
        while playing and not in beat steps); step size 0 gives (0, 0). */
    Range getLoopBoundsForStepSize (Range range, int stepSize, bool followPlayPosition) const;
    /** The same around the current region. */
    Range getLoopBoundsForStepSize (int stepSize, bool followPlayPosition) const;

    /** Resizes the region to one step of the current size, keeping the anchor (unless 0) at its relative
        place in the region. */
    void applyStepSizeToLoopLength (bool followPlayPosition, double anchor);

    /**
        Moves the region so that it contains the time. With snapToStepGrid the region keeps its length in
        beats and starts on a point of `grid` (the beat grid when null), and with onlyIfOutside nothing
        happens while the step interval of the region already contains the time. Without it the region
        becomes the step interval (of the cached step grid) that contains the time. Step size 0: the
        current one.
    */
    void moveLoopToTime (double time, bool snapToStepGrid, bool onlyIfOutside,
                         const Model::Grid* grid = nullptr, int stepSize = 0);

    /** Moves both ends by delta, within the song and snapped to beats (dragging the region). */
    void shiftLoopBounds (double delta);

    /** The region that a move would give; the current region when there is nothing to move (no analysed
        song, an unknown mode, a reduce that would leave nothing). */
    Range computeMovedLoopBounds (int mode, int edge) const;
    /** Applies the move; without looping and while playing, playback jumps to the new start. */
    void moveLoopBounds (int mode, int edge);
    /** Whether the move gives a region that is not empty and differs from the current one. */
    bool canMoveLoopBounds (int mode, int edge) const;

    /** Step size +1 (at most 4) or -1 (at least 1); with apply the region takes the new size, keeping the
        anchor in place. At the limit nothing changes and nothing is applied. */
    void increaseZoomStepSize (bool apply, double anchor);
    void decreaseZoomStepSize (bool apply, double anchor);
    /** Sets "zoomStepSize" as it is (1 a section, 2 four bars, 3 a bar, 4 a beat); the region keeps its
        size. */
    void setStepSize (int stepSize);

    // Touch gestures of the loop view.
    void refineStepAtTime (double time);
    void coarsenStepAtTime (double time);
    /** Start and end to their nearest bar lines (the end never before the start's). */
    void snapLoopToBars();
    /** Zooms into the bar at the time, or back out of a bar zoom. */
    void toggleBarZoomAtTime (double time);
    void restoreZoomBeforeBarZoom();

    /** Clamps the range to the song (in place) and makes it the loop region. */
    void clampRangeToSong (Range& range);

    void setSelectedLoopBounds (const Optional<juce::Range<juce::RelativeTime>>& selection);
    /** Sets "startPosition" and collapses the selection onto it. */
    void setStartPosition (double time);
    /** The processor speed in MHz from the environment's source, else the framework's reading; 0 where
        neither knows it (virtual machines). Views that pace their previews by it read it here. */
    int getCpuSpeedMegahertz() const;

    /** Shows the region's preview for the given time; each call restarts it. */
    void showZoomBoundsPreview (int milliseconds);
    /** Shows the region's preview until the next showZoomBoundsPreview (a running countdown is dropped). */
    void holdZoomBoundsPreview();
    /** Hides the preview once its time has passed on the clock; a timer calls it, tests may call it
        directly. */
    void tickZoomBoundsPreview() { previewCountdown.tick(); }
    /** Back to the page shown before the preferences. */
    void restoreMainWindowContent();
    /** Shows that page of the main window ("mainWindowContent"). */
    void showMainWindowContent (Model::MainWindowContent content);

    // The view's switches, as the main view's commands flip them.
    void toggleMainMenu();
    void toggleProjectSidebar();
    /** Shows the project sidebar, then flips its edit page. */
    void toggleProjectSidebarEditPage();
    void toggleFullscreen();
    void togglePluginWindow();
    /** The waveform, unless it is shown; then the piano roll. */
    void switchLoopViewContent();
    void hideProjectSidebar();
    void showMixerMenu();
    /** Outside the undo history: a menu's closing is no step of the user's to undo. */
    void hideMixerMenu();
    /** Each closes what it names once the user is done with it (an entry chosen, the window closed). */
    void hideMainMenu();
    void hideExportMenu();
    void hidePluginWindow();
    /** Shows that content in the loop view ("loopViewContent"). */
    void showLoopViewContent (Model::LoopViewContent content);
    /** Switches the help ("helpMode"); the help feature follows. */
    void setHelpMode (Model::HelpMode mode);
    /** Flips the help between its overview and its detailed level ("isInDetailedHelpMode"). */
    void toggleDetailedHelp();
    /** What the temporary loop's pause callout offers next time: its length in seconds and whether it is
        on ("pauseAfterLoop", "isPauseAfterLoopEnabled" of the view state). */
    void rememberPauseAfterLoop (double seconds, bool enabled);
    /** Installs the "colourTheme" colours into the default look-and-feel and repaints the main window. */
    void applyColourTheme();

    void propertyChanged (const ModelPropertySpec& spec) override;
    void fileAnalysed() override;
    void playPositionChanged (double seconds) override;

protected:
    /** The step size before the bar zoom. */
    int savedZoomStepSize = 0;
    /** The region before the bar zoom; empty when nothing is saved. */
    Range savedZoomBounds;
    /** The region right after the bar zoom. */
    Range barZoomBounds;
    /** Drives "zoomBoundsPreview". */
    AnimatedRange previewAnimation;
    /** Set from an analysis's end until the message that ended it is over. */
    bool firstRegionOfAnalysis = false;
    /** Ends "isZoomBoundsPreviewShowing". */
    Countdown previewCountdown;
    void rememberMainWindowContent (Model::MainWindowContent content);

    /** The last page of the main window other than the preferences: the main view or the library. */
    int lastMainWindowContent = static_cast<int> (Model::MainWindowContent::mainView);

private:
    int getStepSize() const;
    Range getZoomBounds() const;
    double getSongLength() const;
    /** Whether the region is exactly one section (only with a section controller). */
    bool isLoopOneSection() const;

    Model::Grid calculateGrid (const Model::Grid::Specification& specification) const;
    Model::Grid calculateStepGrid (int stepSize, int alignment, int includesStart) const;
    Model::Grid calculateBeatGrid() const;
    const Model::Grid& getCachedGrid (Model::Grid::Resolution resolution, int includesStart) const;

    Range computeResizedLoopBounds (int mode, int edge) const;
    Range computeScrolledLoopBounds (bool forwards) const;

    /** Through the connected playback, else into the document only. */
    void setTransportStartPosition (double seconds);

    std::function<int()> cpuSpeedSource;
    MainViewHooks* mainView = nullptr;
    ApplicationPlayback applicationPlayback{*application};
    Playback* playback = &applicationPlayback;
    // Posted calls run only while the controller lives.
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);

    JUCE_DECLARE_NON_COPYABLE (ViewStateController)
};

} // namespace ostrel::Vendrall
