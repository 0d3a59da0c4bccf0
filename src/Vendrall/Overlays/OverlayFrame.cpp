/*
 * Carries an overlay from its placement over the main window to its end. place hands it to a
 * container, restores the order of those that stay on top and registers the token; from then on
 * every way of closing goes through hideThrough and that token. Each overlay listens to the
 * application from construction to destruction and pulls the keyboard focus to itself when it
 * comes on screen.
 */
#include "OverlayFrame.h"

#include <utility>
#include <vector>

namespace ostrel::Vendrall
{

namespace
{
constexpr int escapeKeyCode = 27;

bool hasModifier (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();
    return modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown();
}
} // namespace

OverlayPlacer::Options OverlayFrame::makePlacerOptions (std::function<void()> onHide)
{
    OverlayPlacer::Options options;
    options.mode = OverlayPlacer::Options::passThrough;
    // The area is a function of the parent and not a fixed rectangle, so it can be worked out
    // again after a resize: a parent of 1200 by 700 gives 0, 0, 1200, 700.
    options.coordinates = [] (const juce::Component& parent)
    {
        return OverlayPlacer::Coordinates ({0, 0, parent.getWidth(), parent.getHeight()},
                                           OverlayPlacer::Coordinates::parent);
    };
    options.onHide = std::move (onHide);
    return options;
}

void OverlayFrame::hideThrough (OverlayPlacer::HideToken token, bool deleteAsynchronously, bool immediately)
{
    // The token is a copy: hiding may delete the overlay that held the original.
    if (auto* container = token.getContainer())
        container->hide (deleteAsynchronously, immediately);
}

OverlayPlacer::HideToken OverlayFrame::place (Application& application,
                                              std::unique_ptr<juce::Component>& overlay,
                                              const ShowRules& rules)
{
    const auto token =
        OverlayPlacer::show (overlay, application.getMainWindow(), makePlacerOptions (rules.onHide));
    // Without a content component to show it over the overlay is still ours, and goes with the pointer.
    overlay = nullptr;

    // An overlay that stays on top comes back over this one, in the order they were shown.
    if (auto* container = token.getContainer(); container != nullptr && rules.underMessages)
        if (auto* parent = container->getParentComponent())
        {
            // The overlays are collected first because toFront reorders the very child list the
            // loop walks through.
            std::vector<std::pair<juce::Component*, OverlayFrame*>> raised;
            for (auto* sibling : parent->getChildren())
                if (auto* other = dynamic_cast<OverlayPlacer::Container*> (sibling);
                    other != nullptr && other != container)
                    if (auto* shown = dynamic_cast<OverlayFrame*> (other->getOverlay());
                        shown != nullptr && shown->staysOnTop())
                        raised.emplace_back (sibling, shown);
            // Raising them in child order keeps their order: from A, B, new the first step gives
            // B, new, A and the second new, A, B.
            for (auto& [sibling, other] : raised)
                sibling->toFront (false);
            // The new overlay took the focus when it was added, so the topmost raised one takes it
            // back. Only a component that is showing can grab it.
            if (!raised.empty() && raised.back().second->isShowing())
                raised.back().second->grabKeyboardFocus();
        }
    if (rules.registerWithMainWindow)
        application.addOverlay (token);
    return token;
}

OverlayFrame::OverlayFrame (Application& app)
    : ColoredBox (ColoredBox::backgroundColourId), application (app), listenedTo (&app)
{
    setWantsKeyboardFocus (true);
    application.addListener (this);
}

OverlayFrame::~OverlayFrame()
{
    // The plain reference may point to a destroyed application by now; the weak one is null in
    // that case.
    if (auto* app = listenedTo.get())
        app->removeListener (this);
}

void OverlayFrame::parentHierarchyChanged()
{
    // This is also called on removal from the parent, when there is no focus to take.
    if (isShowing())
        grabKeyboardFocus();
}

bool OverlayFrame::keyPressed (const juce::KeyPress& key)
{
    // Tested before Escape, so that Shift+Escape goes on to the components below and does not
    // close the overlay.
    if (hasModifier (key))
        return false;

    if (key.getKeyCode() == escapeKeyCode)
    {
        escapePressed();
        return true;
    }
    return plainKeyPressed (key);
}

void OverlayFrame::applicationQuitting()
{
    hideThrough (getHideToken(), false, false);
}

void OverlayFrame::escapePressed()
{
    hideThrough (getHideToken(), false, false);
}

bool OverlayFrame::plainKeyPressed (const juce::KeyPress&)
{
    return false;
}

juce::Colour OverlayFrame::findBackdropColour (juce::uint8 alpha) const
{
    return findColour (OverlayColourIds::backdropBase).withAlpha (alpha);
}

void OverlayFrame::setBackdropColour (juce::Colour colour)
{
    setColour (ColoredBox::backgroundColourId, colour);
}

void OverlayFrame::styleLabel (juce::Label& label, float fontHeight, juce::Justification justification) const
{
    label.setColour (juce::Label::textColourId, findColour (OverlayColourIds::labelText));
    label.setFont (juce::Font (fontHeight));
    label.setJustificationType (justification);
}

} // namespace ostrel::Vendrall
