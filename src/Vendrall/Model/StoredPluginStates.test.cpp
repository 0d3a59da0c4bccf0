#include <Vendrall/Model/Model.h>
#include <Vendrall/Model/ModelTestLogger.h>
#include <Vendrall/Model/StoredPluginStates.h>
#include <model/ReadingDoor.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
using namespace ostrel::Vendrall::Model;
using modeltest::CapturingLogger;
using ostrel::Vendrall::ProjectFileContent;
namespace ReadingDoor = ostrel::ReadingDoor;

constexpr size_t megabyte = 1024 * 1024;

juce::PluginDescription plugin (const juce::String& name)
{
    juce::PluginDescription description;
    description.name = name;
    description.pluginFormatName = "VST3";
    description.fileOrIdentifier = "/usr/lib/vst3/" + name + ".vst3";
    description.uniqueId = name.hashCode();
    return description;
}

/** Settings of the size given that no two seeds share, and that deflate cannot shrink (as an impulse
    response's samples). */
juce::MemoryBlock settingsData (size_t size, juce::int64 seed)
{
    juce::MemoryBlock data (size);
    juce::Random (seed).fillBitsRandomly (data.getData(), data.getSize());
    return data;
}

juce::MemoryBlock writtenProject (const File& file)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (file.writeProject (out));
    return out.getMemoryBlock();
}

ProjectFileContent readProject (const juce::MemoryBlock& bytes)
{
    juce::MemoryInputStream in (bytes, false);
    return File::readProject (in);
}

/** The project as the program wrote it before each state was stored once: the document's tree as it is,
    a copy of the settings in every bookmark that holds them. */
juce::MemoryBlock writtenWithACopyInEveryBookmark (const File& file)
{
    auto tree = file.getTree().createCopy();
    tree.setProperty ("app", "Vendrall", nullptr);
    tree.setProperty ("appVersion", "1.3.2", nullptr);
    tree.setProperty ("fileVersion", "1.0.0", nullptr);
    juce::MemoryOutputStream out;
    {
        juce::GZIPCompressorOutputStream zlib (out);
        tree.writeToStream (zlib);
    }
    return out.getMemoryBlock();
}

/** Settings as a test tells them apart: the plug-in's name and the digest of the data, or "none". */
juce::String describe (const PluginState* state)
{
    return state != nullptr ? state->pluginDescription.name + " " + state->stateHash : juce::String ("none");
}

juce::String describe (const ostrel::Optional<PluginState>& state)
{
    return state.hasValue() ? describe (&state.value()) : describe (nullptr);
}

juce::StringArray describe (const std::vector<const PluginState*>& states)
{
    juce::StringArray texts;
    for (const auto* state : states)
        texts.add (describe (state));
    return texts;
}

/** The bookmarks' settings as describe tells them. */
juce::StringArray bookmarkStates (const File& file)
{
    juce::StringArray texts;
    for (auto* bookmark : file.getBookmarks())
        texts.add (describe (bookmark->pluginState.get()));
    return texts;
}

struct StoredPluginStatesTest : ::testing::Test
{
    Model model{nullptr};
    File& file = model.file;

    /** One bookmark for each, with those settings (none for a null). */
    void addBookmarks (const std::vector<const PluginState*>& states)
    {
        for (size_t i = 0; i < states.size(); ++i)
        {
            auto* bookmark = file.getBookmarks().addBookmark (10.0 * static_cast<double> (i), 4.0,
                                                              "Bookmark " + juce::String (i));
            if (states[i] != nullptr)
                bookmark->pluginState.set (*states[i]);
        }
    }

    /** The written project read back into a document of its own, as opening a song does. */
    std::unique_ptr<Model> reopened (const juce::MemoryBlock& bytes) const
    {
        auto content = readProject (bytes);
        EXPECT_EQ (content.status, ProjectFileContent::ok);
        auto opened = std::make_unique<Model> (nullptr);
        EXPECT_EQ (opened->file.loadFromTree (std::move (content)), 0);
        return opened;
    }
};

// The song's plug-in settings were stored again with every bookmark: 1 MB settings with 20 bookmarks made a
// project of 21 MB, 2 MB with 15 one the reader refused.
TEST_F (StoredPluginStatesTest, EachDistinctStateIsStoredOnceAndEveryBookmarkOpensWithItsOwn)
{
    const PluginState song (plugin ("Amp"), settingsData (megabyte, 1));
    const PluginState other (plugin ("Amp"), settingsData (megabyte, 2));
    file.getEngineState().pluginState.set (song);
    const std::vector<const PluginState*> held{&song, &other, &song, nullptr, &other, &song};
    addBookmarks (held);

    // In the file: the song's with the song, the other with the first bookmark that holds it, the rest
    // named.
    const auto tree = file.createProjectTree();
    const auto stored = tree.getChildWithName ("BOOKMARKS");
    ASSERT_EQ (stored.getNumChildren(), 6);
    EXPECT_TRUE (tree.getChildWithName ("ENGINESTATE").getProperty ("pluginState").isBinaryData());
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (stored.getChild (i).getProperty ("pluginState").isBinaryData(), i == 1);
        EXPECT_EQ (stored.getChild (i).hasProperty (pluginStateStoredAsId), i != 1 && i != 3);
    }
    const auto bytes = writtenProject (file);
    EXPECT_LT (bytes.getSize(), 3 * megabyte) << "two states of a megabyte, each once";

    // Read back, the tree is the document's; opened, every bookmark has its own settings again.
    EXPECT_TRUE (readProject (bytes).tree.isEquivalentTo (file.getTree()));
    const auto opened = reopened (bytes);
    EXPECT_EQ (bookmarkStates (opened->file), describe (held));
    for (auto* bookmark : opened->file.getBookmarks())
        if (const auto state = bookmark->pluginState.get(); state.hasValue())
        {
            EXPECT_EQ (state.value().state.getSize(), megabyte);
        }
    EXPECT_EQ (opened->file.getEngineState().pluginState.get().value().state, song.state);
}

// A project the program wrote before, with a copy of the settings in every bookmark, 2 MB with 15 bookmarks:
// the reader refused it for its size, and the song was analysed again, its edits set aside.
TEST_F (StoredPluginStatesTest, AProjectWithACopyInEveryBookmarkOpensAndIsStoredOnceAfterwards)
{
    const PluginState song (plugin ("Amp"), settingsData (2 * megabyte, 3));
    file.getEngineState().pluginState.set (song);
    addBookmarks (std::vector<const PluginState*> (15, &song));
    const auto old = writtenWithACopyInEveryBookmark (file);
    ASSERT_GT (old.getSize(), 32 * megabyte);

    const auto opened = reopened (old);
    EXPECT_EQ (bookmarkStates (opened->file), bookmarkStates (file));
    EXPECT_TRUE (opened->file.getTree().isEquivalentTo (file.getTree()));
    EXPECT_LT (writtenProject (opened->file).getSize(), 3 * megabyte);
}

// The store wrote whatever the document held, and the reader refused what went beyond its bounds.
TEST (StoredPluginStates, SettingsBeyondWhatAProjectKeepsAreLeftOutNamedOnceAndTheRestIsStored)
{
    const auto storedForm = [] (const char* name, size_t size, juce::int64 seed)
    { return pluginStateToVar (PluginState (plugin (name), settingsData (size, seed))); };
    const auto tooLarge = storedForm ("Sampler", ReadingDoor::maxStoredPluginStateBytes + 1, 4);
    const auto amp = storedForm ("Amp", 12 * megabyte, 5);
    const auto reverb = storedForm ("Reverb", 12 * megabyte, 6);
    const auto delay = storedForm ("Delay", 12 * megabyte, 7);
    const auto echo = storedForm ("Echo", megabyte, 8);
    struct Case
    {
        const char* name;
        const juce::var* song;
        std::vector<const juce::var*> bookmarks;
        // What opens: the song's and the bookmarks' settings.
        const juce::var* songOpens;
        std::vector<const juce::var*> bookmarksOpen;
        juce::StringArray leftOut;
    };
    const Case cases[] = {
        {"the song's own beyond it, and the bookmarks that hold it",
         &tooLarge,
         {&tooLarge, &echo, &tooLarge},
         nullptr,
         {nullptr, &echo, nullptr},
         {"Sampler"}},
        {"the bookmarks' beyond what is left after the song's, in their order",
         &amp,
         {&reverb, &amp, &delay, &echo, &delay, &reverb},
         &amp,
         {&reverb, &amp, nullptr, &echo, nullptr, &reverb},
         {"Delay"}},
        {"within it", &amp, {&reverb, &echo, &amp}, &amp, {&reverb, &echo, &amp}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::ValueTree document ("FILE");
        juce::ValueTree engine ("ENGINESTATE");
        if (c.song != nullptr)
            engine.setProperty ("pluginState", *c.song, nullptr);
        document.appendChild (engine, nullptr);
        juce::ValueTree bookmarks ("BOOKMARKS");
        for (size_t i = 0; i < c.bookmarks.size(); ++i)
        {
            juce::ValueTree bookmark ("BOOKMARK");
            bookmark.setProperty ("label", "Bookmark " + juce::String (i), nullptr);
            if (c.bookmarks[i] != nullptr)
                bookmark.setProperty ("pluginState", *c.bookmarks[i], nullptr);
            bookmarks.appendChild (bookmark, nullptr);
        }
        document.appendChild (bookmarks, nullptr);

        juce::StringArray leftOut;
        auto stored = copyStoringPluginStatesOnce (document, leftOut);
        EXPECT_EQ (leftOut, c.leftOut);
        // Each distinct state kept is stored once.
        std::vector<juce::var> inFull{stored.getChildWithName ("ENGINESTATE").getProperty ("pluginState")};
        for (const auto& bookmark : stored.getChildWithName ("BOOKMARKS"))
            inFull.push_back (bookmark.getProperty ("pluginState"));
        inFull.erase (std::remove_if (inFull.begin(), inFull.end(),
                                      [] (const juce::var& value) { return !value.isBinaryData(); }),
                      inFull.end());
        for (size_t i = 0; i < inFull.size(); ++i)
            for (size_t j = 0; j < i; ++j)
                EXPECT_NE (inFull[i], inFull[j]) << i << " " << j;

        // Opened, the song and every bookmark hold what was kept, and the rest of each is there.
        restoreNamedPluginStates (stored);
        const auto held = [] (const juce::ValueTree& node, const juce::var* expected)
        {
            return expected == nullptr ? !node.hasProperty ("pluginState")
                                       : node.getProperty ("pluginState") == *expected;
        };
        EXPECT_TRUE (held (stored.getChildWithName ("ENGINESTATE"), c.songOpens));
        const auto opened = stored.getChildWithName ("BOOKMARKS");
        ASSERT_EQ (opened.getNumChildren(), static_cast<int> (c.bookmarksOpen.size()));
        for (int i = 0; i < opened.getNumChildren(); ++i)
        {
            EXPECT_TRUE (held (opened.getChild (i), c.bookmarksOpen[static_cast<size_t> (i)])) << i;
            EXPECT_FALSE (opened.getChild (i).hasProperty (pluginStateStoredAsId)) << i;
            EXPECT_EQ (opened.getChild (i).getProperty ("label").toString(), "Bookmark " + juce::String (i));
        }
    }
}

// A file that names one stored state from many bookmarks is small, but opens into a copy for each: what it
// can make the program hold is bounded as the door bounds the rest.
TEST_F (StoredPluginStatesTest, NamesThatFindNoStateOrGoBeyondTheBoundOpenWithoutSettings)
{
    const PluginState song (plugin ("Amp"), settingsData (30 * megabyte, 9));
    file.getEngineState().pluginState.set (song);
    addBookmarks (std::vector<const PluginState*> (3, nullptr));
    const auto storedForm = file.getEngineState().getTree().getProperty ("pluginState");
    const auto digest = juce::MD5 (*storedForm.getBinaryData()).toHexString();

    // Twenty-one bookmarks name the song's 30 MB, two name nothing stored: the song's and seven copies fit
    // 256 MB.
    auto project = file.createProjectTree();
    auto bookmarks = project.getChildWithName ("BOOKMARKS");
    bookmarks.getChild (0).setProperty (pluginStateStoredAsId, "0123456789abcdef0123456789abcdef", nullptr);
    bookmarks.getChild (1).setProperty (pluginStateStoredAsId, 42, nullptr);
    bookmarks.getChild (2).setProperty (pluginStateStoredAsId, digest, nullptr);
    for (int i = 0; i < 20; ++i)
        bookmarks.appendChild (juce::ValueTree ("BOOKMARK")
                                   .setProperty ("timestamp", 100.0 + i, nullptr)
                                   .setProperty (pluginStateStoredAsId, digest, nullptr),
                               nullptr);

    CapturingLogger log;
    restoreNamedPluginStates (project);
    ASSERT_EQ (bookmarks.getNumChildren(), 23);
    const auto copies =
        static_cast<int> (ReadingDoor::maxPluginStateBytesInAll / storedForm.getBinaryData()->getSize()) - 1;
    ASSERT_EQ (copies, 7);
    for (int i = 0; i < bookmarks.getNumChildren(); ++i)
    {
        SCOPED_TRACE (i);
        const auto bookmark = bookmarks.getChild (i);
        EXPECT_FALSE (bookmark.hasProperty (pluginStateStoredAsId));
        const bool holds = i >= 2 && i < 2 + copies;
        EXPECT_EQ (bookmark.hasProperty ("pluginState"), holds);
        if (holds)
        {
            EXPECT_EQ (bookmark.getProperty ("pluginState"), storedForm);
        }
    }
    ASSERT_EQ (log.lines.size(), 1u);
    EXPECT_NE (log.lines[0].find ("16 bookmarks"), std::string::npos) << log.lines[0];
}

} // namespace
