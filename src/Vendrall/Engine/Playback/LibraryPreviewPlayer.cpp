#include "LibraryPreviewPlayer.h"

#include <Vendrall/Engine/Files/AudioFormatReaderFactory.h>
#include <Vendrall/Model/DataFolders.h>

namespace ostrel::Vendrall
{

LibraryPreviewPlayer::LibraryPreviewPlayer (Application& app) : application (app)
{
    // The source player prepares the transport itself when it already knows a rate and block size.
    sourcePlayer.setSource (&transport);
    application.addListener (this);
    listening = true;
}

LibraryPreviewPlayer::~LibraryPreviewPlayer()
{
    // The device must not call into the player while its parts go.
    application.getAudioDeviceManager().removeAudioCallback (&sourcePlayer);
    sourcePlayer.setSource (nullptr);
    transport.setSource (nullptr);
    if (listening)
        application.removeListener (this);
}

bool LibraryPreviewPlayer::play (const LibraryItem& item)
{
    auto& deviceManager = application.getAudioDeviceManager();
    if (deviceManager.getCurrentAudioDevice() == nullptr)
        return false;

    std::unique_ptr<AudioFormatReaderFactory> factory;
    for (const auto& entry : item.originalURLs)
    {
        factory = LocalAudioFormatReaderFactory::create (application.getAudioFormatManager(),
                                                         juce::URL (entry), getTemporaryDirectory());
        if (factory != nullptr)
            break;
    }

    // Only the first local entry counts: a missing file there fails the preview without trying others.
    std::unique_ptr<juce::AudioFormatReader> reader;
    if (factory != nullptr)
        reader = factory->createReader();

    if (reader == nullptr)
    {
        // An earlier preview is not started again in place of the one asked for.
        stop();
        return false;
    }

    const double fileRate = reader->sampleRate;
    auto newSource = std::make_unique<juce::AudioFormatReaderSource> (reader.release(), true);

    // Off the device first, so the old source is never read after it is deleted.
    deviceManager.removeAudioCallback (&sourcePlayer);
    transport.setSource (nullptr);
    readerSource = std::move (newSource);

    // The transport converts the file's rate to the device's, so the pitch stays.
    transport.setSource (readerSource.get(), 0, nullptr, fileRate);
    transport.start();
    deviceManager.addAudioCallback (&sourcePlayer);
    return true;
}

void LibraryPreviewPlayer::stop()
{
    application.getAudioDeviceManager().removeAudioCallback (&sourcePlayer);
    transport.setSource (nullptr);
    readerSource = nullptr;
}

void LibraryPreviewPlayer::applicationAboutToQuit()
{
    stop();
    sourcePlayer.setSource (nullptr);
    if (listening)
    {
        application.removeListener (this);
        listening = false;
    }
}

} // namespace ostrel::Vendrall
