/*
 * Checks that plug-in states, presets, load records and crash records survive being written and
 * read back, and pins the stored forms they pass through. Two small helpers build the descriptions
 * and data blocks; most tests write a value, sometimes open the stored block with JUCE's own
 * reader to fix its layout, then read it back through the model's functions. Two tests drive a
 * ModelProperty over a bare tree to show which changes reach storage. The load record tests turn
 * the read record into one line of text, so that each case can be compared as a string.
 */
#include <Vendrall/Model/PluginState.h>
#include <Vendrall/Model/PropertyTypes.h>

#include <gtest/gtest.h>

namespace
{
using namespace ostrel::Vendrall::Model;

// The name follows from the unique id: uid 7 gives "Amp 7", whatever the file. Tests that need
// another name for the same plug-in therefore change a copy.
juce::PluginDescription makeDescription (const juce::String& file, int uid, int deprecatedUid = 0)
{
    juce::PluginDescription d;
    d.name = "Amp " + juce::String (uid);
    d.pluginFormatName = "VST3";
    d.fileOrIdentifier = file;
    d.uniqueId = uid;
    d.deprecatedUid = deprecatedUid;
    d.manufacturerName = "Maker";
    return d;
}

// The length leaves out the terminating zero, so "abc" gives three bytes and its digest is that of
// the bare text.
juce::MemoryBlock bytes (const char* text)
{
    return juce::MemoryBlock (text, std::strlen (text));
}

// The first case also shows that a state built from no data has a digest. A default-constructed
// state differs from it there, as its stateHash is empty.
TEST (PluginState, DigestIsTheMd5OfTheData)
{
    // RFC 1321 test suite values.
    EXPECT_EQ (PluginState (makeDescription ("/a.so", 1), {}).stateHash, "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ (PluginState (makeDescription ("/a.so", 1), bytes ("abc")).stateHash,
               "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ (PluginState (makeDescription ("/a.so", 1), bytes ("message digest")).stateHash,
               "f96b697d7cb7938d525a2f31aaf161d0");
}

// Each case changes one thing against the same state, so a failing case names the field that
// equality wrongly takes in or leaves out.
TEST (PluginState, EqualityLooksAtThePluginAndTheDigestOnly)
{
    const auto desc = makeDescription ("/amp.so", 7, 3);
    const PluginState a (desc, bytes ("abc"));

    struct Case
    {
        const char* name;
        PluginState other;
        bool equal;
    };
    // The name is not part of a plug-in's identity, so this copy must still count as the same one.
    auto renamed = desc;
    renamed.name = "Other name";
    // The digest is computed in the constructor alone. Changing a member of a copy afterwards
    // leaves the two out of step, which is what the two edited copies are for.
    PluginState editedHash = a;
    editedHash.stateHash = "00000000000000000000000000000000";
    PluginState sameHashOtherData = a;
    sameHashOtherData.state = bytes ("xyz");

    const std::vector<Case> cases{
        {"same", PluginState (desc, bytes ("abc")), true},
        {"renamed plug-in, same identity", PluginState (renamed, bytes ("abc")), true},
        {"other data", PluginState (desc, bytes ("abd")), false},
        {"other file", PluginState (makeDescription ("/other.so", 7, 3), bytes ("abc")), false},
        {"other unique id", PluginState (makeDescription ("/amp.so", 8, 3), bytes ("abc")), false},
        {"other deprecated id", PluginState (makeDescription ("/amp.so", 7, 4), bytes ("abc")), false},
        {"edited digest", editedHash, false},
        {"same digest, other data", sameHashOtherData, true},
    };
    for (const auto& c : cases)
    {
        // Both operators are checked for each case, so that one cannot drift from being the
        // negation of the other. The case's name is printed when a check fails.
        EXPECT_EQ (a == c.other, c.equal) << c.name;
        EXPECT_EQ (a != c.other, !c.equal) << c.name;
    }

    // Any state with the edited digest and the same plug-in equals the edited one.
    PluginState alsoEdited (desc, bytes ("something else"));
    // The data differs from that of the edited copy, and the computed digests differed too; the
    // shared text put in here is what makes them equal.
    alsoEdited.stateHash = editedHash.stateHash;
    EXPECT_TRUE (alsoEdited == editedHash);
}

TEST (PluginState, ValueFormRoundTripsAndKeepsTheStoredDigest)
{
    PluginState state (makeDescription ("/amp.so", 42, 5), bytes ("opaque\0data"));
    // This text is no digest of the data. Were it recomputed on writing or on reading, "edited"
    // would be lost and the checks below would fail.
    state.stateHash = "edited";

    const auto stored = pluginStateToVar (state);
    ASSERT_TRUE (stored.isBinaryData());

    // The block is opened with JUCE's reader and not with pluginStateFromVar, so a change made to
    // both the writer and the reader still shows up as a change of the stored form.
    const auto tree =
        juce::ValueTree::readFromData (stored.getBinaryData()->getData(), stored.getBinaryData()->getSize());
    EXPECT_EQ (tree.getType().toString(), "PluginState");
    // The description is stored as text inside the tree, with the XML header and the CR LF line
    // ends of the framework's default form. Another line ending would change the stored bytes.
    EXPECT_TRUE (tree["pluginDescription"].toString().startsWith ("<?xml"));
    EXPECT_TRUE (tree["pluginDescription"].toString().contains ("\r\n"));
    EXPECT_TRUE (tree["state"].isBinaryData());
    EXPECT_EQ (tree["stateHash"], juce::var ("edited"));

    const auto read = pluginStateFromVar (stored);
    // The duplicate test looks at the file and the two ids, so the name needs its own check.
    EXPECT_TRUE (read.pluginDescription.isDuplicateOf (state.pluginDescription));
    EXPECT_EQ (read.pluginDescription.name, "Amp 42");
    EXPECT_EQ (read.state, state.state);
    EXPECT_EQ (read.stateHash, "edited");
}

TEST (PluginState, UnreadableValuesGiveEmptyForms)
{
    // A text, a number and a void value: none holds a binary block, so each must give an empty
    // state and an empty preset.
    for (const auto& value : {juce::var ("text"), juce::var (12), juce::var()})
    {
        const auto state = pluginStateFromVar (value);
        EXPECT_TRUE (state.state.isEmpty());
        // An empty digest, not the MD5 of no bytes, shows that the state is a default one and was
        // not built from an empty block.
        EXPECT_TRUE (state.stateHash.isEmpty());
        EXPECT_TRUE (state.pluginDescription.fileOrIdentifier.isEmpty());

        const auto preset = pluginPresetFromVar (value);
        EXPECT_TRUE (preset.name.isEmpty());
        EXPECT_TRUE (preset.identifier.isEmpty());
        EXPECT_TRUE (preset.pluginState.stateHash.isEmpty());
    }

    // A tree without a description is no plug-in and still reads the rest.
    juce::ValueTree tree ("Whatever");
    // The tree's type is "Whatever", yet the digest is still read, so the type name does not
    // decide whether a state can be read.
    tree.setProperty ("stateHash", "h", nullptr);
    // A text where binary data is expected reads as no data and does not make the state
    // unreadable.
    tree.setProperty ("state", "not binary", nullptr);
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    const auto state = pluginStateFromVar (juce::var (out.getMemoryBlock()));
    EXPECT_FALSE (state.unreadable);
    EXPECT_TRUE (state.pluginDescription.name.isEmpty());
    EXPECT_TRUE (state.state.isEmpty());
    EXPECT_EQ (state.stateHash, "h");

    // A description that is not XML, or that the reading door refuses, or a tree it refuses, makes the
    // state unreadable: it is kept as it was stored, written back so, and names its plug-in where the
    // description's text does.
    const auto storedWith = [] (const juce::String& description, size_t cutOff)
    {
        // The description is set first and so is written ahead of the data. Bytes cut from the end
        // then leave its text whole.
        juce::ValueTree stored ("PluginState");
        stored.setProperty ("pluginDescription", description, nullptr);
        stored.setProperty ("state", juce::var (bytes ("gain=3")), nullptr);
        juce::MemoryOutputStream written;
        stored.writeToStream (written);
        auto block = written.getMemoryBlock();
        block.setSize (block.getSize() - cutOff);
        return block;
    };
    // The expected name is empty where the text holds none, and also where the name contains an
    // escaped character, as in "Amp &amp; Co". The last case is a well-formed description in a
    // tree cut short by two bytes: the tree is refused, but the name is still found.
    const struct
    {
        juce::MemoryBlock stored;
        const char* name;
    } unreadable[] = {
        {storedWith ("not xml", 0), ""},
        {storedWith ("<PLUGIN name=\"Amp\" uniqueId=\"1\"><?p?>b</PLUGIN>", 0), "Amp"},
        {storedWith ("<PLUGIN name=\"Amp &amp; Co\"><?p?>b</PLUGIN>", 0), ""},
        {storedWith ("<PLUGIN name=\"Amp\"/>", 2), "Amp"},
    };
    for (const auto& c : unreadable)
    {
        const auto read = pluginStateFromVar (juce::var (c.stored));
        EXPECT_TRUE (read.unreadable);
        EXPECT_EQ (read.unreadableName, c.name);
        // The name found in the text goes to unreadableName; the description itself stays a
        // default one and cannot be taken for a loadable plug-in.
        EXPECT_TRUE (read.pluginDescription.name.isEmpty());
        const auto written = pluginStateToVar (read);
        ASSERT_NE (written.getBinaryData(), nullptr);
        // Byte for byte what was stored, so saving a song whose plug-in could not be read loses
        // nothing.
        EXPECT_EQ (*written.getBinaryData(), c.stored);
        EXPECT_TRUE (read == pluginStateFromVar (written));
        // If it equalled the empty state, replacing one with the other would not count as a
        // change.
        EXPECT_FALSE (read == PluginState());
    }
}

TEST (PluginState, PresetsRoundTripAndCompare)
{
    const PluginPreset preset ("Crunch", "0b1c3a52-7e9d-4f3e-8a55-2d5f1c9e0a11",
                               PluginState (makeDescription ("/amp.so", 9), bytes ("gain=3")));
    const auto stored = pluginPresetToVar (preset);
    const auto tree =
        juce::ValueTree::readFromData (stored.getBinaryData()->getData(), stored.getBinaryData()->getSize());
    EXPECT_EQ (tree.getType().toString(), "PluginPreset");
    // The state is a complete block of its own inside the preset's block, not a child tree.
    EXPECT_TRUE (tree["pluginState"].isBinaryData());

    const auto read = pluginPresetFromVar (stored);
    EXPECT_FALSE (read != preset);
    // Preset equality stops at the digest, so the data needs a comparison of its own.
    EXPECT_EQ (read.pluginState.state, preset.pluginState.state);

    auto renamed = preset;
    renamed.name = "Clean";
    auto otherId = preset;
    otherId.identifier = "x";
    auto otherState = preset;
    // Same plug-in and other data: the digest alone makes this preset differ.
    otherState.pluginState = PluginState (makeDescription ("/amp.so", 9), bytes ("gain=4"));
    EXPECT_TRUE (renamed != preset);
    EXPECT_TRUE (otherId != preset);
    EXPECT_TRUE (otherState != preset);
}

TEST (PluginState, OptionalStatePropertyWritesOnlyRealChanges)
{
    juce::ValueTree tree ("ENGINESTATE");
    ostrel::ModelProperty<ostrel::Optional<PluginState>> property (tree, "pluginState", nullptr);
    // A property missing from the tree reads as no value.
    EXPECT_FALSE (property.get().hasValue());

    const PluginState state (makeDescription ("/amp.so", 1), bytes ("abc"));
    property.set (state);
    ASSERT_TRUE (tree["pluginState"].isBinaryData());
    // A copy of the bytes, so that it still holds the first form if the tree's value is replaced.
    const auto firstBlock = *tree["pluginState"].getBinaryData();

    // Equal by identity and digest: nothing is written even though the name differs.
    auto renamed = state;
    // The stored description contains the name, so a write would change the block; unchanged bytes
    // show that none took place.
    renamed.pluginDescription.name = "renamed";
    property.set (renamed);
    EXPECT_EQ (*tree["pluginState"].getBinaryData(), firstBlock);

    // Clearing keeps the property in the tree with a void value and does not remove it.
    property.set (ostrel::Optional<PluginState>());
    EXPECT_TRUE (tree.hasProperty ("pluginState"));
    EXPECT_TRUE (tree["pluginState"].isVoid());
    EXPECT_FALSE (property.get().hasValue());
}

TEST (PluginState, OptionalDescriptionMatchesByIdentifier)
{
    juce::ValueTree tree ("SETTINGS");
    ostrel::ModelProperty<ostrel::Optional<juce::PluginDescription>> property (
        tree, "defaultPluginDescription", nullptr);
    property.set (makeDescription ("/amp.so", 5));
    const auto stored = tree["defaultPluginDescription"];
    EXPECT_TRUE (stored.toString().startsWith ("<?xml"));

    auto renamed = makeDescription ("/amp.so", 5);
    // As with the state, the stored XML contains the name, so an unchanged text proves that the
    // match by identifier held the write back.
    renamed.name = "Another name";
    property.set (renamed);
    EXPECT_EQ (tree["defaultPluginDescription"], stored);

    // Unreadable text still counts as a value, with a default description. The void value further
    // down reads as none.
    tree.setProperty ("defaultPluginDescription", "no xml", nullptr);
    ASSERT_TRUE (property.get().hasValue());
    EXPECT_TRUE (property.get().value().name.isEmpty());

    tree.setProperty ("defaultPluginDescription", juce::var(), nullptr);
    EXPECT_FALSE (property.get().hasValue());
}

/** A record as read: its parts in one line, each plug-in by name. */
juce::String describe (const std::optional<PluginLoadRecord>& record)
{
    // Keeps a refused text apart from a record that was read and is empty, which gives an empty
    // string.
    if (!record.has_value())
        return "refused";
    juce::StringArray parts;
    if (record->inUse.has_value())
        parts.add ("in use " + record->inUse->name + (record->loading ? " loading" : "") +
                   (record->songKeepsIt ? " kept" : ""));
    for (const auto& left : record->leftOut)
        parts.add ("left out " + left.plugin.name + " [" + left.call + "]" +
                   (left.songKeepsIt ? " kept" : "") + (left.answered ? " answered" : ""));
    return parts.joinIntoString ("; ");
}

// Passes the UTF-8 bytes without the terminating zero, as they would come from a file.
std::optional<PluginLoadRecord> readRecord (const juce::String& text)
{
    return pluginLoadRecordFromBytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

TEST (PluginLoadRecord, WhatIsWrittenReadsBackWithEveryLeftOutPlugin)
{
    PluginLoadRecord record;
    record.inUse = makeDescription ("/amp.so", 1);
    record.loading = true;
    record.songKeepsIt = true;
    // The two flags are songKeepsIt and then answered. Each entry sets a different one, so a
    // mix-up on writing or reading would show.
    record.leftOut.push_back ({makeDescription ("/comp.so", 2), PluginCall::processing, true, false});
    record.leftOut.push_back ({makeDescription ("/verb.so", 3), PluginCall::loading, false, true});
    const auto read = readRecord (pluginLoadRecordToText (record));
    EXPECT_EQ (
        describe (read),
        "in use Amp 1 loading kept; left out Amp 2 [processing] kept; left out Amp 3 [loading] answered");
    ASSERT_TRUE (read.has_value());
    ASSERT_EQ (read->leftOut.size(), 2u);
    // The line of text shows names alone; this checks that the file and ids came through as well.
    EXPECT_TRUE (read->leftOut[1].plugin.isDuplicateOf (record.leftOut[1].plugin));
    // An empty record must read back as an empty one, not as refused.
    EXPECT_EQ (describe (readRecord (pluginLoadRecordToText ({}))), "");
}

// The record of the last release named one plug-in and said "running" for as long as it was loaded.
TEST (PluginLoadRecord, ARecordOfTheLastReleaseBlamesOnlyALoadThatNeverReturned)
{
    const auto earlier = [] (const char* state, bool songKeepsIt)
    {
        juce::XmlElement xml ("PLUGINBEINGLOADED");
        xml.setAttribute ("state", state);
        if (songKeepsIt)
            xml.setAttribute ("songKeepsIt", true);
        // The parent element takes ownership of the child, hence the release.
        xml.addChildElement (makeDescription ("/amp.so", 1).createXml().release());
        return xml.toString();
    };
    // "leftOut" comes back as already answered and with no call, as the earlier form did not store
    // one. An unknown state, a missing description or a child that is no plug-in gives an empty
    // record; a root element of another name is refused as a whole.
    const std::pair<juce::String, juce::String> cases[] = {
        {earlier ("loading", true), "in use Amp 1 loading kept"},
        {earlier ("running", true), "in use Amp 1 kept"},
        {earlier ("leftOut", false), "left out Amp 1 [] answered"},
        {earlier ("unknown", false), ""},
        {"<PLUGINBEINGLOADED state=\"loading\"/>", ""},
        {"<OTHER><INUSE loading=\"1\"><PLUGIN name=\"A\"/></INUSE></OTHER>", "refused"},
        {"<PLUGINBEINGLOADED><LEFTOUT call=\"state\"><NOTAPLUGIN/></LEFTOUT></PLUGINBEINGLOADED>", ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ (describe (readRecord (text)), expected) << text;
}

TEST (PluginLoadRecord, TheCrashPathsRecordNamesThePluginAndTheCall)
{
    // The ampersand must be escaped in the XML and come back as it was.
    const auto plugin = makeDescription ("/amp & co.so", 4);
    // Puts the call's element around the description's text by hand, so the text has to be usable
    // inside another element, without a header of its own.
    const auto written =
        "<CRASHEDIN call=\"editor\">" + pluginDescriptionToElementText (plugin) + "</CRASHEDIN>\n";
    EXPECT_FALSE (pluginDescriptionToElementText (plugin).containsAnyOf ("\r\n"));
    const auto read = pluginCrashRecordFromBytes (written.toRawUTF8(), written.getNumBytesAsUTF8());
    ASSERT_TRUE (read.has_value());
    EXPECT_TRUE (read->plugin.isDuplicateOf (plugin));
    EXPECT_EQ (read->plugin.fileOrIdentifier, "/amp & co.so");
    EXPECT_EQ (read->call, PluginCall::editor);

    // Cut off, or without a description: nothing.
    for (const auto& text : {written.dropLastCharacters (20), juce::String ("<CRASHEDIN call=\"loading\"/>")})
        EXPECT_FALSE (pluginCrashRecordFromBytes (text.toRawUTF8(), text.getNumBytesAsUTF8()).has_value())
            << text;
}

} // namespace
