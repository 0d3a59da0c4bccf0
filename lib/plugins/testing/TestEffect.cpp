// The test effect: a stereo gain with a state, three factory programs and an editor whose size the
// state sets, so that tests can give the plug-in window any editor size.

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{

// The state is the XML form of this tree: gain, editorWidth, editorHeight.
const juce::Identifier stateType ("VendrallTestEffect");
const juce::Identifier gainProperty ("gain");
const juce::Identifier editorWidthProperty ("editorWidth");
const juce::Identifier editorHeightProperty ("editorHeight");

struct FactoryProgram
{
    const char* name;
    float gain;
};
constexpr FactoryProgram factoryPrograms[] = {{"Unity", 1.0f}, {"Half", 0.5f}, {"Silence", 0.0f}};
constexpr int numFactoryPrograms = static_cast<int> (std::size (factoryPrograms));

class TestEffect;

class TestEffectEditor : public juce::AudioProcessorEditor
{
public:
    TestEffectEditor (juce::AudioProcessor& processor, int width, int height)
        : AudioProcessorEditor (processor)
    {
        setSize (width, height);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkslategrey); }
};

class TestEffect : public juce::AudioProcessor
{
public:
    TestEffect()
        : AudioProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
        addParameter (gain = new juce::AudioParameterFloat (
                          "gain", "Gain", juce::NormalisableRange<float> (0.0f, 2.0f), 1.0f));
    }

    const juce::String getName() const override { return JucePlugin_Name; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override
    {
        return layouts.getMainInputChannelSet() == layouts.getMainOutputChannelSet() &&
               !layouts.getMainOutputChannelSet().isDisabled();
    }
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        buffer.applyGain (gain->get());
    }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override
    {
        return new TestEffectEditor (*this, editorWidth, editorHeight);
    }

    int getNumPrograms() override { return numFactoryPrograms; }
    int getCurrentProgram() override { return currentProgram; }
    void setCurrentProgram (int index) override
    {
        if (index < 0 || index >= numFactoryPrograms)
            return;
        currentProgram = index;
        *gain = factoryPrograms[index].gain;
    }
    const juce::String getProgramName (int index) override
    {
        return index >= 0 && index < numFactoryPrograms ? factoryPrograms[index].name : "";
    }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destination) override
    {
        juce::ValueTree state (stateType);
        state.setProperty (gainProperty, gain->get(), nullptr);
        state.setProperty (editorWidthProperty, editorWidth, nullptr);
        state.setProperty (editorHeightProperty, editorHeight, nullptr);
        destination.replaceAll (state.toXmlString().toRawUTF8(), state.toXmlString().getNumBytesAsUTF8());
    }

    void setStateInformation (const void* data, int size) override
    {
        const auto state =
            juce::ValueTree::fromXml (juce::String::fromUTF8 (static_cast<const char*> (data), size));
        if (!state.hasType (stateType))
            return;

        *gain = static_cast<float> (state.getProperty (gainProperty, 1.0f));
        editorWidth = state.getProperty (editorWidthProperty, defaultEditorWidth);
        editorHeight = state.getProperty (editorHeightProperty, defaultEditorHeight);

        // An open editor follows, on the message thread as every editor change.
        juce::MessageManager::callAsync (
            [safeThis = juce::WeakReference<TestEffect> (this)]
            {
                if (safeThis != nullptr)
                    if (auto* editor = safeThis->getActiveEditor())
                        editor->setSize (safeThis->editorWidth, safeThis->editorHeight);
            });
    }

private:
    static constexpr int defaultEditorWidth = 300, defaultEditorHeight = 200;

    juce::AudioParameterFloat* gain = nullptr;
    int currentProgram = 0;
    int editorWidth = defaultEditorWidth, editorHeight = defaultEditorHeight;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TestEffect)
};

} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TestEffect();
}
