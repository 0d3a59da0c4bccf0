/*
 * Runs the logger on small value trees and compares the text it produces. Recorded supplies the
 * output function and separates each line into stamp and message, so messages can be compared
 * exactly although the time varies. Other checks call the static formatters directly, and the last
 * test covers ValueTreeObject: reading one property and delivering changes to a listener as
 * records.
 */
#include "ValueTreeLogger.h"
#include "ValueTreeObject.h"

#include <gtest/gtest.h>

namespace
{

using ostrel::ValueTreeLogger;

/** Lines without their time stamps, which are checked on their own. */
struct Recorded
{
    juce::StringArray lines, stamps;
    ValueTreeLogger::Output output()
    {
        // The function captures this, so the Recorded object must stay in place and outlive the
        // logger; the tests declare it before the logger for that reason.
        return [this] (const juce::String& line)
        {
            // Cutting at the first "] " is enough because the stamp comes first; brackets later in
            // the message stay intact. The stamp keeps its closing "] " so that it equals the
            // result of formatTimeStamp.
            stamps.add (line.upToFirstOccurrenceOf ("] ", true, false));
            lines.add (line.fromFirstOccurrenceOf ("] ", false, false));
        };
    }
};

TEST (ValueTreeLog, MessagesNamePathsOfTwoLevelsWithAnIndexOnlyAmongSameTypes)
{
    juce::ValueTree a ("A"), b ("B");
    a.appendChild (b, nullptr);
    for (int i = 0; i < 3; ++i)
        a.appendChild (juce::ValueTree ("C"), nullptr);

    Recorded recorded;
    // Attached only after B and the three Cs are in place, so their adding leaves no lines.
    ValueTreeLogger logger (a, recorded.output());
    b.setProperty ("x", 120.5, nullptr);
    a.setProperty ("name", "song", nullptr);
    a.appendChild (juce::ValueTree ("S"), nullptr); // alone of its type: no index
    a.appendChild (juce::ValueTree ("S"), nullptr); // the second, at index 5
    b.appendChild (juce::ValueTree ("Deep"), nullptr);
    b.getChild (0).setProperty ("y", 1, nullptr); // paths stop at two levels
    // The message gives the two positions as passed; B stays at index 0.
    a.moveChild (1, 3, nullptr);
    // The remaining children move down by one, which puts the two S nodes at 3 and 4.
    a.removeChild (0, nullptr);              // B, alone of its type
    a.removeChild (a.getChild (4), nullptr); // the last S, at index 4; one S remains

    const juce::StringArray expected{"A/B::x = 120.500",
                                     "A::name = song",
                                     "added: A/S",
                                     "added: A/S[5]",
                                     "added: B/Deep",
                                     "B/Deep::y = 1",
                                     "child order changed: A/[1 -> 3]",
                                     "removed: A/B",
                                     "removed: A/S[4]"};
    EXPECT_EQ (recorded.lines, expected);

    juce::ValueTree outer ("Outer");
    // The logger listens to a and not to outer, so this shows up as a parent change and not as an
    // added child.
    outer.appendChild (a, nullptr);
    EXPECT_EQ (recorded.lines[recorded.lines.size() - 1], "parent changed: Outer/A");
}

TEST (ValueTreeLog, ValueTextsOfEveryKind)
{
    juce::MemoryBlock sixteen (16, true);
    juce::Array<juce::var> inner{3, juce::var()};
    // Mixes an integer, a double, a nested array with a void element and a string, to check that
    // every element goes through the same conversion.
    juce::Array<juce::var> mixed{1, 2.5, juce::var (inner), "x"};
    struct Case
    {
        juce::var value;
        const char* text;
    };
    // Only doubles get three decimals: 7 stays "7", while -2.0 becomes "-2.000". A bool falls
    // through to its plain text, "1" for true.
    const Case cases[] = {{juce::var (sixteen), "[16 bytes]"},
                          {juce::var(), "[void]"},
                          {juce::var::undefined(), "[undefined]"},
                          {juce::var (juce::Array<juce::var>{1, 2.5}), "[1, 2.500]"},
                          {juce::var (mixed), "[1, 2.500, [3, [void]], x]"},
                          {0.1, "0.100"},
                          {-2.0, "-2.000"},
                          {7, "7"},
                          {true, "1"},
                          {"text", "text"}};
    for (const auto& c : cases)
        EXPECT_EQ (ValueTreeLogger::valueToText (c.value), c.text) << c.text;
}

TEST (ValueTreeLog, StampsCarryTheMillisecondsWithoutLeadingZeros)
{
    // Months count from 0, so this is in January. The final argument selects local time, which is
    // also what the formatting uses; with UTC the expected hour would depend on the machine's time
    // zone.
    const auto local = [] (int ms) { return juce::Time (2026, 0, 5, 12, 0, 5, ms, true); };
    EXPECT_EQ (ValueTreeLogger::formatTimeStamp (local (7)), "[12:00:05.7] ");
    EXPECT_EQ (ValueTreeLogger::formatTimeStamp (local (70)), "[12:00:05.70] ");
    EXPECT_EQ (ValueTreeLogger::formatTimeStamp (local (0)), "[12:00:05.0] ");

    // A logged line is stamped with the time it was written.
    Recorded recorded;
    juce::ValueTree tree ("T");
    ValueTreeLogger logger (tree, recorded.output());
    const auto before = juce::Time::getCurrentTime();
    tree.setProperty ("p", 1, nullptr);
    const auto after = juce::Time::getCurrentTime();
    ASSERT_EQ (recorded.stamps.size(), 1);
    // The clock may tick over during the write, so the stamp may match the reading taken before it
    // or the one after.
    EXPECT_TRUE (recorded.stamps[0] == ValueTreeLogger::formatTimeStamp (before) ||
                 recorded.stamps[0] == ValueTreeLogger::formatTimeStamp (after))
        << recorded.stamps[0];
}

TEST (ValueTreeLog, ObjectsReadOnePropertyAndListenersHearChangesAsRecords)
{
    juce::ValueTree song ("Song");
    song.setProperty ("tempo", 96, nullptr);
    ostrel::ValueTreeObject tempo ("Song", song, "tempo");
    EXPECT_EQ (tempo.getValue(), juce::var (96));
    // Given an invalid tree, the object is expected to hold a fresh one of the named type, in
    // which the property is not set and therefore reads as void.
    ostrel::ValueTreeObject made ("Fresh", {}, "tempo");
    EXPECT_TRUE (made.getTree().hasType ("Fresh"));
    EXPECT_TRUE (made.getValue().isVoid());

    struct Heard : ostrel::ValueTreeObject::Listener
    {
        void valueTreeObjectChanged (const ostrel::ValueTreeObject::Change& change) override
        {
            // Each change raises exactly one of the two counters, so the change of "key" shows
            // that concerns tells properties apart and not just node types.
            tempoOfSong += change.concerns ("Song", "tempo") ? 1 : 0;
            other += change.concerns ("Song", "tempo") ? 0 : 1;
        }
        int tempoOfSong = 0, other = 0;
    } heard;
    song.addListener (&heard);
    song.setProperty ("tempo", 100, nullptr);
    song.setProperty ("key", "C", nullptr);
    song.removeListener (&heard);
    EXPECT_EQ (heard.tempoOfSong, 1);
    EXPECT_EQ (heard.other, 1);
}

} // namespace
