#pragma once

// A caller's request that an engine end a long step early. The engines' steps over a whole song (a beat
// tracker's passes, a bar engine's sections, a chord decoder) take seconds on a long song, and a user who
// quits or opens another song must not wait for them. The flag is the caller's and outlives the step; the
// step looks at it between pieces of its work (frames, beats, units) and, once it is set, leaves the step
// by throwing Stopped, which the engine's interface turns into its "stopped" status (ostf::status::stopped
// where the engine uses the shared codes); what the step left is not to be read. Looking is one relaxed
// atomic load, cheap enough for an inner loop; a step looks only where no helper thread works on its data.

#include <atomic>
#include <exception>

namespace ostf
{

/** A step left early on request. */
struct Stopped final : std::exception
{
    const char* what() const noexcept override { return "stopped on request"; }
};

class StopRequest
{
public:
    /** Never requested. */
    StopRequest() = default;
    explicit StopRequest (const std::atomic<bool>* flagToWatch) noexcept : flag (flagToWatch) {}

    bool isRequested() const noexcept { return flag != nullptr && flag->load (std::memory_order_relaxed); }

    /** Leaves the step (throws Stopped) once requested. */
    void throwIfRequested() const
    {
        if (isRequested())
            throw Stopped();
    }

private:
    const std::atomic<bool>* flag = nullptr;
};

} // namespace ostf
