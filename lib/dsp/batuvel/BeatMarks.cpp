/*
 * Manages a growable array of marks, searches it by position and moves beats onto nearby onsets.
 * The count says how many marks are in use, the capacity how many the storage offers, and
 * m_allocated that the storage has been set up. The position searches walk forward and stop once
 * the distance grows, so positions must ascend, which adding does not check. The onset variant
 * adds a list of indices above a threshold; edits that shift or drop marks call contentReordered,
 * which discards it.
 */
#include <dsp/batuvel/BeatMarks.h>

#include <dsp/batuvel/ArrayAlignment.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

using namespace ostBatuvel;

namespace
{
using ostBatuvel::detail::kAlignment;

// The limit is tested first because the byte count is computed in int. Room for at least one mark
// is requested even for count 0, so a null result can stand for failure.
BeatMark* allocateMarks (int count)
{
    if (count > INT_MAX / static_cast<int> (sizeof (BeatMark)))
        return nullptr;
    try
    {
        return static_cast<BeatMark*> (
            ostfMalloc (std::max (count, 1) * static_cast<int> (sizeof (BeatMark)), kAlignment));
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}
} // namespace

CBeatMarks::~CBeatMarks()
{
    ostfFree (m_marks);
}

// Grows to exactly the requested size, so appending to a full array reallocates for each mark.
// Pointers obtained earlier from getMarks must be fetched again after a growth.
bool CBeatMarks::growTo (int newCapacity)
{
    if (m_marks == nullptr)
        m_capacity = 0; // a planned capacity holds no storage yet
    if (newCapacity <= m_capacity && m_marks != nullptr)
        return true;
    if (newCapacity > INT_MAX / static_cast<int> (sizeof (BeatMark)))
        return false;
    try
    {
        // ostfRealloc keeps the old block valid when it fails.
        void* p = ostfRealloc (m_marks, std::max (newCapacity, 1) * static_cast<int> (sizeof (BeatMark)),
                               kAlignment);
        m_marks = static_cast<BeatMark*> (p);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    // Only the new part is filled: growing from 4 to 6 sets marks 4 and 5 and keeps the first
    // four.
    std::fill_n (m_marks + m_capacity, newCapacity - m_capacity, BeatMark{});
    m_capacity = newCapacity;
    return true;
}

int CBeatMarks::reset()
{
    // Storage and m_allocated remain, so the array can be refilled at once, but allocate still
    // refuses.
    if (m_marks != nullptr)
        std::fill_n (m_marks, m_capacity, BeatMark{});
    m_count = 0;
    contentReordered();
    return kOk;
}

int CBeatMarks::keepLast (int n)
{
    // Requests outside the range are clamped, so a negative n empties the list and a large one
    // keeps everything.
    n = std::clamp (n, 0, m_count);
    // Source and target can overlap, hence memmove: keeping 3 of 5 marks moves marks 2 to 4 down
    // to 0 to 2.
    if (n > 0 && n < m_count)
        std::memmove (m_marks, m_marks + (m_count - n), sizeof (BeatMark) * static_cast<size_t> (n));
    m_count = n;
    contentReordered();
    return kOk;
}

int CBeatMarks::allocate (int capacity)
{
    // Works once per object. Adding, inserting or setting marks also sets m_allocated and rules
    // out a later call.
    if (m_allocated)
        return kNotYetPossible;
    if (capacity < 0)
        return kBadArgument;
    // The new block is obtained before the old one is released, so a failure leaves the object
    // unchanged.
    BeatMark* marks = allocateMarks (capacity);
    if (marks == nullptr)
        return kNoMemory;
    std::fill_n (marks, std::max (capacity, 1), BeatMark{});
    ostfFree (m_marks);
    m_marks = marks;
    m_capacity = capacity;
    m_count = 0;
    m_allocated = true;
    return kOk;
}

// Returns the capacity, not the number of marks in use; entries at or beyond m_count may be
// default or left over from removed marks.
int CBeatMarks::getMarks (BeatMark** marks)
{
    if (marks != nullptr)
        *marks = m_marks;
    return m_capacity;
}

float CBeatMarks::getStrength (int i) const
{
    if (i < 0 || i >= m_count)
        return -1.0f;
    return m_marks[i].strength;
}

int CBeatMarks::getLastPosition() const
{
    return m_count > 0 ? m_marks[m_count - 1].position : -1;
}

int CBeatMarks::removeLast()
{
    if (m_count > 0)
        --m_count;
    contentReordered();
    return kOk;
}

int CBeatMarks::addMark (int position, float strength, float third, float fourth)
{
    // A failed growth is reported as kBadArgument here, not as kNoMemory.
    if ((m_marks == nullptr || m_count >= m_capacity) && !growTo (m_count + 1))
        return kBadArgument;
    // Appending shifts no index, so an active onset filter stays valid, but it does not include
    // the new mark until the threshold is applied again.
    m_marks[m_count++] = BeatMark{position, strength, third, fourth};
    m_allocated = true;
    return kOk;
}

int CBeatMarks::addOnset (int position, float strength)
{
    return addMark (position, strength, 0.0f, 0.0f);
}

int CBeatMarks::getPosition (int i) const
{
    if (i < 0 || i >= m_count)
        return -1;
    return m_marks[i].position;
}

int CBeatMarks::setStrength (int i, float strength)
{
    if (i < 0 || i >= m_count)
        return kBadArgument;
    m_marks[i].strength = strength;
    return kOk;
}

int CBeatMarks::setMarks (const BeatMark* marks, int n)
{
    if (n < 0 || (marks == nullptr && n > 0))
        return kBadArgument;
    if (m_allocated)
    {
        if ((m_marks == nullptr || m_capacity < n) && !growTo (n))
            return kBadArgument;
    }
    else
    {
        // Before the first allocation a planned capacity is binding: a planned 8 accepts exactly 8
        // marks, while 0 accepts any number.
        if (m_capacity != 0 && m_capacity != n)
            return kBadArgument;
        BeatMark* storage = allocateMarks (n);
        if (storage == nullptr)
            return kNoMemory;
        std::fill_n (storage, std::max (n, 1), BeatMark{});
        ostfFree (m_marks);
        m_marks = storage;
        m_capacity = n;
        m_allocated = true;
    }
    if (n > 0 && marks != m_marks)
        std::memmove (m_marks, marks, sizeof (BeatMark) * static_cast<size_t> (n));
    m_count = n;
    contentReordered();
    return kOk;
}

int CBeatMarks::insertMark (int index, int position, float strength, float third, float fourth)
{
    if (index < 0 || index > m_count)
        return kBadArgument;
    if ((m_marks == nullptr || m_count >= m_capacity) && !growTo (m_count + 1))
        return kBadArgument;
    // Opens a gap by moving the tail up one place: inserting at 1 into 4 marks moves 3. An index
    // equal to m_count moves nothing and appends.
    std::memmove (m_marks + index + 1, m_marks + index,
                  sizeof (BeatMark) * static_cast<size_t> (m_count - index));
    m_marks[index] = BeatMark{position, strength, third, fourth};
    ++m_count;
    m_allocated = true;
    contentReordered();
    return kOk;
}

namespace
{
// Walks forward while the distance does not grow; equal distances move on, so the later of two
// equally near marks wins. Returns the index where the walk stopped, or count when it ran off
// the end.
int walkTowards (const BeatMark* marks, int count, int from, int position)
{
    // Widened to 64 bits, since the difference of two int positions can overflow. For marks 100,
    // 200, 300 and position 150 the distances are 50, 50, 150, so the walk returns 1.
    long long best = std::llabs (static_cast<long long> (marks[from].position) - position);
    for (int i = from + 1; i < count; ++i)
    {
        const long long d = std::llabs (static_cast<long long> (marks[i].position) - position);
        if (d > best)
            return i - 1;
        best = d;
    }
    return count;
}
} // namespace

int CBeatMarks::findNearest (int from, int position) const
{
    from = std::max (from, 0);
    // At least one mark must follow the starting one, so a list with a single mark gives -1.
    if (from >= m_count - 1)
        return -1;
    const int stop = walkTowards (m_marks, m_count, from, position);
    // Running off the end means the last mark is nearest. With marks 100, 200, 300, position 290
    // returns 2, but 310 lies beyond the list and returns -1.
    if (stop < m_count)
        return stop;
    // An exact hit on the last mark counts as found.
    return m_marks[m_count - 1].position >= position ? m_count - 1 : -1;
}

int CBeatMarks::getInterval (int i) const
{
    if (i < 0 || i >= m_count - 1)
        return -1;
    return m_marks[i + 1].position - m_marks[i].position;
}

int CBeatMarks::findAfter (int* index, int distance) const
{
    if (index == nullptr || *index < 0 || *index >= m_count)
        return -1;
    const int origin = m_marks[*index].position;
    // The distance must be exceeded, not just reached: from 0 in marks 0, 100, 250 a distance of
    // 100 returns 250 and sets the index to 2. Without a match the index is left as it was.
    for (int i = *index + 1; i < m_count; ++i)
        if (m_marks[i].position - origin > distance)
        {
            *index = i;
            return m_marks[i].position - origin;
        }
    return -1;
}

int CBeatMarks::findNearestElement (const BeatMark* marks, int count, int position)
{
    if (marks == nullptr || count <= 0)
        return -1;
    const int stop = walkTowards (marks, count, 0, position);
    // Unlike findNearest, a position beyond the last mark still returns that mark.
    return stop < count ? stop : count - 1;
}

void CBeatMarks::snapBeatsToOnsets (CBeatMarks& beats, const CBeatMarks& onsets)
{
    const int n = beats.m_count;
    if (n == 0 || onsets.m_count == 0)
        return;
    int lastMatched = -1;
    int lastOnset = -1;
    for (int b = 0; b < n; ++b)
    {
        const int position = beats.m_marks[b].position;
        const int nearest = findNearestElement (onsets.m_marks, onsets.m_count, position);
        // The last beat has no successor and uses the gap to the beat before, which may already
        // have moved. A lone beat gets 0, so only an onset exactly on it matches.
        const int interval = b + 1 < n ? beats.m_marks[b + 1].position - position
                                       : (b > 0 ? position - beats.m_marks[b - 1].position : 0);
        // An onset that took the last matched beat is not used again, which keeps two beats from
        // landing on one position.
        if (nearest < 0 || nearest == lastOnset)
            continue;
        const int onsetPosition = onsets.m_marks[nearest].position;
        // An onset farther away than half the interval is ignored: with beats 500 apart, 250 still
        // matches and 251 does not.
        if (2LL * std::llabs (static_cast<long long> (onsetPosition) - position) > interval)
            continue;
        beats.m_marks[b].position = onsetPosition;
        // Unmatched beats between two matches are spread evenly. With beat 0 at 1000 and beat 3 at
        // 2500 the step is 500, giving 1500 and 2000. Beats before the first or after the last
        // match keep their positions.
        if (lastMatched >= 0 && b - lastMatched > 1)
        {
            const double from = beats.m_marks[lastMatched].position;
            const double step = (onsetPosition - from) / (b - lastMatched);
            for (int k = lastMatched + 1; k < b; ++k)
                beats.m_marks[k].position =
                    static_cast<int> (std::floor (from + step * (k - lastMatched) + 0.5));
        }
        lastMatched = b;
        lastOnset = nearest;
    }
}

// -------------------------------------------------------------------------------------------------

COnsetMarks::~COnsetMarks()
{
    ostfFree (m_filtered);
}

int COnsetMarks::getNumMarks() const
{
    // While a filter is active, count and positions both refer to the filtered list, so a loop
    // over them sees only the marks above the threshold.
    return m_filterActive ? m_numFiltered : m_count;
}

int COnsetMarks::getPosition (int i) const
{
    if (!m_filterActive)
        return CBeatMarks::getPosition (i);
    if (i < 0 || i >= m_numFiltered)
        return -1;
    return m_marks[m_filtered[i]].position;
}

int COnsetMarks::applyThreshold (float threshold)
{
    // Room for m_count indices suffices, as each mark enters at most once. If allocation fails,
    // the earlier filter stays in force.
    if (m_filteredCapacity < m_count)
    {
        int* indices = nullptr;
        try
        {
            indices = static_cast<int*> (ostfMalloc (m_count * static_cast<int> (sizeof (int)), kAlignment));
        }
        catch (const std::bad_alloc&)
        {
            return kNoMemory;
        }
        ostfFree (m_filtered);
        m_filtered = indices;
        m_filteredCapacity = m_count;
    }
    m_threshold = threshold;
    m_numFiltered = 0;
    // Indices are stored, not copies, in mark order. Strengths 0.2, 0.5, 0.9 with threshold 0.5
    // leave only index 2, because equality does not pass.
    for (int i = 0; i < m_count; ++i)
        if (m_marks[i].strength > threshold)
            m_filtered[m_numFiltered++] = i;
    m_filterActive = true;
    return kOk;
}

void COnsetMarks::contentReordered()
{
    // Stored indices may now point at other marks, so reads return to the full list until
    // applyThreshold runs again. The index storage is kept for reuse.
    m_filterActive = false;
    m_numFiltered = 0;
}

int createBeatMarks (CBeatMarks*& out)
{
    out = nullptr;
    try
    {
        out = new CBeatMarks();
    }
    catch (const std::bad_alloc&)
    {
        return kNoMemory;
    }
    return kOk;
}
