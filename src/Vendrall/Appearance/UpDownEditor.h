#pragma once

#include "ButtonColourIds.h"
#include <Vendrall/Appearance/IconButton.h>
#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Appearance/UpDownEditorMouseInteraction.h>
#include <ui/components/ColoredBox.h>

namespace ostrel::Vendrall
{

/**
    A value display with an up and a down arrow. Each arrow covers one half of the editor over its whole
    width and shows its chevron at the right edge; the label takes the width left of the chevrons, drawn
    under the arrows. Clicking an arrow steps once, holding it repeats (after 300 ms, then every 100 ms and
    faster, never below 20 ms), and dragging or turning the wheel over the arrows steps as the mouse
    interaction says. The owner sets the arrows' click callbacks; the editor does not know its value.

    Label is the display's type: a juce::Label kind in the sidebar, a baseline-aligned label in the
    bottom bar.
*/
template <typename Label> class UpDownEditor : public ColoredBox
{
public:
    /** Where the held arrow repeats: first after, then every, and never faster than (ms). */
    static constexpr int repeatInitialDelayMs = 300;
    static constexpr int repeatIntervalMs = 100;
    static constexpr int repeatMinimumIntervalMs = 20;
    /** Space between an arrow's edge and its chevron. */
    static constexpr int arrowEdgeIndent = 8;
    /** The strip of the chevrons, as a share of the editor's height. */
    static constexpr float arrowStripShare = 0.6f;

    /** With invertHorizontal, dragging to the right steps up (the tempo's sense); else to the left. */
    explicit UpDownEditor (bool invertHorizontal = false)
        : mouseInteraction (upButton, downButton, invertHorizontal)
    {
        addAndMakeVisible (label);
        for (auto* button : {&upButton, &downButton})
        {
            addAndMakeVisible (*button);
            button->setEdgeIndent (arrowEdgeIndent);
            button->addMouseListener (&mouseInteraction, true);
            button->setRepeatSpeed (repeatInitialDelayMs, repeatIntervalMs, repeatMinimumIntervalMs);
        }
    }

    ~UpDownEditor() override
    {
        for (auto* button : {&upButton, &downButton})
            button->removeMouseListener (&mouseInteraction);
    }

    void resized() override
    {
        const auto bounds = getLocalBounds().toFloat();

        juce::FlexBox column;
        column.flexDirection = juce::FlexBox::Direction::column;
        column.items.add (juce::FlexItem (upButton).withFlex (1.0f));
        column.items.add (juce::FlexItem (downButton).withFlex (1.0f));
        column.performLayout (bounds);

        juce::FlexBox row;
        row.flexDirection = juce::FlexBox::Direction::row;
        row.items.add (juce::FlexItem (label).withFlex (1.0f));
        row.items.add (juce::FlexItem().withWidth (arrowStripShare * (float)getHeight()));
        row.performLayout (bounds);
    }

    Label& getLabel() noexcept { return label; }
    Appearance::IconButton& getUpButton() noexcept { return upButton; }
    Appearance::IconButton& getDownButton() noexcept { return downButton; }

protected:
    // Destroyed in reverse: the buttons (after they stop telling the interaction), then the label.
    Label label;
    Appearance::IconButton upButton{arrowStyle ("Up", Appearance::Icons::ChevXSup0_svg)};
    Appearance::IconButton downButton{arrowStyle ("Down", Appearance::Icons::ChevXSdown0_svg)};
    UpDownEditorMouseInteraction mouseInteraction;

private:
    static Appearance::IconButton::Style arrowStyle (const char* name, const char* icon)
    {
        constexpr int chevronColourId = Appearance::ButtonColours::hoverIconColourId;
        return {name,
                icon,
                nullptr,
                false,
                chevronColourId,
                -1,
                juce::DropShadow (juce::Colours::transparentBlack, 0, {}),
                juce::Justification::centredRight};
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpDownEditor)
};

} // namespace ostrel::Vendrall
