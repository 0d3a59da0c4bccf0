#include <Vendrall/Library/Database/SearchText.h>

#include <gtest/gtest.h>

using ostrel::Vendrall::splitSearchText;

TEST (SearchText, SplitsIntoWordsAndQuotedPhrases)
{
    const struct
    {
        const char* text;
        std::vector<juce::String> words;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a b", {"a", "b"}},
        {"a  b", {"a", "", "b"}},
        {" a", {"", "a"}},
        {"a ", {"a"}},
        {" ", {""}},
        {"\"a b\" c", {"a b", "c"}},
        {"\"x\"y", {"x"}},
        // The character after a closing quote is skipped, whatever it is; the space then ends an empty word.
        {"\"x\"y z", {"x", "", "z"}},
        {"\"a b", {"a b"}},
        {"\"\"", {""}},
        {"c \"a  b\"", {"c", "a  b"}},
        // A double quote inside a word is one of its characters.
        {"ab\"c d", {"ab\"c", "d"}},
        {"rock'n'roll \"100%\"", {"rock'n'roll", "100%"}},
    };
    for (const auto& split : cases)
        EXPECT_EQ (splitSearchText (split.text), split.words) << "text: [" << split.text << "]";
}
