/*
 * Lays out an editor beside its unit selector, paints a translucent warning, and puts a layout
 * layer over other components. The layer is shown by giving the layout root a target and hidden by
 * clearing it; no visibility flag is kept, the layout component's parent tells. A reset rebuilds
 * the content, so sections added by callers are lost with it.
 */
#include "Widgets.h"

#include <ui/components/ColoredBox.h>
#include <ui/lookandfeel/OstLookAndFeel.h>

namespace ostrel
{

TextEditorWithUnit::TextEditorWithUnit (int width) : unitButtonWidth (width)
{
    addAndMakeVisible (editor);
    addAndMakeVisible (unitSelector);
}

void TextEditorWithUnit::setUnitButtonWidth (int width)
{
    unitButtonWidth = width;
    resized();
}

void TextEditorWithUnit::resized()
{
    const int w = getWidth(), h = getHeight();
    int u = unitButtonWidth;
    if (u <= 0)
    {
        // As wide as the widest unit in the selector's own font, plus its margins.
        u = unitSelector.getMinimumWidth (h);
    }
    // The selector has priority when space is short. With w = 30 and u = 50 the editor gets 0 and
    // the selector all 30; with w = 200 the editor gets 150.
    editor.setBounds (0, 0, juce::jmax (w - u, 0), h);
    unitSelector.setBounds (w - juce::jmin (w, u), 0, juce::jmin (w, u), h);
}

SampleRateWarningPage::SampleRateWarningPage (float frequency) : minimumFrequency (frequency)
{
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
}

void SampleRateWarningPage::setVisibleWithSize (bool visible, int width, int height)
{
    setVisible (visible);
    if (visible)
        setSize (width, height);
}

juce::String SampleRateWarningPage::createText (float frequency)
{
    return "Please choose \n a sampling frequency \nabove " + juce::String (frequency, 0) + "Hz\n";
}

void SampleRateWarningPage::paint (juce::Graphics& g)
{
    // Under another look and feel there is no cover, and the text is drawn with the colour and
    // font the context already has.
    if (auto* look = dynamic_cast<ostLookAndFeel*> (&getLookAndFeel()))
    {
        g.setColour (look->findColour (ostLookAndFeel::backgroundColourId).withAlpha ((juce::uint8)217));
        g.fillAll();
        g.setColour (look->findColour (juce::Label::textColourId));
        g.setFont (juce::Font ("Roboto", "Regular", 18.0f));
    }
    constexpr int maximumLines = 4;
    g.drawFittedText (createText (minimumFrequency), getLocalBounds(), juce::Justification::centred,
                      maximumLines);
}

OverlayManager::OverlayManager() : Layout::LayoutRoot (nullptr)
{
    reset();
}

void OverlayManager::reset()
{
    auto* content = getContentRoot();
    // Clearing first leaves exactly one "Content" section however often this runs. Look the
    // section up again after a reset.
    content->removeAllSections();
    content->addSection ("Content");
    setBackgroundColour (juce::Colour (0xb2000000));
}

Layout::Section* OverlayManager::getContentSection()
{
    return getContentRoot()->findSection ("Content");
}

void OverlayManager::setBackgroundColour (juce::Colour colour)
{
    auto* content = getContentRoot();
    // Binding another component deletes the owned one before.
    if (colour.isTransparent())
        content->setComponent (nullptr, false);
    else
        content->setComponent (new ColoredBox (colour), true);
}

bool OverlayManager::isVisible()
{
    // The layout component has a parent only while it lies over a target.
    return getLayoutComponent()->getParentComponent() != nullptr;
}

void OverlayManager::showOver (juce::Component* target, bool shouldReset)
{
    if (shouldReset)
        reset();
    // A null target takes the layer away, just as hide does. Otherwise the layer gets the target's
    // current size, at (0, 0) because it is the target's child.
    setTarget (target);
    if (target != nullptr)
        getLayoutComponent()->setBounds (0, 0, target->getWidth(), target->getHeight());
}

void OverlayManager::showOverDesktopComponent (int index, bool shouldReset)
{
    auto& desktop = juce::Desktop::getInstance();
    // The index is tested before showOver, so a bad one such as -1 skips the reset as well and
    // leaves a shown layer where it is.
    if (juce::isPositiveAndBelow (index, desktop.getNumComponents()))
        showOver (desktop.getComponent (index), shouldReset);
}

void OverlayManager::hide (bool shouldReset)
{
    if (shouldReset)
        reset();
    setTarget (nullptr);
}

// Only a reference is kept: the manager has to exist for as long as the button can be clicked.
OverlayManager::HideButton::HideButton (OverlayManager& m, const juce::String& name, bool reset)
    : juce::TextButton (name), manager (m), resetOnHide (reset)
{
}

void OverlayManager::HideButton::clicked()
{
    manager.hide (resetOnHide);
}

} // namespace ostrel
