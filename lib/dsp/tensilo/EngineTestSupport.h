#pragma once

// What the engine tests share: the sample rate and block size they run at, and an owner for an
// engine made by the factory.

#include <dsp/tensilo/CTensiloProV3If.h>

#include <memory>

namespace enginetest
{
inline constexpr float kRate = 44100.0f;
inline constexpr int kBlock = 512;

struct EngineDeleter
{
    void operator() (CTensiloProV3If* e) const { CTensiloProV3If::destroyInstance (e); }
};
using EnginePtr = std::unique_ptr<CTensiloProV3If, EngineDeleter>;
} // namespace enginetest
