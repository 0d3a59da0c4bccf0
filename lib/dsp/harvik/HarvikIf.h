#pragma once

// Chord recognition of one song: create with the song's rate, length and channel count, feed
// every decoded block, finish, then decode (as often as needed, e.g. after setKey) and read the
// chords. The analysis (tuning and pitch series) can be saved as a block and restored later, so
// chords can be recomputed without the audio.
//
// Contract:
// - One engine serves one song and is driven by one thread at a time; nothing locks.
// - process allocates only when the pitch series outgrow the size estimated from the song's
//   length.
// - Beats are given as beat times in seconds (the beat tracker's component 0); null means no
//   beat result, so chords may change on any frame.
// - Status codes: 0 success; 1 out of memory; 2 value refused; 3 input already finished;
//   4 negative state; 5 input not finished yet; 6 not decoded yet; 7 stored block not accepted;
//   8 stopped on request (finish, prepareDecode and decode look at it as they go; what they left is not
//   to be read).

#include <dsp/harvik/HarvikDictionary.h>
#include <dsp/harvik/HarvikGlobals.h>
#include <dsp/harvik/HarvikResult.h>

#include <dsp/vector/StopRequest.h>

#include <cstdint>
#include <vector>

class HarvikIf
{
public:
    enum Status
    {
        kNoError = 0,
        kOutOfMemory = 1,
        kInvalidArgument = 2,
        kAlreadyFinished = 3,
        kInvalidState = 4,
        kNotFinished = 5,
        kNotDecoded = 6,
        kInvalidStateBlock = 7,
        kStopped = 8,
    };

    // 0, 1 (memory) or 2 (a sample rate of 0 or less, a length below 1 or a channel count below
    // 1); out is written only on success.
    static int createInstance (HarvikIf*& out, float sampleRate, int fileSizeInFrames, int numChannels);
    static void destroyInstance (HarvikIf*& engine);
    static const char* getVersion();
    static const char* getBuildDate();

    // 2 outside 440 x 2^(+-1/24) Hz. finish re-estimates the tuning; decode uses the value set last.
    virtual int setTuningFrequency (float frequency) = 0;
    // 2 for a weight outside 0..1. A weight of at most 0.0001 switches the key prior off.
    virtual int setKey (HarvikGlobals::Key key, float keyWeight) = 0;
    // 2 outside 0..1; the treble weight becomes 1 - bassWeight (default bass weight 0.35).
    virtual int setBassWeight (float bassWeight) = 0;
    // 0: major and minor triads; 1 (default): triads, sixths and sevenths. Anything else is
    // refused with 2 (2 itself is what setDictionary selects).
    virtual int setMode (int mode) = 0;
    virtual int getMode() const = 0;
    // Keeps a copy (with the no chord added at weight 0.5 when missing) and selects mode 2.
    virtual int setDictionary (const HarvikDictionaryIf& dictionary) = 0;
    // One pointer per channel of the creation; at most 16384 frames (else 2).
    virtual int process (const float* const* channels, int numFrames) = 0;
    virtual int finish() = 0;
    virtual int decode (const std::vector<float>* beatTimes) = 0;
    // Optional, once finished and set up: does ahead the part of decode that the beats do not change
    // (the chroma frames and every emission), so a decode with the same settings only follows the
    // beats. A change of tuning, key, weights, mode or dictionary undoes it; the result of an earlier
    // decode is gone once this returns. 5 before finish, 1 out of memory. Engines without such a
    // part do everything in decode.
    virtual int prepareDecode() { return kNoError; }
    // Appends to result (pass a fresh one); merge joins neighbours that share root, third and fifth.
    virtual int getResult (HarvikResultIf* result, bool merge) = 0;
    virtual int getTuningFrequency (float& frequency) const = 0;
    // Writes getStateSize() bytes when finished, nothing otherwise.
    virtual void saveState (void* destination) const = 0;
    virtual std::int64_t getStateSize() const = 0;
    // The same block as a sized buffer (empty when not finished).
    virtual std::vector<std::uint8_t> saveState() const = 0;
    // 7 when the magic or the size does not match; the engine is then unchanged.
    virtual int restoreState (const void* block, std::uint32_t numBytes) = 0;
    // None by default.
    virtual void setStopRequest (ostf::StopRequest request) { static_cast<void> (request); }
    virtual ~HarvikIf() = default;
};
