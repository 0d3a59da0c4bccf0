#pragma once

// Shared by the tests of the engine's handle and of its implementation.

#include <Vendrall/Engine/Engine.h>

namespace ostrel::Vendrall::testing
{

/** Counts what the engine tells its listeners. */
struct CountingEngineListener : Engine::Listener
{
    void atPlayStartChanged() override { ++atPlayStart; }
    void pluginLoaded() override { ++loaded; }
    void pluginUnloaded() override { ++unloaded; }
    int atPlayStart = 0, loaded = 0, unloaded = 0;
};

} // namespace ostrel::Vendrall::testing
