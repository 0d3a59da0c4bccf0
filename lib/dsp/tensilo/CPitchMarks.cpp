/*
 * Keeps pitch marks in one fixed-size array of records, with a count of how many at the front are
 * in use. Storage comes from allocating once or from copying in a whole set of records; after that
 * marks are appended, dropped from the end, or cut down to the newest few without further
 * allocation. Readers go by index and get -1 outside the used part. The two searches walk forward
 * and rely on positions that rise with the index.
 */
#include <dsp/tensilo/CPitchMarks.h>
#include <dsp/tensilo/CTensiloProV3If.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
constexpr int kAlignment = 16;

PitchMark* allocateMarks (int n)
{
    // The byte count below is computed in int, so a count whose product would overflow is turned
    // into the same exception as lacking memory. With 24-byte records the largest count accepted
    // is 89478485.
    if (n > INT32_MAX / static_cast<int> (sizeof (PitchMark)))
        throw std::bad_alloc();
    auto* p = static_cast<PitchMark*> (ostfMalloc (n * static_cast<int> (sizeof (PitchMark)), kAlignment));
    std::memset (p, 0, sizeof (PitchMark) * static_cast<size_t> (n));
    return p;
}
} // namespace

int CPitchMarksIf::createInstance (CPitchMarksIf*& out)
{
    out = nullptr;
    try
    {
        out = new CPitchMarks();
    }
    catch (const std::bad_alloc&)
    {
        return CTensiloProV3If::kOutOfMemory;
    }
    return CTensiloProV3If::kOk;
}

int CPitchMarksIf::destroyInstance (CPitchMarksIf* p)
{
    delete p;
    return CTensiloProV3If::kOk;
}

CPitchMarks::~CPitchMarks()
{
    ostfFree (m_marks);
}

int CPitchMarks::clear()
{
    // The whole capacity is zeroed, not just the marks in use; the storage stays allocated, so
    // marks can be added again at once.
    if (m_marks != nullptr)
        std::memset (m_marks, 0, sizeof (PitchMark) * static_cast<size_t> (m_capacity));
    m_count = 0;
    return CTensiloProV3If::kOk;
}

int CPitchMarks::keepLast (int n)
{
    n = std::clamp (n, 0, m_count);
    // Source and target can overlap, hence memmove: keeping 3 of 5 marks moves records 2..4 to
    // 0..2. Records behind the new count keep their old contents.
    if (n > 0 && n < m_count)
        std::memmove (m_marks, m_marks + (m_count - n), sizeof (PitchMark) * static_cast<size_t> (n));
    m_count = n;
    return CTensiloProV3If::kOk;
}

int CPitchMarks::allocate (int capacity)
{
    if (m_allocated)
        return CTensiloProV3If::kNotPrimed;
    if (capacity < 1)
        return CTensiloProV3If::kInvalidArgument;
    try
    {
        m_marks = allocateMarks (capacity);
    }
    catch (const std::bad_alloc&)
    {
        return CTensiloProV3If::kOutOfMemory;
    }
    m_capacity = capacity;
    m_count = 0;
    m_allocated = true;
    return CTensiloProV3If::kOk;
}

int CPitchMarks::getData (PitchMark** out)
{
    if (out != nullptr)
        *out = m_marks;
    return m_count;
}

int CPitchMarks::setData (const PitchMark* records, int n)
{
    if (n < 1 || records == nullptr)
        return CTensiloProV3If::kInvalidArgument;
    if (!m_allocated && m_capacity != 0 && m_capacity != n)
        return CTensiloProV3If::kInvalidArgument;
    PitchMark* fresh = nullptr;
    try
    {
        fresh = allocateMarks (n);
    }
    catch (const std::bad_alloc&)
    {
        return CTensiloProV3If::kOutOfMemory;
    }
    // The copy is made before the old array is freed, so records may point into this list's own
    // array, and a failed allocation leaves the list as it was. Pointers handed out by getData are
    // invalid afterwards.
    std::memcpy (fresh, records, sizeof (PitchMark) * static_cast<size_t> (n));
    ostfFree (m_marks);
    m_marks = fresh;
    m_capacity = n;
    m_count = n;
    m_allocated = true;
    return CTensiloProV3If::kOk;
}

int CPitchMarks::addMark (int position, float voicing, float energy, float transient, float flatness,
                          float period)
{
    if (m_count >= m_capacity)
        return CTensiloProV3If::kInvalidArgument;
    // The record's field order differs from the parameter order: energy and transient come before
    // voicing.
    m_marks[m_count++] = PitchMark{position, energy, transient, voicing, flatness, period};
    return CTensiloProV3If::kOk;
}

int CPitchMarks::addMark (int position, float voicing, float energy, float transient, float flatness)
{
    return addMark (position, voicing, energy, transient, flatness, 0.0f);
}

int CPitchMarks::removeLast()
{
    if (m_count > 0)
        --m_count;
    return CTensiloProV3If::kOk;
}

int CPitchMarks::getLastPosition()
{
    return m_count > 0 ? m_marks[m_count - 1].position : -1;
}

int CPitchMarks::getPosition (int i)
{
    return valid (i) ? m_marks[i].position : -1;
}

int CPitchMarks::getDistanceToNext (int i)
{
    return (i >= 0 && i < m_count - 1) ? m_marks[i + 1].position - m_marks[i].position : -1;
}

int CPitchMarks::getPeriod (int i)
{
    return valid (i) ? static_cast<int> (m_marks[i].period) : -1;
}

float CPitchMarks::getTransient (int i)
{
    return valid (i) ? m_marks[i].transient : -1.0f;
}

float CPitchMarks::getEnergy (int i)
{
    return valid (i) ? m_marks[i].energy : -1.0f;
}

float CPitchMarks::getVoicing (int i)
{
    return valid (i) ? m_marks[i].voicing : -1.0f;
}

float CPitchMarks::getFlatness (int i)
{
    return valid (i) ? m_marks[i].flatness : -1.0f;
}

int CPitchMarks::findNearestAfter (int i, int target)
{
    if (m_count <= 1 || i >= m_count - 1 || i < -1)
        return -1;
    // -1 means no distance yet: with i = -1 the walk starts at mark 0 and accepts it
    // unconditionally.
    long long best = i >= 0 ? std::llabs (static_cast<long long> (m_marks[i].position) - target) : -1;
    int j = i + 1;
    for (; j < m_count; ++j)
    {
        const long long distance = std::llabs (static_cast<long long> (m_marks[j].position) - target);
        // A tie also stops the walk, so the earlier mark wins. For positions 100, 200, 300, i = 0
        // and target 210 the distances are 110, 10, 90: it stops at j = 2 and returns 1. If the
        // first step is no nearer, the result is i itself.
        if (best >= 0 && distance >= best)
            break;
        best = distance;
    }
    if (j == m_count)
        return m_count - 1;
    return std::max (j - 1, 0);
}

int CPitchMarks::findNextBeyond (int& index, int distance)
{
    if (!valid (index))
        return -1;
    const int origin = m_marks[index].position;
    for (int j = index; j < m_count; ++j)
    {
        const int difference = m_marks[j].position - origin;
        // Strictly greater: for positions 100, 180, 260, index 0 and distance 80, the mark at 180
        // is passed over and index becomes 2 with 160 returned. Without a match index stays
        // unchanged.
        if (difference > distance)
        {
            index = j;
            return difference;
        }
    }
    return -1;
}
