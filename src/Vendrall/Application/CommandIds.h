/*
 * Fixes the numbers by which JUCE's command system knows the application's commands. The enum is
 * unscoped and based on juce::CommandID, so its names convert to the type JUCE expects without a
 * cast. Each value is written out, so adding or moving a line shifts no other id.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel::Vendrall
{

/**
    Every command id of the application, whichever feature registers the command. The ids are stored in
    the user's key mappings and named by the tutorial scripts: never renumber them. 100008 and 100045 are
    free.
*/
enum CommandId : juce::CommandID
{
    // Sits just below the block that starts at 100000, so the block's numbering does not depend on
    // it.
    restart = 99999,
    openFileFromDiskCommand = 100000,
    showMainView = 100001,
    showPreferencesView = 100002,
    deleteSelectedLibraryItem = 100003,
    showHelpOverlay = 100004,
    showWaveformInLoopView = 100005,
    showPianoRollInLoopView = 100006,
    showProjectHistory = 100007,
    // Follows 100007 directly, as 100008 is skipped; relying on implicit numbering here would move
    // this id and break stored mappings.
    toggleShowHidePluginWindow = 100009,
    toggleNoteEditMode = 100010,
    switchLoopViewContent = 100011,
    toggleFocusState = 100012,
    toggleInvertFocusState = 100013,
    bypassFocus = 100014,
    deleteSelectedFocus = 100015,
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
    // The highest id in use, so 100058 is the next one up. Two enumerators with the same value
    // still compile, so check a new number against the whole list.
    scrollRight = 100057
};

} // namespace ostrel::Vendrall
