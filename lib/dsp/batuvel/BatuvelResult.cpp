/*
 * Holds one beat-tracking result: a tempo, a bar length, a downbeat index and an array of beats. A
 * writer sizes the array with allocateBeats before filling it through setBeat, since setBeat
 * refuses indices outside the current array. Readers fetch one component of a beat at a time as a
 * float, so the confidence, stored as raw integer bits, is turned back on the way out.
 */
#include <dsp/batuvel/BatuvelResult.h>

#include <climits>
#include <cstring>
#include <new>

using namespace ostBatuvel;

std::int32_t batuvelConfidenceBits (float confidence)
{
    // Copying the bytes keeps the exact bit pattern, where a cast would round: 1.0f becomes
    // 0x3F800000, not 1.
    std::int32_t bits = 0;
    std::memcpy (&bits, &confidence, sizeof (bits));
    return bits;
}

float batuvelConfidenceValue (std::int32_t bits)
{
    float value = 0.0f;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

CBatuvelResult::BeatArray::BeatArray (int n)
{
    // The byte count below is computed in int, so a count whose product would overflow is refused
    // first.
    if (n > INT_MAX / static_cast<int> (sizeof (Entry)))
        throw std::bad_alloc();
    // The entries are not cleared: every user writes each entry it allocates.
    entries = static_cast<Entry*> (ostfMalloc (n * static_cast<int> (sizeof (Entry)), 8));
    count = n;
}

CBatuvelResult::BeatArray::~BeatArray()
{
    ostfFree (entries);
}

bool CBatuvelResultIf::createInstance (CBatuvelResultIf*& out)
{
    // Cleared first, so the caller holds null if allocation fails.
    out = nullptr;
    try
    {
        out = new CBatuvelResult();
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    return true;
}

bool CBatuvelResultIf::destroyInstance (CBatuvelResultIf*& result)
{
    if (result == nullptr)
        return false;
    delete result;
    // Nulling the caller's own pointer makes a repeated call return false instead of deleting
    // twice.
    result = nullptr;
    return true;
}

bool CBatuvelResult::reset()
{
    m_tempo = 0.0f;
    m_downbeatIndex = 0;
    m_beatsPerBar = 0;
    m_beats.reset();
    return true;
}

int CBatuvelResult::getNumBeats() const
{
    return m_beats ? m_beats->count : 0;
}

float CBatuvelResult::getBeatValue (int beat, int component) const
{
    if (!m_beats || beat < 0 || beat >= m_beats->count)
        return 0.0f;
    const Entry& e = m_beats->entries[beat];
    switch (component)
    {
    case kTime:
        return e.time;
    case kTempo:
        return e.tempo;
    case kConfidence:
        return batuvelConfidenceValue (e.confidence);
    default:
        // An unknown component reads as 0, just like a beat out of range.
        return 0.0f;
    }
}

bool CBatuvelResult::setTempo (float tempo)
{
    // Written as a negation so that NaN is rejected along with zero and negatives.
    if (!(tempo > 0.0f))
        return false;
    m_tempo = tempo;
    return true;
}

bool CBatuvelResult::setBeatsPerBar (int beatsPerBar)
{
    if (beatsPerBar < 0)
        return false;
    m_beatsPerBar = beatsPerBar;
    return true;
}

bool CBatuvelResult::setDownbeatIndex (int index)
{
    if (index < 0)
        return false;
    m_downbeatIndex = index;
    return true;
}

bool CBatuvelResult::allocateBeats (int count)
{
    if (count <= 0)
        return false;
    try
    {
        // The new array is built before the old one is released.
        m_beats.reset (new BeatArray (count));
    }
    catch (const std::bad_alloc&)
    {
        // The previous array stays.
    }
    return static_cast<bool> (m_beats);
}

bool CBatuvelResult::setBeat (int beat, float time, float tempo, std::int32_t confidence)
{
    if (!m_beats || beat < 0 || beat >= m_beats->count)
        return false;
    m_beats->entries[beat] = Entry{time, tempo, confidence};
    return true;
}
