// The test plug-ins that pass a scan and end the host that uses them, as plug-ins that crash while the
// program runs them on the song's live input: created and described like any effect, one aborts when a
// host prepares it to play (VENDRALL_TEST_CRASH_WHILE_RUNNING 0), the other runs and aborts in a block of
// processing two seconds after its preparation, long after its load was through (1). When the environment
// variable VENDRALL_TEST_PLUGIN_CRASH_FILE names a file, the second aborts in the first block after that
// file exists instead, so that a test ends the program when it is ready for it.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdlib>

#include <unistd.h>

namespace
{

constexpr bool crashWhileRunning = VENDRALL_TEST_CRASH_WHILE_RUNNING != 0;

class TestCrash : public juce::AudioProcessor
{
public:
    TestCrash()
        : AudioProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
    }

    const juce::String getName() const override { return JucePlugin_Name; }
    void prepareToPlay (double, int) override
    {
        if (!crashWhileRunning)
            std::abort();
        preparedAt = juce::Time::getMillisecondCounter();
    }
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override
    {
        if (crashFile != nullptr)
        {
            if (access (crashFile, F_OK) == 0)
                std::abort();
            return;
        }
        // Long after anything the host does right after a load (a device's callbacks come whatever its pace).
        constexpr juce::uint32 runningMilliseconds = 2000;
        if (juce::Time::getMillisecondCounter() - preparedAt.load() > runningMilliseconds)
            std::abort();
    }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    std::atomic<juce::uint32> preparedAt{0};
    const char* const crashFile = std::getenv ("VENDRALL_TEST_PLUGIN_CRASH_FILE");
};

} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TestCrash();
}
