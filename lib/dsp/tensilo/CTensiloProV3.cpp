/*
 * Builds the stretch engines, passes a facade's calls on and tears engines down. createInstance
 * checks its arguments, makes either a CTensiloSOLOV3 or a core wrapped in a CTensiloProV3, and
 * runs init() on the result before handing it out; each error return leaves the caller's pointer
 * null. destroyInstance also serves as the clean-up for an engine whose init() failed.
 */
#include <dsp/tensilo/CTensiloProV3.h>

#include <dsp/tensilo/CTensiloEffV3Core.h>
#include <dsp/tensilo/CTensiloProCore.h>
#include <dsp/tensilo/CTensiloSOLOV3.h>
#include <dsp/tensilo/EngineConstants.h>

#include <new>

namespace
{
constexpr int kMaxBlock = 1024;
using ostrel::tensilo::detail::kMinSampleRate;
constexpr float kMaxSampleRate = 384000.0f;
constexpr int kMaxChannels = CTensiloV3::kMaxChannels;
static_assert (kMaxChannels == CTensiloProV3If::kMaxChannels, "the interface states the adapter's limit");
constexpr int kModeHybrid = 0;
constexpr int kModeFull = 1;
constexpr int kModeSoloA = 3;
// CTensiloSOLOV3 receives the mode as a number and compares it with its own constant 4, so the two
// values must change together.
constexpr int kModeSoloB = 4;
} // namespace

CTensiloProV3::CTensiloProV3 (CTensiloCoreBase* core, int maxFramesPerBlock, int numChannels)
    : m_adapter (nullptr)
{
    ostfInitCpuDispatch (-1);
    // On failure the caller still owns the core.
    m_adapter = new CTensiloV3 (core, maxFramesPerBlock, numChannels);
}

CTensiloProV3::~CTensiloProV3()
{
    delete m_adapter;
}

int CTensiloProV3::processData (const float* const* input, int numInputFrames, float** output)
{
    return m_adapter->process (input, numInputFrames, output);
}

int CTensiloProV3::setFactorsKeepPitch (float* stretch, float pitch, bool continuous)
{
    return m_adapter->setFactorsKeepPitch (stretch, pitch, continuous);
}

int CTensiloProV3::setFactorsKeepStretch (float stretch, float* pitch, bool continuous)
{
    return m_adapter->setFactorsKeepStretch (stretch, pitch, continuous);
}

int CTensiloProV3::setFormantFactor (float factor)
{
    // Unlike the stretch and pitch factors, this and the envelope order bypass the adapter and go
    // directly to the core.
    return getCore()->setFormantFactor (factor);
}

int CTensiloProV3::setEnvelopeOrder (int order)
{
    return getCore()->setEnvelopeOrder (order);
}

int CTensiloProV3If::createInstance (CTensiloProV3If*& instance, int maxFramesPerBlock, int numChannels,
                                     float sampleRate, int mode, float minRatio)
{
    instance = nullptr;
    if (maxFramesPerBlock > kMaxBlock)
        return kInvalidArgument;
    // Written as a negated range so that NaN, which fails both comparisons, is refused; the
    // minRatio test does the same.
    if (!(sampleRate >= kMinSampleRate && sampleRate <= kMaxSampleRate))
        return kInvalidSampleRate;
    if (numChannels < 1 || numChannels > kMaxChannels)
        return kInvalidChannelCount;
    // Above the largest product any core takes, no factors could ever be set, and the buffer
    // sizes worked out from minRatio would leave the int range.
    if (!(minRatio > 0.0f) || !(minRatio <= CTensiloCoreBase::kMaxRatio))
        return kInvalidArgument;

    if (mode == kModeSoloA || mode == kModeSoloB)
    {
        CTensiloSOLOV3* solo = nullptr;
        try
        {
            solo = new CTensiloSOLOV3 (maxFramesPerBlock, numChannels, sampleRate, minRatio, mode);
        }
        catch (const std::bad_alloc&)
        {
            return kOutOfMemory;
        }
        if (solo->init() != 0)
        {
            destroyInstance (solo);
            return kOutOfMemory;
        }
        instance = solo;
        return kOk;
    }

    CTensiloCoreBase* core = nullptr;
    CTensiloProV3* facade = nullptr;
    try
    {
        // No mode is refused: whatever is not 0, 1, 3 or 4 gets the mobile core, so 2 does, but
        // also 7 or -1.
        if (mode == kModeHybrid)
            core = new CTensiloProCore (numChannels, sampleRate, minRatio);
        else if (mode == kModeFull)
            core = new CTensiloEffV3Core (numChannels, sampleRate, minRatio);
        else
            core = new CTensiloEffV3mobileCore (numChannels, sampleRate, minRatio);

        // The truncated product hop x minRatio must be at least 1, compared in float: a huge
        // minRatio would overflow the conversion to int.
        if (!(static_cast<float> (core->getAnalysisHop()) * minRatio >= 1.0f))
        {
            // A hop of 256 with minRatio 0.003 gives 0.768 and ends here; 0.004 gives 1.024 and
            // passes. No facade owns the core yet, so it is deleted directly.
            delete core;
            return kInvalidArgument;
        }

        facade = new CTensiloProV3 (core, maxFramesPerBlock, numChannels);
        core = nullptr; // owned by the facade now
        instance = facade;
        if (facade->init() != 0)
        {
            destroyInstance (facade);
            instance = nullptr;
            return kOutOfMemory;
        }
        return kOk;
    }
    catch (const std::bad_alloc&)
    {
        // A null facade means that building the core or the facade threw, so the core, if there is
        // one, is still ours. Otherwise it belongs to the facade and must not be deleted twice.
        if (facade != nullptr)
            destroyInstance (facade);
        else
            delete core;
        instance = nullptr;
        return kOutOfMemory;
    }
}

int CTensiloProV3If::destroyInstance (CTensiloProV3If* instance)
{
    if (auto* facade = dynamic_cast<CTensiloProV3*> (instance))
    {
        // release() works through the adapter, which the destructor deletes, so it has to come
        // first.
        facade->release();
        delete facade;
    }
    else if (auto* solo = dynamic_cast<CTensiloSOLOV3*> (instance))
    {
        solo->release();
        delete solo;
    }
    else
    {
        // A null instance fails both casts and lands here, where delete does nothing.
        delete instance;
    }
    return kOk;
}

const char* CTensiloProV3If::getVersion()
{
    return "3.3.12+4956919";
}

const char* CTensiloProV3If::getBuildDate()
{
    return "Oct 17 2023";
}
