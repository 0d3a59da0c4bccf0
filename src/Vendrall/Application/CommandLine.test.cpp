/*
 * Checks the command-line functions with tables of inputs and expected results, printing the
 * failing input beside each mismatch. The pure text functions are tested on their own. The search
 * for a usable file needs real files, so its tests run in a fixture with a temporary folder. The
 * last test chains makeHandover, split, unquote and findFirstUsable, the path that arguments take
 * from a second start to the running instance.
 */
#include "CommandLine.h"
#include <model/ModelTestSupport.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace
{

namespace CommandLine = ostrel::Vendrall::CommandLine;

// Each item is wrapped as UTF-8 because a juce::String made from a plain char pointer expects
// ASCII. An empty list gives an empty array.
juce::StringArray args (std::initializer_list<const char*> items)
{
    juce::StringArray result;
    for (auto* item : items)
        result.add (juce::CharPointer_UTF8 (item));
    return result;
}

TEST (CommandLine, RestartFlagCountsOnlyAsAWholeCaseSensitiveParameter)
{
    struct Case
    {
        juce::StringArray parameters;
        bool allowed;
    };
    // "--restart now" is one parameter with a space inside, not two, so it must not match. The
    // flag may stand at any position, as in the second row.
    const std::vector<Case> cases{
        {args ({"--restart"}), true},
        {args ({"/music/song.mp3", "--restart"}), true},
        {args ({}), false},
        {args ({"--Restart"}), false},
        {args ({"--RESTART"}), false},
        {args ({"--restart=1"}), false},
        {args ({"x--restart"}), false},
        {args ({"--restart now"}), false},
        {args ({"-restart"}), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ (CommandLine::hasRestartFlag (c.parameters), c.allowed)
            << c.parameters.joinIntoString ("|");
}

TEST (CommandLine, SplitsAtBreakCharactersAndKeepsQuotedTextWithItsQuotes)
{
    struct Case
    {
        const char* commandLine;
        juce::StringArray tokens;
    };
    // Single quotes mean nothing to split, so 'single quoted' breaks at its space and each half
    // keeps one quote. Runs of blanks leave no empty tokens.
    const std::vector<Case> cases{
        {"a b", args ({"a", "b"})},
        {"a\tb\nc\rd", args ({"a", "b", "c", "d"})},
        {"  a   b  ", args ({"a", "b"})},
        {"\"/my music/song one.mp3\" second", args ({"\"/my music/song one.mp3\"", "second"})},
        {"'single quoted'", args ({"'single", "quoted'"})},
        {"", args ({})},
    };
    for (const auto& c : cases)
        EXPECT_EQ (CommandLine::split (c.commandLine), c.tokens) << c.commandLine;
}

TEST (CommandLine, UnquoteRemovesAnOpeningQuoteAndThenAClosingOne)
{
    struct Case
    {
        const char* argument;
        const char* expected;
    };
    // At most one quote goes from each end: ''x' becomes 'x. Without an opening quote nothing is
    // removed, so a" keeps its last character.
    const std::vector<Case> cases{
        {"\"a b\"", "a b"}, {"'a'", "a"}, {"\"a'", "a"},      {"\"a", "a"}, {"a\"", "a\""}, {"\"", ""},
        {"'", ""},          {"\"\"", ""}, {"plain", "plain"}, {"", ""},     {"''x'", "'x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (CommandLine::unquote (c.argument), juce::String (c.expected)) << c.argument;
}

TEST (CommandLine, SchemeIsARunOfSchemeCharactersBeforeColonSlashSlash)
{
    struct Case
    {
        const char* text;
        bool scheme;
    };
    const std::vector<Case> cases{
        {"https://example.com/a", true},
        {"file:///tmp/a.mp3", true},
        {"svn+ssh://host", true},
        {"x-y.z://", true},
        {"://no-scheme", false},
        {"C:/music/a.mp3", false},
        {"/abs/path", false},
        {"my song://x", false},
        {"mailto:someone", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ (CommandLine::startsWithScheme (c.text), c.scheme) << c.text;
}

// Builds a temporary folder with three small files and a subfolder, and deletes it all afterwards.
// The folder member must stay declared before the others, since members are initialised in that
// order and the file paths are derived from it.
class FirstUsable : public ::testing::Test
{
protected:
    FirstUsable()
    {
        folder.createDirectory();
        songA.replaceWithText ("a");
        songB.replaceWithText ("b");
        spaced.replaceWithText ("c");
        subfolder.createDirectory();
    }
    ~FirstUsable() override { folder.deleteRecursively(); }

    // Gives the chosen URL as text, so that the expected and actual results can be compared as
    // optional strings. The fixture's folder serves as the working folder.
    std::optional<juce::String> pick (const juce::StringArray& arguments) const
    {
        const auto url = CommandLine::findFirstUsable (arguments, folder);
        if (!url.has_value())
            return std::nullopt;
        return url->toString (false);
    }

    static juce::String urlOf (const juce::File& file) { return juce::URL (file).toString (false); }

    const juce::File folder{ostrel::modeltest::createTemporaryFolder ("vendrall-args")};
    const juce::File songA{folder.getChildFile ("a.mp3")};
    const juce::File songB{folder.getChildFile ("b.wav")};
    const juce::File spaced{folder.getChildFile ("my song.flac")};
    const juce::File subfolder{folder.getChildFile ("folder")};
};

TEST_F (FirstUsable, OpensOnlyTheFirstUsableArgument)
{
    const auto a = songA.getFullPathName();
    const auto b = songB.getFullPathName();
    const auto missing = folder.getChildFile ("missing.mp3").getFullPathName();
    struct Case
    {
        juce::StringArray arguments;
        std::optional<juce::String> opened;
    };
    // The subfolder exists but is not a file, so the search moves on to b.wav. Arguments made of
    // one quote become empty and are skipped. "folder/../b.wav" is resolved to the file in the
    // parent. "--flag" is tried as a file name and found missing, which leaves no usable argument
    // in that row.
    const std::vector<Case> cases{
        {juce::StringArray{a, b}, urlOf (songA)},
        {juce::StringArray{missing, b}, urlOf (songB)},
        {juce::StringArray{subfolder.getFullPathName(), b}, urlOf (songB)},
        {juce::StringArray{"\"" + a}, urlOf (songA)},
        {juce::StringArray{"'" + a + "'"}, urlOf (songA)},
        {juce::StringArray{"\"", "'", b}, urlOf (songB)},
        {juce::StringArray{"\"" + spaced.getFullPathName() + "\""}, urlOf (spaced)},
        {juce::StringArray{"a.mp3"}, urlOf (songA)},
        {juce::StringArray{"folder/../b.wav"}, urlOf (songB)},
        // A URL is taken as it is: whether it can be read is the file controller's business.
        {juce::StringArray{"https://example.com/no such file.mp3", a},
         "https://example.com/no such file.mp3"},
        {juce::StringArray{missing, "--flag", subfolder.getFullPathName()}, std::nullopt},
        {juce::StringArray{}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ (pick (c.arguments), c.opened) << c.arguments.joinIntoString ("|");
}

TEST_F (FirstUsable, HandoverMakesRelativePathsAbsoluteAndSurvivesTheSplit)
{
    // This folder holds none of the files, so a path left relative in the handover would not be
    // found when read from here.
    const auto otherFolder = folder.getChildFile ("folder");
    // Five parameters go in and four come out: the lone quote is empty once unquoted and is
    // dropped. The unbalanced quote before a.mp3 is removed before a full pair is added, so it
    // cannot swallow the parameters after it.
    const auto handover = CommandLine::makeHandover (
        juce::StringArray{"my song.flac", "\"a.mp3", "https://example.com/x y", "'", "/abs/z.wav"}, folder);

    // The tokens keep their double quotes, which hold "my song.flac" and the URL with a space
    // together. findFirstUsable below gets them still quoted and unquotes them itself.
    const auto tokens = CommandLine::split (handover);
    juce::StringArray unquoted;
    for (const auto& t : tokens)
        unquoted.add (CommandLine::unquote (t));

    EXPECT_EQ (unquoted, (juce::StringArray{spaced.getFullPathName(), songA.getFullPathName(),
                                            "https://example.com/x y", "/abs/z.wav"}));
    // Read where the running instance works, the paths still name the second start's files.
    EXPECT_EQ (CommandLine::findFirstUsable (tokens, otherFolder)->toString (false), urlOf (spaced));
}

} // namespace
