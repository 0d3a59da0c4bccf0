#pragma once

#include <Vendrall/Application/Application.h>
#include <Vendrall/Model/LibraryItem.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace ostrel::Vendrall
{

/**
    Plays a library song's file from its start, as it is (no stretching, focus, metronome or fader), as one
    more callback of the application's audio device, so the user can listen without opening the song.
    Message thread only; the device's audio thread runs the source player.
*/
class LibraryPreviewPlayer : public Application::Listener
{
public:
    explicit LibraryPreviewPlayer (Application& application);
    ~LibraryPreviewPlayer() override;

    /**
        Starts the item's first local file from its start. False when there is no open device, no entry
        is a local file or the file cannot be read; then nothing plays, also not an earlier preview.
    */
    bool play (const LibraryItem& item);

    /** Takes the player off the device and forgets the file. */
    void stop();

    void applicationAboutToQuit() override;

private:
    Application& application;
    std::unique_ptr<juce::AudioFormatReaderSource> readerSource;
    juce::AudioTransportSource transport;
    juce::AudioSourcePlayer sourcePlayer;
    bool listening = false;

    JUCE_DECLARE_NON_COPYABLE (LibraryPreviewPlayer)
};

} // namespace ostrel::Vendrall
