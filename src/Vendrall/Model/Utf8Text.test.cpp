/*
 * Checks textFromUtf8 on good, cut and malformed bytes. The inputs travel as std::string, which
 * carries its own length, so zero bytes and broken sequences reach the function unchanged. The
 * malformed cases form a table, and each result is also passed through the framework's own
 * validity check and its replace.
 */
#include <Vendrall/Model/Utf8Text.h>

#include <gtest/gtest.h>

#include <climits>
#include <string>

using ostrel::Vendrall::textFromUtf8;

namespace
{
juce::String fromBytes (const std::string& bytes)
{
    return textFromUtf8 (bytes.data(), bytes.size());
}

const juce::String replacement = juce::String::charToString (0xfffd);
} // namespace

TEST (Utf8Text, WellFormedTextIsKeptAndEndsAtItsFirstZeroByte)
{
    const std::string text = "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb8 end";
    EXPECT_EQ (fromBytes (text), juce::String::fromUTF8 (text.data(), (int)text.size()));
    // The length 5 is passed explicitly because the literal alone would end at its zero byte, and
    // the test would then never see "cd".
    EXPECT_EQ (fromBytes (std::string ("ab\0cd", 5)), "ab");
    EXPECT_EQ (fromBytes (""), "");
    EXPECT_EQ (textFromUtf8 (nullptr, 10), "");
}

TEST (Utf8Text, EveryByteOutsideAWellFormedSequenceBecomesAReplacementCharacter)
{
    // One replacement is expected per bad byte, not per broken sequence: the three bytes of the
    // surrogate give three. The last case splits its literal because "A" is a hex digit and would
    // otherwise be read as part of the \x82 escape.
    const struct
    {
        const char* what;
        std::string bytes;
        juce::String expected;
    } cases[] = {
        {"a sequence cut by the end", "title\xe2\x82", "title" + replacement + replacement},
        {"a lead byte at the very end", "x\xf0", "x" + replacement},
        {"a stray continuation byte", "a\x80z", "a" + replacement + "z"},
        {"an overlong slash", "\xc0\xaf", replacement + replacement},
        {"an overlong three-byte form", "\xe0\x80\xaf", replacement + replacement + replacement},
        {"a surrogate", "\xed\xa0\x80", replacement + replacement + replacement},
        {"above U+10FFFF", "\xf4\x90\x80\x80", replacement + replacement + replacement + replacement},
        {"a lead byte that never starts a sequence", "\xff\xfe", replacement + replacement},
        {"a sequence broken by an ASCII byte",
         "\xe2\x82"
         "A",
         replacement + replacement + "A"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto text = fromBytes (c.bytes);
        EXPECT_EQ (text, c.expected);
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), INT_MAX));
        // The framework's replace ran past the end of such a text.
        EXPECT_EQ (juce::String ("Remove \"%\"?").replace ("%", text), "Remove \"" + c.expected + "\"?");
    }
}
