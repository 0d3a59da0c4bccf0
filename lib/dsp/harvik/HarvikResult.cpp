/*
 * Stores the decoded chords and their alternatives as separately owned heap entries and hands out
 * deep copies, so a caller may change or keep what it reads. Chords and alternatives sit in two
 * lists paired only by index, so they must be added in the same segment order.
 */
#include <dsp/harvik/HarvikResult.h>

#include <new>

bool HarvikResultIf::createInstance (HarvikResultIf*& out)
{
    // With nothrow a failed allocation of the object yields null, which becomes the false return.
    out = new (std::nothrow) HarvikResult();
    return out != nullptr;
}

void HarvikResultIf::destroyInstance (HarvikResultIf*& result)
{
    delete result;
    result = nullptr;
}

HarvikResult_ChordEntry::HarvikResult_ChordEntry() : time (-1.0f), score (-1.0f), valid (false) {}

HarvikResult_ChordEntry::HarvikResult_ChordEntry (float timeIn, const HarvikGlobals::Chord& chordIn,
                                                  float scoreIn)
    : time (timeIn), chord (chordIn), score (scoreIn), valid (true)
{
}

std::unique_ptr<HarvikResult::ChordEntry> HarvikResult::getChord (int index) const
{
    if (index < 0 || index >= getNumChords())
        return std::make_unique<ChordEntry>();
    return std::make_unique<ChordEntry> (*entries[static_cast<size_t> (index)]);
}

HarvikResult::EntryList HarvikResult::getAlternatives (int index) const
{
    EntryList copies;
    // Checked against its own list, which may be shorter than the chord list.
    if (index < 0 || index >= static_cast<int> (alternatives.size()))
        return copies;
    for (const auto& entry : alternatives[static_cast<size_t> (index)])
        copies.push_back (std::make_unique<ChordEntry> (*entry));
    return copies;
}

void HarvikResult::addChord (const ChordEntry& entry)
{
    entries.push_back (std::make_unique<ChordEntry> (entry));
}

void HarvikResult::addAlternatives (const EntryList& list)
{
    EntryList copies;
    for (const auto& entry : list)
        copies.push_back (std::make_unique<ChordEntry> (*entry));
    alternatives.push_back (std::move (copies));
}

void HarvikResult::addAlternatives (EntryList&& list)
{
    // A named rvalue reference is an lvalue, so std::move is needed to transfer the entries.
    alternatives.push_back (std::move (list));
}
