#include <Vendrall/Model/Model.h>
#include <Vendrall/Model/ModelTestLogger.h>
#include <Vendrall/Model/StoredPluginStates.h>
#include <model/ReadingDoor.h>

#include <gtest/gtest.h>

#include <optional>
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
juce::MemoryBlock settingsData (size_t size, juce::uint32 seed)
{
    juce::MemoryBlock data (size);
    auto* bytes = static_cast<juce::uint8*> (data.getData());
    juce::uint32 x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i)
    {
        x = x * 1664525u + 1013904223u;
        bytes[i] = static_cast<juce::uint8> (x >> 24);
    }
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

/** The bookmarks' stored forms, none where a bookmark holds no settings. */
std::vector<std::optional<PluginState>> bookmarkStates (const File& file)
{
    std::vector<std::optional<PluginState>> states;
    for (auto* bookmark : file.getBookmarks())
    {
        const auto held = bookmark->pluginState.get();
        states.push_back (held.hasValue() ? std::optional (held.value()) : std::nullopt);
    }
    return states;
}

struct StoredPluginStatesTest : ::testing::Test
{
    Model model{nullptr};
    File& file = model.file;

    void addBookmarks (const std::vector<std::optional<PluginState>>& states)
    {
        for (size_t i = 0; i < states.size(); ++i)
        {
            auto* bookmark = file.getBookmarks().addBookmark (10.0 * static_cast<double> (i), 4.0,
                                                              "Bookmark " + juce::String (i));
            if (states[i].has_value())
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
    const std::vector<std::optional<PluginState>> held{song, other, song, std::nullopt, other, song};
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
    EXPECT_EQ (bookmarkStates (opened->file), held);
    for (auto* bookmark : opened->file.getBookmarks())
        if (const auto state = bookmark->pluginState.get(); state.hasValue())
            EXPECT_EQ (state.value().state.getSize(), megabyte);
    EXPECT_EQ (opened->file.getEngineState().pluginState.get().value().state, song.state);
}

// A project the program wrote before, with a copy of the settings in every bookmark, 2 MB with 15 bookmarks:
// the reader refused it for its size, and the song was analysed again, its edits set aside.
TEST_F (StoredPluginStatesTest, AProjectWithACopyInEveryBookmarkOpensAndIsStoredOnceAfterwards)
{
    const PluginState song (plugin ("Amp"), settingsData (2 * megabyte, 3));
    file.getEngineState().pluginState.set (song);
    addBookmarks (std::vector<std::optional<PluginState>> (15, song));
    const auto old = writtenWithACopyInEveryBookmark (file);
    ASSERT_GT (old.getSize(), 32 * megabyte);

    const auto opened = reopened (old);
    EXPECT_EQ (bookmarkStates (opened->file), bookmarkStates (file));
    EXPECT_TRUE (opened->file.getTree().isEquivalentTo (file.getTree()));
    EXPECT_LT (writtenProject (opened->file).getSize(), 3 * megabyte);
}

// The store wrote whatever the document held, and the reader refused what went beyond its bounds.
TEST_F (StoredPluginStatesTest, SettingsBeyondWhatAProjectKeepsAreLeftOutNamedOnceAndTheRestIsStored)
{
    const auto settings = [] (const char* name, size_t size, juce::uint32 seed)
    { return PluginState (plugin (name), settingsData (size, seed)); };
    const auto tooLarge = settings ("Sampler", ReadingDoor::maxStoredPluginStateBytes + 1, 4);
    const auto amp = settings ("Amp", 12 * megabyte, 5);
    const auto reverb = settings ("Reverb", 12 * megabyte, 6);
    const auto delay = settings ("Delay", 12 * megabyte, 7);
    const auto echo = settings ("Echo", megabyte, 8);
    struct Case
    {
        const char* name;
        std::optional<PluginState> song;
        std::vector<std::optional<PluginState>> bookmarks;
        // What opens: the song's and the bookmarks' settings.
        std::optional<PluginState> songOpens;
        std::vector<std::optional<PluginState>> bookmarksOpen;
        juce::StringArray leftOut;
    };
    const std::vector<Case> cases{
        {"the song's own beyond it, and the bookmarks that hold it",
         tooLarge,
         {tooLarge, echo, tooLarge},
         std::nullopt,
         {std::nullopt, echo, std::nullopt},
         {"Sampler"}},
        {"the bookmarks' beyond what is left after the song's, in their order",
         amp,
         {reverb, amp, delay, echo, delay, reverb},
         amp,
         {reverb, amp, std::nullopt, echo, std::nullopt, reverb},
         {"Delay"}},
        {"within it", amp, {reverb, echo, amp}, amp, {reverb, echo, amp}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        file.clear();
        if (c.song.has_value())
            file.getEngineState().pluginState.set (*c.song);
        addBookmarks (c.bookmarks);
        file.getMetadata().artist.set ("The Band");

        juce::StringArray leftOut;
        file.createProjectTree (&leftOut);
        EXPECT_EQ (leftOut, c.leftOut);
        const auto opened = reopened (writtenProject (file));
        const auto song = opened->file.getEngineState().pluginState.get();
        EXPECT_EQ (song.hasValue() ? std::optional (song.value()) : std::nullopt, c.songOpens);
        EXPECT_EQ (bookmarkStates (opened->file), c.bookmarksOpen);
        EXPECT_EQ (opened->file.getMetadata().artist.get(), "The Band");
        EXPECT_EQ (opened->file.getBookmarks().size(), static_cast<int> (c.bookmarks.size()));
    }
}

// A file that names one stored state from many bookmarks is small, but opens into a copy for each: what it
// can make the program hold is bounded as the door bounds the rest.
TEST_F (StoredPluginStatesTest, NamesThatFindNoStateOrGoBeyondTheBoundOpenWithoutSettings)
{
    const PluginState song (plugin ("Amp"), settingsData (30 * megabyte, 9));
    file.getEngineState().pluginState.set (song);
    addBookmarks (std::vector<std::optional<PluginState>> (3, std::nullopt));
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
            EXPECT_EQ (bookmark.getProperty ("pluginState"), storedForm);
    }
    ASSERT_EQ (log.lines.size(), 1u);
    EXPECT_NE (log.lines[0].find ("16 bookmarks"), std::string::npos) << log.lines[0];
}

} // namespace
