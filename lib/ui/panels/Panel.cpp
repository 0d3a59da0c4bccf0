/*
 * Places, shows, drags and closes the floating panel. show() picks a window to watch, positions
 * the panel, attaches it to its owner or the desktop and, if modal, enters the modal state. The
 * watched window's events and outside clicks meet in closeBecauseOfOutsideEvent(), which deletes
 * the panel unless runModally() is in charge. That choice rests on runningModally, which must be
 * set before show().
 */
#include "Panel.h"

#include <ui/platform/BasePeer.h>

namespace ostrel
{

Panel::Panel (juce::Rectangle<int> bounds, juce::ModalComponentManager::Callback* modalCallbackIn,
              bool closeOnOutsideClickIn, bool modalIn, juce::Component* ownerIn)
    : juce::Component ("Panel"), owner (ownerIn),
      shadow (juce::DropShadow (juce::Colour (0x90000000), 4, {0, 0})), modalCallback (modalCallbackIn),
      closeOnOutsideClick (closeOnOutsideClickIn), modal (modalIn), initialBounds (bounds)
{
    shadow.setOwner (*this);
    setBounds (bounds);
    setOpaque (false);
    if (auto* o = owner.get())
    {
        setLookAndFeel (&o->getLookAndFeel());
        tookOwnersLookAndFeel = true;
        lookAndFeelChanged();
    }
}

Panel::~Panel()
{
    // The watched window may outlive the panel and must not keep a listener that is gone.
    stopWatching();
    if (tookOwnersLookAndFeel)
        setLookAndFeel (nullptr);
}

Panel* createPanel (juce::Rectangle<int> bounds, juce::ModalComponentManager::Callback* modalCallback,
                    bool closeOnOutsideClick, bool modal, juce::Component* owner)
{
    return new Panel (bounds, modalCallback, closeOnOutsideClick, modal, owner);
}

juce::Component* Panel::findParentPeer()
{
    return BasePeer::findActivePeer();
}

void Panel::stopWatching()
{
    if (auto* w = watched.get())
        w->removeComponentListener (this);
    watched = nullptr;
}

void Panel::show (juce::Rectangle<int> area)
{
    watched = findParentPeer();

    const int w = initialBounds.getWidth(), h = initialBounds.getHeight();
    // Sizes come from initialBounds, and the result is not clamped. A 300 by 300 panel for the
    // area (100, 50, 400, 400) lands at 100 + 200 - 150 = 150 and 50 + 200 - 150 = 100. With an
    // owner these are the owner's coordinates, otherwise the screen's.
    if (area.getWidth() >= 1 && area.getHeight() >= 1)
    {
        setBounds (area.getX() + area.getWidth() / 2 - w / 2, area.getY() + area.getHeight() / 2 - h / 2, w,
                   h);
    }
    else if (auto* o = owner.get())
    {
        setBounds (o->getWidth() / 2 - w / 2, o->getHeight() / 2 - h / 2, w, h);
    }
    else if (auto* peer = watched.get())
    {
        setCentrePosition (peer->getScreenBounds().getCentre());
    }
    else if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (
                 juce::Desktop::getMousePosition()))
    {
        setCentrePosition (display->userArea.getCentre());
    }

    // The constructor's setBounds() could not reach a subclass's resized(), and a move without a
    // change of size does not call it, so the layout is triggered here.
    resized();

    if (auto* o = owner.get())
    {
        setVisible (true);
        o->addAndMakeVisible (this);
        setAlwaysOnTop (true);
    }
    else
    {
        addToDesktop (0);
    }

    if (watched == nullptr)
    {
        // The first window of the program; never the panel itself.
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents() && watched == nullptr; ++i)
            if (auto* c = desktop.getComponent (i); c != this)
                watched = c;
    }
    if (auto* w = watched.get())
        w->addComponentListener (this);

    if (modal)
    {
        // The last argument makes the framework delete the panel on dismissal, which must not
        // happen to one run by runModally(). The framework also takes ownership of the callback.
        enterModalState (true, modalCallback, !runningModally);
        toFront (true);
    }
    else
    {
        toFront (true);
        setVisible (true);
    }

    // Inside a plug-in host the panel must not fall behind the host's windows.
    if (!juce::JUCEApplicationBase::isStandaloneApp())
        setAlwaysOnTop (true);
}

void Panel::showOnMessageThread()
{
    // The call takes a plain function pointer, so the lambda captures nothing and the panel
    // travels as the void argument.
    juce::MessageManager::getInstance()->callFunctionOnMessageThread (
        [] (void* panel) -> void*
        {
            static_cast<Panel*> (panel)->show();
            return nullptr;
        },
        this);
}

int Panel::runModally (juce::Rectangle<int> area)
{
    runningModally = true;
    show (area);
    // The loop's exit code is dropped; callers get getResult(), which is 0 unless result was set.
    runModalLoop();
    return getResult();
}

void Panel::close()
{
    exitModalState (0);
}

void Panel::mouseDown (const juce::MouseEvent& e)
{
    dragStart = e.getPosition();
}

void Panel::mouseDrag (const juce::MouseEvent& e)
{
    if (closing.load() != 0)
        return;

    if (auto* parent = getParentComponent())
    {
        const int w = juce::jmin (getWidth(), parent->getWidth()),
                  h = juce::jmin (getHeight(), parent->getHeight());
        // Subtracting the grab point keeps the same spot under the pointer. A 300 by 300 panel in
        // a 600 by 450 parent is held to x from 0 to 300 and y from 0 to 150.
        const auto target = e.getEventRelativeTo (parent).getPosition() - dragStart;
        setBounds (juce::jlimit (0, parent->getWidth() - w, target.x),
                   juce::jlimit (0, parent->getHeight() - h, target.y), w, h);
    }
    else
    {
        setTopLeftPosition (e.getScreenPosition() - dragStart);
    }
}

void Panel::mouseDoubleClick (const juce::MouseEvent&)
{
    if (closeOnDoubleClick)
        exitModalState (0);
}

void Panel::paint (juce::Graphics& g)
{
    ostLookAndFeel::fillPanelBackground (g, getWidth(), getHeight());
    ostLookAndFeel::drawPanelOutline (g, getWidth(), getHeight());
}

bool Panel::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey && modal)
        exitModalState (0);
    return true; // a panel keeps every key from the windows behind it
}

void Panel::broughtToFront()
{
    if (closing.load() == 0)
        resized();
}

void Panel::closeBecauseOfOutsideEvent()
{
    // Comes first so that the watched window cannot call back into a panel that is already
    // closing.
    stopWatching();
    if (runningModally)
    {
        // The caller owns the panel (often on its stack): it gets 0 back instead.
        exitModalState (0);
        return;
    }
    closing = 1;
    // No member may be touched after this, so callers make this method their last act.
    delete this;
}

void Panel::inputAttemptWhenModal()
{
    if (closeOnOutsideClick)
    {
        closeBecauseOfOutsideEvent();
        return;
    }
    // Another modal component may be stacked above, and then this panel must not jump in front of
    // it.
    if (juce::Component::getCurrentlyModalComponent() == this)
        toFront (true);
}

void Panel::componentVisibilityChanged (juce::Component& c)
{
    if (&c != watched.get())
        return;
    auto* peer = c.getPeer();
    if (!c.isShowing() || (peer != nullptr && peer->isMinimised()))
        closeBecauseOfOutsideEvent();
}

void Panel::componentBeingDeleted (juce::Component& c)
{
    // The window's weak references are still valid during this callback, so the comparison can
    // match.
    if (&c == watched.get())
        closeBecauseOfOutsideEvent();
}

} // namespace ostrel
