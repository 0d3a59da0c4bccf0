/*
 * Runs a song through mono mixing, pitch analysis and key ranking, and manages who owns the
 * results. Each block passes through the downmix into monoBuffer and on to the analysis, which
 * keeps running sums. A request for a result turns those sums into a 12-value chroma, ranks the
 * keys from it and hands a new KeyResult to the caller's ClavoraResultIf, which deletes it.
 * Constructor exceptions for memory and arguments become status codes in createInstance.
 */
#include <dsp/clavora/Clavora.h>

#include <dsp/vector/Assert.h>
#include <dsp/vector/VectorLib.h>

#include <new>
#include <stdexcept>

namespace ostClavora
{
namespace
{
// Throws instead of returning null, because a new expression would otherwise go on to construct
// the object at a null address.
void* allocateObject (std::size_t size)
{
    void* p = ostfMalloc (static_cast<int> (size), 8);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
} // namespace

void* KeyResult::operator new (std::size_t size)
{
    return allocateObject (size);
}

void KeyResult::operator delete (void* p)
{
    ostfFree (p);
}

void* Clavora::operator new (std::size_t size)
{
    return allocateObject (size);
}

void Clavora::operator delete (void* p)
{
    ostfFree (p);
}

Clavora::Clavora (float sampleRate, int numChannels)
    : downmix (numChannels), monoBuffer (blockSizeFrames), analysis (sampleRate, blockSizeFrames)
{
    ostfInitCpuDispatch (-1);
}

int Clavora::process (const float* const* channels, int numFrames)
{
    // Checked before any mixing: monoBuffer holds blockSize samples, so 16385 frames would run
    // past its end.
    if (numFrames < 0 || numFrames > blockSize)
        return kInvalidArgument;
    if (numFrames == 0)
        return kNoError;
    downmix.process (channels, numFrames, monoBuffer.getData());
    analysis.process (monoBuffer.getData(), numFrames);
    return kNoError;
}

ClavoraResultIf& Clavora::getResult (ClavoraResultIf& result, int profileSelector)
{
    VENDRALL_ASSERT (profileSelector == 0 || profileSelector == 1);
    const int selector = profileSelector == 0 ? 0 : 1;
    Vector<float> chroma (12);
    const float tuning = analysis.finish (chroma);
    const KeyCandidateList candidates = dictionary.rankKeys (chroma.getData(), selector);
    // The new result is complete before reset releases the old one, so an allocation that throws
    // leaves the caller's result as it was.
    result.reset (new KeyResult (tuning, candidates));
    return result;
}

void Clavora::reset()
{
    // The downmix and monoBuffer carry nothing over between calls, so they need no clearing.
    analysis.reset();
}
} // namespace ostClavora

//==============================================================================
int ClavoraIf::createInstance (ClavoraIf*& out, float sampleRate, int numChannels)
{
    try
    {
        // The assignment happens after construction succeeds, so a failure leaves the caller's
        // pointer untouched.
        out = new ostClavora::Clavora (sampleRate, numChannels);
        return kNoError;
    }
    catch (const std::bad_alloc&)
    {
        return kOutOfMemory;
    }
    catch (const std::invalid_argument&)
    {
        return kInvalidArgument;
    }
}

void ClavoraIf::destroyInstance (ClavoraIf*& engine)
{
    // The virtual destructor makes this pick Clavora::operator delete, which matches how the
    // engine was allocated.
    delete engine;
    engine = nullptr;
}

const char* ClavoraIf::getVersion()
{
    return "3.1.0+614d3b6";
}

//==============================================================================
ClavoraResultIf::ClavoraResultIf (const ClavoraResultIf& other)
    : keyResult (other.keyResult != nullptr ? new ostClavora::KeyResult (other.keyResult->tuningFrequency,
                                                                         other.keyResult->candidates)
                                            : nullptr)
{
}

ClavoraResultIf& ClavoraResultIf::operator= (const ClavoraResultIf& other)
{
    if (this != &other)
        reset (other.keyResult != nullptr
                   ? new ostClavora::KeyResult (other.keyResult->tuningFrequency, other.keyResult->candidates)
                   : nullptr);
    return *this;
}

ClavoraResultIf::~ClavoraResultIf()
{
    delete keyResult;
}

void ClavoraResultIf::reset (ostClavora::KeyResult* result)
{
    // Without this check, passing in the result already held would delete it and keep a dangling
    // pointer.
    if (result == keyResult)
        return;
    delete keyResult;
    keyResult = result;
}

float ClavoraResultIf::getTuningFrequency() const
{
    return keyResult != nullptr ? keyResult->tuningFrequency : 440.0f;
}

ostClavora::KeyCandidatePtr ClavoraResultIf::getBestKey() const
{
    if (keyResult == nullptr || keyResult->candidates.empty())
        return nullptr;
    // Hands out a copy, so the caller's key stays valid after this result is refilled or
    // destroyed.
    return std::make_unique<ostClavora::KeyCandidate> (*keyResult->candidates.front());
}

ostClavora::KeyCandidateList ClavoraResultIf::getKeyCandidates() const
{
    return keyResult != nullptr ? ostClavora::copyCandidates (keyResult->candidates)
                                : ostClavora::KeyCandidateList();
}
