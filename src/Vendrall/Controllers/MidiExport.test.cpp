#include <Vendrall/Controllers/ExportControllerImpl.h>
#include <model/ModelTestSupport.h>
#include <Vendrall/Controllers/MidiExport.h>

#include <Vendrall/Application/ControllerTestSupport.h>
#include <Vendrall/Engine/Files/SafeFileWrite.h>
#include <Vendrall/Model/ApplicationVersion.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <vector>

namespace ostrel::Vendrall
{
namespace
{
using namespace MusicTheory;

struct Event
{
    int tick;
    std::vector<int> bytes;
    bool operator== (const Event& other) const { return tick == other.tick && bytes == other.bytes; }
};

std::ostream& operator<< (std::ostream& out, const Event& e)
{
    out << e.tick << ":";
    for (int b : e.bytes)
        out << " " << b;
    return out;
}

Event on (int tick, int key, int velocity)
{
    return {tick, {0x90, key, velocity}};
}

Event off (int tick, int key)
{
    return {tick, {0x80, key, 0}};
}

Event meta (int tick, int type, const juce::String& text)
{
    Event e{tick, {0xff, type, static_cast<int> (text.getNumBytesAsUTF8())}};
    for (auto* p = text.toRawUTF8(); *p != 0; ++p)
        e.bytes.push_back (static_cast<unsigned char> (*p));
    return e;
}

juce::String notice()
{
    return "exported with ostrel Vendrall " + getApplicationVersionText();
}

/** The framework's reader sorts a track: by tick, and a note-off ahead of a note-on at the same tick. */
std::vector<Event> asTheFrameworkReadsThem (std::vector<Event> events)
{
    const auto isOn = [] (const Event& e) { return (e.bytes[0] & 0xf0) == 0x90 && e.bytes[2] > 0; };
    const auto isOff = [] (const Event& e) { return (e.bytes[0] & 0xf0) == 0x80; };
    std::stable_sort (events.begin(), events.end(),
                      [&] (const Event& a, const Event& b)
                      {
                          if (a.tick != b.tick)
                              return a.tick < b.tick;
                          return isOff (a) && isOn (b);
                      });
    return events;
}

/** The events of the file's one track as the framework reads them, without the end of the track. */
std::vector<Event> readWithJuce (const juce::File& file, int& format, int& ticksPerQuarter, int& tracks)
{
    juce::MidiFile midi;
    juce::FileInputStream in (file);
    std::vector<Event> events;
    if (!in.openedOk() || !midi.readFrom (in, false, &format))
        return events;
    ticksPerQuarter = midi.getTimeFormat();
    tracks = midi.getNumTracks();
    for (const auto* holder : *midi.getTrack (0))
    {
        const auto& m = holder->message;
        if (m.isEndOfTrackMetaEvent())
            continue;
        Event e{static_cast<int> (m.getTimeStamp()), {}};
        for (int i = 0; i < m.getRawDataSize(); ++i)
            e.bytes.push_back (m.getRawData()[i]);
        events.push_back (e);
    }
    return events;
}

/** The file as mido reads it: a line with type, division and track count, then one line per message with
    its absolute tick, type and fields. */
juce::StringArray readWithMido (const juce::File& file)
{
    const juce::String script = "import sys, mido\n"
                                "f = mido.MidiFile(sys.argv[1])\n"
                                "print(f.type, f.ticks_per_beat, len(f.tracks))\n"
                                "t = 0\n"
                                "for m in f.tracks[0]:\n"
                                "    t += m.time\n"
                                "    d = m.dict(); d.pop('time'); kind = d.pop('type')\n"
                                "    print(t, kind, ' '.join('%s=%s' % (k, d[k]) for k in sorted(d)))\n";
    juce::ChildProcess python;
    // Debian's interpreter, the one its mido package belongs to.
    if (!python.start (juce::StringArray{"/usr/bin/python3", "-c", script, file.getFullPathName()}))
        return {};
    const auto output = python.readAllProcessOutput();
    juce::StringArray lines;
    lines.addLines (output.trimEnd());
    for (auto& line : lines)
        line = line.trimEnd();
    return lines;
}

/**
    Quarter beats from a bar line at 1 s: 120 bpm for two bars (to 5 s), then 150 bpm (0.4 s) to the end
    at 10 s; bar lines at 1, 3, 5, 6.6, 8.2 and 9.8 s. Sections "Verse" at 3 s, "Chorus" at 5 s, "Bridge"
    at 8.2 s; chords C (0 s), G (4 s), none (6 s), F (8 s); seven notes, one of them muted.
*/
struct MidiExportTest : testing::ControllerTest
{
    Model::File& file = model().file;
    ExportController& controller =
        application->addController (std::make_unique<ExportController> (*application));
    juce::File folder = ostrel::modeltest::createTemporaryFolder ("midi-export");
    std::vector<double> beats;

    MidiExportTest()
    {
        folder.createDirectory();
        auto& analysis = file.getAnalysis();
        file.length.set (juce::RelativeTime (10.0));
        analysis.key.set (Key (PitchClass::C, KeyType::major));
        analysis.timeSignature.set (TimeSignature::fourFour());
        analysis.tempo.set (Model::Tempo (120.0));
        for (int k = 0; k < 8; ++k)
            beats.push_back (1.0 + 0.5 * k);
        for (int k = 0; 5.0 + 0.4 * k < 10.0; ++k)
            beats.push_back (5.0 + 0.4 * k);
        for (size_t b = 0; b < beats.size(); ++b)
            analysis.beats.addBeat (beats[b], static_cast<int> (b % 4) * 2);
        analysis.sections.addSection (3.0, 0, "Verse");
        analysis.sections.addSection (5.0, 1, "Chorus");
        analysis.sections.addSection (8.2, 2, "Bridge");
        analysis.chords.addChord (0.0, Chord (PitchClass::C, ChordType::major));
        analysis.chords.addChord (4.0, Chord (PitchClass::G, ChordType::major));
        analysis.chords.addChord (6.0, Chord());
        analysis.chords.addChord (8.0, Chord (PitchClass::F, ChordType::major));
        auto& notes = analysis.notes;
        notes.addNote (0.25, Pitch (PitchClass::C, 4), 0.25);
        notes.addNote (1.0, Pitch (PitchClass::C, 4), 0.5);
        notes.addNote (2.0, Pitch (PitchClass::D, 4), 1.0);
        notes.addNote (2.75, Pitch (PitchClass::C, 4), 0.5);
        notes.addNote (4.0, Pitch (PitchClass::F, 4), 0.5)->isMuted.set (true);
        notes.addNote (5.2, Pitch (PitchClass::E, 4), 2.0);
        notes.addNote (7.0, Pitch (PitchClass::G, 4), 0.5);
        notes.addNote (7.5, Pitch (PitchClass::A, 4), 0.5);
        file.updateGrids();
        file.getViewState().zoomBounds.set ({3.0, 7.0});
    }

    ~MidiExportTest() override { folder.deleteRecursively(); }

    void setMetaSettings (bool on)
    {
        auto& s = model().settings;
        s.exportMidiTempo.set (on);
        s.exportMidiTimeSignature.set (on);
        s.exportMidiTrackName.set (on);
        s.exportMidiMarkers.set (on);
    }

    juce::String write (const juce::File& target, bool shownRangeOnly, int content)
    {
        return controller.getImpl().writeMidiFile (target, shownRangeOnly, content);
    }
};

TEST_F (MidiExportTest, TheGridTheTicksAreCountedOn)
{
    // The ticks below are worked out from these quarter points; the grid ends with the song.
    const auto& quarters =
        file.getGrids().getGrid (Model::Grid::Resolution::quarter, Model::Grid::Alignment::none, 0, 1,
                                 Model::Grid::TupletMode::straight);
    ASSERT_EQ (quarters.getNumPoints(), static_cast<int> (beats.size()) + 1);
    for (size_t b = 0; b < beats.size(); ++b)
        EXPECT_DOUBLE_EQ (quarters.getPoint (static_cast<int> (b)).time, beats[b]);
    EXPECT_DOUBLE_EQ (quarters.getPoints().back().time, 10.0);
}

TEST_F (MidiExportTest, TheShownRangeWithNotesChordsAndEveryMetaEvent)
{
    setMetaSettings (true);
    const auto target = folder.getChildFile ("My Loop.mid");
    target.replaceWithText ("an older file");
    ASSERT_EQ (write (target, true, 2), "");

    // Tick 0 is the bar line at 3 s; 960 per quarter, 0.5 s each up to 5 s, 0.4 s after. Notes clipped to
    // 3..7 s at velocity 102, chords voiced around F4 at velocity 100, then the meta events at tick 0, the
    // markers at their sections; at equal ticks in the order they were made.
    const std::vector<Event> expected{on (0, 62, 102),
                                      off (0, 62),
                                      on (0, 60, 102),
                                      on (0, 60, 100),
                                      on (0, 64, 100),
                                      on (0, 67, 100),
                                      {0, {0xff, 0x51, 3, 0x07, 0xa1, 0x20}}, // 500000 µs per quarter
                                      {0, {0xff, 0x58, 4, 4, 2, 1, 96}},      // 4/4
                                      meta (0, 0x02, notice()),
                                      meta (0, 0x03, "My Loop"),
                                      meta (0, 0x06, "Verse"),
                                      off (480, 60), // the note from 2.75 s, ending at 3.25 s
                                      off (1920, 60),
                                      off (1920, 64),
                                      off (1920, 67),
                                      on (1920, 67, 100),
                                      on (1920, 59, 100),
                                      on (1920, 62, 100), // G at 4 s: G4, B3, D4
                                      meta (3840, 0x06, "Chorus"),
                                      on (4320, 64, 102), // E4 from 5.2 s
                                      off (6240, 67),
                                      off (6240, 59),
                                      off (6240, 62), // the toneless chord at 6 s
                                      off (8640, 64),
                                      on (8640, 67, 102),
                                      off (8640, 67)}; // clipped at 7 s; the note at 7 s
    int format = 0, division = 0, tracks = 0;
    EXPECT_EQ (readWithJuce (target, format, division, tracks), asTheFrameworkReadsThem (expected));
    EXPECT_EQ (format, 1);
    EXPECT_EQ (division, 960);
    EXPECT_EQ (tracks, 1);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (target.loadFileAsData (bytes));
    const unsigned char header[] = {'M', 'T', 'h', 'd',  0,    0,   0,   6,   0,
                                    1,   0,   1,   0x03, 0xc0, 'M', 'T', 'r', 'k'};
    ASSERT_GE (bytes.getSize(), sizeof (header));
    EXPECT_EQ (std::memcmp (bytes.getData(), header, sizeof (header)), 0);

    const auto mido = readWithMido (target);
    const juce::StringArray midoExpected{
        "1 960 1",
        "0 note_on channel=0 note=62 velocity=102",
        "0 note_off channel=0 note=62 velocity=0",
        "0 note_on channel=0 note=60 velocity=102",
        "0 note_on channel=0 note=60 velocity=100",
        "0 note_on channel=0 note=64 velocity=100",
        "0 note_on channel=0 note=67 velocity=100",
        "0 set_tempo tempo=500000",
        "0 time_signature clocks_per_click=1 denominator=4 notated_32nd_notes_per_beat=96 numerator=4",
        "0 copyright text=" + notice(),
        "0 track_name name=My Loop",
        "0 marker text=Verse",
        "480 note_off channel=0 note=60 velocity=0",
        "1920 note_off channel=0 note=60 velocity=0",
        "1920 note_off channel=0 note=64 velocity=0",
        "1920 note_off channel=0 note=67 velocity=0",
        "1920 note_on channel=0 note=67 velocity=100",
        "1920 note_on channel=0 note=59 velocity=100",
        "1920 note_on channel=0 note=62 velocity=100",
        "3840 marker text=Chorus",
        "4320 note_on channel=0 note=64 velocity=102",
        "6240 note_off channel=0 note=67 velocity=0",
        "6240 note_off channel=0 note=59 velocity=0",
        "6240 note_off channel=0 note=62 velocity=0",
        "8640 note_off channel=0 note=64 velocity=0",
        "8640 note_on channel=0 note=67 velocity=102",
        "8640 note_off channel=0 note=67 velocity=0",
        "8640 end_of_track"};
    EXPECT_EQ (mido.joinIntoString ("\n"), midoExpected.joinIntoString ("\n"));
}

TEST_F (MidiExportTest, TheWholeSongStartingBeforeTheFirstBarLineWithNotesOnlyAndNoOptionalEvents)
{
    setMetaSettings (false);
    const auto target = folder.getChildFile ("whole.mid");
    ASSERT_EQ (write (target, false, 0), "");

    // Tick 0 lies one 4/4 bar (3840 ticks) before the first bar line at 1 s; before it the first quarter
    // (0.5 s) goes on backwards: 0.25 s is 1.5 quarters ahead of 1 s.
    const std::vector<Event> expected{meta (0, 0x02, notice()), on (2400, 60, 102),  off (2880, 60),
                                      on (3840, 60, 102),       off (4800, 60),      on (5760, 62, 102),
                                      on (7200, 60, 102),       off (7680, 62),      off (8160, 60),
                                      on (12000, 64, 102),      on (16320, 67, 102), off (16800, 64),
                                      off (17520, 67),          on (17520, 69, 102), off (18720, 69)};
    int format = 0, division = 0, tracks = 0;
    EXPECT_EQ (readWithJuce (target, format, division, tracks), expected);
}

TEST_F (MidiExportTest, ChordsOnlyOverTheWholeSongLastUntilItsEnd)
{
    setMetaSettings (false);
    // A song without a tempo has no tempo event to give, even when one is asked for.
    model().settings.exportMidiTempo.set (true);
    file.getAnalysis().tempo.set (Model::Tempo (0.0));
    const auto target = folder.getChildFile ("chords.mid");
    ASSERT_EQ (write (target, false, 1), "");

    // C from 0 s, G from 4 s, nothing from 6 s, F (F4, A4, C4) from 8 s to the song's end at 10 s; the
    // grid's last interval runs from 9.8 s to the end point at 10 s.
    const std::vector<Event> expected{
        meta (0, 0x02, notice()), on (1920, 60, 100),  on (1920, 64, 100),  on (1920, 67, 100),
        off (9600, 60),           off (9600, 64),      off (9600, 67),      on (9600, 67, 100),
        on (9600, 59, 100),       on (9600, 62, 100),  off (13920, 67),     off (13920, 59),
        off (13920, 62),          on (18720, 65, 100), on (18720, 69, 100), on (18720, 60, 100),
        off (24000, 65),          off (24000, 69),     off (24000, 60)};
    int format = 0, division = 0, tracks = 0;
    EXPECT_EQ (readWithJuce (target, format, division, tracks), expected);
}

TEST (MidiTrackName, FileNameWithoutItsExtension)
{
    for (const auto& [path, name] :
         std::vector<std::pair<juce::String, juce::String>>{{"/home/u/My Song.mid", "My Song"},
                                                            {"/home/u/a.mid", "a"},
                                                            {"/home/u/a.b.mid", "a.b"},
                                                            {"/home/u/.mid", ".mid"},
                                                            {"/home/u/song", "song"},
                                                            {"/home/u.d/song", "song"},
                                                            {"/home/u/back\\slash.mid", "back\\slash"},
                                                            {"song.mid", "song"},
                                                            {".mid", ".mid"},
                                                            {"song", "song"},
                                                            {"/home/u/", ""}})
        EXPECT_EQ (midiTrackName (path), name) << path;
}

TEST_F (MidiExportTest, TheFileEndsOnTheDiskAndOnlyWhatAKilledExportOfItLeftGoes)
{
    const auto target = folder.getChildFile ("My Loop.mid");
    ASSERT_TRUE (folder.getChildFile (".My Loop_temp5e1f.mid").replaceWithText ("half"));
    // Another file's, named as the door names its own: another program may be writing it right now.
    ASSERT_TRUE (folder.getChildFile (".Song_tempab.mid").replaceWithText ("half"));
    ASSERT_TRUE (folder.getChildFile (".mine.mid").replaceWithText ("the user's"));

    const ostrel::Vendrall::SafeWriteRecord record;
    EXPECT_EQ (write (target, true, 0), "");
    EXPECT_TRUE (record.wasWrittenSafely (target)) << "synced, renamed, its folder synced";
    juce::StringArray names;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*"))
        names.add (file.getFileName());
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray (".Song_tempab.mid", ".mine.mid", "My Loop.mid"));
}

TEST_F (MidiExportTest, FailuresGiveTheirTextsAndLeaveTheOldFile)
{
    // An existing target that cannot be removed: a folder with a file in it.
    const auto taken = folder.getChildFile ("taken.mid");
    ASSERT_TRUE (taken.getChildFile ("inside").create().wasOk());
    EXPECT_EQ (write (taken, true, 0), "Could not overwrite file: " + taken.getFullPathName());

    // A folder that cannot be made: a plain file is in the way.
    const auto blocker = folder.getChildFile ("plain.txt");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    const auto nested = blocker.getChildFile ("sub/x.mid");
    const auto error = write (nested, true, 0);
    EXPECT_TRUE (error.startsWith (
        "Could not create directory: " + nested.getParentDirectory().getFullPathName() + "\n"))
        << error;
    EXPECT_TRUE (error.fromFirstOccurrenceOf ("\n", false, false).isNotEmpty()) << error;

    // A folder in which no file can be made, even by the superuser.
    const juce::File proc ("/proc/vendrall-export-test.mid");
    const auto openError = write (proc, true, 0);
    EXPECT_TRUE (openError.startsWith ("Could not open file: " + proc.getFullPathName() + "\n")) << openError;
    EXPECT_TRUE (openError.fromFirstOccurrenceOf ("\n", false, false).isNotEmpty()) << openError;

    // Writes that fail: the file-size limit of this process stops the file after 20 bytes.
    const auto limited = folder.getChildFile ("limited.mid");
    ASSERT_TRUE (limited.replaceWithText ("the last export"));
    rlimit old{};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &old), 0);
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 20;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &small), 0);
    const auto writeError = write (limited, true, 2);
    setrlimit (RLIMIT_FSIZE, &old);
    std::signal (SIGXFSZ, previousHandler);
    EXPECT_EQ (writeError, "Could not write file: " + limited.getFullPathName());
    // The old file is kept whole and nothing is left beside it.
    EXPECT_EQ (limited.loadFileAsString(), "the last export");
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 2); // plain.txt and limited.mid
}

} // namespace
} // namespace ostrel::Vendrall
