/*
 * Checks the file names the export controller proposes and the charts it writes, using real files
 * in a temporary folder. The fixture fills a small analysed song into the model and replaces the
 * save dialog with a callback that notes the proposed file in "offered" and answers with "choice".
 * A lead-sheet test therefore sets "choice" and the ChordPro setting first, calls exportLeadSheet,
 * and then reads the target, the remembered settings and "errorMessages". Conversions start a real
 * child process, a shell script in place of ChordPro, so these tests need a Unix shell.
 */
#include <Vendrall/Application/ControllerTestSupport.h>
#include <model/ModelTestSupport.h>
#include <Vendrall/Controllers/ExportController.h>
#include <Vendrall/Engine/Files/AudioFormatReaderFactory.h>
#include <Vendrall/Engine/Files/SafeFileWrite.h>
#include <Vendrall/Model/DataFolders.h>

#include <gmock/gmock.h>

namespace
{
using namespace ostrel::Vendrall;
using namespace ostrel::MusicTheory;
using Format = Model::LeadsheetExportSettings::Format;

/** A song in C major at 120 bpm in 4/4 with bars every 2 s from 0 (bar lines 0, 2, 4 ... 18), one chord. */
struct ExportTest : ostrel::Vendrall::testing::ControllerTest
{
    Model::File& file = model().file;
    // The application owns the controller; the reference is good only while the application keeps
    // it.
    ExportController& controller =
        application->addController (std::make_unique<ExportController> (*application));
    juce::File folder = ostrel::modeltest::createTemporaryFolder ("export");
    std::vector<juce::File> offered;
    // Stays empty unless a test sets it, which the export takes as a cancelled dialog.
    std::optional<juce::File> choice;

    ExportTest()
    {
        folder.createDirectory();
        auto& analysis = file.getAnalysis();
        analysis.key.set (Key (PitchClass::C, KeyType::major));
        analysis.timeSignature.set (TimeSignature::fourFour());
        analysis.tempo.set (Model::Tempo (120.0));
        file.length.set (juce::RelativeTime (20.0));
        file.getMetadata().trackName.set ("My Song");
        // Forty beats half a second apart fill the 20 s. The second argument runs 0, 2, 4, 6 and
        // starts again: beat 5 lies at 2.5 s with the value 2, and the value 0 falls on the bar
        // lines.
        for (int beat = 0; beat < 40; ++beat)
            analysis.beats.addBeat (beat * 0.5, (beat % 4) * 2);
        analysis.sections.addSection (0.0, 0, "Verse");
        analysis.chords.addChord (0.0, Chord (PitchClass::G, ChordType::major));
        file.updateGrids();

        // The callback answers at once, so "offered" and the target can be checked as soon as
        // exportLeadSheet returns.
        controller.setSaveFileChooser (
            [this] (const juce::File& initial, const juce::String&)
            {
                offered.push_back (initial);
                return choice;
            });
    }

    ~ExportTest() override { folder.deleteRecursively(); }

    Model::LeadsheetExportSettings settings (Format format) const { return {format, false}; }

    /** A stand-in ChordPro on a PATH of its own: it records its arguments and runs the given shell lines. */
    juce::File installChordPro (const juce::String& body)
    {
        const auto bin = folder.getChildFile ("bin");
        bin.createDirectory();
        const auto program = bin.getChildFile ("chordpro");
        // Written without a byte order mark and with the line ends left as they are: "#!" must be
        // the very first bytes, and a carriage return after "/bin/sh" would become part of the
        // interpreter's name. The arguments go one per line into "arguments", outside "bin",
        // before the given lines run.
        program.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"" +
                                     folder.getChildFile ("arguments").getFullPathName() + "\"\n" + body +
                                     "\n",
                                 false, false, nullptr);
        program.setExecutePermission (true);
        return bin;
    }
};

TEST_F (ExportTest, FileNames)
{
    struct Case
    {
        juce::String trackName;
        int scope, transpose;
        juce::Range<double> loop;
        juce::String extension, extra, expected;
    };
    // Bars last 2 s, so 8 to 16 s covers bars 5 to 8, and a start half a millisecond before a bar
    // line still counts as the bar that follows. The key appears only when transposed: C by -2
    // gives Bb. Of a path, the part after the last slash or backslash remains, without its last
    // extension, and URL escapes are decoded. With an empty name the space before the next part
    // stays.
    for (const auto& c :
         std::vector<Case>{{"My Song", 1, 0, {8.0, 16.0}, ".mid", "chords", "My Song chords bars 5 to 8.mid"},
                           {"My Song", 1, 0, {7.9995, 10.0}, ".wav", "", "My Song bar 5.wav"},
                           {"My Song", 0, 2, {8.0, 16.0}, ".txt", "", "My Song Dmaj.txt"},
                           {"My Song", 0, -2, {8.0, 16.0}, ".txt", "", "My Song Bbmaj.txt"},
                           {"My Song", 0, 6, {8.0, 16.0}, ".cho", "", "My Song F#maj.cho"},
                           {"../up/and/away.mp3", 0, 0, {}, ".cho", "", "away.cho"},
                           {"a\\b.c\\Title.v2.flac", 0, 0, {}, ".pdf", "x", "Title.v2 x.pdf"},
                           {"Rock+%26+Roll", 0, 0, {}, ".txt", "", "Rock & Roll.txt"},
                           {"", 1, 6, {2.0, 4.0}, ".mid", "", " bar 2 F#maj.mid"},
                           {"", 0, 0, {}, ".mid", "chords", " chords.mid"}})
    {
        file.getMetadata().trackName.set (c.trackName);
        file.getEngineState().transpose.set (c.transpose);
        file.getViewState().zoomBounds.set (c.loop);
        EXPECT_EQ (controller.exportFileName (c.scope, c.extension, c.extra), c.expected) << c.trackName;
    }
}

TEST_F (ExportTest, WithoutTrackNameTheAudioFileNameIsUsed)
{
    juce::AudioFormatManager formats;
    // The audio file is never written to the folder; its URL alone has to supply the name.
    file.setAudioFormatReaderFactory (LocalAudioFormatReaderFactory::create (
        formats, juce::URL (folder.getChildFile ("Take Five.mp3")), folder));
    ASSERT_NE (file.getAudioFormatReaderFactory(), nullptr);
    // The fixture has set a track name, which would win over the audio file's name.
    file.getMetadata().trackName.set ({});
    EXPECT_EQ (controller.exportFileName (0, ".wav", {}), "Take Five.wav");
}

TEST_F (ExportTest, GraphicalChordProCannotConvert)
{
    // The empty setting is not the graphical program, yet it cannot convert either, so the answer
    // needs both a configured program and one that is not graphical.
    for (const auto& [program, canConvert] :
         std::vector<std::pair<juce::String, bool>>{{"", false},
                                                    {"/usr/bin/chordpro", true},
                                                    {"C:\\Programs\\wxChordPro.exe", false},
                                                    {"/usr/bin/wxchordpro", false}})
    {
        model().settings.chordProApp.set (program);
        EXPECT_EQ (controller.canConvertLeadSheetToPdf(), canConvert) << program;
    }
}

TEST_F (ExportTest, PlainTextAndChordProGoToTheChosenFile)
{
    // The proposal is made of this folder and the name from exportFileName.
    model().settings.lastExportDirectory.set (folder);
    choice = folder.getChildFile ("chart.txt");
    controller.exportLeadSheet (0, settings (Format::plainText));

    ASSERT_EQ (offered.size(), 1u);
    EXPECT_EQ (offered[0], folder.getChildFile ("My Song.txt"));
    EXPECT_TRUE (choice->loadFileAsString().startsWith ("My Song\n\nKey: C\n"));
    EXPECT_EQ (model().settings.lastLeadsheetExportSettings.get(), settings (Format::plainText));

    // No ChordPro program: a PDF request becomes a ChordPro text, and that is what is remembered.
    choice = folder.getChildFile ("sub/chart.cho");
    // A folder other than the last one used: the proposal must still point to the old folder, and
    // the new one is remembered only after the export.
    choice->getParentDirectory().createDirectory();
    controller.exportLeadSheet (1, settings (Format::chordProAndConvert));
    EXPECT_EQ (offered.back(), folder.getChildFile ("My Song bar 1.cho"));
    EXPECT_TRUE (choice->loadFileAsString().contains ("{title: My Song [bar 1]}"));
    EXPECT_EQ (model().settings.lastLeadsheetExportSettings.get(), settings (Format::chordPro));
    EXPECT_EQ (model().settings.lastExportDirectory.get(), choice->getParentDirectory());
    EXPECT_TRUE (errorMessages.empty());
}

TEST_F (ExportTest, CancelledDialogChangesNothing)
{
    // This folder does not exist, so the proposal falls back to the home directory, while the
    // setting itself must stay as it was.
    model().settings.lastExportDirectory.set (folder.getChildFile ("gone"));
    const auto before = model().settings.lastLeadsheetExportSettings.get();
    controller.exportLeadSheet (0, settings (Format::plainText));

    ASSERT_EQ (offered.size(), 1u);
    EXPECT_EQ (offered[0].getParentDirectory(),
               juce::File::getSpecialLocation (juce::File::userHomeDirectory));
    EXPECT_EQ (model().settings.lastExportDirectory.get(), folder.getChildFile ("gone"));
    EXPECT_EQ (model().settings.lastLeadsheetExportSettings.get(), before);
}

TEST_F (ExportTest, PdfThroughChordPro)
{
    // The script gets "--output=<pdf>" as its first argument and the chart as its second. The
    // shell expansion cuts the "--output=" prefix off, so the chart is copied to where the PDF is
    // expected.
    const auto bin = installChordPro ("cp \"$2\" \"${1#--output=}\"");
    // The folder of the script comes first, so the bare name "chordpro" finds it; the system
    // folders remain because the script itself calls "cp".
    ostrel::Vendrall::testing::ScopedEnvironment path ("PATH", bin.getFullPathName() + ":/usr/bin:/bin");
    model().settings.chordProApp.set ("chordpro");

    choice = folder.getChildFile ("song.pdf");
    // An existing target shows that a successful conversion replaces the old content.
    ASSERT_TRUE (choice->replaceWithText ("old"));
    controller.exportLeadSheet (0, settings (Format::chordProAndConvert));

    const auto temp = getApplicationDataDirectory().getChildFile ("Temp");
    juce::StringArray arguments;
    arguments.addLines (folder.getChildFile ("arguments").loadFileAsString());
    // The record ends with a newline, which would otherwise count as one more, empty argument.
    arguments.removeEmptyStrings();
    EXPECT_THAT (
        std::vector<juce::String> (arguments.begin(), arguments.end()),
        ::testing::ElementsAre ("--output=" + temp.getChildFile ("chordproexport.pdf").getFullPathName(),
                                temp.getChildFile ("chordproexport.cho").getFullPathName()));
    // The stand-in copies the chart, so the "PDF" is the ChordPro text.
    EXPECT_TRUE (choice->loadFileAsString().contains ("{title: My Song}"));
    EXPECT_FALSE (temp.getChildFile ("chordproexport.pdf").exists());
    EXPECT_FALSE (temp.getChildFile ("chordproexport.cho").exists());
    // Only files directly in the folder count, so "bin" does not. A temporary file left beside the
    // target would make it three.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 2); // the PDF and the argument record
    EXPECT_TRUE (errorMessages.empty());
}

TEST_F (ExportTest, EachChartEndsOnTheDiskAndClearsOnlyWhatAKilledExportOfItLeft)
{
    const auto bin = installChordPro ("cp \"$2\" \"${1#--output=}\"");
    ostrel::Vendrall::testing::ScopedEnvironment path ("PATH", bin.getFullPathName() + ":/usr/bin:/bin");
    model().settings.chordProApp.set ("chordpro");

    struct Case
    {
        Format format;
        const char* extension;
    };
    for (const auto& c : std::vector<Case>{
             {Format::plainText, ".txt"}, {Format::chordPro, ".cho"}, {Format::chordProAndConvert, ".pdf"}})
    {
        SCOPED_TRACE (c.extension);
        const auto charts = folder.getChildFile (juce::String ("charts") + c.extension);
        // One folder per format, so the listing at the end holds nothing from the other cases.
        ASSERT_TRUE (charts.createDirectory());
        // What an export of this chart killed half-way left, and files of the user or of other programs,
        // hidden, with a like name, or named as the door names what it writes for another file.
        const juce::StringArray kept{
            juce::String (".notes") + c.extension, juce::String ("chart_temp1a2b") + c.extension,
            juce::String (".chart_temp1a2b.mid"), juce::String (".Other_tempc0ffee") + c.extension};
        for (const auto& name : kept)
            ASSERT_TRUE (charts.getChildFile (name).replaceWithText ("the user's"));
        // The only leftover that has to go: a leading dot, the target's own base name, "_temp"
        // with hex digits, and the target's extension. Each name in "kept" misses at least one of
        // these.
        ASSERT_TRUE (
            charts.getChildFile (juce::String (".chart_tempc0ffee") + c.extension).replaceWithText ("half"));

        // Made before the export, since it is asked afterwards how the target was written.
        const SafeWriteRecord record;
        choice = charts.getChildFile (juce::String ("chart") + c.extension);
        controller.exportLeadSheet (0, settings (c.format));
        EXPECT_TRUE (record.wasWrittenSafely (*choice)) << "synced, renamed, its folder synced";

        // The search includes hidden files, which matters because most of the names here begin
        // with a dot. Both lists are sorted, as a folder is listed in no fixed order.
        juce::StringArray names;
        for (const auto& file : charts.findChildFiles (juce::File::findFiles, false, "*"))
            names.add (file.getFileName());
        names.sort (false);
        auto expected = kept;
        expected.add (choice->getFileName());
        expected.sort (false);
        EXPECT_EQ (names, expected);
    }
    EXPECT_TRUE (errorMessages.empty());
}

TEST_F (ExportTest, FailedConversionsKeepTheOldFile)
{
    struct Case
    {
        const char* name;
        juce::String program;
        juce::String body;
        juce::String extra; // expected after the error text
    };
    // With an empty body the script ends normally but makes no PDF, so the missing output alone
    // has to count as a failure.
    const auto bin = installChordPro ("");
    const auto hanging = bin.getChildFile ("hanging");
    hanging.replaceWithText ("#!/bin/sh\nsleep 30\n", false, false, nullptr);
    hanging.setExecutePermission (true);
    const auto missing = folder.getChildFile ("no-such-chordpro").getFullPathName();
    // Far below the 30 s the hanging script sleeps, so that case ends by the time-out and not by
    // the script.
    controller.setConversionTimeout (300);

    for (const auto& c :
         std::vector<Case>{{"writes nothing", bin.getChildFile ("chordpro").getFullPathName(), {}, {}},
                           {"hangs", hanging.getFullPathName(), {}, {}},
                           {"missing", missing, {}, "\n" + missing}})
    {
        // The first and the last message are checked below, so those of the previous case must be
        // gone.
        errorMessages.clear();
        model().settings.chordProApp.set (c.program);
        choice = folder.getChildFile ("song.pdf");
        ASSERT_TRUE (choice->replaceWithText ("old"));
        controller.exportLeadSheet (0, settings (Format::chordProAndConvert));

        EXPECT_EQ (choice->loadFileAsString(), "old") << c.name;
        ASSERT_FALSE (errorMessages.empty()) << c.name;
        // A program that cannot be started is named in the first message, and the plain text
        // follows as the last one. In the other cases nothing is added, so a single message may
        // serve as both.
        EXPECT_EQ (errorMessages.front().second, juce::translate ("errorCouldNotExportLeadSheet") + c.extra)
            << c.name;
        EXPECT_EQ (errorMessages.back().second, juce::translate ("errorCouldNotExportLeadSheet")) << c.name;
        // The chart handed to the program is removed after a failure too.
        EXPECT_FALSE (getApplicationDataDirectory().getChildFile ("Temp/chordproexport.cho").exists())
            << c.name;
    }
}

// An export normally deletes its temporary PDF at the end. Here the user's target is that very
// file, so deleting it would destroy the result.
TEST_F (ExportTest, ChoosingTheTemporaryPdfKeepsIt)
{
    const auto bin = installChordPro ("cp \"$2\" \"${1#--output=}\"");
    model().settings.chordProApp.set (bin.getChildFile ("chordpro").getFullPathName());
    choice = getApplicationDataDirectory().getChildFile ("Temp/chordproexport.pdf");
    controller.exportLeadSheet (0, settings (Format::chordProAndConvert));

    EXPECT_TRUE (choice->existsAsFile());
    EXPECT_TRUE (errorMessages.empty());
}

} // namespace
