#pragma once

// The document's and the settings' enumerations. They live at namespace level so that the stored-form
// conversions can be declared before the classes that use them; each class names its own through an
// alias (Model::Settings::Language, Model::Grid::Resolution, ...).

namespace ostrel::Vendrall::Model
{

enum class Language : int
{
    english = 0,
    german = 1
};

enum class ColourTheme : int
{
    light = 0,
    dark = 1
};

enum class ChordBarMode : int
{
    normal = 0,
    scrolling = 1,
    scrollingXL = 2
};

enum class LoopViewContent : int
{
    none = 0,
    waveform = 1,
    pianoRoll = 2
};

enum class ZoomStepSize : int
{
    none = 0,
    part = 1,
    fourBar = 2,
    bar = 3,
    beat = 4
};

enum class MainWindowContent : int
{
    none = 0,
    mainView = 1,
    libraryView = 2,
    preferencesView = 3
};

enum class HelpMode : int
{
    none = 0,
    onlyAutoTooltips = 1,
    overlay = 2
};

enum class FocusState : int
{
    disabled = 0,
    enabled = 1,
    enabledInverted = 2
};

enum class GridResolution : int
{
    part = 0,
    fourBars = 1,
    bar = 2,
    half = 3,
    quarter = 4,
    eighth = 5,
    sixteenth = 6,
    thirtysecond = 7,
    sixtyfourth = 8
};

enum class GridTupletMode : int
{
    straight = 0,
    triplets = 1
};

enum class GridPointType : int
{
    none = 0,
    downbeat = 1,
    quarter = 2,
    eighth = 3,
    sixteenth = 4,
    thirtysecond = 5,
    sixtyfourth = 6
};

enum class GridAlignment : int
{
    none = 0,
    viewStart = 1,
    viewEnd = 2
};

/** The choices last made in the lead-sheet export. */
struct LeadsheetExportSettings
{
    enum class Format : int
    {
        plainText = 0,
        chordPro = 1,
        chordProAndConvert = 2
    };

    Format format = Format::chordPro;
    bool openAfterExport = true;

    bool operator== (const LeadsheetExportSettings& other) const noexcept
    {
        return format == other.format && openAfterExport == other.openAfterExport;
    }
    bool operator!= (const LeadsheetExportSettings& other) const noexcept { return !(*this == other); }
};

} // namespace ostrel::Vendrall::Model
