/*
 * Keeps the scalars inline and the beats in a separately allocated array behind a scoped pointer.
 * The scalar getters return the stored fields directly, while each change goes through a setter
 * that reports success as a bool.
 */
#pragma once

// The result container of the beat tracker: tempo, downbeat index, beats per bar and the beats,
// all in the vector library's memory.

#include <dsp/batuvel/Batuvel.h>
#include <dsp/batuvel/BatuvelCommon.h>
#include <dsp/vector/AnalysisBuffers.h>

class CBatuvelResult : public CBatuvelResultIf, public ostBatuvel::OstfAllocated
{
public:
    struct Entry
    {
        float time = 0.0f;
        float tempo = 0.0f;
        std::int32_t confidence = 0;
    };
    // Two floats and a 32-bit integer pack without padding, 4 + 4 + 4 = 12 bytes. Adding or
    // widening a field stops the build here.
    static_assert (sizeof (Entry) == 12, "12-byte beat entries");

    // Count and entries, both allocated through ostfMalloc.
    struct BeatArray : public ostBatuvel::OstfAllocated
    {
        explicit BeatArray (int count);
        ~BeatArray();
        // A member-wise copy would leave two arrays pointing at the same entries block.
        BeatArray (const BeatArray&) = delete;
        BeatArray& operator= (const BeatArray&) = delete;

        std::int32_t count = 0;
        Entry* entries = nullptr;
    };

    CBatuvelResult() = default;

    bool reset() override;
    int getNumBeats() const override;
    float getBeatValue (int beat, int component) const override;
    float getTempo() const override { return m_tempo; }
    int getBeatsPerBar() const override { return m_beatsPerBar; }
    int getDownbeatIndex() const override { return m_downbeatIndex; }
    bool setTempo (float tempo) override;
    bool setBeatsPerBar (int beatsPerBar) override;
    bool setDownbeatIndex (int index) override;
    bool allocateBeats (int count) override;
    bool setBeat (int beat, float time, float tempo, std::int32_t confidence) override;

private:
    float m_tempo = 0.0f;
    std::int32_t m_downbeatIndex = 0;
    std::int32_t m_beatsPerBar = 0;
    CScopedPtr<BeatArray> m_beats;
};
