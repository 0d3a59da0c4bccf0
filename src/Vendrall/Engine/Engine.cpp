#include <Vendrall/Engine/Engine.h>

#include <Vendrall/Engine/SoundCardWatcher.h>

namespace ostrel::Vendrall
{

Engine::Engine() = default;

Engine::~Engine()
{
    deleteImplementation();
}

void Engine::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    juce::AudioDeviceManager::createAudioDeviceTypes (types);
    if (auto* alsa = replaceAlsaTypeWithRescanningType (types))
    {
        soundCardWatcher = std::make_unique<SoundCardWatcher> ([alsa] { alsa->rescan(); });
        soundCardWatcher->start();
    }
}

void Engine::deleteImplementation()
{
    impl = nullptr;
}

} // namespace ostrel::Vendrall
