#pragma once

// Key detection of a whole song: feed every decoded block, then ask for the tuning frequency
// (A4 in Hz) and the 24 major and minor keys ranked by score.
//
// Contract:
// - One engine serves one song and is driven by one thread at a time; engines share nothing.
// - All buffers are allocated at creation for blocks of up to getBlockSize() frames; process
//   allocates nothing. getResult allocates the result.
// - Status codes: 0 success, 1 out of memory (createInstance), 2 argument refused (createInstance:
//   channel count or sample rate of 0 or less; process: a frame count below 0 or above the block
//   size).

#include <dsp/clavora/KeyDictionary.h>

class ClavoraResultIf;

class ClavoraIf
{
public:
    enum Status
    {
        kNoError = 0,
        kOutOfMemory = 1,
        kInvalidArgument = 2,
    };

    static int createInstance (ClavoraIf*& out, float sampleRate, int numChannels);
    // Deletes a non-null engine; the pointer is null afterwards in every case.
    static void destroyInstance (ClavoraIf*& engine);
    static const char* getVersion();

    virtual int getBlockSize() const = 0;
    // channels: one pointer per channel of the creation, each with numFrames samples. A count of
    // 0 changes nothing.
    virtual int process (const float* const* channels, int numFrames) = 0;
    // Fills result (released first when it held anything) with the tuning and the ranking of
    // everything processed so far. profileSelector: 0 the scale-masked key profiles, 1 the full
    // Krumhansl-Kessler ones (what the application uses). The engine's state does not change.
    virtual ClavoraResultIf& getResult (ClavoraResultIf& result, int profileSelector) = 0;
    // Forgets the pitch information gathered so far (samples already buffered stay).
    virtual void reset() = 0;
    virtual ~ClavoraIf() = default;
};

namespace ostClavora
{
// The tuning frequency and the ranked keys of one result.
struct KeyResult
{
    KeyResult (float tuning, const KeyCandidateList& candidatesIn)
        : tuningFrequency (tuning), candidates (copyCandidates (candidatesIn))
    {
    }

    float tuningFrequency;
    KeyCandidateList candidates;

    static void* operator new (std::size_t size);
    static void operator delete (void* p);
};
} // namespace ostClavora

class ClavoraResultIf
{
public:
    ClavoraResultIf() = default;
    // Takes ownership (null gives an empty result).
    explicit ClavoraResultIf (ostClavora::KeyResult* result) : keyResult (result) {}
    ClavoraResultIf (const ClavoraResultIf& other);
    // Releases what this result held, then copies.
    ClavoraResultIf& operator= (const ClavoraResultIf& other);
    virtual ~ClavoraResultIf();

    bool isEmpty() const { return keyResult == nullptr; }
    // An empty result answers 440 Hz, no best key (null) and an empty list.
    float getTuningFrequency() const;
    ostClavora::KeyCandidatePtr getBestKey() const;
    ostClavora::KeyCandidateList getKeyCandidates() const;

    // Replaces the content, releasing the previous one.
    void reset (ostClavora::KeyResult* result);

private:
    ostClavora::KeyResult* keyResult = nullptr;
};
