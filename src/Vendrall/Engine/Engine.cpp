#include <Vendrall/Engine/Engine.h>

namespace ostrel::Vendrall
{

Engine::Engine() = default;

Engine::~Engine()
{
    deleteImplementation();
}

void Engine::deleteImplementation()
{
    impl = nullptr;
}

} // namespace ostrel::Vendrall
