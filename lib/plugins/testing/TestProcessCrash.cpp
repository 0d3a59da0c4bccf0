// The test plug-in that passes a scan, loads and is prepared like any effect, runs, and ends the host in
// a block of processing two seconds after its preparation, as a plug-in that crashes while the program
// runs it on the live input, long after its load was through.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdlib>

namespace
{

class TestProcessCrash : public juce::AudioProcessor
{
public:
    TestProcessCrash()
        : AudioProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
    }

    const juce::String getName() const override { return JucePlugin_Name; }
    void prepareToPlay (double, int) override { preparedAt = juce::Time::getMillisecondCounter(); }
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override
    {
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
};

} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TestProcessCrash();
}
