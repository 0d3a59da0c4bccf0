/*
 * Checks how the active peer is found from the pointer's position, the window order and the place
 * of a peer inside its window. Each test builds windows on the stack and compares the result with
 * the address of the peer expected, or with null. The peers belong to the tests, and the windows
 * only refer to them.
 */
#include "BasePeer.h"

#include <ui/testing/UiTestSupport.h>

namespace
{

using namespace ostrel::uitest;
using ostrel::BasePeer;

struct ActivePeer : GuiTest
{
};

TEST_F (ActivePeer, NoWindowOrNoPeerFindsNothing)
{
    EXPECT_EQ (BasePeer::findActivePeer(), nullptr);
    TestWindow window;
    juce::Component plain;
    plain.setBounds (0, 0, 400, 300);
    window.addAndMakeVisible (plain);
    movePointer ({200, 200});
    EXPECT_EQ (BasePeer::findActivePeer(), nullptr);

    // This peer is never added to a window, so only what its constructor sets is looked at.
    BasePeer peer (&plain);
    EXPECT_EQ (peer.getComponentID(), "BasePeer");
    EXPECT_TRUE (peer.getName().isEmpty());
    EXPECT_EQ (peer.getContext(), &plain);
    EXPECT_EQ (peer.onCopySystemInformation(), 0);
}

TEST_F (ActivePeer, ANestedPeerCountsOnlyUnderThePointerEdgesExcluded)
{
    TestWindow window ({100, 100, 400, 300});
    juce::Component holder;
    holder.setBounds (20, 30, 300, 200);
    window.addAndMakeVisible (holder);
    BasePeer peer;
    peer.setBounds (30, 20, 100, 80); // on screen: (150, 150) to (250, 230)
    holder.addAndMakeVisible (peer);
    BasePeer later; // deeper in the same window, never the one considered
    later.setBounds (200, 120, 50, 50);
    holder.addAndMakeVisible (later);

    struct Case
    {
        juce::Point<int> pointer;
        bool found;
    };
    // The peer's last pixel (249, 229) counts, while x = 250 and y = 230 lie just past it. The
    // point (330, 260) is inside the later peer, which covers (320, 250) to (370, 300), and still
    // finds nothing.
    const Case cases[]{{{150, 150}, true},  {{249, 229}, true},  {{250, 180}, false}, {{200, 230}, false},
                       {{149, 180}, false}, {{330, 260}, false}, {{200, 190}, true}};
    for (const auto& c : cases)
    {
        movePointer (c.pointer);
        EXPECT_EQ (BasePeer::findActivePeer(), c.found ? &peer : nullptr) << c.pointer.toString();
    }
}

TEST_F (ActivePeer, AWindowWhosePeerIsItsContentIsFoundAnywhereAndEarlierWindowsWin)
{
    TestWindow first ({100, 100, 200, 200});
    BasePeer nested;
    nested.setBounds (0, 0, 200, 200);
    first.addAndMakeVisible (nested);

    juce::ResizableWindow second ("second", juce::Colours::black, false);
    BasePeer content;
    content.setSize (100, 100);
    second.setContentNonOwned (&content, true);
    second.setTopLeftPosition (600, 600);
    second.addToDesktop (0);
    second.setVisible (true);
    pump (50);

    movePointer ({1500, 900}); // over neither
    EXPECT_EQ (BasePeer::findActivePeer(), &content);
    movePointer ({150, 150}); // over the first window's peer, which comes first
    EXPECT_EQ (BasePeer::findActivePeer(), &nested);
    // The content is declared after its window and so is destroyed before it; the window lets go
    // of it first.
    second.clearContentComponent();
}

} // namespace
