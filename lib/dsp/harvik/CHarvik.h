/*
 * Declares the engine behind HarvikIf, which owns the front end, the mapper built from its chroma
 * and an optional dictionary. The settings are kept here and handed to the mapper when it is
 * prepared, so changing one takes effect at the next decode.
 */
#pragma once

#include <dsp/harvik/ChordSequenceMapper.h>
#include <dsp/harvik/HarvikFrontEnd.h>
#include <dsp/harvik/HarvikIf.h>

#include <memory>

class CHarvik final : public HarvikIf
{
public:
    static constexpr float defaultTrebleWeight = 0.65f;
    static constexpr int stateMagic = 0x0074736F; // "ost\0" read as a little-endian integer
    static constexpr int stateVersion = 10402;
    // Six words of four bytes: magic, version, treble count, bass count, frame count and tuning.
    static constexpr int stateHeaderBytes = 24;

    CHarvik (float sampleRate, int fileSizeInFrames, int numChannels);
    ~CHarvik() override;

    int setTuningFrequency (float frequency) override;
    int setKey (HarvikGlobals::Key key, float keyWeight) override;
    int setBassWeight (float bassWeight) override;
    int setMode (int mode) override;
    int getMode() const override { return mode; }
    int setDictionary (const HarvikDictionaryIf& dictionary) override;
    int process (const float* const* channels, int numFrames) override;
    int finish() override;
    int decode (const std::vector<float>* beatTimes) override;
    int prepareDecode() override;
    int getResult (HarvikResultIf* result, bool merge) override;
    int getTuningFrequency (float& frequency) const override;
    void saveState (void* destination) const override;
    std::int64_t getStateSize() const override;
    std::vector<std::uint8_t> saveState() const override;
    int restoreState (const void* block, std::uint32_t numBytes) override;
    // Just stores the request; finish(), prepare() and decode() pass it on when they run.
    void setStopRequest (ostf::StopRequest request) override { stop = request; }

    // Read-outs of the last decode.
    int getNumFrames() const;
    int getNumStates() const;
    void getStateProbabilities (float* const* out) const;

    // 0 while audio is accepted, 1 once finished or restored, 2 once decoded.
    int getProcessingState() const { return state; }
    float getTrebleWeight() const { return trebleWeight; }
    const HarvikFrontEnd& getFrontEnd() const { return frontEnd; }
    // See HarvikFrontEnd::setExtractionThreads (two by default).
    bool setExtractionThreads (int numThreads) { return frontEnd.setExtractionThreads (numThreads); }

    static void* operator new (std::size_t size);
    static void operator delete (void* p);

private:
    bool isFinished() const { return state == 1 || state == 2; }
    // A new mapper with the emissions of the current settings; throws std::bad_alloc.
    void prepare();

    HarvikFrontEnd frontEnd;
    // Null until the first preparation and again after one that failed while reading the chroma.
    std::unique_ptr<Chromagram2ChordSequenceMapper> mapper;
    // 0 and 1 are built-in vocabularies; 2 is set by setDictionary().
    int mode = 1;
    // Stays in place when setMode() picks a built-in vocabulary, but returning to mode 2 takes
    // another setDictionary() call.
    std::unique_ptr<HarvikDictionary> dictionary;
    // One minus the bass weight, so the default matches a bass weight of 0.35.
    float trebleWeight = defaultTrebleWeight;
    float keyWeight = 0.0f;
    HarvikGlobals::Key key;
    int state = 0;
    // Whether the mapper holds the emissions of the current series and settings.
    bool prepared = false;
    ostf::StopRequest stop;
};
