/*
 * Exports the current song as a lead sheet, a MIDI file, audio or a project archive. A lead sheet
 * goes from the save dialog through writing or PDF conversion to opening the result, and the
 * chosen folder and settings are remembered on the way. Audio and project exports get their target
 * path from the caller and pass the completion callback on. The library is reached through an
 * Environment, whose implementation at the end looks up the library's controller on each call.
 */
#include <Vendrall/Application/Application.h>
#include <Vendrall/Controllers/ExportController.h>
#include <Vendrall/Controllers/ExportControllerImpl.h>
#include <Vendrall/Controllers/LeadSheet.h>
#include <Vendrall/Engine/Files/AudioFormatReaderFactory.h>
#include <model/WritingDoor.h>
#include <Vendrall/Model/DataFolders.h>

#include <ui/platform/OpenExternally.h>
#include <ui/platform/OpenWithApplication.h>

#include <dsp/musictheory/Key.h>

namespace ostrel::Vendrall
{
namespace
{
using Format = Model::LeadsheetExportSettings::Format;

constexpr int conversionPollMs = 2;

juce::String extensionFor (Format format)
{
    // The converting format is named after its result, the PDF; the ChordPro file made on the way
    // has a name of its own in convertToPdf.
    switch (format)
    {
    case Format::plainText:
        return ".txt";
    case Format::chordProAndConvert:
        return ".pdf";
    case Format::chordPro:
    default:
        return ".cho";
    }
}

std::optional<juce::File> showSaveDialog (const juce::File& initialFile, const juce::String& filter)
{
    juce::FileChooser chooser (juce::translate ("msgSelectFileToSave"), initialFile, filter);
    // The argument makes the dialog ask before an existing file is chosen. An empty result means
    // the user cancelled.
    if (!chooser.browseForFileToSave (true))
        return std::nullopt;
    return chooser.getResult();
}

/** The program to start: an application bundle is started through the program inside it. */
juce::String chordProProgram (const juce::String& configured)
{
    // "/Applications/ChordPro.app" becomes "/Applications/ChordPro.app/Contents/MacOS/chordpro". A
    // bare command name such as "chordpro" is passed on unchanged.
    if (configured.endsWithIgnoreCase (".app") && juce::File::isAbsolutePath (configured))
        return juce::File (configured).getChildFile ("Contents/MacOS/chordpro").getFullPathName();
    return configured;
}

/** The track name (or the audio file's name) reduced to a bare file name without extension. */
juce::String baseName (const Model::File& file)
{
    auto name = file.getMetadata().trackName.get();
    if (name.isEmpty())
    {
        if (auto* source = file.getAudioFormatReaderFactory())
            name = source->getURL().toString (false).fromLastOccurrenceOf ("/", false, false);
    }

    // Unescaped before the folders are cut off, because an escaped slash (%2F) turns into a real
    // one here. For example "My%20Song.mp3" becomes "My Song.mp3" and ends up as "My Song".
    name = juce::URL::removeEscapeChars (name);
    // Folders in a name (either kind of slash) would turn the proposal into a path elsewhere.
    name = name.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
    if (name.containsChar ('.'))
        name = name.upToLastOccurrenceOf (".", false, false);
    return name;
}
} // namespace

bool isWxChordProApp (const juce::String& program)
{
    if (program.isEmpty())
        return false;
    const auto name =
        program.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
    // "C:\Tools\wxChordPro.exe" matches by the first test and "/usr/bin/wxchordpro" by the second.
    // "/opt/wxchordpro/chordpro" matches neither, since a folder of that name isn't enough.
    return program.toLowerCase().contains ("wxchordpro.exe") || name.equalsIgnoreCase ("wxchordpro");
}

bool ExportController::isOriginalAudioFile (const juce::StringArray& originalURLs,
                                            const juce::String& targetPath)
{
    for (const auto& text : originalURLs)
    {
        // Entries that aren't file URLs name no local file and are skipped. Case is ignored, so a
        // path that differs only in case still counts as the original.
        const juce::URL url (text);
        if (url.getScheme() == "file" && url.getLocalFile().getFullPathName().equalsIgnoreCase (targetPath))
            return true;
    }
    return false;
}

ExportController::ExportController (Application& app)
    : ExportController (app, makeApplicationExportControllerEnvironment (app))
{
}

// Takes the environment from outside, so the controller can work with another library than the
// application's own.
ExportController::ExportController (Application& app, std::unique_ptr<Environment> environmentToUse)
    : ControllerBase (app), impl (std::make_unique<Impl> (app)), environment (std::move (environmentToUse)),
      saveFileChooser (showSaveDialog)
{
}

ExportController::~ExportController()
{
    impl = nullptr;
}

juce::String ExportController::loopBarText() const
{
    // The namespace has to be written out: inside the class the plain name finds this method,
    // which takes no argument.
    return Vendrall::loopBarText (model->file);
}

juce::String ExportController::exportFileName (int scope, const juce::String& extension,
                                               const juce::String& extraText) const
{
    const auto& file = model->file;
    const auto barPart = scope == 1 ? " " + loopBarText() : juce::String();

    juce::String keyPart;
    const int transpose = file.getEngineState().transpose.get();
    const auto key = file.getAnalysis().key.get();
    // The key is added when the song is transposed and a tonic is known, since the sounding key
    // then differs from the detected one.
    if (transpose != 0 && key.getTonic() != MusicTheory::PitchClass::none)
    {
        // Brings the shift into 0 to 11, also for negative values: -2 gives 10 and -13 gives 11.
        // Ten semitones up reach the same pitch class as two down.
        const auto tonic = file.getPitchClassInKey (
            key.getTonic().transpose (MusicTheory::getIntervalForSemitones (((transpose % 12) + 12) % 12)));
        keyPart = " " + juce::String (tonic.getName()) + juce::String (key.getType().getName());
    }

    auto name = baseName (file);
    if (extraText.isNotEmpty())
        name << " " << extraText;
    // The bar and key parts bring their own leading space. The order is name, extra text, bars,
    // key, extension.
    name = name.isEmpty() ? barPart : name + barPart;
    name = name.isEmpty() ? keyPart : name + keyPart;
    return name + extension;
}

bool ExportController::canConvertLeadSheetToPdf() const
{
    // The wx program is used to open a ChordPro file, not to convert one, so it doesn't count as a
    // converter.
    return model->settings.chordProApp.get().isNotEmpty() && !impl->isWxChordProApp();
}

void ExportController::exportLeadSheet (int scope, Model::LeadsheetExportSettings settings)
{
    // Falls back before the extension is worked out, so the dialog, the written file and the
    // remembered settings agree on the format.
    if (settings.format == Format::chordProAndConvert && !canConvertLeadSheetToPdf())
        settings.format = Format::chordPro;

    const auto extension = extensionFor (settings.format);
    auto folder = model->settings.lastExportDirectory.get();
    // The remembered folder may be unset or gone since the last export; the home folder stands in
    // for it.
    if (folder == juce::File() || !folder.isDirectory())
        folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    const auto chosen =
        saveFileChooser (folder.getChildFile (exportFileName (scope, extension, {})), "*" + extension);
    // Cancelling is not an error: nothing is remembered and no message is shown.
    if (!chosen.has_value())
        return;

    const auto target = *chosen;
    // Remembered before writing, so folder and settings are kept even if the export then fails.
    model->settings.lastExportDirectory.set (target.getParentDirectory());
    model->settings.lastLeadsheetExportSettings.set (settings);

    const bool loopOnly = scope == 1;
    bool ok = false;
    switch (settings.format)
    {
    case Format::plainText:
        ok = writePlainTextLeadSheet (*application, target, loopOnly);
        break;
    case Format::chordPro:
        ok = writeChordProLeadSheet (*application, target, loopOnly);
        break;
    case Format::chordProAndConvert:
        ok = convertToPdf (target, loopOnly);
        break;
    }

    if (!ok)
    {
        application->showErrorMessage (juce::translate ("errorCouldNotExportLeadSheet"));
        return;
    }

    if (settings.openAfterExport)
        openExported (target, settings.format);
}

bool ExportController::convertToPdf (const juce::File& target, bool loopOnly)
{
    const auto folder = getApplicationDataDirectory().getChildFile ("Temp");
    folder.createDirectory();
    // The converter works on files in the application's own folder, so a failed or cut off
    // conversion leaves a target elsewhere untouched.
    const auto chart = folder.getChildFile ("chordproexport.cho");
    const auto pdf = chart.withFileExtension (".pdf");

    if (!writeChordProLeadSheet (*application, chart, loopOnly))
        return false;

    const auto program = chordProProgram (model->settings.chordProApp.get());
    juce::ChildProcess process;
    bool finished = false;
    // The arguments go as a list, so paths with spaces stay whole. The final 0 asks for none of
    // the program's output, so it can't stall on a pipe that nobody reads.
    if (detail::canStartProgram (program) &&
        process.start (
            juce::StringArray{program, "--output=" + pdf.getFullPathName(), chart.getFullPathName()}, 0))
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + conversionTimeoutMs;
        // Blocks the calling thread until the program ends or conversionTimeoutMs has passed.
        while (process.isRunning() && juce::Time::getMillisecondCounterHiRes() < deadline)
            juce::Thread::sleep (conversionPollMs);
        // Asked again after the loop, so a program that ended right at the deadline still counts
        // as finished. One that is still running is killed and the export fails.
        finished = !process.isRunning();
        if (!finished)
            process.kill();
    }
    else
    {
        application->showErrorMessage (juce::translate ("errorCouldNotExportLeadSheet") + "\n" + program);
    }

    bool ok = false;
    if (finished)
    {
        if (target == pdf)
            ok = true;
        else if (pdf.existsAsFile())
        {
            // The user's old file goes only once the new one is complete and on the disk beside it; what
            // an earlier export of this same file cut off by a kill left beside it goes first.
            removeLeftoversOfWriteTo (target);
            ok = copyFileSafely (pdf, target);
        }
    }

    // Both working files are removed after success and failure alike, except when the user chose
    // the working PDF itself as the target.
    chart.deleteFile();
    if (target != pdf)
        pdf.deleteFile();
    return ok;
}

void ExportController::exportMidi()
{
    const auto folder = getApplicationDataDirectory().getChildFile ("Exported MIDI files");
    const auto target = folder.getChildFile (exportFileName (1, ".mid", {}));
    // The result is an error text; an empty one means the file was written.
    const auto error = impl->writeMidiFile (target, true, 0);
    if (error.isNotEmpty())
    {
        application->showErrorMessage (error);
        return;
    }
    openFileWithApplication (model->settings.defaultMidiApp.get(), target);
}

void ExportController::exportAudio (const juce::String& targetPath, Completion callback)
{
    // Only a full path names a file; anything else is left to the rendering to refuse.
    const auto target = juce::File::isAbsolutePath (targetPath) ? juce::File (targetPath) : juce::File();
    // A file that doesn't exist yet can't be one of the originals, so the library is asked only
    // when the target exists.
    if (target.existsAsFile())
    {
        const auto item = environment->getItemById (model->file.libraryId.get());
        if (isOriginalAudioFile (item.originalURLs, target.getFullPathName()))
        {
            application->showErrorMessage (juce::translate ("errorOverwriteOriginalFile"));
            return;
        }
    }
    impl->exportAudioLoop (target, std::move (callback));
}

void ExportController::exportProject (const juce::String& targetPath, Completion callback)
{
    // Stored first, so that the archive holds the song's current state; the library id is read
    // after that.
    environment->storeCurrentSong();
    const auto item = environment->getItemById (model->file.libraryId.get());
    // An empty id means the library has no entry for this song, so there is nothing to archive.
    // The callback is optional and is tested before the call.
    if (item.id.isEmpty())
    {
        if (callback)
            callback (juce::translate ("errorCouldNotExportProject"));
        return;
    }
    environment->exportProject (item, targetPath, std::move (callback));
}

void ExportController::openExported (const juce::File& file, Format format)
{
    if (format == Format::chordPro)
    {
        // ChordPro files open in the wx program if that is the one configured; otherwise the user
        // picks a program. Text and PDF files skip this and go to openExternally.
        if (impl->isWxChordProApp())
            openFileWithApplication (model->settings.chordProApp.get(), file);
        else
            showOpenWithChooser (file.getFullPathName());
        return;
    }
    openExternally (file.getFullPathName());
}

namespace
{
class ApplicationExportEnvironment final : public ExportController::Environment
{
public:
    explicit ApplicationExportEnvironment (Application& applicationToUse) : application (applicationToUse) {}

    void storeCurrentSong() override
    {
        if (auto* library = findLibrary())
            library->storeCurrentSongNow();
    }
    LibraryItem getItemById (const juce::String& id) override
    {
        auto* library = findLibrary();
        // Without a library the caller gets a default item in place of an error.
        return library != nullptr ? library->getItemById (id) : LibraryItem();
    }
    void exportProject (const LibraryItem& item, const juce::String& target,
                        ExportController::Completion callback) override
    {
        // The callback has one path to take: the library receives it if the export can start,
        // otherwise it is called here at once with the error text.
        auto* library = findLibrary();
        // Only a full path names a target; anything else cannot be written.
        if (library != nullptr && juce::File::isAbsolutePath (target))
            library->exportProjectArchive (item, juce::File (target), std::move (callback));
        else if (callback)
            callback (juce::translate ("errorCouldNotExportProject"));
    }

private:
    /** The library's controller, made after this environment: found when asked. */
    LibraryFunctions* findLibrary() const { return application.getController<LibraryFunctions>(); }

    // Held by reference, so the application must outlive this environment.
    Application& application;
};
} // namespace

// Lets the constructor above get the environment without knowing its class, which is private to
// this part of the code.
std::unique_ptr<ExportController::Environment>
makeApplicationExportControllerEnvironment (Application& application)
{
    return std::make_unique<ApplicationExportEnvironment> (application);
}

} // namespace ostrel::Vendrall
