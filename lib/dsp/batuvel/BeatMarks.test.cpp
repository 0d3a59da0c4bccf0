/*
 * Checks the mark lists through their public calls, on short lists whose results can be worked out
 * by hand. Status codes and the value -1 for "nothing there" are checked along with the stored
 * positions. The storage test is one long sequence, so a later expectation depends on the marks
 * that earlier calls left behind. One test swaps the library's reallocation hook to make growth
 * fail and resets it before its checks run.
 */
#include <dsp/batuvel/BeatMarks.h>

#include <gtest/gtest.h>

#include <vector>

using namespace ostBatuvel;

namespace
{
void fill (CBeatMarks& marks, const std::vector<int>& positions)
{
    EXPECT_EQ (marks.allocate (4), kOk);
    for (size_t i = 0; i < positions.size(); ++i)
        EXPECT_EQ (marks.addOnset (positions[i], 0.1f * static_cast<float> (i + 1)), kOk);
}
} // namespace

TEST (BeatMarksTest, StorageOperationsAndStatusCodes)
{
    CBeatMarks marks;
    EXPECT_EQ (marks.allocate (2), kOk);
    EXPECT_EQ (marks.allocate (8), kNotYetPossible);
    EXPECT_EQ (marks.getLastPosition(), -1);

    // A full list grows by exactly one element per added mark.
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (marks.addMark (100 * i, 0.5f, 120.0f, 0.25f), kOk);
        // The capacity stays 2 for the first two marks and then follows the count: 3, 4, 5.
        EXPECT_EQ (marks.getCapacity(), std::max (2, i + 1));
    }
    EXPECT_EQ (marks.getNumMarks(), 5);
    EXPECT_EQ (marks.getLastPosition(), 400);
    EXPECT_FLOAT_EQ (marks.getStrength (4), 0.5f);
    EXPECT_FLOAT_EQ (marks.getStrength (5), -1.0f);
    EXPECT_FLOAT_EQ (marks.getStrength (-1), -1.0f);
    EXPECT_EQ (marks.getPosition (5), -1);
    EXPECT_EQ (marks.setStrength (5, 1.0f), kBadArgument);
    EXPECT_EQ (marks.setStrength (0, 0.75f), kOk);
    EXPECT_FLOAT_EQ (marks.getStrength (0), 0.75f);

    // With five marks the highest valid index is 5, which appends. After the insertion at the
    // front the count is 6, so the index refused here is accepted two lines later.
    EXPECT_EQ (marks.insertMark (6, 1, 0, 0, 0), kBadArgument);
    EXPECT_EQ (marks.insertMark (0, -50, 0.1f, 0, 0), kOk);
    EXPECT_EQ (marks.insertMark (6, 450, 0.1f, 0, 0), kOk);
    EXPECT_EQ (marks.getPosition (0), -50);
    EXPECT_EQ (marks.getPosition (1), 0);
    EXPECT_EQ (marks.getLastPosition(), 450);

    EXPECT_EQ (marks.removeLast(), kOk);
    EXPECT_EQ (marks.getLastPosition(), 400);

    // keepLast moves the tail to the front; counts outside 0 ... count are clamped.
    EXPECT_EQ (marks.keepLast (2), kOk);
    EXPECT_EQ (marks.getNumMarks(), 2);
    EXPECT_EQ (marks.getPosition (0), 300);
    EXPECT_EQ (marks.getPosition (1), 400);
    EXPECT_EQ (marks.keepLast (10), kOk);
    EXPECT_EQ (marks.getNumMarks(), 2);
    EXPECT_EQ (marks.keepLast (-3), kOk);
    EXPECT_EQ (marks.getNumMarks(), 0);

    BeatMark* elements = nullptr;
    // The return value is the capacity, not the count, so the loop below also covers elements that
    // the emptied list no longer counts.
    const int capacity = marks.getMarks (&elements);
    marks.reset();
    for (int i = 0; i < capacity; ++i)
        EXPECT_EQ (elements[i].position, 0);
}

TEST (BeatMarksTest, SetMarksOnNeverAllocatedAndAllocatedLists)
{
    const std::vector<BeatMark> five = {
        {1, 0.1f, 0, 0}, {2, 0.2f, 0, 0}, {3, 0.3f, 0, 0}, {4, 0.4f, 0, 0}, {5, 0.5f, 0, 0}};

    // The planned capacity binds the list until its storage exists: five marks are refused and
    // leave it empty, while exactly four are taken.
    CBeatMarks planned (4);
    EXPECT_EQ (planned.setMarks (five.data(), 5), kBadArgument);
    EXPECT_EQ (planned.getNumMarks(), 0);
    EXPECT_EQ (planned.setMarks (five.data(), 4), kOk);
    EXPECT_EQ (planned.getNumMarks(), 4);
    // Allocated now: a larger set grows the storage.
    EXPECT_EQ (planned.setMarks (five.data(), 5), kOk);
    EXPECT_EQ (planned.getLastPosition(), 5);

    // A planned capacity of 0 accepts any size. The first successful setMarks() counts as the
    // allocation, so the later allocate() is refused.
    CBeatMarks fresh;
    EXPECT_EQ (fresh.setMarks (five.data(), 3), kOk);
    EXPECT_EQ (fresh.getCapacity(), 3);
    EXPECT_EQ (fresh.allocate (10), kNotYetPossible);
    EXPECT_EQ (fresh.setMarks (nullptr, 2), kBadArgument);
    EXPECT_EQ (fresh.setMarks (five.data(), -1), kBadArgument);
}

TEST (BeatMarksTest, FindNearestWalksForward)
{
    CBeatMarks marks;
    fill (marks, {100, 200, 300, 400});
    struct Case
    {
        int from, position, expected;
    };
    // For {2, 100, 2} the walk starts at 300 and cannot go back to the exact match at 100. A
    // negative start index behaves like 0.
    const Case cases[] = {
        {0, 90, 0},   {0, 160, 1},  {0, 150, 1}, // equal distances: the later mark wins
        {0, 310, 2},  {0, 390, 3},  {0, 400, 3}, // the last mark itself counts
        {0, 401, -1}, {3, 200, -1}, {2, 100, 2}, // from the last mark, or walking only forward
        {-4, 210, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ (marks.findNearest (c.from, c.position), c.expected) << c.from << " " << c.position;

    EXPECT_EQ (marks.getInterval (0), 100);
    EXPECT_EQ (marks.getInterval (3), -1);
    EXPECT_EQ (marks.getInterval (-1), -1);

    int index = 0;
    // From 100, the mark at 200 is too close and 300 is the first one more than 150 away. From
    // 300, the remaining gap of 100 is too short.
    EXPECT_EQ (marks.findAfter (&index, 150), 200);
    EXPECT_EQ (index, 2);
    index = 2;
    EXPECT_EQ (marks.findAfter (&index, 150), -1);

    BeatMark* elements = nullptr;
    marks.getMarks (&elements);
    // Unlike findNearest(), the array version yields the last element for a position beyond the
    // end.
    EXPECT_EQ (CBeatMarks::findNearestElement (elements, 4, 1000), 3);
    EXPECT_EQ (CBeatMarks::findNearestElement (elements, 4, 240), 1);
}

TEST (BeatMarksTest, SnapMovesBeatsOntoOnsetsAndSpreadsTheRest)
{
    CBeatMarks beats, onsets;
    // Half a beat interval is 50, so the onsets at 10 and 290 catch the beats at 0 and 300, while
    // 1000 is out of reach. The three gaps between 10 and 290 are 93.33 each, giving 103.33 and
    // 196.67 before rounding.
    fill (beats, {0, 100, 200, 300, 400});
    fill (onsets, {10, 290, 1000});
    CBeatMarks::snapBeatsToOnsets (beats, onsets);
    // Beats 0 and 3 move onto their onsets; beats 1 and 2 are spread evenly between them.
    const int expected[] = {10, 103, 197, 290, 400};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (beats.getPosition (i), expected[i]) << i;
}

TEST (BeatMarksTest, OnsetFilterCountsOnlyStrongerMarks)
{
    COnsetMarks onsets;
    ASSERT_EQ (onsets.allocate (8), kOk);
    const float strengths[] = {0.2f, 0.6f, 0.5f, 0.9f};
    for (int i = 0; i < 4; ++i)
        onsets.addOnset (1000 * i, strengths[i]);
    // The strength 0.5 equals the threshold and is dropped, which leaves raw indices 1 and 3 as
    // filtered indices 0 and 1.
    EXPECT_EQ (onsets.applyThreshold (0.5f), kOk);
    EXPECT_EQ (onsets.getNumMarks(), 2);
    EXPECT_EQ (onsets.getPosition (0), 1000);
    EXPECT_EQ (onsets.getPosition (1), 3000);
    EXPECT_EQ (onsets.getPosition (2), -1);
    // Strength is always by raw index.
    EXPECT_FLOAT_EQ (onsets.getStrength (2), 0.5f);
    onsets.reset();
    EXPECT_FALSE (onsets.isFilterActive());
}

namespace
{
void* failingRealloc (void*, int, int)
{
    return nullptr;
}
} // namespace

TEST (BeatMarksTest, FailedGrowthKeepsTheOldStorage)
{
    CBeatMarks marks;
    ASSERT_EQ (marks.allocate (2), kOk);
    marks.addOnset (10, 0.1f);
    marks.addOnset (20, 0.2f);
    ostfSetReallocHook (failingRealloc);
    // Two marks fill the capacity of 2, so both calls have to grow the list. Their results are
    // held in locals so that the hook is reset before the checks.
    const int added = marks.addOnset (30, 0.3f);
    const int inserted = marks.insertMark (0, 5, 0.0f, 0.0f, 0.0f);
    ostfSetReallocHook (nullptr);
    EXPECT_EQ (added, kBadArgument);
    EXPECT_EQ (inserted, kBadArgument);
    EXPECT_EQ (marks.getNumMarks(), 2);
    EXPECT_EQ (marks.getCapacity(), 2);
    EXPECT_EQ (marks.getPosition (1), 20);
}
