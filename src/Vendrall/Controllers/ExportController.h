#pragma once

#include <Vendrall/Controllers/ControllerBase.h>
#include <Vendrall/Controllers/LibraryFunctions.h>
#include <Vendrall/Model/Enumerations.h>
#include <Vendrall/Model/LibraryItem.h>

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
    /** Receives an error text, empty on success; on the message thread. */
    using Completion = std::function<void (const juce::String& error)>;

    /** What the exports need of the song library. The application supplies its own; tests record. */
    class Environment
    {
    public:
        virtual ~Environment() = default;

        virtual void storeCurrentSong() = 0;
        /** An empty item (no id) when there is none. */
        virtual LibraryItem getItemById (const juce::String& id) = 0;
        /** Writes the item's project to the target and calls back with the error text. */
        virtual void exportProject (const LibraryItem& item, const juce::String& target,
                                    Completion callback) = 0;
    };

    /** With the application's own environment. */
    explicit ExportController (Application& application);
    ExportController (Application& application, std::unique_ptr<Environment> environment);
    /** Cancels a running export and waits for it. */
    ~ExportController() override;

    Impl& getImpl() noexcept { return *impl; }

    /** Whether the target is one of the song's original audio files (local "file" URLs, any letter case). */
    static bool isOriginalAudioFile (const juce::StringArray& originalURLs, const juce::String& targetPath);

    juce::String exportFileName (int scope, const juce::String& extension,
                                 const juce::String& extraText) const;
    juce::String loopBarText() const;
    bool canConvertLeadSheetToPdf() const;

    /** Asks for a target, writes the chart in the chosen format and opens it when asked to. Virtual: the
        lead-sheet overlay's tests record what it hands over. */
    virtual void exportLeadSheet (int scope, Model::LeadsheetExportSettings settings);

    /** Writes the loop's notes into "Exported MIDI files" and opens the file with the MIDI program. */
    void exportMidi();
    /** Renders the loop into the target in the background, unless the target is the song's original audio
        file; the callback gets the result. */
    void exportAudio (const juce::String& targetPath, Completion callback);
    /** Stores the song into the library and exports its project to the target. */
    void exportProject (const juce::String& targetPath, Completion callback);

    /** Replaces the modal save dialog (tests choose the file here). */
    void setSaveFileChooser (SaveFileChooser chooser) { saveFileChooser = std::move (chooser); }
    /** How long the PDF conversion may run before it is stopped. */
    void setConversionTimeout (int milliseconds) { conversionTimeoutMs = milliseconds; }

private:
    bool convertToPdf (const juce::File& target, bool loopOnly);
    void openExported (const juce::File& file, Model::LeadsheetExportSettings::Format format);

    std::unique_ptr<Impl> impl;
    std::unique_ptr<Environment> environment;
    SaveFileChooser saveFileChooser;
    // The conversion blocks the message thread; a program that never ends must not hang the application.
    int conversionTimeoutMs = 60000;

    JUCE_DECLARE_NON_COPYABLE (ExportController)
};

/** The application's environment of the export controller: the song library through the application's
    library controller, found when asked (without one nothing is stored or found, so a project cannot
    be exported). */
std::unique_ptr<ExportController::Environment>
makeApplicationExportControllerEnvironment (Application& application);

} // namespace ostrel::Vendrall
