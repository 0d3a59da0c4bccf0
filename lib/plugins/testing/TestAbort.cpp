// The aborting test plug-in: its module loads, and the process that creates an instance of it ends
// at once - as a plug-in that crashes while a host examines it.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    std::abort();
}
