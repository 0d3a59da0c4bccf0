// The test effect: a stereo gain with a state (its parameters), three factory programs and an editor
// whose size two parameters set, so that tests can give the plug-in window any editor size. A click in
// the editor sets the gain to a quarter of its range (0.5), as a user's edit in a plug-in's editor.

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{

// The state is the XML form of a tree of this type with one property per parameter.
const juce::Identifier stateType ("VendrallTestEffect");

// The gain here is the plain factor on the 0 to 2 range, not the normalised 0 to 1 value that
// parameters are set with; setCurrentProgram converts it.
struct FactoryProgram
{
    const char* name;
    float gain;
};
// A program's place in this table is the number a host selects it by. Unity comes first because a
// new effect starts with program 0 and a gain of 1.0, so the two agree from the start.
constexpr FactoryProgram factoryPrograms[] = {{"Unity", 1.0f}, {"Half", 0.5f}, {"Silence", 0.0f}};
constexpr int numFactoryPrograms = static_cast<int> (std::size (factoryPrograms));

/** Takes its size from the two size parameters, and follows them while it is open. */
class TestEffectEditor : public juce::AudioProcessorEditor, private juce::AudioProcessorParameter::Listener
{
public:
    TestEffectEditor (juce::AudioProcessor& processor, juce::AudioParameterFloat& gainToUse,
                      juce::AudioParameterInt& widthToUse, juce::AudioParameterInt& heightToUse)
        : AudioProcessorEditor (processor), gain (gainToUse), width (widthToUse), height (heightToUse)
    {
        // The parameters may have been changed before the editor was opened, so the first size
        // comes from their present values; the listeners only bring later changes.
        setSize (width.get(), height.get());
        width.addListener (this);
        height.addListener (this);
    }

    // The parameters belong to the processor and stay behind when the editor closes, so they must
    // not keep a pointer to it. This also means that the editor has to be deleted before its
    // processor.
    ~TestEffectEditor() override
    {
        width.removeListener (this);
        height.removeListener (this);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkslategrey); }

    /** The value a click sets, normalised. */
    static constexpr float clickedGain = 0.25f;

    void mouseDown (const juce::MouseEvent&) override
    {
        // The gesture calls bracket the change so that a host can take it as one edit by the user,
        // for example when it records automation.
        gain.beginChangeGesture();
        gain.setValueNotifyingHost (clickedGain);
        gain.endChangeGesture();
    }

private:
    // Parameters may change on any thread; the editor changes on the message thread.
    void parameterValueChanged (int, float) override
    {
        // The call may run after the editor has closed; the safe pointer is null by then and the
        // resize is dropped. Both sizes are read when the call runs, not when it is queued, so
        // after several quick changes the editor ends at the latest values whichever parameter
        // reported.
        juce::MessageManager::callAsync (
            [safeThis = juce::Component::SafePointer<TestEffectEditor> (this)]
            {
                if (safeThis != nullptr)
                    safeThis->setSize (safeThis->width.get(), safeThis->height.get());
            });
    }
    void parameterGestureChanged (int, bool) override {}

    juce::AudioParameterFloat& gain;
    juce::AudioParameterInt& width;
    juce::AudioParameterInt& height;
};

class TestEffect : public juce::AudioProcessor
{
public:
    TestEffect()
        : AudioProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
        // addParameter hands the ownership to the processor, so the raw pointers kept here stay
        // valid as long as it does. The IDs are also the property names in the saved state: a
        // changed ID makes setStateInformation skip the value stored under the old one.
        addParameter (gain = new juce::AudioParameterFloat (
                          "gain", "Gain", juce::NormalisableRange<float> (0.0f, 2.0f), 1.0f));
        addParameter (editorWidth =
                          new juce::AudioParameterInt ("editorWidth", "Editor width", 100, 2000, 300));
        addParameter (editorHeight =
                          new juce::AudioParameterInt ("editorHeight", "Editor height", 100, 2000, 200));
    }

    const juce::String getName() const override { return JucePlugin_Name; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override
    {
        // The gain works in place on one buffer, so input and output need the same channel set:
        // mono to mono passes, mono to stereo is refused, and so is a disabled output.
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
        // The caller owns the editor. It gets references to this processor's parameters, which the
        // constructor has set.
        return new TestEffectEditor (*this, *gain, *editorWidth, *editorHeight);
    }

    int getNumPrograms() override { return numFactoryPrograms; }
    int getCurrentProgram() override { return currentProgram; }
    void setCurrentProgram (int index) override
    {
        // An index outside the table changes neither the program nor the gain.
        if (index < 0 || index >= numFactoryPrograms)
            return;
        currentProgram = index;
        // Setting a parameter takes a normalised value: Half has the gain 0.5, which is 0.25 on
        // the 0 to 2 range. Notifying the host keeps its view of the gain in step with the
        // program.
        gain->setValueNotifyingHost (gain->convertTo0to1 (factoryPrograms[index].gain));
    }
    const juce::String getProgramName (int index) override
    {
        return index >= 0 && index < numFactoryPrograms ? factoryPrograms[index].name : "";
    }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destination) override
    {
        juce::ValueTree state (stateType);
        // Values are stored normalised, as getValue returns them, so an editor width of 1050 is
        // written as 0.5. Parameters without an ID have no property name and are left out.
        for (auto* parameter : getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
                state.setProperty (withId->paramID, withId->getValue(), nullptr);
        const auto text = state.toXmlString();
        // The block holds the UTF-8 text without a terminating zero, so reading it back depends on
        // the size passed along with the data.
        destination.replaceAll (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    void setStateInformation (const void* data, int size) override
    {
        const auto state =
            juce::ValueTree::fromXml (juce::String::fromUTF8 (static_cast<const char*> (data), size));
        // Text that does not parse as XML gives an invalid tree, which has no type and ends here
        // too, with all parameters as they were.
        if (!state.hasType (stateType))
            return;

        for (auto* parameter : getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
                if (state.hasProperty (withId->paramID))
                    withId->setValueNotifyingHost (static_cast<float> (state[withId->paramID]));
    }

private:
    juce::AudioParameterFloat* gain = nullptr;
    juce::AudioParameterInt* editorWidth = nullptr;
    juce::AudioParameterInt* editorHeight = nullptr;
    // The index chosen last through setCurrentProgram; later edits of the gain do not change it.
    int currentProgram = 0;
};

} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TestEffect();
}
