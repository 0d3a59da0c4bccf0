#include <Vendrall/Engine/Engine.h>

#include <Vendrall/Engine/JoiningAudioDevice.h>
#include <Vendrall/Engine/SoundCardWatcher.h>

namespace ostrel::Vendrall
{

Engine::Engine() = default;

Engine::~Engine()
{
    deleteImplementation();
    closeAudioDevice();
    // A healthy device's close ends within a block, on a thread of its own: it is done before the program
    // goes on to its end. One that holds its audio thread in a write is left behind, at once when it is
    // known to be stuck, else after this time.
    JoiningAudioDevice::waitForClosesThatCanEnd (JoiningAudioDevice::closeWaitMilliseconds);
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
