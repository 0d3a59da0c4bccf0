#pragma once

// The decoded chords of one song: one entry per chord segment (start time, chord, score) and,
// per segment, the other chords of the vocabulary ranked by their score over that segment.

#include <dsp/harvik/HarvikGlobals.h>

#include <memory>
#include <vector>

// One chord segment (or one alternative for it). The default entry is the invalid one.
class HarvikResult_ChordEntry
{
public:
    HarvikResult_ChordEntry();
    HarvikResult_ChordEntry (float time, const HarvikGlobals::Chord& chord, float score);

    float getTime() const { return time; }
    HarvikGlobals::Chord getChord() const { return chord; }
    float getScore() const { return score; }
    bool isValid() const { return valid; }

private:
    float time;
    HarvikGlobals::Chord chord;
    float score;
    bool valid;
};

class HarvikResultIf
{
public:
    // An empty result (false and null when nothing could be allocated).
    static bool createInstance (HarvikResultIf*& out);
    // Deletes a non-null result and clears the pointer.
    static void destroyInstance (HarvikResultIf*& result);

    virtual int getNumChords() const = 0;
    // A copy of the entry; an invalid entry (time -1, no chord, score -1) outside the list.
    virtual std::unique_ptr<HarvikResult_ChordEntry> getChord (int index) const = 0;
    // Copies of the segment's ranked alternatives; empty outside the list.
    virtual std::vector<std::unique_ptr<HarvikResult_ChordEntry>> getAlternatives (int index) const = 0;
    virtual ~HarvikResultIf() = default;
};

class HarvikResult : public HarvikResultIf
{
public:
    using ChordEntry = HarvikResult_ChordEntry;
    using EntryList = std::vector<std::unique_ptr<ChordEntry>>;

    int getNumChords() const override { return static_cast<int> (entries.size()); }
    std::unique_ptr<ChordEntry> getChord (int index) const override;
    EntryList getAlternatives (int index) const override;

    void addChord (const ChordEntry& entry);
    void addAlternatives (const EntryList& alternatives);
    // Takes the entries themselves rather than copies.
    void addAlternatives (EntryList&& alternatives);

private:
    EntryList entries;
    std::vector<EntryList> alternatives;
};
