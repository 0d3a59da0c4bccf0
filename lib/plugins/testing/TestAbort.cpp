// The aborting test plug-in: its module loads, and the process that creates an instance of it ends
// at once - as a plug-in that crashes while a host examines it.

#include <cstdlib>

// Declared as the plug-in client declares it (the calling convention is the default one here);
// the framework's headers are not needed for a function that never returns.
namespace juce
{
class AudioProcessor;
}

juce::AudioProcessor* createPluginFilter();

juce::AudioProcessor* createPluginFilter()
{
    std::abort();
}
