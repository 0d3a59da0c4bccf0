// Writes the demo project archive the tutorial uses: MakeDemoProject <target.Vendrall>

#include "DemoProject.h"

#include <juce_events/juce_events.h>

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: MakeDemoProject <target.Vendrall>\n");
        return 2;
    }
    // The model's objects post their updates to a message loop; none has to run.
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto target =
        juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    if (!ostrel::Vendrall::DemoProject::writeDemoProject (target))
    {
        std::fprintf (stderr, "MakeDemoProject: could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
