#pragma once

// The bar and section engine's public face.
//
// StavixIf listens to a whole song once (process, finishProcessing), keeping one frame of 28
// timbre and energy features every 512 samples of an 11025 Hz mono version. Given the beat
// tracker's result, analyze() chooses the first downbeat (unless told to keep the tracker's) and
// splits the song into sections on a grid of two-beat units; sections with equal labels sound
// alike (labels 1, 2, ... in order of first appearance). The feature series is the engine's
// stored state: restoreState() followed by analyze() repeats the analysis without the audio.
//
// Status codes: 0; 1 no memory (createInstance); 2 bad sample rate or channel count, or a null
// instance; 3 not initialised or not analysed; 4 features not ready; 5 song unsuitable for
// sectioning; 6 bad state block; 7 finishProcessing after an analysis; 8 stopped on request (the
// result is not to be read). One thread at a time.

#include <dsp/vector/StopRequest.h>

#include <cstdint>
#include <vector>

class CBatuvelResultIf;

class StavixResultIf
{
public:
    struct Section
    {
        float startTime = 0.0f; // seconds
        std::int32_t label = 0; // 1, 2, ... in order of first appearance
    };

    static bool createInstance (StavixResultIf*& out);
    static bool destroyInstance (StavixResultIf*& result);

    virtual int getNumSections() const = 0;
    // index below getNumSections(); an empty pair otherwise.
    virtual Section getSection (int index) const = 0;
    virtual ~StavixResultIf() = default;
};

class StavixIf
{
public:
    // 0, 1 (no memory, out null), 2 (rate or channels not above 0) or 3 (no FFT); on 2 and 3 the
    // unusable instance is handed out all the same and must be destroyed.
    static int createInstance (StavixIf*& out, float sampleRate, int channels);
    static int destroyInstance (StavixIf*& instance);
    static const char* getVersion();
    static const char* getBuildDate();

    // Blocks of any length; they are taken in pieces the resampler and frame source can hold.
    virtual int process (const float* const* channels, int frames) = 0;
    virtual int finishProcessing() = 0;
    virtual int analyze (const CBatuvelResultIf* beats, bool keepDownbeat, int maxSections) = 0;
    virtual int getFirstDownbeatIndex() const = 0;
    virtual float getBestMatchingUnitAt (float time) const = 0;
    virtual float getMatchingTime (float fromTime, float toTime) const = 0;
    virtual int getResult (StavixResultIf* result) const = 0;
    // Writes getStateSize() bytes when the features are ready; nothing otherwise.
    virtual void saveState (void* destination) const = 0;
    virtual int getStateSize() const = 0;
    virtual int restoreState (const void* data, unsigned int size) = 0;
    // Looked at by analyze() as it goes through the beats and units: once requested it returns 8 and
    // leaves no result. None by default.
    virtual void setStopRequest (ostf::StopRequest request) { static_cast<void> (request); }
    virtual ~StavixIf() = default;

    // The stored-state block as a sized buffer (empty when the features are not ready).
    std::vector<unsigned char> saveState() const;
};
