#pragma once

#include <Vendrall/Controllers/ControllerBase.h>
#include <Vendrall/Model/Enumerations.h>

#include <functional>
#include <memory>
#include <optional>

namespace ostrel::Vendrall
{

/** Whether a configured ChordPro program is the graphical variant, which opens charts but makes no PDFs:
    its path contains "wxchordpro.exe" in any letter case, or its file name is "wxchordpro" (as installed
    here). */
bool isWxChordProApp (const juce::String& program);

/**
    Exports of the current song and the file names they propose. Scope 1 means the loop ("zoomBounds"),
    anything else the whole song.
*/
class ExportController : public ControllerBase
{
public:
    class Impl;

    /** The file the user chose to save to, or nothing when the dialog was cancelled. */
    using SaveFileChooser =
        std::function<std::optional<juce::File> (const juce::File& initialFile, const juce::String& filter)>;

    explicit ExportController (Application& application);
    /** Cancels a running export and waits for it. */
    ~ExportController() override;

    Impl& getImpl() noexcept { return *impl; }

    /** Whether the target is one of the song's original audio files (local "file" URLs, any letter case). */
    static bool isOriginalAudioFile (const juce::StringArray& originalURLs, const juce::String& targetPath);

    juce::String exportFileName (int scope, const juce::String& extension,
                                 const juce::String& extraText) const;
    juce::String loopBarText() const;
    bool canConvertLeadSheetToPdf() const;

    /** Asks for a target, writes the chart in the chosen format and opens it when asked to. */
    void exportLeadSheet (int scope, Model::LeadsheetExportSettings settings);

    /** Replaces the modal save dialog (tests choose the file here). */
    void setSaveFileChooser (SaveFileChooser chooser) { saveFileChooser = std::move (chooser); }
    /** How long the PDF conversion may run before it is stopped. */
    void setConversionTimeout (int milliseconds) { conversionTimeoutMs = milliseconds; }

private:
    bool convertToPdf (const juce::File& target, bool loopOnly);
    void openExported (const juce::File& file, Model::LeadsheetExportSettings::Format format);

    std::unique_ptr<Impl> impl;
    SaveFileChooser saveFileChooser;
    // The conversion blocks the message thread; a program that never ends must not hang the application.
    int conversionTimeoutMs = 60000;

    JUCE_DECLARE_NON_COPYABLE (ExportController)
};

} // namespace ostrel::Vendrall
