#pragma once

// Mark lists of the beat tracker: one list type holds onsets (from the onset detector) as well
// as beats (from the tracker). COnsetMarks adds a strength filter over the same storage.
//
// Status codes: 0, 1000001 (no memory), 5000002 (allocated before), 5000003 (bad argument or a
// failed reallocation; the old storage is kept). Element storage comes from the vector
// library's hooks; nothing here locks.

#include <dsp/batuvel/BatuvelCommon.h>

#include <algorithm>
#include <cstdint>

// One onset or beat, 16 bytes.
struct BeatMark
{
    std::int32_t position = 0; // samples
    float strength = 0.0f;     // onset strength, or a beat's salience
    float third = 0.0f;        // beats: local tempo in quarter notes per minute; onsets: 0
    float fourth = 0.0f;       // beats: confidence; onsets: 0
};
static_assert (sizeof (BeatMark) == 16, "stored records rely on the 16-byte layout");

class CBeatMarksIf
{
public:
    virtual ~CBeatMarksIf() = default;

    virtual int reset() = 0;
    virtual int keepLast (int n) = 0;
    virtual int allocate (int capacity) = 0;
    virtual int getMarks (BeatMark** marks) = 0;
    virtual int getNumMarks() const = 0;
    virtual float getStrength (int i) const = 0;
    virtual int getLastPosition() const = 0;
    virtual int removeLast() = 0;
    virtual int addMark (int position, float strength, float third, float fourth) = 0;
    virtual int addOnset (int position, float strength) = 0;
    virtual int getPosition (int i) const = 0;
    virtual int setStrength (int i, float strength) = 0;
    virtual int applyThreshold (float threshold) = 0;
    virtual int setMarks (const BeatMark* marks, int n) = 0;
    virtual int insertMark (int index, int position, float strength, float third, float fourth) = 0;
};

class CBeatMarks : public CBeatMarksIf, public ostBatuvel::OstfAllocated
{
public:
    // plannedCapacity: the capacity setMarks accepts before the list is allocated (0: any).
    explicit CBeatMarks (int plannedCapacity = 0) : m_capacity (std::max (plannedCapacity, 0)) {}
    ~CBeatMarks() override;

    CBeatMarks (const CBeatMarks&) = delete;
    CBeatMarks& operator= (const CBeatMarks&) = delete;

    // Zeroes every allocated element and empties the list.
    int reset() override;
    // Moves the last n marks to the front; n is clamped to 0 ... count.
    int keepLast (int n) override;
    // Once per list: 5000002 when it was allocated before.
    int allocate (int capacity) override;
    // Hands out the element array; returns the capacity.
    int getMarks (BeatMark** marks) override;
    int getNumMarks() const override { return m_count; }
    // Always by raw index; -1 outside 0 ... count - 1.
    float getStrength (int i) const override;
    int getLastPosition() const override;
    int removeLast() override;
    // Appends; a full list grows by exactly one element.
    int addMark (int position, float strength, float third, float fourth) override;
    int addOnset (int position, float strength) override;
    int getPosition (int i) const override;
    int setStrength (int i, float strength) override;
    int applyThreshold (float) override { return ostBatuvel::kOk; }
    // Replaces the content with a copy of n marks. A never-allocated list must have capacity 0 or
    // n; an allocated one grows when it is too small.
    int setMarks (const BeatMark* marks, int n) override;
    // Inserts before index (0 ... count).
    int insertMark (int index, int position, float strength, float third, float fourth) override;

    // Forward walk from `from` towards `position`, see the .cpp; -1 when from >= count - 1 or the
    // walk runs off the end with the last mark not after the position.
    int findNearest (int from, int position) const;
    // position(i + 1) - position(i); -1 outside 0 ... count - 2.
    int getInterval (int i) const;
    // From *index, the first mark more than `distance` after it: stores its index and returns the
    // distance between the two; -1 when there is none.
    int findAfter (int* index, int distance) const;
    // Nearest element of a bare array by the same forward walk from element 0; -1 when empty.
    static int findNearestElement (const BeatMark* marks, int count, int position);
    // Moves beats onto the nearest unused onset within half the following beat interval and
    // spreads the beats between two moved ones evenly.
    static void snapBeatsToOnsets (CBeatMarks& beats, const CBeatMarks& onsets);

    int getCapacity() const { return m_capacity; }
    const BeatMark* data() const { return m_marks; }

protected:
    // Grows the storage to newCapacity elements; false (old storage kept) when that fails.
    bool growTo (int newCapacity);
    virtual void contentReordered() {}

    int m_capacity = 0;
    int m_count = 0;
    BeatMark* m_marks = nullptr;
    bool m_allocated = false;
};

class COnsetMarks : public CBeatMarks
{
public:
    using CBeatMarks::CBeatMarks;
    ~COnsetMarks() override;

    // The filtered count while the filter is active.
    int getNumMarks() const override;
    // With the filter active: the i-th mark that passed it, -1 beyond the filtered count.
    int getPosition (int i) const override;
    // Activates the filter: the marks whose strength is strictly greater than the threshold.
    int applyThreshold (float threshold) override;

    bool isFilterActive() const { return m_filterActive; }
    float getThreshold() const { return m_threshold; }

private:
    // Anything that moves marks to other indices invalidates the filter's indices.
    void contentReordered() override;

    int* m_filtered = nullptr;
    int m_filteredCapacity = 0;
    int m_numFiltered = 0;
    bool m_filterActive = false;
    float m_threshold = 0.0f;
};

// Factory helpers of the library.
int createBeatMarks (CBeatMarks*& out);
template <typename T> int deleteIfSet (T*& object)
{
    if (object != nullptr)
        delete object;
    object = nullptr;
    return ostBatuvel::kOk;
}
