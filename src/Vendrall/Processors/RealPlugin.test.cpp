// A real VST2 plug-in from the system's plug-in packages, hosted in the live-input slot through the
// framework's own VST format.

#include <Vendrall/Processors/LiveInputProcessor.h>
#include <Vendrall/Processors/ProcessorTestSupport.h>
#include <dsp/vector/testing/TestSignals.h>

#include <gtest/gtest.h>

#include <cmath>

namespace ostrel::Vendrall
{
namespace
{
// Declared for this file, with blocks half as long as the 512 samples of the shared test support.
constexpr double kRate = 44100.0;
constexpr int kBlock = 256;

// LSP's stereo limiter audibly holds down a loud sine at its default settings.
TEST (LiveInputProcessorRealPluginTest, HostsASystemVstPluginAndHearsItProcess)
{
    // Declared first so that it is destroyed last, after the formats, the plug-in and the
    // processor that need JUCE's message thread.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const juce::String file = "/usr/lib/vst/lsp-plugins/limiter-stereo.so";
    ASSERT_TRUE (juce::File (file).existsAsFile()) << "install lsp-plugins-vst (dev.sh does)";

    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    // Stays null if the framework was built without VST hosting, which the assertion after the
    // loop reports.
    juce::AudioPluginFormat* vst = nullptr;
    for (auto* format : formats.getFormats())
        if (format->getName() == "VST")
            vst = format;
    ASSERT_NE (vst, nullptr);
    juce::OwnedArray<juce::PluginDescription> found;
    vst->findAllTypesForFile (found, file);
    ASSERT_EQ (found.size(), 1);

    LiveInputProcessor live;
    live.prepareToPlay (kRate, kBlock);
    live.setPluginBypassed (false);
    // The call returns an error text, so empty means loaded.
    ASSERT_TRUE (live.loadPluginInstance (*found[0], formats).isEmpty());
    ASSERT_TRUE (live.hasPlugin());
    EXPECT_EQ (live.getPluginDescription()->createIdentifierString(), found[0]->createIdentifierString());

    double inputEnergy = 0.0, outputEnergy = 0.0;
    int n = 0;
    for (int b = 0; b < 40; ++b)
    {
        juce::AudioBuffer<float> block (2, kBlock);
        // n runs on across the blocks, which keeps the sine continuous; restarting it at each
        // block would add clicks for the limiter to react to.
        for (int i = 0; i < kBlock; ++i, ++n)
        {
            const auto x =
                static_cast<float> (ostftest::Tone().hz (440.0).rate (kRate).gain (0.9).valueAt (n));
            block.setSample (0, i, x);
            block.setSample (1, i, x);
            // Both channels carry the same sine, so one is counted here and one in the output.
            inputEnergy += x * x;
        }
        juce::MidiBuffer midi;
        live.processBlock (block, midi);
        for (int i = 0; i < kBlock; ++i)
            outputEnergy += block.getSample (0, i) * block.getSample (0, i);
    }
    EXPECT_GT (outputEnergy, 0.0) << "the plug-in's output reaches the fader";
    // Half the energy is about 3 dB less, measured over all 40 blocks, including the limiter's
    // first reaction.
    EXPECT_LT (outputEnergy, 0.5 * inputEnergy) << "the limiter holds the sine down";

    live.setPluginBypassed (true);
    juce::AudioBuffer<float> block = testing::constantBlock (2, kBlock, 0.25f);
    juce::MidiBuffer midi;
    live.processBlock (block, midi);
    // An exact comparison, since a bypassed block must not be scaled at all. The last sample is
    // taken, so a change-over earlier in the block would not fail the test.
    EXPECT_EQ (block.getSample (0, kBlock - 1), 0.25f) << "bypassed: the input passes untouched";
}
} // namespace
} // namespace ostrel::Vendrall
