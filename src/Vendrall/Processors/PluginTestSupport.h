/*
 * Implements JUCE's plug-in format, instance and editor interfaces in memory, so host code can go
 * from a description to a running plug-in without any file. FakePluginFormat builds descriptions
 * and hands out FakePlugin instances, which in turn make their editors. All of them report to one
 * log shared by the whole program, and the log's hook lets a test watch or interrupt the order of
 * calls.
 */
#pragma once

// Test support for the plug-in slot: an in-process plug-in format whose plug-ins apply a gain
// (their whole state), count their instances, record their preparations and the tempo they were
// told, and have a small editor; descriptions named "Refused" fail to load, and so do those named in
// the log's missing list. A test may hear every call into a fake plug-in, on the thread that makes it.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <vector>

namespace ostrel::Vendrall::testing
{
// Nothing here is locked, so a test should set the hook and read the counts while no other thread
// is calling into a fake plug-in.
struct FakePluginLog
{
    int instancesCreated = 0;
    // Goes down again in the destructor, unlike instancesCreated; a test can use it to see that a
    // replaced or removed plug-in was really deleted.
    int instancesAlive = 0;
    std::vector<int> preparedBlockSizes; // every prepareToPlay, all instances
    int statesSet = 0;                   // every setStateInformation, all instances
    juce::StringArray missing;           // names that fail to load, as if their files were gone
    /** Called from inside each call into a fake plug-in or its editor, with the call's name: "created",
        "prepared", "processed", "editor made", "editor deleted", "state read", "state set". */
    std::function<void (const char* call)> onCall;
};

// The static in an inline function is one object across all source files that include this header.
// It lives as long as the process, so counts, missing names and the hook carry over to the next
// test unless they are reset.
inline FakePluginLog& fakePluginLog()
{
    static FakePluginLog log;
    return log;
}

inline void heardCall (const char* call)
{
    // Calling an empty std::function would throw, so tests that set no hook are left alone.
    if (fakePluginLog().onCall)
        fakePluginLog().onCall (call);
}

class FakePluginEditor : public juce::AudioProcessorEditor
{
public:
    explicit FakePluginEditor (juce::AudioProcessor& processor) : juce::AudioProcessorEditor (processor)
    {
        // JUCE expects an editor to have its size by the end of its constructor.
        setSize (100, 50);
    }
    ~FakePluginEditor() override { heardCall ("editor deleted"); }
};

class FakePlugin : public juce::AudioPluginInstance
{
public:
    explicit FakePlugin (const juce::PluginDescription& descriptionToUse)
        : juce::AudioPluginInstance (BusesProperties()
                                         .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                         .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
          description (descriptionToUse)
    {
        // Counted before the hook is called, so a hook that hears "created" already finds this
        // instance in the log.
        ++fakePluginLog().instancesCreated;
        ++fakePluginLog().instancesAlive;
        heardCall ("created");
    }
    // Deletion is counted but not announced to the hook; the editor's destructor is the one that
    // is.
    ~FakePlugin() override { --fakePluginLog().instancesAlive; }

    void fillInPluginDescription (juce::PluginDescription& d) const override { d = description; }
    const juce::String getName() const override { return description.name; }
    void prepareToPlay (double, int blockSize) override
    {
        fakePluginLog().preparedBlockSizes.push_back (blockSize);
        heardCall ("prepared");
    }
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        heardCall ("processed");
        buffer.applyGain (gain);
        // Without a play head or a position the seen values keep what the last block left in them.
        if (auto* head = getPlayHead())
            if (const auto position = head->getPosition())
            {
                // A tempo of -1 means that a position came without one, while the initial 0 means
                // that no position has come yet.
                seenTempo = position->getBpm().orFallback (-1.0);
                seenPlaying = position->getIsPlaying();
                seenTime = position->getTimeInSamples().orFallback (-1);
            }
    }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override
    {
        heardCall ("editor made");
        return new FakePluginEditor (*this);
    }
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override
    {
        heardCall ("state read");
        // The state is the raw bytes of the one float, in the machine's own byte order.
        destData.replaceAll (&gain, sizeof (gain));
    }
    void setStateInformation (const void* data, int size) override
    {
        heardCall ("state set");
        ++fakePluginLog().statesSet;
        // Data of another size leaves the gain as it was, though the call has already been heard
        // and counted.
        if (size == static_cast<int> (sizeof (gain)))
            std::memcpy (&gain, data, sizeof (gain));
    }

    float gain = 0.5f;
    // Atomic because processBlock may write these on an audio thread while the test reads them on
    // its own.
    std::atomic<double> seenTempo{0.0};
    // Starts as true, so that reading false proves a stopped position has arrived.
    std::atomic<bool> seenPlaying{true};
    std::atomic<juce::int64> seenTime{-1};

private:
    juce::PluginDescription description;
};

class FakePluginFormat : public juce::AudioPluginFormat
{
public:
    static constexpr const char* formatName = "FakeFormat";

    // The name determines everything else: "Echo" gives the identifier "fake:Echo" and an ID from
    // the name's hash, so two descriptions of one name match.
    static juce::PluginDescription describe (const juce::String& name)
    {
        juce::PluginDescription d;
        d.name = name;
        d.descriptiveName = name;
        d.pluginFormatName = formatName;
        d.fileOrIdentifier = "fake:" + name;
        d.uniqueId = d.deprecatedUid = name.hashCode();
        d.numInputChannels = d.numOutputChannels = 2;
        return d;
    }

    juce::String getName() const override { return formatName; }
    void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>& results,
                              const juce::String& file) override
    {
        // Rebuilds the description from the text after the prefix, so an identifier made by
        // describe leads back to an equal description. The OwnedArray takes over the new object.
        results.add (
            new juce::PluginDescription (describe (file.fromFirstOccurrenceOf ("fake:", false, false))));
    }
    bool fileMightContainThisPluginType (const juce::String& file) override
    {
        return file.startsWith ("fake:");
    }
    juce::String getNameOfPluginFromIdentifier (const juce::String& file) override
    {
        return file.fromFirstOccurrenceOf ("fake:", false, false);
    }
    bool pluginNeedsRescanning (const juce::PluginDescription&) override { return false; }
    // True even for names in the log's missing list; those show up as a failure on creation.
    bool doesPluginStillExist (const juce::PluginDescription&) override { return true; }
    bool canScanForPlugins() const override { return false; }
    bool isTrivialToScan() const override { return true; }
    juce::StringArray searchPathsForPlugins (const juce::FileSearchPath&, bool, bool) override { return {}; }
    juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }
    bool requiresUnblockedMessageThreadDuringCreation (const juce::PluginDescription&) const override
    {
        return false;
    }

protected:
    // Answers before it returns, on the calling thread: either no instance and an error text, or
    // an instance and an empty text. A refused or missing name constructs no FakePlugin, so the
    // instance counts stay as they are.
    void createPluginInstance (const juce::PluginDescription& d, double, int,
                               PluginCreationCallback callback) override
    {
        if (d.name == "Refused")
            callback (nullptr, "The fake format refuses " + d.name);
        else if (fakePluginLog().missing.contains (d.name))
            callback (nullptr, "No such plug-in file: " + d.fileOrIdentifier);
        else
            callback (std::make_unique<FakePlugin> (d), {});
    }
};
} // namespace ostrel::Vendrall::testing
