#pragma once

#include <ui/commands/Commands.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace ostrel::Vendrall
{
class Application;
}

namespace ostrel::Vendrall::Features::MainView
{

/** The main view's command ids. They are stored in the user's key mappings: never renumber them. */
enum CommandId : juce::CommandID
{
    restart = 99999,
    openFileFromDiskCommand = 100000,
    showMainView = 100001,
    toggleShowHidePluginWindow = 100009,
    switchLoopViewContent = 100011,
    toggleMainMenu = 100016,
    toggleProjectSidebar = 100017,
    toggleProjectEditSidebar = 100018,
    toggleFullscreen = 100019,
    exportProjectCommand = 100020,
    exportLoopCommand = 100021,
    exportSongNotesToMidiFile = 100022,
    exportLoopNotesToMidiFile = 100023,
    exportLoopNotesToMidiFileAndOpen = 100024,
    exportSongChordsToMidiFile = 100025,
    exportLoopChordsToMidiFile = 100026,
    exportSongLeadSheet = 100027,
    exportLoopLeadSheet = 100028,
    playPause = 100029,
    playAlternate = 100030,
    toggleMetronome = 100031,
    increaseTempo1Bpm = 100032,
    increaseTempo5Bpm = 100033,
    decreaseTempo1Bpm = 100034,
    decreaseTempo5Bpm = 100035,
    transposeUp = 100036,
    transposeDown = 100037,
    transposeReset = 100038,
    toggleOneOctaveUp = 100039,
    setQuarterSpeed = 100040,
    setHalfSpeed = 100041,
    setThreeQuarterSpeed = 100042,
    setOriginalSpeed = 100043,
    toggleLiveInputEnablement = 100044,
    toggleBookmark = 100046,
    applyStepSizeToLoopLength = 100047,
    increaseZoomStepSize = 100048,
    increaseAndApplyZoomStepSize = 100049,
    decreaseZoomStepSize = 100050,
    decreaseAndApplyZoomStepSize = 100051,
    reduceLoopLengthLeft = 100052,
    reduceLoopLengthRight = 100053,
    expandLoopLengthLeft = 100054,
    expandLoopLengthRight = 100055,
    scrollLeft = 100056,
    scrollRight = 100057
};

/**
    Lets held arrow keys move the loop at most once per interval, whatever the key-repeat rate. It reads a
    monotonic millisecond counter, so a wall clock set back never stops scrolling.
*/
class ScrollThrottle
{
public:
    using Counter = std::function<std::int64_t()>;

    /** An empty counter reads the framework's monotonic one. */
    explicit ScrollThrottle (Counter counter = {});

    /** True (and remembered) when the first scroll, or when more than the interval has passed since the
        last one that went through. */
    bool tryScroll();

    static constexpr std::int64_t repeatIntervalMs = 50;

private:
    Counter counter;
    std::optional<std::int64_t> lastScrollTime;
};

/** Adds the main view's commands to the target in their fixed order. The throttle serves the two scroll
    commands and must outlive the target. */
void addMainViewCommands (CommandTarget& target, Application& application, ScrollThrottle& scrollThrottle);

} // namespace ostrel::Vendrall::Features::MainView
