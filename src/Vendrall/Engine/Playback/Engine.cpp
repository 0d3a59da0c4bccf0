#include <Vendrall/Engine/Playback/Engine.h>

#include <Vendrall/Engine/Playback/EngineImpl.h>

namespace ostrel::Vendrall
{

Engine::Engine() = default;

Engine::~Engine()
{
    impl = nullptr;
}

void Engine::createImplementation (Application& application)
{
    // The earlier engine leaves the device before the new one joins it.
    impl = nullptr;
    impl = std::make_unique<Impl> (application, *this);
}

} // namespace ostrel::Vendrall
