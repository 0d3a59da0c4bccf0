#include <Vendrall/Processors/LiveInputProcessor.h>

#include <Vendrall/Model/PluginState.h>
#include <Vendrall/Processors/AudioProcessorBase.h>
#include <Vendrall/Processors/FaderProcessor.h>
#include <Vendrall/Processors/NodeIds.h>

#include <atomic>
#include <map>

namespace ostrel::Vendrall
{
namespace
{
constexpr float kDefaultTempo = 120.0f;
constexpr int kLargestDoubledBlock = 2048; // larger blocks are halved for the re-preparation

using IO = juce::AudioProcessorGraph::AudioGraphIOProcessor;

// Reports the engine's tempo to the hosted plug-in, and a transport that stands at time 0: the
// live input has no song position.
class TempoPlayHead : public juce::AudioPlayHead
{
public:
    explicit TempoPlayHead (juce::AudioParameterFloat& tempoToReport) : tempo (tempoToReport) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (static_cast<double> (tempo.get()));
        info.setTimeInSamples (0);
        return info;
    }

private:
    juce::AudioParameterFloat& tempo;
};

// Restores the graph's suspension state when a structural change ends.
class SuspendedProcessing
{
public:
    explicit SuspendedProcessing (juce::AudioProcessor& processorToSuspend)
        : processor (processorToSuspend), wasSuspended (processorToSuspend.isSuspended())
    {
        processor.suspendProcessing (true);
    }
    ~SuspendedProcessing() { processor.suspendProcessing (wasSuspended); }

private:
    juce::AudioProcessor& processor;
    const bool wasSuspended;
};

// Hears the hosted plug-in's reports and passes on those that stand for the user's edits.
class EditWatcher final : public juce::AudioProcessorListener, private juce::AsyncUpdater
{
public:
    std::function<void()> onEdited;
    // Set while the host itself changes the plug-in; message thread only.
    bool hostChanging = false;

    ~EditWatcher() override { cancelPendingUpdate(); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { count(); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged)
            count();
    }

private:
    void count()
    {
        // Reports from the audio thread (output values, a plug-in's own automation) are not the user's
        // edits; the message thread is asked first, so that the flag is read only there.
        const auto* messages = juce::MessageManager::getInstanceWithoutCreating();
        if (messages == nullptr || !messages->isThisTheMessageThread() || hostChanging)
            return;
        triggerAsyncUpdate();
    }

    void handleAsyncUpdate() override
    {
        if (onEdited)
            onEdited();
    }
};
} // namespace

class LiveInputProcessor::Impl
{
public:
    explicit Impl (LiveInputProcessor& ownerToUse)
        : owner (ownerToUse),
          tempo (new juce::AudioParameterFloat (juce::ParameterID{"0", parameterVersion}, "BPM",
                                                juce::NormalisableRange<float> (5.0f, 300.0f),
                                                kDefaultTempo)),
          tempoPlayHead (*tempo)
    {
    }

    juce::AudioProcessorGraph::Node* pluginNode() const
    {
        return owner.getNodeForId (LiveInputNodeIds::plugin);
    }

    bool pluginInSignalPath() const { return pluginNode() != nullptr && current.has_value() && !bypassed; }

    void connectStereo (NodeId source, NodeId destination)
    {
        for (int channel = 0; channel < 2; ++channel)
            owner.addConnection ({{source, channel}, {destination, channel}});
    }

    void rebuildConnections()
    {
        const SuspendedProcessing suspended (owner);
        for (const auto& connection : owner.getConnections())
            owner.removeConnection (connection);

        NodeId source = LiveInputNodeIds::audioInput;
        if (pluginInSignalPath())
        {
            connectStereo (LiveInputNodeIds::audioInput, LiveInputNodeIds::plugin);
            source = LiveInputNodeIds::plugin;
        }
        connectStereo (source, LiveInputNodeIds::fader);
        connectStereo (LiveInputNodeIds::fader, LiveInputNodeIds::audioOutput);
    }

    void unload()
    {
        const SuspendedProcessing suspended (owner);
        // Without a current plug-in the previous one (from an explicit unload) stays, so that
        // loading it again reuses its node, which is still in the graph.
        if (current.has_value())
        {
            previous = std::move (current);
            current.reset();
        }
        if (auto* node = pluginNode())
        {
            // The plug-in window may still hold the editor: detach it from the processor first.
            auto* processor = node->getProcessor();
            processor->editorBeingDeleted (processor->getActiveEditor());
            owner.disconnectNode (LiveInputNodeIds::plugin);
            connectStereo (LiveInputNodeIds::audioInput, LiveInputNodeIds::fader);
            connectStereo (LiveInputNodeIds::fader, LiveInputNodeIds::audioOutput);
        }
    }

    /** What a crash in a call of this plug-in records: its description. One per plug-in, kept as long as
        the processor: the crash path may read one while a thread is in its call. */
    const CrashReporter::CallSubject& subjectFor (const juce::PluginDescription& description)
    {
        auto& subject = subjects[description.createIdentifierString()];
        if (subject == nullptr)
            subject = std::make_unique<CrashReporter::CallSubject> (
                Model::pluginDescriptionToElementText (description));
        return *subject;
    }

    /** The plug-in whose node is in the graph: its calls are marked with this. */
    const CrashReporter::CallSubject* nodeSubject() const noexcept
    {
        return pluginSubject.load (std::memory_order_acquire);
    }

    LiveInputProcessor& owner;
    std::map<juce::String, std::unique_ptr<CrashReporter::CallSubject>> subjects;
    // Read on the audio thread, changed on the message thread while processing is suspended.
    std::atomic<const CrashReporter::CallSubject*> pluginSubject{nullptr};
    FaderProcessor* fader = nullptr;  // owned by its node
    juce::AudioParameterFloat* tempo; // owned by the owner's parameter list
    TempoPlayHead tempoPlayHead;
    std::optional<juce::PluginDescription> current;
    std::optional<juce::PluginDescription> previous; // only during a load
    bool prepared = false;
    bool bypassed = true;
    EditWatcher editWatcher;

    /** Before the plug-in's node goes: the node's processor no longer reports to the watcher. */
    void stopWatching()
    {
        if (auto* node = pluginNode())
            node->getProcessor()->removeListener (&editWatcher);
    }
};

LiveInputProcessor::LiveInputProcessor() : impl (std::make_unique<Impl> (*this))
{
    // Stereo in and out, enabled, like every processor of the engine.
    enableAllBuses();
    addParameter (impl->tempo);
    juce::AudioProcessor::setPlayHead (&impl->tempoPlayHead);

    auto fader = std::make_unique<FaderProcessor>();
    impl->fader = fader.get();
    addNode (std::move (fader), LiveInputNodeIds::fader);
}

LiveInputProcessor::~LiveInputProcessor()
{
    unloadPlugin();
    releaseResources();
    impl->stopWatching();
    juce::AudioProcessor::setPlayHead (nullptr); // the play head lives in the implementation
    impl.reset();
}

void LiveInputProcessor::prepareToPlay (double sampleRate, int blockSize)
{
    // The graph prepares (and first releases) the plug-in's node here, on this thread.
    const CrashReporter::ScopedCall loading (impl->nodeSubject(), Model::PluginCall::loading);
    juce::AudioProcessorGraph::prepareToPlay (sampleRate, blockSize);
    addNode (createIOProcessor (IO::audioInputNode), LiveInputNodeIds::audioInput);
    addNode (createIOProcessor (IO::midiInputNode), LiveInputNodeIds::midiInput);
    addNode (createIOProcessor (IO::audioOutputNode), LiveInputNodeIds::audioOutput);
    impl->rebuildConnections();
    impl->prepared = true;
}

void LiveInputProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Every node runs, the plug-in's too while it is bypassed.
    const CrashReporter::ScopedCall processing (impl->nodeSubject(), Model::PluginCall::processing);
    juce::AudioProcessorGraph::processBlock (buffer, midi);
}

void LiveInputProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi)
{
    const CrashReporter::ScopedCall processing (impl->nodeSubject(), Model::PluginCall::processing);
    juce::AudioProcessorGraph::processBlock (buffer, midi);
}

void LiveInputProcessor::releaseResources()
{
    impl->prepared = false;
    for (const auto id :
         {LiveInputNodeIds::audioInput, LiveInputNodeIds::midiInput, LiveInputNodeIds::audioOutput})
    {
        disconnectNode (id);
        removeNode (id);
    }
}

juce::AudioProcessorEditor* LiveInputProcessor::createEditor()
{
    if (!hasEditor())
        return nullptr;
    const CrashReporter::ScopedCall editor (impl->nodeSubject(), Model::PluginCall::editor);
    return impl->pluginNode()->getProcessor()->createEditorIfNeeded();
}

void LiveInputProcessor::deletePluginEditor (std::unique_ptr<juce::AudioProcessorEditor> editor)
{
    if (editor == nullptr)
        return;
    const CrashReporter::ScopedCall call (impl->nodeSubject(), Model::PluginCall::editor);
    // The editor belongs to the plug-in inside the graph; that processor must let go of it.
    editor->processor.editorBeingDeleted (editor.get());
    editor.reset();
}

CrashReporter::ScopedCall LiveInputProcessor::markPluginCall (const char* call) const noexcept
{
    return CrashReporter::ScopedCall (impl->nodeSubject(), call);
}

bool LiveInputProcessor::hasEditor() const
{
    auto* node = impl->pluginNode();
    return node != nullptr && impl->current.has_value() && node->getProcessor()->hasEditor();
}

void LiveInputProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const CrashReporter::ScopedCall state (impl->nodeSubject(), Model::PluginCall::state);
    if (auto* node = impl->pluginNode())
        node->getProcessor()->getStateInformation (destData);
}

void LiveInputProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const juce::ScopedValueSetter<bool> hostChanging (impl->editWatcher.hostChanging, true);
    const CrashReporter::ScopedCall state (impl->nodeSubject(), Model::PluginCall::state);
    if (auto* node = impl->pluginNode())
        node->getProcessor()->setStateInformation (data, sizeInBytes);
}

void LiveInputProcessor::setPlayHead (juce::AudioPlayHead*) {}

juce::String LiveInputProcessor::loadPluginInstance (const juce::PluginDescription& description,
                                                     juce::AudioPluginFormatManager& formatManager)
{
    const auto identifier = description.createIdentifierString();
    juce::Logger::writeToLog ("Try loading: " + identifier);

    const double sampleRate = getSampleRate();
    const int blockSize = getBlockSize();
    const bool wasPrepared = impl->prepared;
    if (wasPrepared)
        releaseResources();

    const auto start = juce::Time::currentTimeMillis();
    juce::String error;
    {
        // Everything of the load is the new plug-in's: its creation, and its preparation below.
        const CrashReporter::ScopedCall loading (&impl->subjectFor (description), Model::PluginCall::loading);
        const juce::ScopedValueSetter<bool> hostChanging (impl->editWatcher.hostChanging, true);
        const SuspendedProcessing suspended (*this);
        impl->unload();

        if (impl->previous.has_value() && impl->previous->createIdentifierString() == identifier)
        {
            juce::Logger::writeToLog ("Reuse old instance");
            impl->current = description;
        }
        else if (auto instance =
                     formatManager.createPluginInstance (description, sampleRate, blockSize, error))
        {
            juce::Logger::writeToLog ("Loading new instance");
            impl->stopWatching();
            disconnectNode (LiveInputNodeIds::plugin);
            removeNode (LiveInputNodeIds::plugin);
            instance->addListener (&impl->editWatcher);
            impl->pluginSubject.store (&impl->subjectFor (description), std::memory_order_release);
            addNode (std::move (instance), LiveInputNodeIds::plugin);
            impl->current = description;
        }

        if (wasPrepared)
        {
            // A different block size first makes the graph release and prepare every node, so the
            // plug-in goes through a complete reconfiguration.
            prepareToPlay (sampleRate, blockSize <= kLargestDoubledBlock ? blockSize * 2 : blockSize / 2);
            releaseResources();
            prepareToPlay (sampleRate, blockSize);
        }
        if (impl->current.has_value())
            impl->rebuildConnections();
    }
    impl->previous.reset();

    const auto elapsedSeconds = static_cast<double> (juce::Time::currentTimeMillis() - start) * 0.001;
    juce::Logger::writeToLog ("needed time to load: " + juce::String (elapsedSeconds));
    return error;
}

void LiveInputProcessor::unloadPlugin()
{
    impl->unload();
}

std::optional<juce::PluginDescription> LiveInputProcessor::getPluginDescription() const
{
    return impl->current;
}

bool LiveInputProcessor::hasPlugin() const
{
    return impl->current.has_value();
}

void LiveInputProcessor::setPluginBypassed (bool bypassed)
{
    impl->bypassed = bypassed;
    impl->rebuildConnections();
}

bool LiveInputProcessor::isPluginBypassed() const
{
    return impl->bypassed;
}

void LiveInputProcessor::setPluginEditedCallback (std::function<void()> callback)
{
    impl->editWatcher.onEdited = std::move (callback);
}

juce::AudioParameterFloat& LiveInputProcessor::getTempoParameter() const
{
    return *impl->tempo;
}

juce::AudioParameterFloat& LiveInputProcessor::getGainParameter() const
{
    return impl->fader->getGainParameter();
}

juce::AudioParameterBool& LiveInputProcessor::getMuteParameter() const
{
    return impl->fader->getMuteParameter();
}
} // namespace ostrel::Vendrall
