#pragma once

// What every class of the beat-tracking library shares: its status codes, its version texts and
// the base that puts an object into the vector library's memory.

#include <dsp/vector/StatusCodes.h>
#include <dsp/vector/VectorLib.h>

#include <cstddef>

namespace ostBatuvel
{
enum Status
{
    kOk = ostf::status::ok,
    kNoMemory = ostf::status::outOfMemory,          // creation failed or the allocator gave nothing
    kNotYetPossible = ostf::status::notYetPossible, // an earlier step is missing
    kBadArgument = ostf::status::invalidArgument,
    kBadSampleRate = ostf::status::invalidSampleRate, // below kMinSampleRate
    kBadChannelCount = ostf::status::invalidChannelCount,
    kStopped = ostf::status::stopped, // a step ended early on request
    kNoDownbeatResult = 9999999,
};

static constexpr int kMinSampleRate = 11025;

static constexpr const char* kVersion = "3.2.10+4b88184";
static constexpr const char* kBuildDate = "Oct 17 2023";

// Objects of this library live in the vector library's memory, so a host counts or redirects
// the whole footprint of an analysis through the library's hooks. new/delete pair up per class.
class OstfAllocated
{
public:
    static void* operator new (std::size_t size)
    {
        return ostfMalloc (static_cast<int> (size), kObjectAlignment);
    }
    static void operator delete (void* p) { ostfFree (p); }

protected:
    OstfAllocated() = default;
    ~OstfAllocated() = default;

private:
    // Matches what the platform's operator new guarantees for any object.
    static constexpr int kObjectAlignment = alignof (std::max_align_t);
};
} // namespace ostBatuvel
