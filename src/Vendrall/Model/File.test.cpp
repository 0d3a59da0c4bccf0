/*
 * Checks the song document from outside: its state notifications, its key spelling, and above all
 * the way through a project file and back. The fixture supplies a document, fills each branch of
 * it and offers helpers that write it, read it, or compress a tree without the program's own
 * writer. Damaged input is made in two ways, by altering a good file's bytes or by writing the
 * binary tree form by hand with treeBytes and compressedBytes. Tests of loading mostly copy the
 * read content into a second document, so that nothing left in the first can hide a loss.
 */
#include <Vendrall/Model/CompressedTree.h>
#include <Vendrall/Model/File.h>
#include <Vendrall/Model/Model.h>
#include <Vendrall/Model/ModelTestLogger.h>
#include <model/ReadingDoor.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace ostrel::Vendrall::Model;
using modeltest::CapturingLogger;
using ostrel::Vendrall::ProjectFileContent;
namespace MT = ostrel::MusicTheory;

// Puts the general and the specific callbacks into one list, which makes their order relative to
// each other testable.
struct StateRecorder : File::Listener
{
    std::vector<std::string> events;
    void fileResetting() override { events.push_back ("resetting"); }
    void fileEmpty() override { events.push_back ("empty"); }
    void fileAudioLoaded() override { events.push_back ("audioLoaded"); }
    void fileAnalysed() override { events.push_back ("analysed"); }
    void fileStateChanged (int s) override { events.push_back ("changed " + std::to_string (s)); }
};

struct FileFixture : ::testing::Test
{
    // The document takes the address of the undo manager and a handle to the tree, so both are
    // declared before it. Destruction runs the other way round, and the document goes first.
    juce::UndoManager undo;
    juce::ValueTree tree{"FILE"};
    File file{tree, &undo};

    /** A document with something in every branch. */
    void fill()
    {
        file.sampleRate.set (MT::Frequency (44100.0));
        file.numChannels.set (2);
        file.length.set (juce::RelativeTime (180.0));
        file.libraryId.set ("0123456789abcdef0123456789abcdef");
        file.getMetadata().artist.set ("Artist");
        // 0x89 cannot begin a UTF-8 sequence, so these four bytes come back intact only if they
        // are kept as binary data.
        file.getMetadata().coverArt.set (juce::MemoryBlock ("\x89PNG", 4));
        auto& analysis = file.getAnalysis();
        // Beats every half second from 0.0 to 7.5. The second argument is 0 at 0.0 and at 4.0
        // seconds, and the round-trip test finds two points in the bar grid.
        for (int i = 0; i < 16; ++i)
            analysis.beats.addBeat (0.5 * i, i % 8);
        analysis.chords.addChord (0.0, MT::Chord (MT::PitchClass::A, MT::ChordType::minorSeventh));
        analysis.sections.addSection (0.0, 0, "Intro");
        analysis.notes.addNote (1.0, MT::Pitch (MT::PitchClass::FSharp, 3), 0.5);
        analysis.tempo.set (Tempo (120.0));
        analysis.key.set (MT::Key (MT::PitchClass::A, MT::KeyType::minor));
        analysis.getIntermediateResults().appendChild (juce::ValueTree ("BeatsPartsAndChordsProcessor"),
                                                       nullptr);
        file.getEngineState().tempo.set (Tempo (90.0));
        // Differs from the disabled state that clearing has to bring back.
        file.getEngineState().getFocus().state.set (FocusState::enabledInverted);
        file.getEngineState().pluginState.set (
            PluginState (juce::PluginDescription(), juce::MemoryBlock ("state", 5)));
        file.getViewState().zoomBounds.set ({10.0, 20.0});
        // Must be neither 0 to 0 nor equal to the zoom of 10 to 20. Reading would turn either into
        // no selection, and the round trip would no longer give an equal tree.
        file.getViewState().selectedLoopBounds.set (
            juce::Range<juce::RelativeTime> (juce::RelativeTime (12.0), juce::RelativeTime (14.0)));
        file.getEditState().isInNoteEditMode.set (true);
        file.getBookmarks().addBookmark (12.0, 2.0, "Solo")->transpose.set (3);
    }

    juce::MemoryBlock written() const
    {
        // The result of writeProject is not looked at. A refused project leaves the block empty,
        // and the test notices when reading gives notAProject.
        juce::MemoryOutputStream out;
        file.writeProject (out);
        return out.getMemoryBlock();
    }

    static ProjectFileContent read (const juce::MemoryBlock& block)
    {
        juce::MemoryInputStream in (block, false);
        return File::readProject (in);
    }

    /** Compressed as it is: the program's writer refuses what the reader would, which is what the reader
        must meet here. */
    static juce::MemoryBlock compress (const juce::ValueTree& t)
    {
        juce::MemoryOutputStream out;
        {
            // The compressor writes the end of its data when it is destroyed, so it needs a scope
            // that closes before the block is taken.
            juce::GZIPCompressorOutputStream zlib (out);
            t.writeToStream (zlib);
        }
        return out.getMemoryBlock();
    }
};

TEST_F (FileFixture, NewDocumentHasItsSixChildrenAndNoHistory)
{
    // This is the order in which the constructor's members create their branches, so moving a
    // member in the class changes the result.
    const std::vector<std::string> expected{"METADATA",  "ANALYSIS",  "ENGINESTATE",
                                            "VIEWSTATE", "EDITSTATE", "BOOKMARKS"};
    ASSERT_EQ (tree.getNumChildren(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (tree.getChild (i).getType().toString().toStdString(), expected[static_cast<size_t> (i)]);
    // Default values are not written to the tree; a property appears there only once it has been
    // set.
    EXPECT_EQ (tree.getNumProperties(), 0);
    EXPECT_FALSE (tree.hasProperty ("libraryId"));
    EXPECT_EQ (file.getState(), File::resetting);
    // Every cached grid holds the start point already.
    EXPECT_EQ (file.getGrids()
                   .getGrid (Grid::Resolution::bar, Grid::Alignment::none, 0, 0, Grid::TupletMode::straight)
                   .getNumPoints(),
               1);
}

TEST_F (FileFixture, StateChangesAndClearingNotifyInOrder)
{
    StateRecorder recorder;
    file.addListener (&recorder);

    // The document is already resetting, so the first step of clear() is silent and only the move
    // to empty is heard.
    file.clear(); // from the new document's state 0
    EXPECT_EQ (recorder.events, (std::vector<std::string>{"changed 1", "empty"}));

    recorder.events.clear();
    // Setting the state that already holds does nothing, which is why this call and the second
    // analysed leave no entry.
    file.setState (File::empty);
    file.setState (File::audioLoaded);
    file.setState (File::analysed);
    file.setState (File::analysed);
    EXPECT_EQ (recorder.events,
               (std::vector<std::string>{"changed 2", "audioLoaded", "changed 3", "analysed"}));

    recorder.events.clear();
    // The step back to empty is announced, and clear() then passes through resetting to empty
    // again, which makes three changes with two events each.
    file.setState (File::empty);
    file.clear();
    EXPECT_EQ (recorder.events, (std::vector<std::string>{"changed 1", "empty", "changed 0", "resetting",
                                                          "changed 1", "empty"}));
    // The recorder is a local object and dies before the fixture's document, so it has to be taken
    // off the list.
    file.removeListener (&recorder);
}

TEST_F (FileFixture, ClearingEmptiesTheSongButKeepsTheBypass)
{
    fill();
    // Engine state is not reset as a whole: this flag must survive clear(), while the focus state
    // set by fill() must return to disabled.
    file.getEngineState().getFocus().isNotBypassed.set (false);
    // Added after the "Solo" bookmark at 12.0 but placed before it in time. The expected removal
    // order a, b, Solo shows that the list is sorted by position and not by insertion.
    file.getBookmarks().addBookmark (1.0, 1.0, "a");
    file.getBookmarks().addBookmark (2.0, 1.0, "b");
    file.setState (File::analysed);

    struct BookmarkRecorder : Bookmarks::Listener
    {
        std::vector<std::string> removed;
        // Reads the label inside the callback, so the bookmark must still be intact when its
        // removal is announced.
        void bookmarkRemoved (Bookmark* b) override { removed.push_back (b->label.get().toStdString()); }
    } bookmarkRecorder;
    file.getBookmarks().addListener (&bookmarkRecorder);

    file.clear();
    EXPECT_EQ (bookmarkRecorder.removed, (std::vector<std::string>{"a", "b", "Solo"}));
    EXPECT_EQ (file.getState(), File::empty);
    EXPECT_EQ (file.getAnalysis().beats.size(), 0);
    EXPECT_EQ (file.getMetadata().artist.get(), "");
    EXPECT_EQ (file.libraryId.get(), "");
    EXPECT_EQ (tree.getNumProperties(), 0);
    EXPECT_FALSE (file.getEngineState().getFocus().isNotBypassed.get());
    EXPECT_EQ (file.getEngineState().getFocus().state.get(), FocusState::disabled);
    EXPECT_FALSE (file.getViewState().selectedLoopBounds.get().hasValue());
    EXPECT_TRUE (
        file.getGrids()
            .getGrid (Grid::Resolution::eighth, Grid::Alignment::none, 0, 0, Grid::TupletMode::straight)
            .isEmpty());
    EXPECT_FALSE (undo.canUndo()); // the old song's steps are gone
    file.getBookmarks().removeListener (&bookmarkRecorder);
}

TEST_F (FileFixture, SpellsPitchClassesAsTheTransposedKey)
{
    const auto& none = MT::PitchClass::none;
    // Without a key there is nothing to spell by, and a chord's root becomes undefined in the same
    // way.
    EXPECT_EQ (file.getPitchClassInKey (MT::PitchClass::CSharp), none); // no key yet
    EXPECT_EQ (file.getTransposedChord (MT::Chord (MT::PitchClass::C, MT::ChordType::major)).getRoot(), none);

    file.getAnalysis().key.set (MT::Key (MT::PitchClass::C, MT::KeyType::major));
    struct Case
    {
        // The key is C major moved by this many semitones. The second column is the input
        // respelled in that key without moving it; the third is the input moved and then
        // respelled.
        int transpose;
        MT::PitchClass in, spelled, transposed;
    };
    for (const auto& c :
         std::vector<Case>{{0, MT::PitchClass::CSharp, MT::PitchClass::DFlat, MT::PitchClass::DFlat},
                           {0, MT::PitchClass::ASharp, MT::PitchClass::BFlat, MT::PitchClass::BFlat},
                           {0, MT::PitchClass::GFlat, MT::PitchClass::FSharp, MT::PitchClass::FSharp},
                           // Around D major: Eb .. G#.
                           {2, MT::PitchClass::DFlat, MT::PitchClass::CSharp, MT::PitchClass::EFlat},
                           {2, MT::PitchClass::ASharp, MT::PitchClass::BFlat, MT::PitchClass::C},
                           {2, MT::PitchClass::E, MT::PitchClass::E, MT::PitchClass::FSharp}})
    {
        // The change notification alone has to rebuild the spelling list. With 2 the list runs
        // from E flat to G sharp, so D flat is spelled C sharp, and moved up it becomes E flat.
        file.getEngineState().transpose.set (c.transpose);
        EXPECT_EQ (file.getPitchClassInKey (c.in), c.spelled) << c.transpose << " " << c.in.getName();
        EXPECT_EQ (file.getTransposedPitchClass (c.in), c.transposed) << c.transpose << " " << c.in.getName();
    }
    // Relies on the last case above having left the transposition at 2.
    EXPECT_EQ (file.getTransposedKey(), MT::Key (MT::PitchClass::D, MT::KeyType::major));
    // Only the root moves, from A to B; the chord type is carried over.
    const auto chord = file.getTransposedChord (MT::Chord (MT::PitchClass::A, MT::ChordType::minor));
    EXPECT_EQ (chord, MT::Chord (MT::PitchClass::B, MT::ChordType::minor));
}

TEST_F (FileFixture, ProjectRoundTripsEveryProperty)
{
    fill();
    const auto block = written();
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    // The two bytes a zlib stream starts with at the default compression level.
    EXPECT_EQ (bytes[0], 0x78);
    EXPECT_EQ (bytes[1], 0x9C);

    auto content = read (block);
    ASSERT_EQ (content.status, ProjectFileContent::ok);
    EXPECT_EQ (content.fileVersion.toString(), "1.0.0");
    // This is the running application's own version, stamped while saving, so the expected text
    // has to change along with it.
    EXPECT_EQ (content.appVersion.toString(), "1.3.2");
    EXPECT_FALSE (content.newerFileVersion);
    EXPECT_FALSE (content.tree.hasProperty ("app"));
    EXPECT_FALSE (content.tree.hasProperty ("libraryId"));
    // The comparison goes through all properties and children. It holds only if the stamps are
    // gone again and the plug-in state is back in its place.
    EXPECT_TRUE (content.tree.isEquivalentTo (tree));

    // Into another document: load, save again, load again gives the same tree.
    juce::UndoManager otherUndo;
    juce::ValueTree otherTree ("FILE");
    File other (otherTree, &otherUndo);
    other.clear();
    CapturingLogger logger;
    ASSERT_EQ (other.loadFromTree (content), 0);
    // The formats are equal, so the upgrade with its log lines must not be entered.
    EXPECT_TRUE (logger.lines.empty());
    EXPECT_TRUE (otherTree.isEquivalentTo (tree));
    // Loading writes through this undo manager, so an empty history shows that the load cleared it
    // at the end.
    EXPECT_FALSE (otherUndo.canUndo());
    EXPECT_EQ (other.getBookmarks()[0]->transpose.get(), 3);
    EXPECT_EQ (other.getAnalysis().beats.size(), 16);
    // Two points instead of a new document's single one show that loading recomputed the grids
    // from the new beats.
    EXPECT_EQ (other.getGrids()
                   .getGrid (Grid::Resolution::bar, Grid::Alignment::none, 0, 0, Grid::TupletMode::straight)
                   .getNumPoints(),
               2);
    // fill() never sets the preview, so here it must have followed the loaded zoom.
    EXPECT_EQ (other.getViewState().zoomBoundsPreview.get(), juce::Range<double> (10.0, 20.0));

    juce::MemoryOutputStream again;
    other.writeProject (again);
    EXPECT_TRUE (read (again.getMemoryBlock()).tree.isEquivalentTo (tree));
}

TEST_F (FileFixture, SelectionsAreNormalised)
{
    struct Case
    {
        const char* name;
        juce::var selection;
        // Tells whether the selection is still a range after reading; otherwise it must have
        // become void.
        bool keptAfterReading;
    };
    const auto range = [] (double a, double b) { return juce::var (juce::Array<juce::var> (a, b)); };
    file.getViewState().zoomBounds.set ({10.0, 20.0});
    for (const auto& c : std::vector<Case>{{"none", juce::var(), false},
                                           {"0 to 0", range (0.0, 0.0), false},
                                           {"same as the zoom", range (10.0, 20.0), false},
                                           {"empty later", range (5.0, 5.0), true},
                                           {"a loop", range (12.0, 14.0), true}})
    {
        // Written past the typed property, so that the tree holds exactly this value, void
        // included.
        tree.getChildWithName ("VIEWSTATE").setProperty ("selectedLoopBounds", c.selection, nullptr);
        const auto projectTree = file.createProjectTree();
        // A saved project holds a range in each case, even for no selection, which is stored as 0
        // to 0. Only reading turns it back, so the two halves are checked separately.
        EXPECT_TRUE (projectTree.getChildWithName ("VIEWSTATE")["selectedLoopBounds"].isArray()) << c.name;
        const auto content = read (written());
        const auto stored = content.tree.getChildWithName ("VIEWSTATE")["selectedLoopBounds"];
        EXPECT_EQ (stored.isArray(), c.keptAfterReading) << c.name;
        EXPECT_EQ (stored.isVoid(), !c.keptAfterReading) << c.name;
    }
}

TEST_F (FileFixture, VersionStatuses)
{
    const auto project =
        [] (std::initializer_list<std::pair<const char*, juce::var>> values, const char* type = "FILE")
    {
        juce::ValueTree t (type);
        for (const auto& [key, value] : values)
            t.setProperty (key, value, nullptr);
        return compress (t);
    };

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
        ProjectFileContent::Status status;
        bool newer;
        // What loadFromTree returns for the content. It can fail although reading gave ok:
        // 1.0.0-beta has the right major version and is read, but it lies below the minimum format
        // and gives 1.
        int loadResult;
    };
    // A version may lack its last part, as in 1.2, or carry a build suffix, as in 1.3.2+x. A
    // missing format version counts as 1.0.0, while a missing application version means the tree
    // is no project.
    const std::vector<Case> cases{
        {"current", project ({{"app", "Vendrall"}, {"appVersion", "1.3.2+x"}, {"fileVersion", "1.0.0"}}),
         ProjectFileContent::ok, false, 0},
        {"no file version", project ({{"app", "Vendrall"}, {"appVersion", "1.3.2"}}), ProjectFileContent::ok,
         false, 0},
        {"newer minor", project ({{"app", "Vendrall"}, {"appVersion", "1.4.0"}, {"fileVersion", "1.2"}}),
         ProjectFileContent::ok, true, 0},
        {"older pre-release",
         project ({{"app", "Vendrall"}, {"appVersion", "1.0.0"}, {"fileVersion", "1.0.0-beta"}}),
         ProjectFileContent::ok, false, 1},
        {"newer major", project ({{"app", "Vendrall"}, {"appVersion", "3.0.0"}, {"fileVersion", "2.0"}}),
         ProjectFileContent::incompatibleMajorVersion, false, 3},
        {"no app version", project ({{"app", "Vendrall"}, {"fileVersion", "1.0.0"}}),
         ProjectFileContent::notAProject, false, 1},
        {"app in lower case", project ({{"app", "vendrall"}, {"appVersion", "1.3.2"}}),
         ProjectFileContent::notAProject, false, 1},
        {"other type", project ({{"app", "Vendrall"}, {"appVersion", "1.3.2"}}, "SETTINGS"),
         ProjectFileContent::notAProject, false, 1},
        {"not zlib", juce::MemoryBlock ("plain text, no project", 22), ProjectFileContent::notAProject, false,
         1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto content = read (c.block);
        EXPECT_EQ (content.status, c.status);
        EXPECT_EQ (content.newerFileVersion, c.newer);
        CapturingLogger logger;
        EXPECT_EQ (file.loadFromTree (content), c.loadResult);
        // A format below the minimum returns before the message about upgrading, so exactly one
        // line is logged. The other cases either load directly or are turned away by their status,
        // without a message.
        if (std::string (c.name) == "older pre-release")
        {
            ASSERT_EQ (logger.lines.size(), 1u);
            EXPECT_EQ (logger.lines[0], "Invalid project file format version: 1.0.0-beta");
        }
        else
        {
            EXPECT_TRUE (logger.lines.empty());
        }
    }
    // The version is reported although the content is refused, with the missing part filled in as
    // 0.
    EXPECT_EQ (read (project ({{"app", "Vendrall"}, {"appVersion", "3.0.0"}, {"fileVersion", "2.0"}}))
                   .fileVersion.toString(),
               "2.0.0");
}

TEST_F (FileFixture, DamagedFilesAreRefusedAndLeaveTheDocumentAsItWas)
{
    fill();
    const auto good = written();
    const auto before = tree.createCopy();

    std::vector<std::pair<const char*, juce::MemoryBlock>> damaged;
    // A zlib stream ends in a four-byte checksum. The first cut leaves it incomplete and the
    // second removes it while all the compressed data is still there; then come half the file, the
    // bare two-byte header and nothing at all.
    for (size_t cut : {good.getSize() - 1, good.getSize() - 4, good.getSize() / 2, size_t (2), size_t (0)})
        damaged.emplace_back ("cut off", juce::MemoryBlock (good.getData(), cut));
    auto flipped = good;
    // The mask is not zero, so the byte is sure to change while the size stays the same.
    static_cast<char*> (flipped.getData())[good.getSize() / 2] ^= 0x5A;
    damaged.emplace_back ("corrupted", flipped);
    auto trailing = good;
    // A complete and correct stream is refused as well when something follows it.
    trailing.append ("xx", 2);
    damaged.emplace_back ("trailing bytes", trailing);

    for (const auto& [name, block] : damaged)
    {
        const auto content = read (block);
        EXPECT_EQ (content.status, ProjectFileContent::notAProject) << name << " " << block.getSize();
        EXPECT_FALSE (content.tree.isValid()) << name;
    }
    // Reading builds a tree of its own and has no access to the open document, which must be as it
    // was before.
    EXPECT_TRUE (tree.isEquivalentTo (before));
}

// The binary tree form, written byte by byte: a tree "FILE" with `properties` (each a name and a
// value already in binary form) and then `rest`.
juce::MemoryBlock treeBytes (int numProperties,
                             const std::vector<std::pair<std::string, juce::MemoryBlock>>& properties,
                             const std::function<void (juce::MemoryOutputStream&)>& rest)
{
    juce::MemoryOutputStream out;
    out.writeString ("FILE");
    // The count is a separate argument, so it can promise more properties than are written after
    // it.
    out.writeCompressedInt (numProperties);
    for (const auto& [name, value] : properties)
    {
        out.writeString (name);
        // Appends the block's raw bytes without a length; the value has to bring its own size and
        // type marker.
        out << value;
    }
    // The child count is due next in the format, so the callback has to write at least that.
    rest (out);
    return out.getMemoryBlock();
}

juce::MemoryBlock compressedBytes (const juce::MemoryBlock& inflated)
{
    // Takes raw bytes instead of a tree, which allows forms that no ValueTree could be made to
    // write.
    juce::MemoryOutputStream file;
    {
        juce::GZIPCompressorOutputStream zlib (file);
        zlib << inflated;
    }
    return file.getMemoryBlock();
}

// Counts that the data cannot hold are damage: the framework's reader looped that often over the end
// of the data (or allocated room for them first) and then took the tree as complete (found by the fuzz
// target: a settings file of a few bytes held the program for minutes).
TEST_F (FileFixture, TreeCountsBeyondTheDataAreDamage)
{
    const auto noChildren = [] (juce::MemoryOutputStream& out) { out.writeCompressedInt (0); };
    // Numbers in this form start with the count of bytes that follow, lowest byte first. So 3,
    // 0x40, 0x42, 0x0f is 0x0f4240 or 1000000, and 4, 0xff, 0xff, 0xff, 0x7f is 2147483647.
    const auto value = [] (std::initializer_list<int> bytes)
    {
        juce::MemoryOutputStream v;
        for (int b : bytes)
            v.writeByte (static_cast<char> (b));
        return v.getMemoryBlock();
    };
    struct Case
    {
        const char* name;
        juce::MemoryBlock inflated;
    };
    const Case damaged[] = {
        {"5 million properties, none there", treeBytes (5000000, {}, noChildren)},
        {"1 million children, none there",
         treeBytes (0, {}, [] (juce::MemoryOutputStream& out) { out.writeCompressedInt (1 << 20); })},
        // size 2, array marker 7, then a count of one million elements
        {"array of a million, none there",
         treeBytes (1, {{"a", value ({1, 2, 7, 3, 0x40, 0x42, 0x0f})}}, noChildren)},
        // size 0x7fffffff, binary marker 8, three bytes
        {"binary of 2 GB, three bytes there",
         treeBytes (1, {{"b", value ({4, 0xff, 0xff, 0xff, 0x7f, 8, 1, 2, 3})}}, noChildren)},
    };
    for (const auto& c : damaged)
    {
        // The compressed block is a temporary that is gone after this statement, so the stream is
        // told to keep its own copy.
        juce::MemoryInputStream in (compressedBytes (c.inflated), true);
        EXPECT_FALSE (readCompressedTree (in).isValid()) << c.name;
    }

    // 300 levels of children: deeper than any file of ours, refused before the reader recurses.
    juce::MemoryOutputStream deep;
    // Each round writes a name, no properties and one child; the lines after the loop close the
    // innermost tree with no children. All counts are true, so only the depth can be the reason
    // for refusal.
    for (int i = 0; i < 300; ++i)
    {
        deep.writeString ("C");
        deep.writeCompressedInt (0);
        deep.writeCompressedInt (1);
    }
    deep.writeString ("C");
    deep.writeCompressedInt (0);
    deep.writeCompressedInt (0);
    juce::MemoryInputStream deepIn (compressedBytes (deep.getMemoryBlock()), true);
    EXPECT_FALSE (readCompressedTree (deepIn).isValid());

    // Every kind of value, arrays in arrays and nested children still read back whole.
    juce::ValueTree whole ("FILE");
    // Puts an array inside an array, with an integer of 2 to the power of 40 beside it that does
    // not fit into 32 bits.
    juce::Array<juce::var> inner{juce::var (1), juce::var ("x")};
    juce::Array<juce::var> outer{juce::var (inner), juce::var (2.5), juce::var (juce::int64 (1) << 40)};
    // One property for each kind of value. The binary one is given its size, because its first
    // byte is zero and would end a plain C string.
    whole.setProperty ("int", 7, nullptr)
        .setProperty ("negative", -123456789, nullptr)
        .setProperty ("int64", -(juce::int64 (5) << 40), nullptr)
        .setProperty ("bool", true, nullptr)
        .setProperty ("false", false, nullptr)
        .setProperty ("double", 0.125, nullptr)
        .setProperty ("text", "Intro \xc3\xa4", nullptr)
        .setProperty ("empty", juce::var(), nullptr)
        .setProperty ("binary", juce::MemoryBlock ("\0\1\2", 3), nullptr)
        .setProperty ("array", outer, nullptr);
    juce::ValueTree child ("CHILD");
    child.appendChild (juce::ValueTree ("GRANDCHILD").setProperty ("x", 1, nullptr), nullptr);
    whole.appendChild (child, nullptr);
    whole.appendChild (juce::ValueTree ("SECOND"), nullptr);
    juce::MemoryInputStream wholeIn (compress (whole), true);
    const auto readBack = readCompressedTree (wholeIn);
    ASSERT_TRUE (readBack.isValid());
    // On failure both trees are printed as XML, which shows the property that differs.
    EXPECT_TRUE (readBack.isEquivalentTo (whole)) << readBack.toXmlString() << whole.toXmlString();
}

/** The binary form of a "PluginState" tree as a project nests it, its description replaced by these bytes
    (written as they are, valid UTF-8 or not). */
juce::var nestedPluginState (const std::string& descriptionBytes)
{
    // The placeholder has as many bytes as the real description, so the sizes stored around it
    // remain right when it is overwritten. A juce::String could not be relied on to carry bytes
    // that are not UTF-8.
    const std::string placeholder (descriptionBytes.size(), '#');
    juce::ValueTree state ("PluginState");
    state.setProperty ("pluginDescription", juce::String (placeholder), nullptr);
    state.setProperty ("state", juce::MemoryBlock ("state", 5), nullptr);
    state.setProperty ("stateHash", "h", nullptr);
    juce::MemoryOutputStream out;
    state.writeToStream (out);
    auto block = out.getMemoryBlock();
    auto* bytes = static_cast<char*> (block.getData());
    // Finds the first run of that many # characters; nothing else in this small tree contains one.
    const auto at = std::search (bytes, bytes + block.getSize(), placeholder.begin(), placeholder.end());
    std::copy (descriptionBytes.begin(), descriptionBytes.end(), at);
    return juce::var (block);
}

// A shared project carried these in its plug-in's description: the parser hung on the first (at every
// start, as the last project opens), overflowed its stack on the second, read past the text on the last.
// The project opens without the plug-in, whose stored state is kept as it was; a description that only
// holds a byte that is not UTF-8 is repaired and names its plug-in.
TEST_F (FileFixture, AProjectWithAHostilePlugInDescriptionOpensWithoutThePlugIn)
{
    // In the last entry 0xf0 announces a sequence of four bytes, but a quotation mark follows. The
    // byte is replaced by U+FFFD, which is ef bf bd in UTF-8, and the plug-in keeps its name.
    const struct
    {
        std::string description;
        const char* name; // empty: the plug-in is left out
    } hostile[] = {
        {"<PLUGIN name=\"x\"><?p?>b</PLUGIN>", ""},
        {"<!DOCTYPE PLUGIN [<!ENTITY e \"&e;\">]><PLUGIN name=\"&e;\"/>", ""},
        {"<!DOCTYPE PLUGIN [<!ENTITY e \"&#60;?p?>\">]><PLUGIN>&e;b</PLUGIN>", ""},
        {"<PLUGIN name=\"x\xf0\"/>", "x\xef\xbf\xbd"},
    };
    for (const auto& c : hostile)
    {
        SCOPED_TRACE (c.description);
        fill();
        const auto stored = nestedPluginState (c.description);
        // Set directly on the tree, so the bytes reach the file without passing through the typed
        // property's conversion.
        tree.getChildWithName ("ENGINESTATE").setProperty ("pluginState", stored, nullptr);
        auto content = read (written());
        ASSERT_EQ (content.status, ProjectFileContent::ok);

        juce::ValueTree openedTree ("FILE");
        File opened (openedTree, nullptr);
        ASSERT_EQ (opened.loadFromTree (content), 0);
        EXPECT_EQ (opened.getMetadata().artist.get(), "Artist") << "the rest of the project is there";
        const auto plugin = opened.getEngineState().pluginState.get();
        ASSERT_TRUE (plugin.hasValue());
        EXPECT_EQ (plugin.value().pluginDescription.name, juce::String::fromUTF8 (c.name));
        EXPECT_EQ (plugin.value().unreadable, std::string (c.name).empty());
        if (plugin.value().unreadable)
        {
            // Compares with the very bytes that were put in, so saving the project again would not
            // lose the plug-in's settings.
            EXPECT_EQ (openedTree.getChildWithName ("ENGINESTATE")["pluginState"], stored);
        }
    }

    // Counts of 2^31 - 1 inside the nested state: refused, not looped over.
    for (const auto& nested : {std::initializer_list<int>{'P', 0, 4, 0xff, 0xff, 0xff, 0x7f},
                               std::initializer_list<int>{'P', 0, 0, 4, 0xff, 0xff, 0xff, 0x7f}})
    {
        // Both forms begin with the type name P and its closing zero. In the first the huge number
        // is the property count; in the second the property count is 0 and the huge number counts
        // children.
        juce::MemoryOutputStream bytes;
        for (int b : nested)
            bytes.writeByte (static_cast<char> (b));
        const auto state = pluginStateFromVar (juce::var (bytes.getMemoryBlock()));
        EXPECT_TRUE (state.unreadable);
        EXPECT_TRUE (state.state.isEmpty());
        EXPECT_TRUE (state.stateHash.isEmpty());
    }
}

// A text the framework's string code would read past the end of is repaired, and the rest of the project
// opens (one bad byte in a title threw the whole project away); data that inflates to more than a project
// holds (1 MB of deflated zeros took 1 GB) is refused as damaged.
TEST_F (FileFixture, AProjectWithInvalidTextIsRepairedAndOneBeyondItsInflatedSizeRefused)
{
    fill();
    auto good = written();
    juce::MemoryInputStream goodIn (good, false);
    auto inflated = readCompressedTree (goodIn);
    ASSERT_TRUE (inflated.isValid());

    // The tree is written out again uncompressed, because a single byte of text can only be
    // replaced before compression.
    juce::MemoryOutputStream bytes;
    inflated.writeToStream (bytes);
    auto block = bytes.getMemoryBlock();
    auto* raw = static_cast<char*> (block.getData());
    const std::string artist = "Artist";
    // The search minds the case, so it finds the value "Artist" and not the property name
    // "artist".
    auto* at = std::search (raw, raw + block.getSize(), artist.begin(), artist.end());
    ASSERT_NE (at, raw + block.getSize());
    // Replaces the r and keeps the length, so no stored size has to be adjusted. The expected text
    // is A, the replacement character and tist.
    at[1] = static_cast<char> (0xf0); // a lead byte whose sequence never comes
    const auto repaired = read (compressedBytes (block));
    ASSERT_EQ (repaired.status, ProjectFileContent::ok);
    EXPECT_EQ (repaired.tree.getChildWithName ("METADATA")["artist"].toString(),
               juce::String::fromUTF8 ("A\xef\xbf\xbdtist"));
    EXPECT_EQ (repaired.tree.getChildWithName ("METADATA")["trackName"],
               tree.getChildWithName ("METADATA")["trackName"]);

    juce::ValueTree large ("FILE");
    // Both stamps are valid, so the size is the only thing left that can make this project be
    // refused.
    large.setProperty ("app", "Vendrall", nullptr).setProperty ("appVersion", "1.3.2", nullptr);
    // The block of zeros alone is as large as the limit; the names and values around it push the
    // tree beyond.
    large.setProperty ("padding", juce::MemoryBlock (ostrel::ReadingDoor::maxInflatedBytes, true), nullptr);
    const auto content = read (compress (large));
    EXPECT_EQ (content.status, ProjectFileContent::notAProject);
}

// The library's scratch model has no undo manager: a missing child's properties were removed until none
// was left, while a model property wrote each removed default back, for ever.
TEST_F (FileFixture, AProjectWithoutOneOfItsChildrenLoadsIntoAModelWithoutUndo)
{
    fill();
    for (const auto* missing : {"ANALYSIS", "ENGINESTATE", "VIEWSTATE", "EDITSTATE"})
    {
        SCOPED_TRACE (missing);
        // Read anew in each round, since the removal below changes the tree that was read.
        auto content = read (written());
        ASSERT_EQ (content.status, ProjectFileContent::ok);
        // The lookup in loadFromTree then yields an invalid tree for this branch, and the load
        // must still finish with 0.
        content.tree.removeChild (content.tree.getChildWithName (missing), nullptr);

        Model scratch (nullptr);
        EXPECT_EQ (scratch.file.loadFromTree (content), 0);
        // METADATA is not among the branches removed, so the artist must arrive whichever other
        // one is absent.
        EXPECT_EQ (scratch.file.getMetadata().artist.get(), "Artist");
    }
}

} // namespace
