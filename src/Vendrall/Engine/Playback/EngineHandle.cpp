// The handle's operations that reach the engine; its device-manager part is built below the application.

#include <Vendrall/Engine/Engine.h>

#include <Vendrall/Engine/Playback/EngineImpl.h>
#include <Vendrall/Engine/Playback/LoopRenderer.h>
#include <Vendrall/Model/PluginState.h>
#include <Vendrall/Processors/FilePlayerProcessor.h>

namespace ostrel::Vendrall
{

void Engine::createImplementation (Application& application)
{
    // The earlier engine leaves the device before the new one joins it.
    impl = nullptr;
    // The deleter is a plain function made here, where Impl is a complete type, so code that sees
    // only the handle's declaration can still destroy the pointer. The assignment takes over the
    // deleter together with the engine.
    impl = std::unique_ptr<Impl, void (*) (Impl*)> (new Impl (application, *this),
                                                    [] (Impl* engine) { delete engine; });
}

// A null listener is ignored. One added before the engine exists is not remembered either: it must
// be added again after createImplementation.
void Engine::addListener (Listener* listener)
{
    if (impl != nullptr && listener != nullptr)
        impl->addListener (listener);
}

void Engine::removeListener (Listener* listener)
{
    if (impl != nullptr)
        impl->removeListener (listener);
}

// Without an engine the answer is true, as for a cursor that has not left the play start.
bool Engine::isAtPlayStart() const
{
    return impl == nullptr || impl->engineProcessor.isAtPlayStart();
}

void Engine::setPlayPosition (double seconds)
{
    if (impl != nullptr)
        impl->engineProcessor.setPlayPosition (seconds);
}

// The clicks of this one bar take the place of the song's own until updateMetronomeSequence brings
// those back.
void Engine::setBarClicks (juce::Range<double> range, const MusicTheory::TimeSignature& timeSignature)
{
    if (impl != nullptr)
        impl->setMetronomeBarClicks (range, timeSignature);
}

void Engine::updateMetronomeSequence()
{
    if (impl != nullptr)
        impl->updateMetronomeClicks();
}

void Engine::setNoteSequence (const juce::MidiMessageSequence& sequence)
{
    if (impl != nullptr)
        impl->engineProcessor.setSynthSequence (sequence);
}

void Engine::setChordSequence (const juce::MidiMessageSequence& sequence)
{
    if (impl != nullptr)
        impl->engineProcessor.setChordSequence (sequence);
}

// JUCE's collector sorts messages into audio blocks by their time stamp, in seconds of the
// high-resolution millisecond counter. The message is passed on unchanged, so the caller must have
// stamped it.
void Engine::addMidiMessageToQueue (const juce::MidiMessage& message)
{
    if (impl != nullptr)
        impl->enginePlayer.getMidiMessageCollector().addMessageToQueue (message);
}

// An empty result means that no error was reported, not that a file exists: without an engine
// nothing is written and the result is empty too.
juce::String Engine::exportLoop (const juce::File& target, CancellationToken token)
{
    if (impl == nullptr)
    {
        // The caller may hold a copy of the token, so letting this one go out of scope would not
        // release whoever waits for all tokens.
        token.finish();
        return {};
    }
    // The song's state is read here, on the message thread; the rendering reads only the copy.
    JUCE_ASSERT_MESSAGE_THREAD
    return renderLoopToFile (LoopRenderSettings::capture (impl->model), target, std::move (token));
}

// The empty text returned without an engine looks like success; getPluginDescription tells whether
// a plug-in is really there.
juce::String Engine::loadPlugin (const juce::PluginDescription& description,
                                 juce::AudioPluginFormatManager& formatManager)
{
    if (impl == nullptr)
        return {};
    return impl->loadPlugin (description, formatManager);
}

void Engine::unloadPlugin()
{
    if (impl != nullptr)
        impl->unloadPlugin();
}

std::optional<juce::PluginDescription> Engine::getPluginDescription() const
{
    if (impl == nullptr)
        return std::nullopt;
    return impl->liveInputProcessor.getPluginDescription();
}

// Without an engine the destination keeps its old contents, so a block that is reused may still
// hold an earlier state.
void Engine::getPluginState (juce::MemoryBlock& destination)
{
    if (impl != nullptr)
        impl->getPluginState (destination);
}

void Engine::setPluginState (const juce::MemoryBlock& state)
{
    if (impl != nullptr)
        impl->setPluginState (state);
}

// The safe pointer turns null once the editor is deleted, by closePluginEditor or by unloading the
// plug-in, so callers check it before each use.
juce::Component::SafePointer<juce::Component> Engine::getPluginEditor()
{
    if (impl == nullptr)
        return {};
    return impl->createPluginEditor();
}

void Engine::closePluginEditor()
{
    if (impl != nullptr)
        impl->deletePluginEditor();
}

// The mark belongs to the returned object, so the caller keeps that object for as long as its call
// into the editor runs.
CrashReporter::ScopedCall Engine::markPluginEditorCall() const noexcept
{
    if (impl == nullptr || impl->pluginEditor == nullptr)
        return CrashReporter::ScopedCall (nullptr, Model::PluginCall::editor);
    return impl->liveInputProcessor.markPluginCall (Model::PluginCall::editor);
}

bool Engine::copyFocusDisplayData (std::vector<FocusProcessor::DisplayEntry>& destination) const
{
    if (impl == nullptr)
        return false;
    return impl->engineProcessor.copyFocusDisplayData (destination);
}

// Returns the position held before this call: after 7.5, setting 1.5 gives back 7.5. Without an
// engine nothing is stored and the answer stays 0.0.
double Engine::setHoldPosition (double seconds)
{
    if (impl == nullptr)
        return 0.0;
    return impl->engineProcessor.getFilePlayer().exchangeHoldPosition (seconds);
}

double Engine::getScrubPeriod() const
{
    if (impl == nullptr)
        return 0.0;
    return impl->engineProcessor.getScrubRenderTime();
}

void Engine::setScrubPosition (double seconds)
{
    if (impl != nullptr)
        impl->engineProcessor.setScrubPosition (seconds);
}

juce::FileSearchPath Engine::getDefaultPluginSearchPaths()
{
    // VST3 folders first, VST folders last, each as JUCE's format searches them on this system.
    juce::FileSearchPath paths;
    juce::VST3PluginFormat vst3;
    juce::VSTPluginFormat vst;
    for (const auto& formatPaths : {vst3.getDefaultLocationsToSearch(), vst.getDefaultLocationsToSearch()})
        for (int i = 0; i < formatPaths.getNumPaths(); ++i)
            paths.add (formatPaths[i]);
    return paths;
}

} // namespace ostrel::Vendrall
