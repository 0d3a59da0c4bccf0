#include "Commands.h"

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
namespace
{
using Keys = std::vector<std::pair<int, int>>;
using Rule = std::function<bool (Application&)>;
using Action = std::function<void (Application&)>;

constexpr int shift = juce::ModifierKeys::shiftModifier;
constexpr int ctrl = juce::ModifierKeys::ctrlModifier;
constexpr int alt = juce::ModifierKeys::altModifier;
constexpr int space = ' ';

/** Two loops closer than this (summed over both ends) count as the same loop. */
constexpr double sameLoopToleranceSeconds = 0.1;

constexpr auto application = "cmdCategoryApplication";
constexpr auto view = "cmdCategoryView";
constexpr auto navigation = "cmdCategoryNavigation";
constexpr auto playback = "cmdCategoryPlayback";
constexpr auto exporting = "cmdCategoryExport";

/** The description and texts of one command whose state is asked for each time. */
struct AppCommandSpec
{
    juce::CommandID id;
    juce::String name;
    const char* category;
    Keys keys;
    Rule enabled;
    Rule ticked;
    Action perform;
    juce::String nameKey = {};
    juce::String descriptionKey = {};
};

std::unique_ptr<CommandBase> makeAppCommand (Application& app, AppCommandSpec spec)
{
    auto nameKey = spec.nameKey.isNotEmpty() ? spec.nameKey : "cmd" + spec.name + "Name";
    auto descriptionKey =
        spec.descriptionKey.isNotEmpty() ? spec.descriptionKey : "cmd" + spec.name + "Description";
    auto info = [nameKey, descriptionKey, category = juce::String (spec.category), keys = spec.keys,
                 enabled = spec.enabled,
                 ticked = spec.ticked] (Application& a, juce::ApplicationCommandInfo& i)
    {
        i.setInfo (juce::translate (nameKey), juce::translate (descriptionKey), juce::translate (category),
                   0);
        for (const auto& [code, modifiers] : keys)
            i.addDefaultKeypress (code, juce::ModifierKeys (modifiers));
        i.setTicked (ticked && ticked (a));
        i.setActive (!enabled || enabled (a));
    };
    return std::make_unique<CommandUtils::AppCommand> (spec.id, app, std::move (info),
                                                       std::move (spec.perform));
}

Model::File& song (Application& app)
{
    return app.getModel().file;
}

bool isAnalysed (Application& app)
{
    return song (app).isAnalysed();
}

void toggle (ModelProperty<bool>& property)
{
    property.set (!property.get());
}

template <typename Controller> void with (Application& app, const std::function<void (Controller&)>& action)
{
    if (auto* controller = app.getController<Controller>())
        action (*controller);
}

bool canMove (Application& app, int mode, int edge)
{
    auto* controller = app.getController<ViewStateController>();
    return controller != nullptr && controller->canMoveLoopBounds (mode, edge);
}

void move (Application& app, int mode, int edge)
{
    with<ViewStateController> (app, [mode, edge] (ViewStateController& c) { c.moveLoopBounds (mode, edge); });
}

bool playPauseEnabled (Application& app)
{
    const auto& viewState = song (app).getViewState();
    return isAnalysed (app) || (viewState.mainWindowContent.get() == Model::MainWindowContent::libraryView &&
                                !viewState.getSelectedLibraryItem().originalURLs.isEmpty());
}

bool isAtSpeed (Application& app, double factor)
{
    const auto detected = song (app).getAnalysis().tempo.get().getBeatsPerMinute();
    const auto current = song (app).getEngineState().tempo.get().getBeatsPerMinute();
    return current > 1.0 && juce::roundToInt (detected * factor) == juce::roundToInt (current);
}

void setSpeed (Application& app, double factor)
{
    const auto detected = song (app).getAnalysis().tempo.get().getBeatsPerMinute();
    song (app).getEngineState().tempo.set (Model::Tempo (detected * factor));
}

void changeTempo (Application& app, double delta)
{
    auto& tempo = song (app).getEngineState().tempo;
    tempo.set (Model::Tempo (tempo.get().getBeatsPerMinute() + delta));
}

bool stepSizeWouldChangeLoop (Application& app)
{
    auto* controller = app.getController<ViewStateController>();
    if (controller == nullptr)
        return false;
    const auto& viewState = song (app).getViewState();
    const auto current = viewState.zoomBounds.get();
    const auto applied =
        controller->getLoopBoundsForStepSize (current, static_cast<int> (viewState.zoomStepSize.get()),
                                              app.getModel().settings.followPlayCursorOnStepSizeChange.get());
    return std::abs (applied.getStart() - current.getStart()) +
               std::abs (applied.getEnd() - current.getEnd()) >
           sameLoopToleranceSeconds;
}

/** Moves the step size value by the delta when the result stays within section (1) and beat (4). */
void stepStepSize (Application& app, int delta)
{
    auto& stepSize = song (app).getViewState().zoomStepSize;
    const auto next = static_cast<int> (stepSize.get()) + delta;
    if (next >= static_cast<int> (Model::ZoomStepSize::part) &&
        next <= static_cast<int> (Model::ZoomStepSize::beat))
        stepSize.set (static_cast<Model::ZoomStepSize> (next));
}

void addStd (CommandTarget& target, juce::CommandID id, const juce::String& name, const char* category,
             const Keys& keys, std::function<void()> action)
{
    target.addCommand (StdFunctionCommand::create (id, "cmd" + name + "Name", "cmd" + name + "Description",
                                                   category, keys, std::move (action)));
}
} // namespace

ScrollThrottle::ScrollThrottle (Counter counterToUse) : counter (std::move (counterToUse))
{
    if (!counter)
        counter = [] { return static_cast<std::int64_t> (juce::Time::getMillisecondCounterHiRes()); };
}

bool ScrollThrottle::tryScroll()
{
    const auto now = counter();
    if (lastScrollTime.has_value() && now <= *lastScrollTime + repeatIntervalMs)
        return false;
    lastScrollTime = now;
    return true;
}

int transposedUpWithWrap (int transpose)
{
    return ((transpose + 19) % 12) - 6;
}

int transposedDownWithWrap (int transpose)
{
    return ((transpose + 17) % 12) - 6;
}

void addMainViewCommands (CommandTarget& target, Application& app, ScrollThrottle& scrollThrottle)
{
    const auto add = [&target, &app] (AppCommandSpec spec)
    { target.addCommand (makeAppCommand (app, std::move (spec))); };
    auto& viewState = song (app).getViewState();
    auto& engineState = song (app).getEngineState();

    // "Restart" has no entry in the language tables and shows as it is.
    target.addCommand (StdFunctionCommand::create (restart, "Restart", "Restart", application, {{'r', ctrl}},
                                                   [&app] { app.restart(); }));
    addStd (target, showMainView, "ShowMainView", application, {{'t', ctrl}},
            [&viewState] { viewState.mainWindowContent.set (Model::MainWindowContent::mainView); });
    addStd (target, openFileFromDiskCommand, "OpenFileFromDisk", application, {{'o', ctrl}},
            [&app] { openFileFromDisk (app); });

    add ({toggleMainMenu, "ToggleMainMenu", view, {{'f', alt}}, {}, {}, [] (Application& a) {
              toggle (song (a).getViewState().isMainMenuShowing);
          }});
    add ({toggleProjectSidebar,
          "ToggleProjectSidebar",
          view,
          {{'b', ctrl}},
          isAnalysed,
          {},
          [] (Application& a) { toggle (song (a).getViewState().isProjectSidebarShowing); }});
    add ({toggleProjectEditSidebar,
          "ToggleProjectEditSidebar",
          view,
          {{'e', alt}},
          isAnalysed,
          {},
          [] (Application& a)
          {
              auto& vs = song (a).getViewState();
              vs.isProjectSidebarShowing.set (true);
              toggle (vs.isProjectSidebarEditPageShowing);
          }});
    add ({toggleFullscreen,
          "ToggleFullscreen",
          view,
          {{juce::KeyPress::F11Key, 0}},
          {},
          [] (Application& a) { return song (a).getViewState().isInFullscreenMode.get(); },
          [] (Application& a) { toggle (song (a).getViewState().isInFullscreenMode); }});
    add ({toggleShowHidePluginWindow,
          "ToggleShowHidePluginWindow",
          view,
          {},
          {},
          [] (Application& a) { return song (a).getViewState().isPluginWindowShown.get(); },
          [] (Application& a) { toggle (song (a).getViewState().isPluginWindowShown); },
          "cmdToggleShowHidePluginWindow",
          "cmdToggleShowHidePluginWindowhDescription"});

    add ({toggleBookmark,
          "ToggleBookmark",
          navigation,
          {{'d', ctrl}},
          isAnalysed,
          [] (Application& a)
          {
              auto* bookmarks = a.getController<BookmarkController>();
              return bookmarks != nullptr && bookmarks->findBookmarkMatchingLoop() != nullptr;
          },
          [] (Application& a)
          { with<BookmarkController> (a, [] (BookmarkController& c) { c.addBookmark(); }); }});
    add ({applyStepSizeToLoopLength,
          "ApplyStepSizeToLoopLength",
          navigation,
          {{'#', 0}, {'\'', 0}},
          stepSizeWouldChangeLoop,
          {},
          [] (Application& a)
          {
              const bool follow = a.getModel().settings.followPlayCursorOnStepSizeChange.get();
              with<ViewStateController> (a, [follow] (ViewStateController& c)
                                         { c.applyStepSizeToLoopLength (follow, 0.0); });
          }});
    // A larger step is a smaller value: 1 is a section, 4 a beat.
    addStd (target, increaseZoomStepSize, "IncreaseZoomStepSize", navigation,
            {{juce::KeyPress::upKey, shift}, {'w', shift}}, [&app] { stepStepSize (app, -1); });
    addStd (target, increaseAndApplyZoomStepSize, "IncreaseAndApplyZoomStepSize", navigation,
            {{juce::KeyPress::upKey, 0}, {'w', 0}},
            [&app] {
                with<ViewStateController> (app, [] (ViewStateController& c)
                                           { c.decreaseZoomStepSize (true, 0.0); });
            });
    addStd (target, decreaseZoomStepSize, "DecreaseZoomStepSize", navigation,
            {{juce::KeyPress::downKey, shift}, {'s', shift}}, [&app] { stepStepSize (app, 1); });
    addStd (target, decreaseAndApplyZoomStepSize, "DecreaseAndApplyZoomStepSize", navigation,
            {{juce::KeyPress::downKey, 0}, {'s', 0}},
            [&app] {
                with<ViewStateController> (app, [] (ViewStateController& c)
                                           { c.increaseZoomStepSize (true, 0.0); });
            });

    struct Move
    {
        juce::CommandID id;
        const char* name;
        Keys keys;
        int mode, edge;
    };
    const Move moves[]{
        {reduceLoopLengthLeft,
         "ReduceLoopLengthLeft",
         {{'e', shift}, {'m', 0}},
         ViewStateController::reduce,
         0},
        {reduceLoopLengthRight,
         "ReduceLoopLengthRight",
         {{'q', 0}, {',', 0}},
         ViewStateController::reduce,
         1},
        {expandLoopLengthLeft,
         "ExpandLoopLengthLeft",
         {{'q', shift}, {'n', 0}},
         ViewStateController::expand,
         0},
        {expandLoopLengthRight,
         "ExpandLoopLengthRight",
         {{'e', 0}, {'.', 0}},
         ViewStateController::expand,
         1},
    };
    for (const auto& m : moves)
        add ({m.id,
              m.name,
              navigation,
              m.keys,
              [mode = m.mode, edge = m.edge] (Application& a) { return canMove (a, mode, edge); },
              {},
              [mode = m.mode, edge = m.edge] (Application& a) { move (a, mode, edge); }});
    for (const auto& [id, name, key, letter, edge] :
         {std::tuple{scrollLeft, "ScrollLeft", (int)juce::KeyPress::leftKey, 'a', 0},
          std::tuple{scrollRight, "ScrollRight", (int)juce::KeyPress::rightKey, 'd', 1}})
        add ({id,
              name,
              navigation,
              {{key, 0}, {letter, 0}},
              [edge = edge] (Application& a) { return canMove (a, ViewStateController::scroll, edge); },
              {},
              [edge = edge, &scrollThrottle] (Application& a)
              {
                  if (scrollThrottle.tryScroll())
                      move (a, ViewStateController::scroll, edge);
              }});

    const Rule playing = [] (Application& a) { return song (a).getEngineState().isPlaying(); };
    add ({playPause, "PlayPause", playback, {{space, 0}}, playPauseEnabled, playing, [] (Application& a) {
              with<EngineStateController> (a, [] (EngineStateController& c) { c.togglePlayback (false); });
          }});
    add ({playAlternate,
          "PlayAlternate",
          playback,
          {{space, shift}},
          [] (Application& a) { return isAnalysed (a) && !song (a).getEditState().isInCorrectionMode.get(); },
          playing,
          [] (Application& a)
          { with<EngineStateController> (a, [] (EngineStateController& c) { c.togglePlayback (true); }); }});
    add ({toggleMetronome,
          "ToggleMetronome",
          playback,
          {{'c', 0}},
          isAnalysed,
          [] (Application& a) { return song (a).getEngineState().isMetronomeEnabled.get(); },
          [] (Application& a) { toggle (song (a).getEngineState().isMetronomeEnabled); }});

    addStd (target, increaseTempo1Bpm, "IncreaseTempo1Bpm", playback, {}, [&app] { changeTempo (app, 1.0); });
    addStd (target, increaseTempo5Bpm, "IncreaseTempo5Bpm", playback, {{'l', 0}, {'+', 0}},
            [&app] { changeTempo (app, 5.0); });
    addStd (target, decreaseTempo1Bpm, "DecreaseTempo1Bpm", playback, {},
            [&app] { changeTempo (app, -1.0); });
    addStd (target, decreaseTempo5Bpm, "DecreaseTempo5Bpm", playback, {{'k', 0}, {'-', 0}},
            [&app] { changeTempo (app, -5.0); });

    const std::pair<juce::CommandID, std::pair<const char*, double>> speeds[]{
        {setQuarterSpeed, {"SetQuarterSpeed", 0.25}},
        {setHalfSpeed, {"SetHalfSpeed", 0.5}},
        {setThreeQuarterSpeed, {"SetThreeQuarterSpeed", 0.75}},
        {setOriginalSpeed, {"SetOriginalSpeed", 1.0}},
    };
    int speedKey = '1';
    for (const auto& [id, nameAndFactor] : speeds)
    {
        const auto factor = nameAndFactor.second;
        add ({id,
              nameAndFactor.first,
              playback,
              {{speedKey++, 0}},
              isAnalysed,
              [factor] (Application& a) { return isAtSpeed (a, factor); },
              [factor] (Application& a) { setSpeed (a, factor); }});
    }
    add ({toggleLiveInputEnablement,
          "ToggleLiveInputEnablement",
          playback,
          {},
          {},
          [] (Application& a) { return a.getModel().mixer.liveInputEnable.get(); },
          [] (Application& a) { toggle (a.getModel().mixer.liveInputEnable); },
          "cmdToggleLiveInputEnablement"});

    add ({switchLoopViewContent,
          "SwitchLoopViewContent",
          view,
          {{juce::KeyPress::tabKey, ctrl}},
          isAnalysed,
          {},
          [] (Application& a)
          {
              auto& content = song (a).getViewState().loopViewContent;
              content.set (content.get() != Model::LoopViewContent::waveform
                               ? Model::LoopViewContent::waveform
                               : Model::LoopViewContent::pianoRoll);
          }});

    add ({exportProjectCommand, "ExportProject", exporting, {}, isAnalysed, {}, [] (Application& a) {
              exportProject (a);
          }});
    add ({exportLoopCommand, "ExportLoop", exporting, {}, isAnalysed, {}, [] (Application& a) {
              exportLoop (a);
          }});
    add ({exportSongNotesToMidiFile,
          "ExportSongNotesToMidiFile",
          exporting,
          {},
          isAnalysed,
          {},
          [] (Application& a) { exportMidiWithFileChooser (a, 0, 0); }});
    add ({exportLoopNotesToMidiFile,
          "ExportLoopNotesToMidiFile",
          exporting,
          {},
          isAnalysed,
          {},
          [] (Application& a) { exportMidiWithFileChooser (a, 1, 0); }});
    add ({exportLoopNotesToMidiFileAndOpen,
          "ExportLoopNotesToMidiFileAndOpen",
          exporting,
          {},
          isAnalysed,
          {},
          [] (Application& a) { exportLoopNotesAndOpen (a); }});
    add ({exportSongChordsToMidiFile,
          "ExportSongChordsToMidiFile",
          exporting,
          {},
          {},
          {},
          [] (Application& a) { exportMidiWithFileChooser (a, 0, 1); }});
    add ({exportLoopChordsToMidiFile,
          "ExportLoopChordsToMidiFile",
          exporting,
          {},
          {},
          {},
          [] (Application& a) { exportMidiWithFileChooser (a, 1, 1); }});
    add ({exportSongLeadSheet, "ExportSongLeadSheet", exporting, {}, {}, {}, [] (Application& a) {
              ExportLeadSheetOverlay::show (a, false);
          }});
    add ({exportLoopLeadSheet, "ExportLoopLeadSheet", exporting, {}, {}, {}, [] (Application& a) {
              ExportLeadSheetOverlay::show (a, true);
          }});

    addStd (target, transposeUp, "TransposeUp", playback, {{'l', shift}, {'+', shift}},
            [&engineState]
            { engineState.transpose.set (transposedUpWithWrap (engineState.transpose.get())); });
    addStd (target, transposeDown, "TransposeDown", playback, {{'k', shift}, {'-', shift}},
            [&engineState]
            { engineState.transpose.set (transposedDownWithWrap (engineState.transpose.get())); });
    addStd (target, transposeReset, "TransposeReset", playback, {},
            [&engineState] { engineState.transpose.set (0); });
    add ({toggleOneOctaveUp,
          "ToggleOneOctaveUp",
          playback,
          {{'o', 0}},
          isAnalysed,
          [] (Application& a) { return song (a).getEngineState().octaveUp.get(); },
          [] (Application& a) { toggle (song (a).getEngineState().octaveUp); }});
}

} // namespace ostrel::Vendrall::Features::MainView
