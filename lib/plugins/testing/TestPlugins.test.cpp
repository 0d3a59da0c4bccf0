// The test plug-ins as a host sees them, loaded into this process through the framework's VST3 format:
// what the plug-in tests rely on.

#include <ui/testing/UiTestSupport.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{

// The plug-ins are prepared with the same rate and block size that process() then uses, so no
// block is longer than they were told to expect.
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 256;

class TestPluginsTest : public ostrel::uitest::GuiTest
{
protected:
    // Gives a plug-in that is ready to process, or null with a test failure recorded, so callers
    // check the result before using it.
    std::unique_ptr<juce::AudioPluginInstance> load (const juce::String& name)
    {
        const auto bundle =
            juce::File (VENDRALL_TEST_PLUGIN_DIR).getChildFile (name + ".vst3").getFullPathName();
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, bundle);
        // Each bundle is expected to hold exactly one plug-in. ASSERT macros cannot return a value
        // from here, hence the explicit failure and the null result.
        if (found.size() != 1)
        {
            ADD_FAILURE() << "no plug-in in " << bundle;
            return nullptr;
        }

        juce::String error;
        auto instance = format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        if (instance != nullptr)
            instance->prepareToPlay (sampleRate, blockSize);
        return instance;
    }

    /** One block of a constant signal through the plug-in; the first output sample. */
    static float process (juce::AudioPluginInstance& plugin, float input, juce::MidiBuffer midi = {})
    {
        juce::AudioBuffer<float> block (2, blockSize);
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (block.getWritePointer (channel), input, blockSize);
        plugin.processBlock (block, midi);
        // The magnitude is the largest absolute sample over both channels, so a result of 0 means
        // that the whole block is silent, and a sine wave is judged by its peak wherever its phase
        // stands.
        return block.getMagnitude (0, blockSize);
    }

    // Looks a parameter up by its display name, so the tests do not depend on the order in which
    // the host lists them. The plug-in owns the result; 100 is the longest name asked for.
    static juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin,
                                                          const juce::String& name)
    {
        for (auto* parameter : plugin.getParameters())
            if (parameter->getName (100) == name)
                return parameter;
        ADD_FAILURE() << "no parameter " << name;
        return nullptr;
    }

    // A member of the fixture, so it outlives the instances, which are locals of the test bodies.
    juce::VST3PluginFormat format;
};

TEST_F (TestPluginsTest, TheEffectHasFactoryProgramsThatSetItsGain)
{
    const auto effect = load ("Vendrall Test Effect");
    ASSERT_NE (effect, nullptr);
    EXPECT_NEAR (process (*effect, 0.5f), 0.5f, 1.0e-6f) << "unity gain at first";

    ASSERT_EQ (effect->getNumPrograms(), 3);
    EXPECT_EQ (effect->getProgramName (0), "Unity");
    EXPECT_EQ (effect->getProgramName (1), "Half");
    EXPECT_EQ (effect->getProgramName (2), "Silence");

    struct Case
    {
        int program;
        float output;
    };
    // The input is 0.5, so Half gives 0.5 * 0.5 = 0.25. Unity comes last to show that a program
    // also raises the gain again after Silence.
    for (const auto c : {Case{1, 0.25f}, Case{2, 0.0f}, Case{0, 0.5f}})
    {
        effect->setCurrentProgram (c.program);
        EXPECT_EQ (effect->getCurrentProgram(), c.program);
        EXPECT_NEAR (process (*effect, 0.5f), c.output, 1.0e-6f) << effect->getProgramName (c.program);
    }
}

TEST_F (TestPluginsTest, TheEffectsStateCarriesItsParametersToAnotherInstance)
{
    const auto first = load ("Vendrall Test Effect");
    ASSERT_NE (first, nullptr);
    auto* gain = parameterNamed (*first, "Gain");
    ASSERT_NE (gain, nullptr);
    gain->setValueNotifyingHost (0.75f); // 1.5 on 0..2
    EXPECT_NEAR (process (*first, 0.5f), 0.75f, 1.0e-5f);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    EXPECT_GT (state.getSize(), 0u);

    const auto second = load ("Vendrall Test Effect");
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    // A fresh instance has a gain of 1 and would give 0.5; 0.5 * 1.5 = 0.75 shows that the gain
    // came from the state.
    EXPECT_NEAR (process (*second, 0.5f), 0.75f, 1.0e-5f);
}

TEST_F (TestPluginsTest, TheEffectsEditorTakesTheSizeItsParametersSet)
{
    ostrel::uitest::TestWindow window ({100, 100, 1000, 600});
    const auto effect = load ("Vendrall Test Effect");
    ASSERT_NE (effect, nullptr);
    ASSERT_TRUE (effect->hasEditor());

    // 100..2000 in whole pixels.
    const auto normalised = [] (int pixels) { return static_cast<float> (pixels - 100) / 1900.0f; };
    // Set before the editor exists, so this part checks the size its constructor takes: 640 pixels
    // are 540 / 1900, about 0.284, and 480 are 380 / 1900 = 0.2.
    parameterNamed (*effect, "Editor width")->setValueNotifyingHost (normalised (640));
    parameterNamed (*effect, "Editor height")->setValueNotifyingHost (normalised (480));

    // Declared after the effect so that it is destroyed first: the editor's destructor still uses
    // the effect's parameters.
    std::unique_ptr<juce::AudioProcessorEditor> editor (effect->createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 640);
    EXPECT_EQ (editor->getHeight(), 480);

    // On screen, as a host shows it: only an attached editor runs on the host's message loop. Before
    // that the plug-in's own message thread would resize it, racing with this thread.
    window.addAndMakeVisible (*editor);
    ostrel::uitest::pump (50);

    // An open editor follows the parameters, and the host's window follows the editor.
    parameterNamed (*effect, "Editor width")->setValueNotifyingHost (normalised (800));
    // The editor posts its resize to the message loop instead of doing it inside the parameter
    // change, so the new width is only there after pumping. Each resize sets both dimensions,
    // hence the check that the height stays.
    EXPECT_TRUE (ostrel::uitest::pumpUntil ([&] { return editor->getWidth() == 800; }));
    EXPECT_EQ (editor->getHeight(), 480);
    window.removeChildComponent (editor.get());
}

TEST_F (TestPluginsTest, TheSynthPlaysHeldNotes)
{
    const auto synth = load ("Vendrall Test Synth");
    ASSERT_NE (synth, nullptr);
    EXPECT_TRUE (synth->acceptsMidi());
    EXPECT_EQ (process (*synth, 0.0f), 0.0f) << "silent without a note";

    juce::MidiBuffer noteOn;
    noteOn.addEvent (juce::MidiMessage::noteOn (1, 69, 1.0f), 0);
    // At full velocity the voice peaks at 0.25. Note 69 is 440 Hz, so a block of 256 samples at
    // 44100 Hz spans about two and a half periods and holds a full peak at whatever phase it
    // starts.
    EXPECT_GT (process (*synth, 0.0f, noteOn), 0.1f);
    EXPECT_GT (process (*synth, 0.0f), 0.1f) << "the note is held";

    juce::MidiBuffer noteOff;
    noteOff.addEvent (juce::MidiMessage::noteOff (1, 69), 0);
    // This block only delivers the note-off; the silence is checked on the next one. It can be
    // compared with exactly 0 because the synth clears its buffer and a stopped voice adds
    // nothing.
    process (*synth, 0.0f, noteOff);
    EXPECT_EQ (process (*synth, 0.0f), 0.0f);
}

} // namespace
