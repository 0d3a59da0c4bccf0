/*
 * Checks the two embedded text tables on two levels: the raw text, read line by line for order,
 * repeated keys, blank lines and comment lines, and the loaded lookup, asked for keys and texts.
 * The raw level is needed because the lookup folds repeated keys into one and forgets the layout.
 * A lookup hands an unknown key back unchanged, and several tests rely on that to tell a missing
 * entry from a present one. The fixture loads the English table anew for each of its tests, while
 * the German test builds its own lookup. One test installs a table for the whole process and
 * removes it again at its end.
 */
#include <Vendrall/Application/ControllerTestSupport.h>
#include <Vendrall/Controllers/Localisation.h>

#include <gmock/gmock.h>

#include <set>

namespace
{
using namespace ostrel::Vendrall;

// Every key of the English table in table order, as the product's documentation lists them; two keys
// ("labelNoPlugin", "labelBeat") occur twice.
const std::vector<juce::String> englishKeys = {"tooltipOverviewTitle",
                                               "tooltipOverviewDescription",
                                               "tooltipRightBarTitle",
                                               "tooltipRightBarDescription",
                                               "tooltipBottomBarTitle",
                                               "tooltipBottomBarDescription",
                                               "tooltipWaveformViewTitle",
                                               "tooltipWaveformViewDescription",
                                               "tooltipPianoRollViewTitle",
                                               "tooltipPianoRollViewDescription",
                                               "tooltipEllipsisMenuTitle",
                                               "tooltipEllipsisMenuDescription",
                                               "tooltipMainMenuTitle",
                                               "tooltipMainMenuDescription",
                                               "tooltipProjectSidebarToggleButtonTitle",
                                               "tooltipProjectSidebarToggleButtonDescription",
                                               "tooltipProjectSidebarTitle",
                                               "tooltipProjectSidebarDescription",
                                               "tooltipKeyEditorTitle",
                                               "tooltipKeyEditorDescription",
                                               "tooltipTempoButtonsTitle",
                                               "tooltipTempoButtonsDescription",
                                               "tooltipTempoEditorTitle",
                                               "tooltipTempoEditorDescription",
                                               "tooltipStepSizeSpinnerTitle",
                                               "tooltipStepSizeSpinnerDescription",
                                               "tooltipMixerToggleTitle",
                                               "tooltipMixerToggleDescription",
                                               "tooltipMixerBalanceFaderTitle",
                                               "tooltipMixerBalanceFaderDescription",
                                               "tooltipExpandOverviewButtonTitle",
                                               "tooltipExpandOverviewButtonDescription",
                                               "tooltipBarNumbersTitle",
                                               "tooltipBarNumbersDescription",
                                               "tooltipChordBarTitle",
                                               "tooltipChordBarDescription",
                                               "tooltipFocusViewTitle",
                                               "tooltipFocusViewDescription",
                                               "tooltipExpandCollapseFocusViewTitle",
                                               "tooltipExpandCollapseFocusViewDescription",
                                               "tooltipPianoRollEditButtonTitle",
                                               "tooltipPianoRollEditButtonDescription",
                                               "tooltipPianoRollEditToolbarTitle",
                                               "tooltipPianoRollEditToolbarDescription",
                                               "tooltipFxWindowButtonTitle",
                                               "tooltipFxWindowButtonDescription",
                                               "tooltipMetadataTitle",
                                               "tooltipMetadataDescription",
                                               "tooltipKeyAndTempoTitle",
                                               "tooltipKeyAndTempoDescription",
                                               "tooltipShowChordsTitle",
                                               "tooltipShowChordsDescription",
                                               "tooltipBookmarkSectionsTabsTitle",
                                               "tooltipBookmarkSectionsTabsDescription",
                                               "tooltipBookmarksListTitle",
                                               "tooltipBookmarksListDescription",
                                               "tooltipSectionsListTitle",
                                               "tooltipSectionsListDescription",
                                               "tooltipCreateSectionTitle",
                                               "tooltipCreateSectionDescription",
                                               "tooltipEditKeyAndTimeTitle",
                                               "tooltipEditKeyAndTimeDescription",
                                               "tooltipKeyAndTimeEditorTitle",
                                               "tooltipKeyAndTimeEditorDescription",
                                               "tooltipDownbeatEditorTitle",
                                               "tooltipDownbeatEditorDescription",
                                               "tooltipEditBeatGridButtonTitle",
                                               "tooltipEditBeatGridButtonDescription",
                                               "tooltipResetKeyAndTimeButtonTitle",
                                               "tooltipResetKeyAndTimeButtonDescription",

                                               "errorError",
                                               "errorUnhandledException",
                                               "errorUnhandledExceptionApplicationWillQuitNow",
                                               "errorUnknownException",
                                               "errorCouldNotCompleteOperation",
                                               "errorCouldNotDeleteFile",
                                               "errorCouldNotOpenFile",
                                               "errorPluginScannerMissing",
                                               "errorCouldNotOpenFile2",
                                               "errorCouldNotOpenFileSampleRate",
                                               "errorCouldNotOpenFileSampleRateTooHigh",
                                               "errorCouldNotOpenFileTooLong",
                                               "errorCouldNotDecodeFile",
                                               "errorCouldNotAnalyzeFile",
                                               "errorCouldNotChangeTimeSignature",
                                               "errorCouldNotShiftDownbeat",
                                               "errorCouldNotCorrectBeatDetection",
                                               "errorCouldNotResetBeatDetection",
                                               "errorCouldNotRecalculateChords",
                                               "errorCouldNotMoveLibraryContents",
                                               "errorCouldNotDeleteOldLibraryContents",
                                               "errorCouldNotStoreOriginalAudioFileInLibraryTitle",
                                               "errorCouldNotStoreOriginalAudioFileInLibrary",
                                               "errorNotTheSameAsOriginalAudioFile",
                                               "errorIncompatibleProjectVersion",
                                               "errorLibraryCouldNotBeOpened",
                                               "errorLibraryCouldNotBeCreated",
                                               "errorLibraryCouldNotBeDeleted",
                                               "errorLibraryTooNew",
                                               "errorLibraryIsCorruptTitle",
                                               "errorLibraryIsCorruptMessage",
                                               "errorLibraryFailed",
                                               "errorCouldNotImportProject",
                                               "errorCouldNotExportProject",
                                               "errorCouldNotExportLeadSheet",
                                               "errorCannotChangeLibraryDirectoryTo",
                                               "errorNewLibraryDirectoryNotEmpty",
                                               "errorCouldNotExecuteTutorial",
                                               "errorOpenAudioDevice",
                                               "errorInitializingAudioDevice",
                                               "errorOverwriteOriginalFile",
                                               "errorCouldNotOpenNamedFile",
                                               "errorFolderCannotBeWrittenTitle",
                                               "errorFolderCannotBeWritten",
                                               "errorSongNotStored",
                                               "reasonNotFound",
                                               "reasonIsFolder",
                                               "reasonNoReadPermission",
                                               "reasonEmpty",
                                               "reasonNotAudio",
                                               "reasonDamaged",
                                               "reasonNotLocal",
                                               "reasonNoSpace",
                                               "reasonReadOnly",
                                               "reasonNoPermission",
                                               "reasonWriteFailed",
                                               "reasonInTheWay",
                                               "reasonProjectTooLarge",

                                               "msgSelectFileToOpen",
                                               "msgSelectFileToSave",
                                               "msgSelectMissingFileToOpen",
                                               "msgConfirmResetKeyAndTime",
                                               "msgChangedColourTheme",
                                               "msgLibraryWasDeleted",
                                               "msgLibraryMustBeUpdated",
                                               "msgLibraryRepaired",
                                               "msgLibraryBusy",
                                               "msgProjectLostAnalysedAgain",
                                               "msgProjectLostBookmarks",
                                               "msgProjectKept",
                                               "msgConfigureAudioSetup",
                                               "msgAudioSetupProblem",
                                               "msgCheckAudioSetup",
                                               "msgMidiExportDrawNotes",
                                               "msgDowngradeProjectTitle",
                                               "msgDowngradeProject",
                                               "msgRunningElsewhereTitle",
                                               "msgRunningElsewhereSong",
                                               "msgResettingKeyAndTime",
                                               "msgHowToLaterUnmute",
                                               "msgPotentialFeedback",
                                               "msgChangesMayNotBeKept",
                                               "msgSettingsFileDamagedTitle",
                                               "msgSettingsFileDamaged",
                                               "msgPluginLeftOut",
                                               "msgPluginLeftOutProcessing",
                                               "msgPluginLeftOutEditor",
                                               "msgPluginLeftOutState",
                                               "msgPluginLeftOutInACall",
                                               "msgPluginLeftOutSongKeepsIt",
                                               "msgPluginLeftOutChooseAgain",
                                               "msgPluginNotLoaded",
                                               "msgPluginSettingsUnreadable",
                                               "msgPluginSettingsUnreadableUnnamed",
                                               "msgPluginSettingsNotStored",
                                               "msgPluginSettingsNotStoredUnnamed",
                                               "msgSongWaits",
                                               "msgSongNotOpenedWhileAsking",
                                               "msgSongNotReopened",

                                               "labelOk",
                                               "labelCancel",
                                               "labelClose",
                                               "labelYes",
                                               "labelNo",
                                               "labelRestartVendrall",
                                               "labelInitialAudioSetup",
                                               "labelNext",
                                               "labelContinue",
                                               "labelTestAudioSetup",
                                               "labelOpenAudioControlPanel",
                                               "labelOpenPluginSettings",
                                               "labelUpdateLibrary",
                                               "labelWelcome",
                                               "labelTutorials",
                                               "labelShowTutorials",
                                               "labelDownloadingTutorialLinks",
                                               "labelNoTutorialsAvailable",
                                               "labelFirstSteps",
                                               "labelWhatsNew",
                                               "labelWhatsNewInVendrall",
                                               "labelTooltipMode",
                                               "labelHelpMode",
                                               "labelMoreHelpAndTutorials",
                                               "labelHelpOverview",
                                               "labelDetailedHelp",
                                               "labelHelpClickToToggle",
                                               "labelDropAudioFileHere",
                                               "labelCurrentProject",
                                               "labelProjectHistory",
                                               "labelOpen",
                                               "labelSettings",
                                               "labelDeleteLibrary",
                                               "labelLibraryRepairedTitle",
                                               "labelLibraryBusyTitle",
                                               "labelProjectLostTitle",
                                               "labelOpeningSong",
                                               "labelProcessing",
                                               "labelLoadingDemoProject",
                                               "labelScanPlugins",
                                               "labelAddPluginSearchPath",
                                               "labelRemovePluginSearchPath",
                                               "labelScanningPlugins",
                                               "labelScanningForAmplitube",
                                               "labelAmplitubeNotInstalled",
                                               "labelGetAmplitube",
                                               "labelAmplitubeInstallationDefect",
                                               "labelTryReinstallingAmplitube",
                                               "labelAmplitubeFound",
                                               "labelShouldUseAmplitubeAsDefault",
                                               "labelScanningPluginsDone",
                                               "labelScanningPlugin",
                                               "labelFailedToLoadPlugin",
                                               "labelPluginCrashedWhenScanned",
                                               "labelPluginHungWhenScanned",
                                               "labelNotAPlugin",
                                               "labelPluginScannerMissing",
                                               "labelInstrumentCannotBeChosen",
                                               "labelPluginLeftOut",
                                               "labelPluginSettingsNotStored",
                                               "labelLoadPluginNow",
                                               "labelLoadPluginLater",
                                               "labelSongNotReopened",
                                               "labelOpenSongNow",
                                               "labelLeaveSongClosed",
                                               "labelCancelledScanningPlugin",
                                               "labelExportingProject",
                                               "labelExportingAudioLoop",
                                               "labelStoringSongInLibrary",
                                               "labelExportLeadSheet",
                                               "labelExportAs",
                                               "labelChordPro",
                                               "labelPlainText",
                                               "labelOpenAfterExport",
                                               "labelConvertToPdfUsingChordPro",
                                               "labelGeneralSettings",
                                               "labelPluginSettings",
                                               "labelDefaultAppsSettings",
                                               "labelProjectLibrarySettings",
                                               "labelAudioSettings",
                                               "labelKeyboardShortcuts",
                                               "labelFollowPlayCursorOnStepSizeChange",
                                               "labelRestartPlaybackOnLoopStartChange",
                                               "labelRestoreAllParametersWhenLoadingBookmark",
                                               "labelUpdateAllParametersOfSelectedBookmark",
                                               "labelAutoPrelistenWhileChordEditing",
                                               "labelContinuePlaybackFromLastStopPosition",
                                               "labelColourTheme",
                                               "labelColourThemeLight",
                                               "labelColourThemeDark",
                                               "labelChangeColourTheme",
                                               "labelLanguage",
                                               "labelLanguageEnglish",
                                               "labelLanguageGerman",
                                               "labelShowWelcomeScreenOnStartup",
                                               "labelShowWhatsNewScreenOnStartup",
                                               "labelChordBarMode",
                                               "labelChordBarModeNormal",
                                               "labelChordBarModeScrolling",
                                               "labelChordBarModeScrollingXL",
                                               "labelTuningFrequency",
                                               "labelNoteLevelWhenScrubbing",
                                               "labelLibraryDirectory",
                                               "labelChooseLibraryDirectory",
                                               "labelOverwriteExistingLibraryTitle",
                                               "labelOverwriteExistingLibraryDescription",
                                               "labelChangeLibraryDirectoryTitle",
                                               "labelChangeLibraryDirectoryDescription",
                                               "labelChangeLibraryDirectoryButton",
                                               "labelChangeAndMoveLibraryDirectoryButton",
                                               "labelStoreOriginalAudioFileInLibrary",
                                               "labelDisableStoreOriginalAudioFileInLibrary",
                                               "labelConfirmDeleteOriginalAudioFileInLibrary",
                                               "labelConfirmDeleteOriginalAudioFileInLibraryOk",
                                               "labelConfirmDeleteOriginalAudioFileInLibraryCancel",
                                               "labelExportOriginalAudioFile",
                                               "labelOverwriteExistingProjectTitle",
                                               "labelOverwriteExistingProjectDescription",
                                               "labelOverwrite",
                                               "labelDefaultMidiApp",
                                               "labelChooseDefaultMidiApp",
                                               "labelChordProApp",
                                               "labelLocateChordProApp",
                                               "labelPluginSearchPath",
                                               "labelLocatePluginSearchPath",
                                               "labelDefaultInputPlugin",
                                               "labelInputPlugin",
                                               "labelPluginWindowAlwaysOnTopToggle",
                                               "labelSearchForAmplitubeOnStartupToggle",
                                               "labelPluginChangeWarning",
                                               "labelNoPlugin",
                                               "labelUseSystemAudioDevices",
                                               "labelAudioDeviceType",
                                               "labelSampleRate",
                                               "labelBufferSize",
                                               "labelOutputDeviceName",
                                               "labelOutputChannels",
                                               "labelInputDeviceName",
                                               "labelInputChannel",
                                               "labelAddKeyboardShortcut",
                                               "labelPressKeyboardShortcut",
                                               "labelChangeKeyboardShortcut",
                                               "labelRemoveKeyboardShortcut",
                                               "labelKeyboardShortcutAssignedTo",
                                               "labelConfirmReassignKeyboarShortcutTitle",
                                               "labelConfirmReassignKeyboarShortcutDescription",
                                               "labelDeleteLibraryItemTitle",
                                               "labelDeleteLibraryItemDescription",
                                               "labelExport",
                                               "labelProject",
                                               "labelAudioLoop",
                                               "labelMidiNotes",
                                               "labelMidiNotesSong",
                                               "labelMidiNotesLoop",
                                               "labelMidiNotesLoopAndOpen",
                                               "labelMidiChords",
                                               "labelMidiChordsSong",
                                               "labelMidiChordsLoop",
                                               "labelMidiChordsLoopAndOpen",
                                               "labelMidiExport",
                                               "labelLeadSheet",
                                               "labelLeadSheetSong",
                                               "labelLeadSheetLoop",
                                               "labelSelectedProject",
                                               "labelRemove",
                                               "labelCreateChord",
                                               "labelChangeChordsThisChordOnly",
                                               "labelChangeChordsAllInLoop",
                                               "labelChangeChordsAllInSection",
                                               "labelChangeChordsAllInSameSections",
                                               "labelChangeChordsEverywhere",
                                               "labelSongLevel",
                                               "labelPluginEnable",
                                               "labelInputLevel",
                                               "labelNoteSynthLevel",
                                               "labelChordsLevel",
                                               "labelMetronomeLevel",
                                               "labelInvert",
                                               "labelSection",
                                               "label4Bars",
                                               "labelBar",
                                               "labelBeat",
                                               "labelWave",
                                               "labelPiano",
                                               "labelOct",
                                               "labelMajor",
                                               "labelMinor",
                                               "labelEdit",
                                               "labelSnapToGrid",
                                               "labelGrid64",
                                               "labelGrid32",
                                               "labelGrid16",
                                               "labelGrid8",
                                               "labelGrid4",
                                               "labelGrid2",
                                               "labelTriplets",
                                               "labelDrawABar",
                                               "labelBarWasDrawn",
                                               "labelBarTooShort",
                                               "labelBarTooLong",
                                               "labelShowChords",
                                               "labelCreateNewSection",
                                               "labelNewSection",
                                               "labelRecent",
                                               "labelLastWeek",
                                               "labelLastMonth",
                                               "labelBefore",
                                               "labelBookmarks",
                                               "labelSections",
                                               "labelArtists",
                                               "labelAlbums",
                                               "labelSongs",
                                               "labelBetaVersion",
                                               "labelReleaseCandidate",
                                               "labelSaveButton",
                                               "labelDeleteButton",
                                               "labelSelectPluginLabel",
                                               "labelKey",
                                               "labelTime",
                                               "labelDownbeat",
                                               "labelBeat",
                                               "labelTempo",
                                               "labelEditBeatGrid",
                                               "labelResetKeyAndTime",
                                               "labelNoPlugin",
                                               "labelFactoryPresetSubMenu",
                                               "labelMidiExportSettings",
                                               "labelExportMidiMarkers",
                                               "labelExportMidiTempo",
                                               "labelExportMidiTimeSignature",
                                               "labelExportMidiTrackName",
                                               "labelAvoidanceOfAudioFeedbackTitle",
                                               "labelMuteAudioInput",
                                               "labelUnmuteAudioInput",
                                               "LabelEnableLiveInputInfo",

                                               "cmdCategoryApplication",
                                               "cmdCategoryView",
                                               "cmdCategoryPlayback",
                                               "cmdCategoryNavigation",
                                               "cmdCategoryExport",
                                               "cmdShowMainViewName",
                                               "cmdShowMainViewDescription",
                                               "cmdShowHelpOverlayName",
                                               "cmdShowHelpOverlayDescription",
                                               "cmdToggleMainMenuName",
                                               "cmdToggleMainMenuDescription",
                                               "cmdToggleProjectSidebarName",
                                               "cmdToggleProjectSidebarDescription",
                                               "cmdToggleProjectEditSidebarName",
                                               "cmdToggleProjectEditSidebarDescription",
                                               "cmdToggleFullscreenName",
                                               "cmdToggleFullscreenDescription",
                                               "cmdToggleShowHidePluginWindow",
                                               "cmdToggleShowHidePluginWindowhDescription",
                                               "cmdToggleLiveInputEnablement",
                                               "cmdToggleLiveInputEnablementDescription",
                                               "cmdToggleChordsEnablement",
                                               "cmdToggleChordsEnablementDescription",
                                               "cmdToggleBookmarkName",
                                               "cmdToggleBookmarkDescription",
                                               "cmdToggleNoteEditModeName",
                                               "cmdToggleNoteEditModeDescription",
                                               "cmdShowProjectHistoryName",
                                               "cmdShowProjectHistoryDescription",
                                               "cmdShowLibraryName",
                                               "cmdShowLibraryDescription",
                                               "cmdShowPreferencesViewName",
                                               "cmdShowPreferencesViewDescription",
                                               "cmdShowWaveformInLoopViewName",
                                               "cmdShowWaveformInLoopViewDescription",
                                               "cmdShowPianoRollInLoopViewName",
                                               "cmdShowPianoRollInLoopViewDescription",
                                               "cmdToggleFocusStateName",
                                               "cmdToggleFocusStateDescription",
                                               "cmdToggleInvertFocusStateName",
                                               "cmdToggleInvertFocusDescription",
                                               "cmdBypassFocusName",
                                               "cmdBypassFocusNameDescription",
                                               "cmdDeleteSelectedFocusName",
                                               "cmdDeleteSelectedFocusDescription",
                                               "cmdSwitchLoopViewContentName",
                                               "cmdSwitchLoopViewContentDescription",
                                               "cmdOpenFileFromDiskName",
                                               "cmdOpenFileFromDiskDescription",
                                               "cmdExportProjectName",
                                               "cmdExportProjectDescription",
                                               "cmdExportLoopName",
                                               "cmdExportLoopDescription",
                                               "cmdExportSongNotesToMidiFileName",
                                               "cmdExportSongNotesToMidiFileDescription",
                                               "cmdExportLoopNotesToMidiFileName",
                                               "cmdExportLoopNotesToMidiFileDescription",
                                               "cmdExportLoopNotesToMidiFileAndOpenName",
                                               "cmdExportLoopNotesToMidiFileAndOpenDescription",
                                               "cmdExportSongChordsToMidiFileName",
                                               "cmdExportSongChordsToMidiFileDescription",
                                               "cmdExportLoopChordsToMidiFileName",
                                               "cmdExportLoopChordsToMidiFileDescription",
                                               "cmdExportSongLeadSheetName",
                                               "cmdExportSongLeadSheetDescription",
                                               "cmdExportLoopLeadSheetName",
                                               "cmdExportLoopLeadSheetDescription",
                                               "cmdDeleteSelectedLibraryItemName",
                                               "cmdDeleteSelectedLibraryItemDescription",
                                               "cmdToggleCorrectionModeName",
                                               "cmdToggleCorrectionModeDescription",
                                               "cmdShiftDownbeatLeftName",
                                               "cmdShiftDownbeatLeftDescription",
                                               "cmdShiftDownbeatRightName",
                                               "cmdShiftDownbeatRightDescription",
                                               "cmdTogglePinLoopLengthName",
                                               "cmdTogglePinLoopLengthDescription",
                                               "cmdApplyStepSizeToLoopLengthName",
                                               "cmdApplyStepSizeToLoopLengthDescription",
                                               "cmdIncreaseZoomStepSizeName",
                                               "cmdIncreaseZoomStepSizeDescription",
                                               "cmdIncreaseAndApplyZoomStepSizeName",
                                               "cmdIncreaseAndApplyZoomStepSizeDescription",
                                               "cmdDecreaseZoomStepSizeName",
                                               "cmdDecreaseZoomStepSizeDescription",
                                               "cmdDecreaseAndApplyZoomStepSizeName",
                                               "cmdDecreaseAndApplyZoomStepSizeDescription",
                                               "cmdReduceLoopLengthLeftName",
                                               "cmdReduceLoopLengthLeftDescription",
                                               "cmdReduceLoopLengthRightName",
                                               "cmdReduceLoopLengthRightDescription",
                                               "cmdExpandLoopLengthLeftName",
                                               "cmdExpandLoopLengthLeftDescription",
                                               "cmdExpandLoopLengthRightName",
                                               "cmdExpandLoopLengthRightDescription",
                                               "cmdScrollLeftName",
                                               "cmdScrollLeftDescription",
                                               "cmdScrollRightName",
                                               "cmdScrollRightDescription",
                                               "cmdPlayPauseName",
                                               "cmdPlayPauseDescription",
                                               "cmdPlayAlternateName",
                                               "cmdPlayAlternateDescription",
                                               "cmdToggleMetronomeName",
                                               "cmdToggleMetronomeDescription",
                                               "cmdIncreaseTempo1BpmName",
                                               "cmdIncreaseTempo1BpmDescription",
                                               "cmdIncreaseTempo5BpmName",
                                               "cmdIncreaseTempo5BpmDescription",
                                               "cmdDecreaseTempo1BpmName",
                                               "cmdDecreaseTempo1BpmDescription",
                                               "cmdDecreaseTempo5BpmName",
                                               "cmdDecreaseTempo5BpmDescription",
                                               "cmdTransposeUpName",
                                               "cmdTransposeUpDescription",
                                               "cmdTransposeDownName",
                                               "cmdTransposeDownDescription",
                                               "cmdTransposeResetName",
                                               "cmdTransposeResetDescription",
                                               "cmdToggleOneOctaveUpName",
                                               "cmdToggleOneOctaveUpDescription",
                                               "cmdSetQuarterSpeedName",
                                               "cmdSetQuarterSpeedDescription",
                                               "cmdSetHalfSpeedName",
                                               "cmdSetHalfSpeedDescription",
                                               "cmdSetThreeQuarterSpeedName",
                                               "cmdSetThreeQuarterSpeedDescription",
                                               "cmdSetOriginalSpeedName",
                                               "cmdSetOriginalSpeedDescription"};

/** The keys of the entry lines in the order they stand in the text. */
std::vector<juce::String> entryKeysInOrder (const juce::String& text)
{
    // A key that stands on two entry lines is added twice, so "labelBeat" gives two elements at
    // two positions. A text without entry lines gives an empty list.
    std::vector<juce::String> keys;
    // The split accepts "\n", "\r\n" and "\r", so the style of the line ends never gets into a
    // key.
    for (const auto& line : juce::StringArray::fromLines (text))
    {
        // JUCE's loader trims each line before it looks at the first character. Doing the same
        // here keeps the two in step: an indented entry counts in this list as it does in the
        // lookup.
        const auto trimmed = line.trim();
        // An entry is recognised by its opening quote alone, so headers, blank lines and lines
        // that begin with "#" drop out. For the line "labelOk" = "Ok" the first cut removes
        // everything up to and including the first quote, and the second keeps what stands before
        // the next one, which leaves labelOk. A key with an escaped quote inside would be cut
        // short at that quote, so this works for keys without quotes, as those in englishKeys are.
        if (trimmed.startsWithChar ('"'))
            keys.push_back (trimmed.fromFirstOccurrenceOf ("\"", false, false)
                                .upToFirstOccurrenceOf ("\"", false, false));
    }
    // The text to the right of the key has not been looked at. An entry with an empty text is
    // therefore in this list although JUCE's loader makes no mapping for it, which is why the
    // tests look at the loaded table as well as at this list.
    return keys;
}

// GoogleTest constructs a new fixture object for each TEST_F, so the English table is loaded again
// every time and no test can see what another did with its lookup. Nothing here installs the table
// as JUCE's current one.
struct LocalisationTest : ::testing::Test
{
    // The fixture owns the lookup and frees it when the test ends. The initialiser runs before the
    // test body, so the bodies can use it without a null check: the factory returns a newly made
    // object.
    std::unique_ptr<juce::LocalisedStrings> english = createLocalisedStrings (getEnglishLocalisationText());

    // Asks through translate and not through the mappings, so a missing key gives the answer a
    // caller would get: the key itself. The lookup has no fallback table, so text
    // ("labelNoSuchKey") is "labelNoSuchKey". An empty result thus does not signal a missing key,
    // and tests for presence have to compare the result with the key.
    juce::String text (const juce::String& key) const { return english->translate (key); }
};

// Compares the table with englishKeys twice. The ordered list from the raw text shows an entry
// that was moved, repeated, added or removed. The set from the loaded lookup shows a key that
// stands in the text but got no mapping, for instance because its text is empty. Neither
// comparison looks at the wording of the texts.
TEST_F (LocalisationTest, TheEnglishTableHoldsExactlyItsKeysInOrder)
{
    // Vector comparison is by position, so the same keys in another order fail. A new entry has to
    // go into englishKeys at the place it has in the table, and a key the table repeats has to be
    // repeated there too. The list has 70 + 58 + 41 + 235 + 129 = 533 elements, the same numbers
    // the layout test expects for its groups.
    EXPECT_EQ (entryKeysInOrder (getEnglishLocalisationText()), englishKeys);

    // Building a set folds the two repeated keys, so the 533 listed elements become 531, and it
    // removes the order. Both are needed for a fair comparison with the lookup, which holds one
    // mapping for each key.
    std::set<juce::String> expected (englishKeys.begin(), englishKeys.end());
    // JUCE stores a repeated key once, and the later line replaces the text of the earlier one.
    // The duplicates can therefore be seen only in the raw comparison above and not in these keys.
    const auto loadedKeys = english->getMappings().getAllKeys();
    // The keys were put into a named array first because both iterators have to point into the
    // same sequence.
    std::set<juce::String> loaded (loadedKeys.begin(), loadedKeys.end());
    // The count is written out as 533 entries less the two repeats. It has to follow the distinct
    // keys: a new key makes it 532, whereas a third line for "labelBeat" would leave it at 531. It
    // also fails when a key is taken out of the table and out of englishKeys together, which the
    // set comparison alone would accept.
    EXPECT_EQ (loaded.size(), 531u);
    // Finds a key that is on one side only, in either direction. Strings compare by case, so
    // "LabelEnableLiveInputInfo" has to be listed with its capital L; a small one would count as a
    // missing key and a surplus key at once.
    EXPECT_EQ (loaded, expected);

    // The loader takes the name from the "language:" header, without the prefix and the
    // surrounding blanks. Headers do not become mappings, so they do not add to the 531 keys
    // above.
    EXPECT_EQ (english->getLanguageName(), "English");
    // The "countries:" header is split at its blanks, so "uk us" becomes two codes. The array
    // comparison respects order, and a header reading "us uk" would fail although it names the
    // same countries.
    EXPECT_EQ (english->getCountryCodes(), juce::StringArray ({"uk", "us"}));
}

// JUCE's loader would also take the headers and entries in another arrangement and skips blank
// lines, so the tests that ask the lookup cannot notice a change of layout. This one reads the raw
// lines instead: the head of the table by fixed index, then the sizes of its groups.
TEST_F (LocalisationTest, TheEnglishTableKeepsItsLayout)
{
    // A text that ends with a line break yields one more, empty line at the end of this array. The
    // counting below has to allow for that.
    const auto lines = juce::StringArray::fromLines (getEnglishLocalisationText());
    // This is an ASSERT so that a cut or empty table ends the test here. A juce::StringArray
    // answers an index beyond its end with an empty string, so the checks on fixed indices would
    // otherwise go on and report misleading differences.
    ASSERT_GT (lines.size(), 5);
    // The table begins with a line break, which makes its first line empty and puts the headers at
    // indices 1 and 2. Removing that break would shift all the indices used here by one and would
    // also start the group count at the wrong line.
    EXPECT_EQ (lines[0], "");
    // The raw header line is compared whole, so its spelling, its case and the single blank after
    // the colon are fixed. The loader is more lenient: it trims the line and accepts the prefix in
    // any case.
    EXPECT_EQ (lines[1], "language: English");
    EXPECT_EQ (lines[2], "countries: uk us");
    // One blank line parts the headers from the entries. It belongs to no group and is the reason
    // why the count below starts at index 4.
    EXPECT_EQ (lines[3], "");
    // The expected start ends with the quote that opens the text. It therefore fixes the first key
    // and the spacing around the equals sign but leaves the wording open. The first tooltip text
    // can change without breaking this check.
    EXPECT_TRUE (lines[4].startsWith ("\"tooltipOverviewTitle\" = \""));

    // Groups of entries are set apart by empty lines: tooltips, errors, messages, labels, commands.
    std::vector<int> groupSizes{0};
    // Starts at the first entry, with one zero already in groupSizes so that this line has a
    // counter to raise. Indices 4 to 73 raise it to 70, the blank line at 74 appends a new zero,
    // and 75 to 132 bring that one to 58. Starting at index 3 instead would put an empty group in
    // front.
    for (int i = 4; i < lines.size(); ++i)
    {
        // A blank line opens the next group, and a line of nothing but spaces counts as blank
        // because of the trim. Any other line is counted, whether or not it is an entry. A comment
        // line among the tooltips would make that group 71 here, while entryKeysInOrder would
        // still pass over it. Two blank lines in a row leave a zero between two groups and fail
        // the comparison as well.
        if (lines[i].trim().isEmpty())
            groupSizes.push_back (0);
        else
            ++groupSizes.back();
    }
    // Blank lines at the end of the table, and the empty element that a final line break yields,
    // each leave a zero counter behind: {70, 58, 41, 235, 129, 0} becomes the five expected sizes.
    // Zeros between groups stay, since the loop stops at the first counter that is not zero. The
    // test for empty comes first because back() must not be called on an empty vector, which is
    // what remains if no entry was counted.
    while (!groupSizes.empty() && groupSizes.back() == 0)
        groupSizes.pop_back();
    // The sizes count entry lines and not distinct keys, so the label group's 235 includes both
    // occurrences of "labelNoPlugin" and of "labelBeat", which makes 233 distinct labels. The
    // second group's 58 covers 45 keys that begin with "error" and 13 that begin with "reason". A
    // new label raises the fourth number to 236 and also needs its place in englishKeys.
    EXPECT_EQ (groupSizes, (std::vector<int>{70, 58, 41, 235, 129}));
}

// Shows that each listed key has a text of its own. JUCE makes no mapping for an entry whose text
// is empty, and an unknown key comes back as itself, so a text left empty in the table looks just
// like a missing entry: the answer equals the key. Both cases are caught by comparing the answer
// with the key.
TEST_F (LocalisationTest, EveryTextIsWrittenOut)
{
    // Goes through the expected list and not through the loaded mappings, because a key the table
    // lost would not be among the mappings and would go unnoticed. The two repeated keys are
    // simply checked twice.
    for (const auto& key : englishKeys)
    {
        // Adds the key to any failure reported in this pass of the loop and is dropped at the end
        // of the pass. Without it, a failure of the first check below would not tell which of the
        // 533 passes it belongs to.
        SCOPED_TRACE (key);
        // One lookup serves both checks, which look for different mistakes in the same answer.
        const auto value = text (key);
        // Catches a text made of blanks only. The loader keeps such a text because it is not
        // empty, and it differs from its key, so the next check would let it through.
        EXPECT_TRUE (value.trim().isNotEmpty());
        // Catches a missing entry and an entry with an empty text, since the lookup answers both
        // with the key. A text spelled exactly like its key would fail here as well, so no entry
        // may use its own key as its wording.
        EXPECT_NE (value, key);
    }
}

// Compares the text a caller receives, after the loader has resolved the escapes. An entry has to
// fit on one line, because the loader works line by line, so a line break inside a text is spelled
// in the table as a backslash and an n and arrives here as a real break. Quotes inside a text are
// escaped in the same way.
TEST_F (LocalisationTest, QuotedTextsComeOutAsWritten)
{
    // Each row pairs a key with its complete text. The percent sign is an ordinary character to
    // the lookup, so "Scanning % ..." comes back with the sign still in it, and putting a value in
    // its place is left to the caller. Literals split over two source lines are joined without a
    // break; only "\n" makes one. For "labelNoPlugin" and "labelBeat", which the table holds
    // twice, the expected text is that of the later entry, because it replaces the earlier one on
    // loading.
    const std::vector<std::pair<const char*, const char*>> rows = {
        {"errorCouldNotOpenFileSampleRate", "Could not open file. Its sample rate is less than % Hz."},
        {"errorLibraryCouldNotBeOpened",
         "The Vendrall library could not be opened:\n\"%\"\nYour work will not be saved."},
        {"errorLibraryCouldNotBeCreated",
         "The Vendrall library could not be created:\n\"%\"\nYour work will not be saved."},
        {"errorLibraryIsCorruptMessage", "The library is corrupt and cannot be read:\n\"%\"\n\nDo you want "
                                         "to delete it\nand start over with an empty library?"},
        {"errorCouldNotDeleteOldLibraryContents",
         "Library contents have been copied to the new location,\nbut some of the contents in the old "
         "location \n\"%\"\ncould not be deleted."},
        {"errorCannotChangeLibraryDirectoryTo", "Cannot change project library location to:\n%"},
        {"errorNewLibraryDirectoryNotEmpty",
         "The new project library location is not empty!\nCannot change project library location to:\n%"},
        {"msgSelectMissingFileToOpen", "The file \"%\" is missing. If you have moved or renamed it, please "
                                       "select the new location of the file..."},
        {"msgResettingKeyAndTime", "Resetting key and time..."},
        {"labelScanningPlugin", "Scanning % ..."},
        {"labelFailedToLoadPlugin", "Failed to load %"},
        {"labelCancelledScanningPlugin", "Cancelled scanning %"},
        {"labelOverwriteExistingLibraryDescription",
         "There already exists a Vendrall library at\n\"%\"\nProceeding will overwrite it."},
        {"labelChangeLibraryDirectoryDescription", "Do you want to also move all library content to\n\"%\"?"},
        {"labelKeyboardShortcutAssignedTo", "This combination is currently assigned to \"%\"."},
        {"labelConfirmReassignKeyboarShortcutDescription", "Do you want to re-assign it to \"%\"?"},
        {"labelDeleteLibraryItemDescription",
         "Do you want to remove \"%\" from the library?\nAll your changes for this project will be lost."},
        {"tooltipKeyAndTempoDescription",
         "Shows detected key and tempo.\nCan be modified by clicking \"Edit Key & Time\"."},
        {"labelRestartVendrall", "Restart Vendrall"},
        {"labelNewSection", "New"},
        {"labelSection", "Sect"},
        {"label4Bars", "4Bars"},
        {"labelBar", "Bar"},
        {"labelBeat", "Beat"},
        {"labelGrid64", "1/64"},
        {"labelGrid32", "1/32"},
        {"labelGrid16", "1/16"},
        {"labelGrid8", "1/8"},
        {"labelGrid4", "1/4"},
        {"labelGrid2", "1/2"},
        {"labelTriplets", "Triplets"},
        {"cmdCategoryApplication", "Application"},
        {"cmdCategoryView", "View"},
        {"cmdCategoryPlayback", "Playback"},
        {"cmdCategoryNavigation", "Navigation"},
        {"cmdCategoryExport", "Export"},
        {"errorError", "Error"},
        {"errorUnknownException", "Unknown error"},
        {"errorCouldNotCompleteOperation", "Could not complete the operation."},
        {"labelNoPlugin", "No plug-in"},
    };

    // The expected literal is read as UTF-8, so a row may later hold characters outside ASCII,
    // which the plain juce::String constructor for char pointers is not meant for. EXPECT_EQ lets
    // the loop go on after a mismatch, so one run reports all differing rows, and the streamed key
    // tells them apart.
    for (const auto& [key, expected] : rows)
        EXPECT_EQ (text (key), juce::String::fromUTF8 (expected)) << key;
}

// Fixes what a caller sees on a miss: the key, unchanged, and neither an empty string nor an
// error. It also shows that keys have to match exactly, which follows from createLocalisedStrings
// passing false for ignoreCase.
TEST_F (LocalisationTest, LookupsOfUnknownKeysComeBackUnchanged)
{
    // Most of these keys are near misses of real ones. "labelok" and "LABELOK" differ from
    // "labelOk" by case alone, and "labelOk " has a trailing blank, which the lookup does not
    // trim. "labelEnableLiveInputInfo" has a small first letter where the table's key has a
    // capital one. If the table were loaded with case ignored, these three case variants would
    // find a text and fail here.
    for (const auto* key :
         {"labelNoSuchKey", "labelok", "LABELOK", "labelOk ", "labelEnableLiveInputInfo", ""})
        EXPECT_EQ (text (key), juce::String (key)) << key;

    // The same key with its capital L is in the table. This check alone proves little, because a
    // miss would return the key, which is not empty either.
    EXPECT_EQ (text ("LabelEnableLiveInputInfo").isNotEmpty(), true);
    // This is the check that shows the entry was found, since a miss would have returned exactly
    // this key. Together with the loop above it records that code asking for this text has to
    // write the capital L, unlike for the other label keys.
    EXPECT_NE (text ("LabelEnableLiveInputInfo"), "LabelEnableLiveInputInfo");
}

// Covers the way through JUCE's global translate function, which uses whichever table is currently
// installed. The other tests ask a lookup they hold themselves, so this is the only one that
// changes state shared by the whole process, and it has to undo that before it returns.
TEST_F (LocalisationTest, InstalledTableAnswersTheFrameworksTranslate)
{
    // setCurrentMappings takes ownership of the raw pointer, hence the release(): a unique_ptr
    // that kept the table would delete it a second time. A second table is created for this
    // because the fixture goes on owning its own, which must not be handed over.
    juce::LocalisedStrings::setCurrentMappings (
        createLocalisedStrings (getEnglishLocalisationText()).release());
    // With no table installed, translate would return "labelOk" itself. The different answer "Ok"
    // therefore proves that the installed table was asked. EXPECT is used in this test instead of
    // ASSERT so that a failure does not leave the body before the table is removed.
    EXPECT_EQ (juce::translate ("labelOk"), "Ok");
    // The escapes were resolved when the table was loaded, so the global function returns a real
    // line break and plain quotes, the same text that the fixture's lookup gives for this key.
    EXPECT_EQ (juce::translate ("tooltipKeyAndTempoDescription"),
               "Shows detected key and tempo.\nCan be modified by clicking \"Edit Key & Time\".");
    // The global function keeps the case-sensitive matching of the installed table: "labelOK" is
    // not "labelOk" and comes back unchanged.
    EXPECT_EQ (juce::translate ("labelOK"), "labelOK");
    // Installing null deletes the table set above and leaves JUCE without one, so translate
    // returns its input again. Without this line the English table would stay in place for tests
    // that run later in the same process, and their results could depend on the order of the
    // tests.
    juce::LocalisedStrings::setCurrentMappings (nullptr);
}

// A plain TEST, because the fixture would load the English table for nothing. The German table is
// held to counts and a few sample keys, not to a full list of keys as the English one is, so a
// renamed key can pass as long as the number of entries stays the same and no sample is touched.
TEST (GermanLocalisation, HoldsItsEntriesAndIgnoresItsCommentLines)
{
    // This lookup stands alone: the English table is not set as its fallback, so a key without a
    // German entry cannot come back with the English text.
    const auto german = createLocalisedStrings (getGermanLocalisationText());
    EXPECT_EQ (german->getLanguageName(), "German");
    // The three codes come from one header line and are compared in order, as for the English
    // table.
    EXPECT_EQ (german->getCountryCodes(), juce::StringArray ({"de", "at", "ch"}));
    // Counts mappings, that is, distinct keys with a text that is not empty. The number is signed
    // because StringPairArray::size() returns an int, while the vector's size in the next check is
    // unsigned.
    EXPECT_EQ (german->getMappings().size(), 67);
    // Counts entry lines in the raw text. Both counts being 67 means that no German key is
    // repeated and none was left out on loading. In the English table the same two counts differ,
    // 533 lines against 531 mappings. A new entry with a new key raises both numbers to 68.
    EXPECT_EQ (entryKeysInOrder (getGermanLocalisationText()).size(), 67u);

    // Comment lines leave no trace in the lookup, so they have to be counted in the raw text.
    int commentLines = 0;
    // The line is not trimmed here, and the blank after the "#" is part of the test, so an
    // indented comment or one written without that blank is not counted. To the loader such a line
    // is neither an entry nor a header, even if a quoted key follows the "#", because it looks at
    // the first character of the trimmed line.
    for (const auto& line : juce::StringArray::fromLines (getGermanLocalisationText()))
        commentLines += line.startsWith ("# ") ? 1 : 0;
    // This number and the 67 above change together when a comment line is turned into an entry:
    // one line less here, 23, and one entry more there, 68, provided its key is new.
    EXPECT_EQ (commentLines, 24);

    // Keys of comment lines and keys the table lacks come back unchanged: there is no fallback table.
    for (const auto* key : {"cmdScrollLeftName", "cmdHoldStepLeftName", "labelOk", "errorError"})
        EXPECT_EQ (german->translate (key), juce::String (key)) << key;

    // Samples of keys that do have a German entry, as a counterpart to the misses above.
    // "labelMajor" and "cmdPlayPauseName" are also in englishKeys, while "cmdIncreaseTempoName"
    // and "cmdShowFocusInLoopViewName" are not. The German keys are thus no mere subset of the
    // English ones, and englishKeys cannot serve as the list to check them against.
    for (const auto* key :
         {"cmdIncreaseTempoName", "cmdShowFocusInLoopViewName", "labelMajor", "cmdPlayPauseName"})
    {
        // An answer that differs from the key proves that an entry exists, since a miss returns
        // the key. The German wording itself is not fixed here, so it can be edited freely without
        // touching this test.
        EXPECT_NE (german->translate (key), juce::String (key)) << key;
        // The key is streamed into both messages because the loop checks four keys with the same
        // two lines, and this check would otherwise report only that a condition was false.
        EXPECT_TRUE (german->translate (key).isNotEmpty()) << key;
    }
}

} // namespace
