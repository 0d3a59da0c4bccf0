// One side of the display check of OwnDisplay.test.cpp: DisplayPeer <first|second> <folder>.
// Both sides open a window at the same place of their display and take turns moving the pointer into
// their own; while one has it there, the other reads the pointer of its display, which must still be
// where it parked it. Files in the folder tell each side when the other is ready, has moved, looked
// or parked again. Exit code 0: the other's pointer never reached this display; 1: it did; 2: no display, or
// the other side did not answer.

#include "UiTestSupport.h"

#include <iostream>

namespace
{
using namespace ostrel;

constexpr int rounds = 4;

struct Peer
{
    juce::String me, other;
    juce::File folder;

    void say (const juce::String& what) const { folder.getChildFile (me + "." + what).create(); }

    bool heard (const juce::String& what) const
    {
        return uitest::pumpUntil ([&] { return folder.getChildFile (other + "." + what).existsAsFile(); });
    }
};

int run (Peer& peer)
{
    if (!uitest::internWindowManagerAtoms())
        return 2;
    juce::ScopedJuceInitialiser_GUI juce;
    uitest::TestWindow window;
    const auto parked = juce::Desktop::getMousePosition();

    peer.say ("ready");
    if (!peer.heard ("ready"))
        return 2;

    int status = 0;
    for (int round = 0; round < rounds; ++round)
    {
        const auto turn = juce::String (round);
        const bool mine = (round % 2 == 0) == (peer.me == "first");
        if (mine)
        {
            // Somewhere else in the window each time; the pointer stays there until the other has looked.
            const auto spot = window.getScreenBounds().getCentre() + juce::Point<int> (10 * round, 5 * round);
            juce::Desktop::setMousePosition (spot);
            if (!uitest::pumpUntil ([&] { return juce::Desktop::getMousePosition() == spot; }))
                return 2;
            peer.say ("moved" + turn);
            if (!peer.heard ("looked" + turn))
                return 2;
            juce::Desktop::setMousePosition (parked);
            if (!uitest::pumpUntil ([&] { return juce::Desktop::getMousePosition() == parked; }))
                return 2;
            peer.say ("parked" + turn);
        }
        else
        {
            if (!peer.heard ("moved" + turn))
                return 2;
            const auto position = juce::Desktop::getMousePosition();
            if (position != parked)
            {
                std::cout << peer.me << ": in round " << round << " the pointer stood at "
                          << position.toString() << ", not at " << parked.toString() << std::endl;
                status = 1;
            }
            peer.say ("looked" + turn);
            // The next round starts once the pointer is back where the mover parked it.
            if (!peer.heard ("parked" + turn))
                return 2;
        }
    }
    return status;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: DisplayPeer first|second <folder>" << std::endl;
        return 2;
    }
    Peer peer;
    peer.me = argv[1];
    peer.other = peer.me == "first" ? "second" : "first";
    peer.folder = juce::File (juce::String (argv[2]));
    const int status = run (peer);
    std::cout << "display " << juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}) << "\n"
              << peer.me << " ends with " << status << std::endl;
    return status;
}
