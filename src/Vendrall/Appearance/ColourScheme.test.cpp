/*
 * Checks applyColourScheme against two tables of expected colours, one for the application's ids
 * and one for framework ids. The tables are text: parse turns each three-cell row into an id with
 * a light and a dark value, and cellValue reduces a derived entry to its bracketed result. The
 * first test compares the merged tables with what a look-and-feel returns under scheme 0 and
 * scheme 1. The others cover what a plain comparison on a new object can't show: derived ids when
 * older colours are already present, and scheme numbers other than 0 and 1, which must write
 * nothing.
 */
#include "ColourScheme.h"

#include <gtest/gtest.h>

#include <map>

namespace
{

using ostrel::Vendrall::Appearance::applyColourScheme;

// The colour table, typed in: id | light | dark. A derived entry ("= base", "base at alpha") is
// checked against the value given in brackets.
const char* applicationTable = R"table(
0x3000000 | ff39434d | ff15181c
0x3000001 | ff465059 | ffd9e6ff
0x3000002 | ff6b727a | ff6b727a
0x3000003 | ffb0b7bd | ff656d80
0x3000004 | ffb0b7bd | ff1a1c1f
0x3000005 | ffb0b7bd | ff3d424d
0x3000006 | cc0f244d | 80b0c1e8
0x3000007 | 660f244d | 990e1a2f
0x3000008 | cc0f244d | 808f9bb3
0x3000009 | ff0e388c | ffa2c1ff
0x300000a | ff2e5aaf | ff626f8c
0x300000b | ff6688cc | ff7b838c
0x300000c | ff6688cc | ff191d24
0x300000d | ff6688cc | ff3e4960
0x300000e | ff6688cc | ff5e6c8c
0x300000f | ff4d88ff | ff4377e1
0x3000010 | ff2e5aaf | ff5387f9
0x3000011 | ff95b0e6 | ff1a1d1f
0x3000012 | ffb3ccff | ff212326
0x3000013 | ffccddff | ff232629
0x3000014 | ffdbe7ff | ff242629
0x3000015 | ffdbe7ff | ff596580
0x3000016 | ffffffff | ff656d80
0x3000017 | ffedf3ff | ff292c30
0x3000018 | ff7ab6fd | ff4377e1
0x3000019 | ff4d88ff | ff4d88ff
0x300001a | 590056ff | 4c1546a9
0x300001b | 590056ff | 66080d19
0x300001c | fff7f8fb | ff212226
0x300001d | ffffffff | ffd9e6ff
0x300001e | ffffffff | ff656d80
0x300001f | ff303840 | ff1d2026
0x3000020 | ff9aa0a6 | ff3d424c
0x3000021 | ffe1e3e6 | ff1d1e21
0x3000022 | fff7f8fb | ff33383b
0x3000023 | ffe1e3e6 | ff33383b
0x3000024 | ff002a80 | 00000000
0x3000025 | 80000f2d | 00000000
0x3000026 | ccdbe7ff | 00000000
0x3000027 | 804e6187 | ff5c6373
0x3000028 | 804e6187 | 807c84a6
0x3000029 | ffffedf1 | 00000000
0x300002a | ffff7396 | ffff7396
0x300002b | ffffa6bc | ffffa6bc
0x300002c | ffff396a | ffff396a
0x300002d | 33ff4c79 | 59ff4d79
0x300002e | ffab5252 | ffbf4d69
0x300002f | ffab5252 | ff993c56
0x3000030 | ffedeff2 | ff282a2e
0x3000031 | = 0x3000005 (ffb0b7bd) | ffb0b7bd
0x3000032 | = 0x3000000 (ff39434d) | ff39434d
0x3000033 | = 0x3000011 (ff95b0e6) | ff4d88ff
0x3000034 | = 0x3000005 (ffb0b7bd) | = 0x3000015 (ff596580)
0x3000035 | = 0x3000011 (ff95b0e6) | = 0x3000015 (ff596580)
0x3000036 | = 0x300001c (fff7f8fb) | = 0x3000017 (ff292c30)
0x3000037 | = 0x3000020 (ff9aa0a6) | ff656d80
0x3000038 | = 0x3000020 (ff9aa0a6) | = 0x300001d (ffd9e6ff)
0x3000039 | = 0x300001d (ffffffff) | = 0x300001c (ff212226)
0x300003a | = 0x3000021 (ffe1e3e6) | = 0x3000021 (ff1d1e21)
0x300003b | = 0x3000001 (ff465059) | = 0x3000011 (ff1a1d1f)
0x300003c | = 0x3000000 (ff39434d) | = 0x3000014 (ff242629)
0x300003d | = 0x3000001 (ff465059) | ff2e3237
0x300003e | = 0x3000012 (ffb3ccff) | = 0x300001d (ffd9e6ff)
0x300003f | ffffffff | = 0x3000011 (ff1a1d1f)
0x3000040 | ffffffff | ff303338
0x3000041 | fff0f0f0 | ff303338
0x3000042 | 00000000 | ff373a40
0x3000043 | = 0x3000005 (ffb0b7bd) | = 0x3000002 (ff6b727a)
0x3000044 | = 0x3000008 (cc0f244d) | = 0x3000008 (808f9bb3)
0x3000045 | 0x3000008 at alpha 0.4 (660f244d) | 80c1d0f2
0x3000046 | 00000000 | = 0x3000015 (ff596580)
0x3000047 | = 0x3000005 (ffb0b7bd) | ffb0b7bd
0x3000048 | = 0x3000001 (ff465059) | ff465059
0x3000049 | = 0x3000001 (ff465059) | = 0x3000005 (ff3d424d)
0x300004a | 731e2026 | 4c8695b3
0x300004b | = 0x3000014 (ffdbe7ff) | ffdbe7ff
0x300004c | = 0x3000001 (ff465059) | ff465059
0x300004d | ffffffff | ffffffff
0x300004e | 66ffffff | 66ffffff
0x300004f | = 0x3000018 (ff7ab6fd) | ff7ab6fd
0x3000050 | = 0x3000017 (ffedf3ff) | ffedf3ff
0x3000051 | = 0x300001c (fff7f8fb) | fff7f8fb
0x3000052 | = 0x300001f (ff303840) | ff303840
0x3000053 | ffdbe7ff | ffdbe7ff
0x3000054 | ffccddff | ffccddff
0x3000055 | ffe1e3e6 | ffe1e3e6
0x3000056 | ff70b6fd | ff70b6fd
0x3000057 | ffb0b7bd | = 0x3000003 (ff656d80)
0x3000058 | = 0x3000000 (ff39434d) | = 0x3000030 (ff282a2e)
0x3000059 | ffa6c3ff | ffa6c3ff
0x300005a | ff1b2028 | ff1b2028
0x300005b | ff7a8599 | ff7a8599
)table";

// The first column holds names, not numbers, so these rows can only be parsed together with
// frameworkIds, which maps each name to its id.
const char* frameworkTable = R"table(
juce::Label::textColourId | ff000000 | ffffffff
juce::ScrollBar::backgroundColourId | 00000000 | 00000000
juce::ScrollBar::thumbColourId | 0x3000005 at alpha 0.7 (b2b0b7bd) | 0x3000005 at alpha 0.7 (b23d424d)
juce::PopupMenu::textColourId | = 0x300001d (ffffffff) | = 0x300001d (ffd9e6ff)
juce::PopupMenu::headerTextColourId | = 0x300001d (ffffffff) | = 0x300001d (ffd9e6ff)
juce::PopupMenu::backgroundColourId | = 0x3000000 (ff39434d) | = 0x3000000 (ff15181c)
juce::PopupMenu::highlightedTextColourId | = 0x300000f (ff4d88ff) | = 0x300000f (ff4377e1)
juce::PopupMenu::highlightedBackgroundColourId | = 0x3000027 (804e6187) | = 0x3000020 (ff3d424c)
juce::Slider::textBoxTextColourId | ff000000 | ffffffff
)table";

/** The value of a cell: the bracketed result when there is one, else the literal itself. */
juce::uint32 cellValue (const juce::String& cell)
{
    // The brackets must be cut out before parsing, because the hex reader skips characters that
    // aren't hex digits and would join the rest into one number: "0x3000008 at alpha 0.4
    // (660f244d)" has to give 660f244d, not a mix of the id, the letters a and the digits of 0.4.
    const auto text =
        cell.contains ("(")
            ? cell.fromFirstOccurrenceOf ("(", false, false).upToFirstOccurrenceOf (")", false, false)
            : cell;
    // Values such as ff39434d don't fit a signed 32-bit int, so the cell is read as 64 bits and
    // then narrowed to the unsigned ARGB value that getARGB returns.
    return (juce::uint32)text.trim().getHexValue64();
}

/** id -> (light, dark) */
std::map<int, std::pair<juce::uint32, juce::uint32>> parse (const char* table,
                                                            const std::map<juce::String, int>& ids = {})
{
    std::map<int, std::pair<juce::uint32, juce::uint32>> result;
    for (auto line : juce::StringArray::fromLines (table))
    {
        auto cells = juce::StringArray::fromTokens (line, "|", "");
        // Drops the empty lines at the start and end of the raw string. A row with a missing or
        // extra separator is dropped just as silently, which is why the first test asserts the
        // number of entries.
        if (cells.size() != 3)
            continue;
        // The cells still carry the spaces around the separators, and the lookup by name below
        // needs an exact match.
        cells.trim();
        // Without a name map the first cell is itself a hex id. With one, a name that isn't in the
        // map makes at() throw, so a misspelt row fails the test instead of being ignored.
        const int id = ids.empty() ? (int)cells[0].getHexValue32() : ids.at (cells[0]);
        // A repeated id overwrites the earlier row, so a duplicate also shows up as a count that
        // is too small.
        result[id] = {cellValue (cells[1]), cellValue (cells[2])};
    }
    return result;
}

// The keys must match the first column of frameworkTable character for character. The third test
// also uses this map as its list of framework ids, so an entry added here is checked there too.
const std::map<juce::String, int> frameworkIds{
    {"juce::Label::textColourId", juce::Label::textColourId},
    {"juce::ScrollBar::backgroundColourId", juce::ScrollBar::backgroundColourId},
    {"juce::ScrollBar::thumbColourId", juce::ScrollBar::thumbColourId},
    {"juce::PopupMenu::textColourId", juce::PopupMenu::textColourId},
    {"juce::PopupMenu::headerTextColourId", juce::PopupMenu::headerTextColourId},
    {"juce::PopupMenu::backgroundColourId", juce::PopupMenu::backgroundColourId},
    {"juce::PopupMenu::highlightedTextColourId", juce::PopupMenu::highlightedTextColourId},
    {"juce::PopupMenu::highlightedBackgroundColourId", juce::PopupMenu::highlightedBackgroundColourId},
    {"juce::Slider::textBoxTextColourId", juce::Slider::textBoxTextColourId},
};

TEST (ColourScheme, EveryApplicationAndFrameworkIdEqualsTheTableInBothSchemes)
{
    auto expected = parse (applicationTable);
    // Ids 0x3000000 to 0x300005b inclusive make 0x5c, or 92, rows. ASSERT stops the test here,
    // since comparing an incomplete table could pass without checking the lost ids.
    ASSERT_EQ (expected.size(), 92u);
    const auto framework = parse (frameworkTable, frameworkIds);
    ASSERT_EQ (framework.size(), 9u);
    expected.insert (framework.begin(), framework.end());

    for (const int scheme : {0, 1})
    {
        // A new object for each scheme, so that an id the dark scheme fails to write can't pass on
        // a colour left over from the light one.
        juce::LookAndFeel_V4 lookAndFeel;
        applyColourScheme (scheme, lookAndFeel);
        for (const auto& [id, values] : expected)
        {
            const auto want = scheme == 0 ? values.first : values.second;
            EXPECT_EQ (lookAndFeel.findColour (id).getARGB(), want)
                << "scheme " << scheme << " id 0x" << juce::String::toHexString (id);
        }
    }
}

TEST (ColourScheme, DerivedIdsEqualTheirBaseAfterTheCall)
{
    // A look-and-feel with other colours already set: the derived ids follow the newly written base.
    struct Link
    {
        int derived, base;
    };
    // Several of these ids have another base or a fixed colour in the dark scheme: 0x3000058
    // follows 0x3000000 here but 0x3000030 there, and 0x3000052 is a literal there. The links
    // therefore need one list per scheme.
    const Link light[]{{0x3000031, 0x3000005},
                       {0x3000039, 0x300001d},
                       {0x3000052, 0x300001f},
                       {0x3000058, 0x3000000},
                       {juce::PopupMenu::highlightedBackgroundColourId, 0x3000027}};
    const Link dark[]{{0x3000034, 0x3000015}, {0x3000035, 0x3000015},
                      {0x3000038, 0x300001d}, {0x3000057, 0x3000003},
                      {0x3000058, 0x3000030}, {juce::PopupMenu::highlightedBackgroundColourId, 0x3000020}};

    juce::LookAndFeel_V4 lookAndFeel;
    // Hot pink appears in neither table, so a derived id computed before its base was written
    // would stay pink and differ from the base.
    for (int i = 0x3000000; i <= 0x300005b; ++i)
        lookAndFeel.setColour (i, juce::Colours::hotpink);

    applyColourScheme (1, lookAndFeel);
    for (const auto& link : dark)
        EXPECT_EQ (lookAndFeel.findColour (link.derived), lookAndFeel.findColour (link.base)) << link.derived;
    // The dark 0x3000005 is ff3d424d; alpha 0.7 of 255 is about 178.5, stored as 178 or b2, and
    // the colour channels stay the same.
    EXPECT_EQ (lookAndFeel.findColour (juce::ScrollBar::thumbColourId).getARGB(), 0xb23d424du);

    // Applied over the dark colours on the same object, so the light links must replace values
    // that were derived from dark bases.
    applyColourScheme (0, lookAndFeel);
    for (const auto& link : light)
        EXPECT_EQ (lookAndFeel.findColour (link.derived), lookAndFeel.findColour (link.base)) << link.derived;
    // The alpha replaces that of the base and isn't multiplied with it: 0x3000008 is cc0f244d, and
    // 0.4 of 255 is 102, or 66. Multiplying cc by 0.4 would give about 52 instead.
    EXPECT_EQ (lookAndFeel.findColour (0x3000045).getARGB(), 0x660f244du);
}

TEST (ColourScheme, AnyOtherSchemeLeavesEveryColourUnchanged)
{
    // Both objects start with the light scheme, so the application ids are set and can be read
    // with findColour; only probe then receives the other scheme numbers.
    juce::LookAndFeel_V4 reference, probe;
    applyColourScheme (0, probe);
    applyColourScheme (0, reference);

    std::vector<int> ids;
    for (int i = 0x3000000; i <= 0x300005b; ++i)
        ids.push_back (i);
    for (const auto& entry : frameworkIds)
        ids.push_back (entry.second);

    // One number just past the valid range, one below it and one far above. The calls add up on
    // the same probe, so a change made by one of them would still be visible after the next.
    for (const int scheme : {2, -1, 100})
    {
        applyColourScheme (scheme, probe);
        for (const int id : ids)
            EXPECT_EQ (probe.findColour (id), reference.findColour (id)) << scheme << " " << id;
    }

    // A fresh look-and-feel keeps its own framework colours, too.
    juce::LookAndFeel_V4 fresh, untouched;
    // This catches what the loop above can't: if an unknown number fell back to the light scheme,
    // probe would still equal reference, but this object would gain the light colours.
    applyColourScheme (5, fresh);
    for (const auto& entry : frameworkIds)
        EXPECT_EQ (fresh.findColour (entry.second), untouched.findColour (entry.second));
    // Asks whether the id was set at all, because on this object the application ids have no
    // colour to compare.
    EXPECT_FALSE (fresh.isColourSpecified (0x3000000));
}

} // namespace
