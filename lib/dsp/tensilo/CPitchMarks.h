#pragma once

// The list of pitch marks that the PSOLA analysis writes and the PSOLA synthesis reads and
// trims. Its capacity is fixed by allocate (or setData) before processing starts: adding to a
// full list is refused instead of growing it on the audio thread.

#include <dsp/tensilo/EngineMemory.h>

#include <cstdint>

struct PitchMark
{
    std::int32_t position; // absolute input sample index
    float energy;          // mean square over the period that ends at the mark
    float transient;       // 0 ... 1
    float voicing;         // harmonicity in dB, 0 = unvoiced
    float flatness;
    float period; // samples
};

class CPitchMarksIf
{
public:
    // 0, or 1000001 when memory is lacking.
    static int createInstance (CPitchMarksIf*& out);
    // Deletes the list when not null; 0.
    static int destroyInstance (CPitchMarksIf* p);

    virtual ~CPitchMarksIf() = default;

    // Zeroes every record of the capacity; no marks.
    virtual int clear() = 0;
    // Moves the last n marks to the front and keeps only them.
    virtual int keepLast (int n) = 0;
    // Room for `capacity` marks: 5000002 when already allocated, 5000003 for a capacity below
    // 1, 1000001 when memory is lacking.
    virtual int allocate (int capacity) = 0;
    // Hands out the record array; returns the number of marks.
    virtual int getData (PitchMark** out) = 0;
    virtual int getNumMarks() = 0;
    // Replaces the list by a copy of n records (which become the capacity); 5000003 when the
    // list is not allocated yet but was given another capacity, or for n below 1.
    virtual int setData (const PitchMark* records, int n) = 0;
    // 0, or 5000003 when the list is full (or was never allocated); the mark is then dropped.
    virtual int addMark (int position, float voicing, float energy, float transient, float flatness,
                         float period) = 0;
    virtual int addMark (int position, float voicing, float energy, float transient, float flatness) = 0;
    virtual int removeLast() = 0;
    // -1 when empty.
    virtual int getLastPosition() = 0;

    // Getters by index: -1 (or -1.0) for an index outside the marks.
    virtual int getPosition (int i) = 0;
    // position[i + 1] - position[i]; -1 unless 0 <= i < count - 1.
    virtual int getDistanceToNext (int i) = 0;
    virtual int getPeriod (int i) = 0; // truncated
    virtual float getTransient (int i) = 0;
    virtual float getEnergy (int i) = 0;
    virtual float getVoicing (int i) = 0;
    virtual float getFlatness (int i) = 0;

    // From mark i + 1 on, walks while the distance to target keeps falling; the mark before the
    // one where it stopped falling (count - 1 when it fell to the end); -1 when count <= 1 or
    // i >= count - 1.
    virtual int findNearestAfter (int i, int target) = 0;
    // From `index` on, the first mark more than `distance` after the mark at `index`: its index
    // is written back and the position difference returned; -1 when there is none.
    virtual int findNextBeyond (int& index, int distance) = 0;

    virtual int getCapacity() = 0;
};

class CPitchMarks final : public CPitchMarksIf, public COstfAllocated
{
public:
    CPitchMarks() = default;
    ~CPitchMarks() override;

    CPitchMarks (const CPitchMarks&) = delete;
    CPitchMarks& operator= (const CPitchMarks&) = delete;

    int clear() override;
    int keepLast (int n) override;
    int allocate (int capacity) override;
    int getData (PitchMark** out) override;
    int getNumMarks() override { return m_count; }
    int setData (const PitchMark* records, int n) override;
    int addMark (int position, float voicing, float energy, float transient, float flatness,
                 float period) override;
    int addMark (int position, float voicing, float energy, float transient, float flatness) override;
    int removeLast() override;
    int getLastPosition() override;
    int getPosition (int i) override;
    int getDistanceToNext (int i) override;
    int getPeriod (int i) override;
    float getTransient (int i) override;
    float getEnergy (int i) override;
    float getVoicing (int i) override;
    float getFlatness (int i) override;
    int findNearestAfter (int i, int target) override;
    int findNextBeyond (int& index, int distance) override;
    int getCapacity() override { return m_capacity; }

private:
    bool valid (int i) const { return i >= 0 && i < m_count; }

    PitchMark* m_marks = nullptr;
    int m_count = 0;
    int m_capacity = 0;
    bool m_allocated = false;
};
