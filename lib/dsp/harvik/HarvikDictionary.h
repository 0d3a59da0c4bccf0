#pragma once

// A custom chord vocabulary for the chord recogniser: chords with weights in 0..1 (the factor
// on their emission scores), in insertion order, each chord at most once.

#include <dsp/harvik/HarvikGlobals.h>

#include <vector>

class HarvikDictionaryIf
{
public:
    enum Status
    {
        kNoError = 0,
        kWeightOutOfRange = 2,
        kInconsistentChord = 3,
        kChordNotFound = 4,
    };

    // 0 with an empty dictionary, 1 (and null) when nothing could be allocated.
    static int createInstance (HarvikDictionaryIf*& out);
    // Deletes a non-null dictionary and clears the pointer.
    static void destroyInstance (HarvikDictionaryIf*& dictionary);

    // 2 for a weight outside 0..1; 3 for a rootless chord that is not "N" or an "N" with a root.
    // An equal chord already listed has its chord and weight replaced in place.
    virtual int addChord (const HarvikGlobals::Chord& chord, float weight) = 0;
    virtual int getNumChords() const = 0;
    // The no chord outside the list.
    virtual HarvikGlobals::Chord getChord (int index) const = 0;
    // 0 outside the list.
    virtual float getWeight (int index) const = 0;
    virtual ~HarvikDictionaryIf() = default;
};

class HarvikDictionary : public HarvikDictionaryIf
{
public:
    HarvikDictionary() = default;
    // Every entry of source in order, without the checks of addChord.
    explicit HarvikDictionary (const HarvikDictionaryIf& source);

    int addChord (const HarvikGlobals::Chord& chord, float weight) override;
    int getNumChords() const override { return static_cast<int> (entries.size()); }
    HarvikGlobals::Chord getChord (int index) const override;
    float getWeight (int index) const override;

    // 4 when no entry equals the chord.
    int removeChord (const HarvikGlobals::Chord& chord);
    int indexOf (const HarvikGlobals::Chord& chord) const;
    bool contains (const HarvikGlobals::Chord& chord) const { return indexOf (chord) != -1; }
    // Appends without checks.
    void append (const HarvikGlobals::Chord& chord, float weight);

private:
    struct Entry
    {
        HarvikGlobals::Chord chord;
        float weight;
    };
    std::vector<Entry> entries;
};
