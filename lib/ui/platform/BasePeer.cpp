/*
 * Finds a peer among the desktop's windows, taking them in index order. A peer that is a resizable
 * window's content component is returned at once, wherever the mouse is; one nested elsewhere
 * counts only under the mouse. The result is null if no window qualifies.
 */
#include "BasePeer.h"

namespace ostrel
{

BasePeer::BasePeer (void* contextIn) : context (contextIn)
{
    setComponentID ("BasePeer");
}

BasePeer::~BasePeer() = default;

namespace
{
// Searches depth first: a child's whole subtree comes before its next sibling.
BasePeer* firstPeerBelow (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* peer = dynamic_cast<BasePeer*> (child))
            return peer;
        if (auto* found = firstPeerBelow (*child))
            return found;
    }
    return nullptr;
}
} // namespace

BasePeer* BasePeer::findActivePeer()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* top = desktop.getComponent (i);
        if (top == nullptr)
            continue;

        if (auto* window = dynamic_cast<juce::ResizableWindow*> (top))
            if (auto* peer = dynamic_cast<BasePeer*> (window->getContentComponent()))
                return peer;

        if (auto* peer = firstPeerBelow (*top))
        {
            const auto screen = peer->localAreaToGlobal (peer->getLocalBounds());
            const auto mouse = juce::Desktop::getMousePosition();
            // Right and bottom edges are exclusive: a peer at x = 100 with width 50 accepts 100 to
            // 149.
            if (mouse.x >= screen.getX() && mouse.x < screen.getRight() && mouse.y >= screen.getY() &&
                mouse.y < screen.getBottom())
                return peer;
        }
    }
    return nullptr;
}

} // namespace ostrel
