/*
 * Builds the main view's commands from a table of rows and adds them to a command target in table
 * order. A row pairs an action with optional enabled and ticked rules; small factories build most
 * of these as closures that look up a controller or model value when they run, so they follow the
 * current state. makeCommand then turns a row into one of two command kinds, depending on how it
 * finds its texts. The two scroll commands also pass through one shared ScrollThrottle. The
 * application and the throttle are captured by reference, so both must outlive the commands.
 */
#include "Commands.h"

#include "CommandTable.h"
#include "FileCommands.h"

#include <Vendrall/Application/Application.h>
#include <Vendrall/Application/CommandUtils.h>
#include <Vendrall/Controllers/BookmarkController.h>
#include <Vendrall/Controllers/EngineStateController.h>
#include <Vendrall/Controllers/ViewStateController.h>
#include <Vendrall/Model/Model.h>
#include <Vendrall/Overlays/ExportLeadSheetOverlay.h>

#include <cmath>

namespace ostrel::Vendrall::Features::MainView
{
namespace CommandTable
{
// The row is taken by value, so its parts can be moved into the command while the caller's const
// table stays intact.
std::unique_ptr<CommandBase> makeCommand (Application& app, Row row)
{
    // The juce::String around the name makes + join text; two plain C strings could not be added.
    const juce::String nameKey =
        row.nameKey != nullptr ? row.nameKey : "cmd" + juce::String (row.name) + "Name";
    // The two keys are chosen independently. The ToggleLiveInputEnablement row gives a name key
    // but no description key, so its description is still derived as
    // "cmdToggleLiveInputEnablementDescription".
    const juce::String descriptionKey =
        row.descriptionKey != nullptr ? row.descriptionKey : "cmd" + juce::String (row.name) + "Description";
    if (row.texts == Texts::fixed)
    {
        // The create call below is given no rules, so a rule on a fixed row would be dropped. The
        // assertion reports that in debug builds only.
        jassert (!row.enabled && !row.ticked);
        // This command kind takes a callable without arguments, so the application is bound here
        // by reference.
        return StdFunctionCommand::create (row.id, nameKey, descriptionKey, row.category, row.keys,
                                           [&app, perform = std::move (row.perform)] { perform (app); });
    }
    // The callback outlives the row, so it holds its own copies, with the category turned into a
    // string that owns its text. The row's action is left out because the command receives it
    // separately.
    auto info = [nameKey, descriptionKey, category = juce::String (row.category), keys = row.keys,
                 enabled = row.enabled, ticked = row.ticked] (Application& a, juce::ApplicationCommandInfo& i)
    {
        // setInfo overwrites the flags with 0, so it has to come before setTicked and setActive,
        // which change single bits of them.
        i.setInfo (juce::translate (nameKey), juce::translate (descriptionKey), juce::translate (category),
                   0);
        for (const auto& [code, modifiers] : keys)
            i.addDefaultKeypress (code, juce::ModifierKeys (modifiers));
        // Calling an empty std::function throws, so both rules are tested before use. A missing
        // ticked rule yields false here, a missing enabled rule yields true on the next line.
        i.setTicked (ticked && ticked (a));
        i.setActive (!enabled || enabled (a));
    };
    // The action can be moved out now because nothing reads the row afterwards.
    return std::make_unique<CommandUtils::AppCommand> (row.id, app, std::move (info),
                                                       std::move (row.perform));
}

} // namespace CommandTable

namespace
{
using namespace CommandTable;

// Modifiers fill the second half of a key pair, where 0 means that none is held. makeCommand turns
// the number back into juce::ModifierKeys.
constexpr int shift = juce::ModifierKeys::shiftModifier;
constexpr int ctrl = juce::ModifierKeys::ctrlModifier;
constexpr int alt = juce::ModifierKeys::altModifier;
// A key code for the first half of a pair, unlike the three modifiers above.
constexpr int space = ' ';

/** Two loops closer than this (summed over both ends) count as the same loop. */
constexpr double sameLoopToleranceSeconds = 0.1;

// The categories are text keys, not display texts. Looked-up rows translate them on each request;
// fixed rows hand them to StdFunctionCommand as they are.
constexpr auto application = "cmdCategoryApplication";
constexpr auto view = "cmdCategoryView";
constexpr auto navigation = "cmdCategoryNavigation";
constexpr auto playback = "cmdCategoryPlayback";
constexpr auto exporting = "cmdCategoryExport";

// Returns a reference into the model, so callers read the live song state rather than a copy.
Model::File& song (Application& app)
{
    return app.getModel().file;
}

// Has the signature of a Rule, so rows can name it directly as their enabled rule.
bool isAnalysed (Application& app)
{
    return song (app).isAnalysed();
}

/** The controller's answer; false while there is no such controller. */
template <typename Controller> Rule ask (std::function<bool (Controller&)> question)
{
    return [question = std::move (question)] (Application& app)
    {
        // The controller is looked up on each call and not stored, so a rule made before the
        // controller exists starts to answer once it does.
        auto* controller = app.getController<Controller>();
        return controller != nullptr && question (*controller);
    };
}

/** Has the controller act; nothing while there is no such controller. */
template <typename Controller> Action tell (std::function<void (Controller&)> action)
{
    // The counterpart of ask for actions. A command without an enabled rule can therefore be
    // invoked with no controller present and simply has no effect.
    return [action = std::move (action)] (Application& app)
    {
        if (auto* controller = app.getController<Controller>())
            action (*controller);
    };
}

// Shorthand for EngineStateController methods that take no arguments and return void; others need
// tell with a lambda, as togglePlayback does for its flag.
Action tellTransport (void (EngineStateController::*operation)())
{
    return tell<EngineStateController> ([operation] (EngineStateController& c) { (c.*operation)(); });
}

Action tellView (void (ViewStateController::*operation)())
{
    return tell<ViewStateController> ([operation] (ViewStateController& c) { (c.*operation)(); });
}

Rule viewFlag (ModelProperty<bool> Model::ViewState::*flag)
{
    // The parentheses around the member access are needed because .get() binds more tightly than
    // .* does.
    return [flag] (Application& app) { return (song (app).getViewState().*flag).get(); };
}

// Playback is possible for an analysed song, or in the library view when the selected item has at
// least one original URL. With no analysed song, the main view leaves the command disabled even if
// a library item is selected.
bool playPauseEnabled (Application& app)
{
    const auto& viewState = song (app).getViewState();
    return isAnalysed (app) || (viewState.mainWindowContent.get() == Model::MainWindowContent::libraryView &&
                                !viewState.getSelectedLibraryItem().originalURLs.isEmpty());
}

// Works out the loop the step size would give and compares it with the current one. A change from
// 10.0–14.0 to 10.04–14.04 sums to 0.08 and counts as no change; 10.0–14.0 to 10.0–18.0 sums to
// 4.0 and enables the command.
bool stepSizeWouldChangeLoop (Application& app)
{
    auto* controller = app.getController<ViewStateController>();
    if (controller == nullptr)
        return false;
    const auto& viewState = song (app).getViewState();
    const auto current = viewState.zoomBounds.get();
    // Uses the same follow setting as applyStepSize, so that the rule judges the loop the action
    // would aim for.
    const auto applied =
        controller->getLoopBoundsForStepSize (current, static_cast<int> (viewState.zoomStepSize.get()),
                                              app.getModel().settings.followPlayCursorOnStepSizeChange.get());
    // Absolute values keep opposite shifts of the two ends from cancelling out, as when a loop
    // grows equally on both sides.
    return std::abs (applied.getStart() - current.getStart()) +
               std::abs (applied.getEnd() - current.getEnd()) >
           sameLoopToleranceSeconds;
}

/** Moving the loop one way (ViewStateController::MoveMode) at one edge, and whether that changes it. */
Rule canMove (int mode, int edge)
{
    return ask<ViewStateController> ([mode, edge] (ViewStateController& c)
                                     { return c.canMoveLoopBounds (mode, edge); });
}

// A row should give the same mode and edge to move and canMove, or its enabled state would
// describe a different move. The table passes edge 0 for left and 1 for right.
Action move (int mode, int edge)
{
    return tell<ViewStateController> ([mode, edge] (ViewStateController& c)
                                      { c.moveLoopBounds (mode, edge); });
}

/** The speed buttons' share of the song's detected tempo. */
constexpr double quarterSpeed = 0.25, halfSpeed = 0.5, threeQuarterSpeed = 0.75, originalSpeed = 1.0;

Action setSpeed (double factor)
{
    return tell<EngineStateController> ([factor] (EngineStateController& c) { c.setTempoFactor (factor); });
}

// Ticks a speed command; it needs the same factor as the row's setSpeed.
Rule atSpeed (double factor)
{
    return ask<EngineStateController> ([factor] (EngineStateController& c)
                                       { return c.isTempoFactor (factor); });
}

// The amount is relative and signed: 5.0 raises the tempo and -5.0 lowers it.
Action changeTempo (double beatsPerMinute)
{
    return tell<EngineStateController> ([beatsPerMinute] (EngineStateController& c)
                                        { c.changeTempoByBeatsPerMinute (beatsPerMinute); });
}

/** Export scopes and kinds of exportMidiWithFileChooser. */
constexpr int wholeSong = 0, loopOnly = 1, notes = 0, chords = 1;

// Scope and kind are both plain ints with overlapping values, so swapped arguments still compile:
// (loopOnly, notes) is (1, 0), while the reverse, (0, 1), means the chords of the whole song.
Action exportMidi (int scope, int kind)
{
    return [scope, kind] (Application& a) { exportMidiWithFileChooser (a, scope, kind); };
}

// The overlay takes a bool, so the scope is reduced to whether it is the loop.
Action exportLeadSheet (int scope)
{
    return [scope] (Application& a) { ExportLeadSheetOverlay::show (a, scope == loopOnly); };
}

void applyStepSize (Application& app)
{
    const bool follow = app.getModel().settings.followPlayCursorOnStepSizeChange.get();
    // tell returns an Action, which is run at once with the application. This reuses its check for
    // a missing controller.
    tell<ViewStateController> ([follow] (ViewStateController& c)
                               { c.applyStepSizeToLoopLength (follow, 0.0); }) (app);
}

// Ticks both play commands, so the tick shows that playback runs, not which of the two started it.
bool playing (Application& app)
{
    return song (app).getEngineState().isPlaying();
}

// Stricter than playPauseEnabled: a library selection does not help, and correction mode disables
// it.
bool playAlternateEnabled (Application& app)
{
    return isAnalysed (app) && !song (app).getEditState().isInCorrectionMode.get();
}

bool metronomeOn (Application& app)
{
    return song (app).getEngineState().isMetronomeEnabled.get();
}

bool octaveUpOn (Application& app)
{
    return song (app).getEngineState().octaveUp.get();
}

// The mixer's switch: the mixer has no controller of its own.
bool liveInputOn (Application& app)
{
    return app.getModel().mixer.liveInputEnable.get();
}

void toggleLiveInput (Application& app)
{
    // Taken by reference so that the set below reaches the mixer's own property.
    auto& enabled = app.getModel().mixer.liveInputEnable;
    enabled.set (!enabled.get());
}
} // namespace

ScrollThrottle::ScrollThrottle (Counter counterToUse) : counter (std::move (counterToUse))
{
    // Without a supplied counter, JUCE's millisecond clock is used, cut to whole milliseconds. A
    // supplied counter must use milliseconds too, since its values are compared with
    // repeatIntervalMs.
    if (!counter)
        counter = [] { return static_cast<std::int64_t> (juce::Time::getMillisecondCounterHiRes()); };
}

// Returns whether a scroll may happen now, and records the time if so. Call it just once per
// attempt, because a granted call starts a new waiting period.
bool ScrollThrottle::tryScroll()
{
    const auto now = counter();
    // The limit itself is still refused: after a scroll at 1000, the next is granted from 1000 +
    // repeatIntervalMs + 1. With no earlier scroll stored, the call is granted.
    if (lastScrollTime.has_value() && now <= *lastScrollTime + repeatIntervalMs)
        return false;
    // Refused attempts leave the stored time alone, so a held key keeps scrolling at a steady pace
    // instead of pushing the next scroll back with each repeat.
    lastScrollTime = now;
    return true;
}

void addMainViewCommands (CommandTarget& target, Application& app, ScrollThrottle& scrollThrottle)
{
    using V = ViewStateController;
    using E = EngineStateController;
    const auto fixed = Texts::fixed;
    // Wraps an action so that it runs only when the throttle grants it; a refused attempt is
    // dropped, not queued. Left and right share the throttle, so a scroll one way also delays the
    // next one the other way.
    const auto throttled = [&scrollThrottle] (Action action)
    {
        return [&scrollThrottle, action = std::move (action)] (Application& a)
        {
            if (scrollThrottle.tryScroll())
                action (a);
        };
    };

    // One row per command, in the fixed order: id, name, category, default keys, action, enabled rule
    // (empty: always), ticked rule (empty: never), then how it finds its texts and any keys of its own.
    // clang-format off
    const Row rows[]{
        // "Restart" has no entry in the language tables and shows as it is.
        {restart, "Restart", application, {{'r', ctrl}}, [] (Application& a) { a.restart(); }, {}, {},
         fixed, "Restart", "Restart"},
        {showMainView, "ShowMainView", application, {{'t', ctrl}},
         tell<V> ([] (V& c) { c.showMainWindowContent (Model::MainWindowContent::mainView); }), {}, {},
         fixed},
        {openFileFromDiskCommand, "OpenFileFromDisk", application, {{'o', ctrl}}, openFileFromDisk, {}, {},
         fixed},

        {toggleMainMenu, "ToggleMainMenu", view, {{'f', alt}}, tellView (&V::toggleMainMenu)},
        {toggleProjectSidebar, "ToggleProjectSidebar", view, {{'b', ctrl}},
         tellView (&V::toggleProjectSidebar), isAnalysed},
        {toggleProjectEditSidebar, "ToggleProjectEditSidebar", view, {{'e', alt}},
         tellView (&V::toggleProjectSidebarEditPage), isAnalysed},
        {toggleFullscreen, "ToggleFullscreen", view, {{juce::KeyPress::F11Key, 0}},
         tellView (&V::toggleFullscreen), {}, viewFlag (&Model::ViewState::isInFullscreenMode)},
        {toggleShowHidePluginWindow, "ToggleShowHidePluginWindow", view, {},
         tellView (&V::togglePluginWindow), {}, viewFlag (&Model::ViewState::isPluginWindowShown),
         Texts::lookedUp, "cmdToggleShowHidePluginWindow", "cmdToggleShowHidePluginWindowhDescription"},

        {toggleBookmark, "ToggleBookmark", navigation, {{'d', ctrl}},
         tell<BookmarkController> ([] (BookmarkController& c) { c.addBookmark(); }), isAnalysed,
         ask<BookmarkController> ([] (BookmarkController& c)
                                  { return c.findBookmarkMatchingLoop() != nullptr; })},
        {applyStepSizeToLoopLength, "ApplyStepSizeToLoopLength", navigation, {{'#', 0}, {'\'', 0}},
         applyStepSize, stepSizeWouldChangeLoop},
        // A larger step is a smaller value: 1 is a section, 4 a beat.
        {increaseZoomStepSize, "IncreaseZoomStepSize", navigation,
         {{juce::KeyPress::upKey, shift}, {'w', shift}},
         tell<V> ([] (V& c) { c.decreaseZoomStepSize (false, 0.0); }), {}, {}, fixed},
        {increaseAndApplyZoomStepSize, "IncreaseAndApplyZoomStepSize", navigation,
         {{juce::KeyPress::upKey, 0}, {'w', 0}},
         tell<V> ([] (V& c) { c.decreaseZoomStepSize (true, 0.0); }), {}, {}, fixed},
        {decreaseZoomStepSize, "DecreaseZoomStepSize", navigation,
         {{juce::KeyPress::downKey, shift}, {'s', shift}},
         tell<V> ([] (V& c) { c.increaseZoomStepSize (false, 0.0); }), {}, {}, fixed},
        {decreaseAndApplyZoomStepSize, "DecreaseAndApplyZoomStepSize", navigation,
         {{juce::KeyPress::downKey, 0}, {'s', 0}},
         tell<V> ([] (V& c) { c.increaseZoomStepSize (true, 0.0); }), {}, {}, fixed},
        {reduceLoopLengthLeft, "ReduceLoopLengthLeft", navigation, {{'e', shift}, {'m', 0}},
         move (V::reduce, 0), canMove (V::reduce, 0)},
        {reduceLoopLengthRight, "ReduceLoopLengthRight", navigation, {{'q', 0}, {',', 0}},
         move (V::reduce, 1), canMove (V::reduce, 1)},
        {expandLoopLengthLeft, "ExpandLoopLengthLeft", navigation, {{'q', shift}, {'n', 0}},
         move (V::expand, 0), canMove (V::expand, 0)},
        {expandLoopLengthRight, "ExpandLoopLengthRight", navigation, {{'e', 0}, {'.', 0}},
         move (V::expand, 1), canMove (V::expand, 1)},
        {scrollLeft, "ScrollLeft", navigation, {{juce::KeyPress::leftKey, 0}, {'a', 0}},
         throttled (move (V::scroll, 0)), canMove (V::scroll, 0)},
        {scrollRight, "ScrollRight", navigation, {{juce::KeyPress::rightKey, 0}, {'d', 0}},
         throttled (move (V::scroll, 1)), canMove (V::scroll, 1)},

        {playPause, "PlayPause", playback, {{space, 0}},
         tell<E> ([] (E& c) { c.togglePlayback (false); }), playPauseEnabled, playing},
        {playAlternate, "PlayAlternate", playback, {{space, shift}},
         tell<E> ([] (E& c) { c.togglePlayback (true); }), playAlternateEnabled, playing},
        {toggleMetronome, "ToggleMetronome", playback, {{'c', 0}},
         tellTransport (&E::toggleMetronome), isAnalysed, metronomeOn},
        {increaseTempo1Bpm, "IncreaseTempo1Bpm", playback, {}, changeTempo (1.0), {}, {}, fixed},
        {increaseTempo5Bpm, "IncreaseTempo5Bpm", playback, {{'l', 0}, {'+', 0}}, changeTempo (5.0), {}, {},
         fixed},
        {decreaseTempo1Bpm, "DecreaseTempo1Bpm", playback, {}, changeTempo (-1.0), {}, {}, fixed},
        {decreaseTempo5Bpm, "DecreaseTempo5Bpm", playback, {{'k', 0}, {'-', 0}}, changeTempo (-5.0), {}, {},
         fixed},
        {setQuarterSpeed, "SetQuarterSpeed", playback, {{'1', 0}},
         setSpeed (quarterSpeed), isAnalysed, atSpeed (quarterSpeed)},
        {setHalfSpeed, "SetHalfSpeed", playback, {{'2', 0}},
         setSpeed (halfSpeed), isAnalysed, atSpeed (halfSpeed)},
        {setThreeQuarterSpeed, "SetThreeQuarterSpeed", playback, {{'3', 0}},
         setSpeed (threeQuarterSpeed), isAnalysed, atSpeed (threeQuarterSpeed)},
        {setOriginalSpeed, "SetOriginalSpeed", playback, {{'4', 0}},
         setSpeed (originalSpeed), isAnalysed, atSpeed (originalSpeed)},
        {toggleLiveInputEnablement, "ToggleLiveInputEnablement", playback, {},
         toggleLiveInput, {}, liveInputOn, Texts::lookedUp, "cmdToggleLiveInputEnablement"},

        {switchLoopViewContent, "SwitchLoopViewContent", view, {{juce::KeyPress::tabKey, ctrl}},
         tellView (&V::switchLoopViewContent), isAnalysed},

        {exportProjectCommand, "ExportProject", exporting, {}, exportProject, isAnalysed},
        {exportLoopCommand, "ExportLoop", exporting, {}, exportLoop, isAnalysed},
        {exportSongNotesToMidiFile, "ExportSongNotesToMidiFile", exporting, {},
         exportMidi (wholeSong, notes), isAnalysed},
        {exportLoopNotesToMidiFile, "ExportLoopNotesToMidiFile", exporting, {},
         exportMidi (loopOnly, notes), isAnalysed},
        {exportLoopNotesToMidiFileAndOpen, "ExportLoopNotesToMidiFileAndOpen", exporting, {},
         exportLoopNotesAndOpen, isAnalysed},
        {exportSongChordsToMidiFile, "ExportSongChordsToMidiFile", exporting, {},
         exportMidi (wholeSong, chords)},
        {exportLoopChordsToMidiFile, "ExportLoopChordsToMidiFile", exporting, {},
         exportMidi (loopOnly, chords)},
        {exportSongLeadSheet, "ExportSongLeadSheet", exporting, {}, exportLeadSheet (wholeSong)},
        {exportLoopLeadSheet, "ExportLoopLeadSheet", exporting, {}, exportLeadSheet (loopOnly)},

        {transposeUp, "TransposeUp", playback, {{'l', shift}, {'+', shift}},
         tellTransport (&E::transposeUpWithWrap), {}, {}, fixed},
        {transposeDown, "TransposeDown", playback, {{'k', shift}, {'-', shift}},
         tellTransport (&E::transposeDownWithWrap), {}, {}, fixed},
        {transposeReset, "TransposeReset", playback, {}, tellTransport (&E::resetTransposition), {}, {},
         fixed},
        {toggleOneOctaveUp, "ToggleOneOctaveUp", playback, {{'o', 0}},
         tellTransport (&E::toggleOctaveUp), isAnalysed, octaveUpOn},
    };
    // clang-format on
    for (const auto& row : rows)
        target.addCommand (makeCommand (app, row));
}

} // namespace ostrel::Vendrall::Features::MainView
