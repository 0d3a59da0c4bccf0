// The test plug-ins that pass a scan and end the host that uses them, as plug-ins that crash while the
// program runs them on the song's live input: created and described like any effect, one aborts when a
// host prepares it to play (VENDRALL_TEST_CRASH_WHILE_RUNNING 0), the other runs and aborts in the first
// block of processing after the file that the environment variable VENDRALL_TEST_PLUGIN_CRASH_FILE names
// exists (1). A test makes that file when the program is ready for the crash (its record says the plug-in
// runs): a crash timed by a clock of its own came before the record on a loaded machine. Without the
// variable it never aborts.

#include <juce_audio_processors/juce_audio_processors.h>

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
    }
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override
    {
        if (crashWhileRunning && crashFile != nullptr && access (crashFile, F_OK) == 0)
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
    // Read once here: the audio thread only asks whether the file exists.
    const char* const crashFile = std::getenv ("VENDRALL_TEST_PLUGIN_CRASH_FILE");
};

} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TestCrash();
}
