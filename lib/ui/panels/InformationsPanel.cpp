/*
 * Builds the modal about page, with a title page behind four stacked buttons, and answers their
 * clicks. The static show() creates the panel on the heap and Panel::show() makes it modal, after
 * which the framework deletes it once exitModalState() has ended that state. Link targets are read
 * from the look-and-feel at each click. The web site and guide buttons close the panel only when
 * something was opened, while copying leaves it open.
 */
#include "InformationsPanel.h"

#include <ui/platform/BasePeer.h>
#include <ui/platform/OpenExternally.h>
#include <ui/platform/SystemInformation.h>

namespace ostrel
{

const char* const InformationsPanel::productPageAddress = "https://www.ostrel.com/products";

// The base reads optionsIn before it is moved from. The background then reads the moved-to options
// member, which works only while options is declared before background in the class.
InformationsPanel::InformationsPanel (Options optionsIn)
    : Panel ({0, 0, 300, 300}, optionsIn.modalCallback, true, true, optionsIn.owner),
      options (std::move (optionsIn)),
      background (ostLookAndFeel::createTitleLayout ("About", options.productName))
{
    for (auto* b : {&userGuideButton, &websiteButton, &copyButton, &closeButton})
    {
        b->setColour (juce::TextButton::textColourOffId, juce::Colour (0xffcdcdcd));
        b->addListener (this);
        addAndMakeVisible (b);
    }
    // The page is drawn by the panel; the component only carries its texts.
    background.setInterceptsMouseClicks (false, false);
    // Added last, the page would cover the buttons, so it goes to the back. Clicks pass through it
    // to the panel, which handles dragging and double clicks.
    addAndMakeVisible (background);
    background.toBack();
    setCloseOnDoubleClick (true);
}

InformationsPanel::~InformationsPanel()
{
    for (auto* b : {&userGuideButton, &websiteButton, &copyButton, &closeButton})
        b->removeListener (this);
}

InformationsPanel* InformationsPanel::show (const Options& options, juce::Rectangle<int> area)
{
    auto* panel = new InformationsPanel (options);
    // Runs before the panel is placed or modal, so the callback can still adjust it. The pointer
    // returned below is valid only until the panel is dismissed.
    if (options.onCreated)
        options.onCreated (panel);
    panel->Panel::show (area);
    return panel;
}

void InformationsPanel::paint (juce::Graphics& g)
{
    Panel::paint (g);
    if (auto* look = dynamic_cast<ostLookAndFeel*> (&getLookAndFeel()))
        look->drawUnityBackground (g, background, true);
}

void InformationsPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    background.setBounds (0, 0, w, h);

    constexpr int buttonHeight = 21, firstRow = 110, reserved = 200;
    // A height of 300 leaves 290 - 200 = 90, so three rows get 22 and the last takes the remaining
    // 24. Heights of 210 or less leave 0, never a negative amount.
    const int free = juce::jmax (juce::jmax (h - 10, 0) - reserved, 0);
    const int rowHeight = (int)((float)free * 0.25f);
    int y = firstRow, remaining = free;
    juce::TextButton* order[]{&userGuideButton, &websiteButton, &copyButton, &closeButton};
    for (int i = 0; i < 4; ++i)
    {
        const int row = i < 3 ? juce::jmin (remaining, rowHeight) : remaining;
        order[i]->setBounds (30, y + (row - buttonHeight) / 2, juce::jmax (w - 60, 0), buttonHeight);
        y += row;
        remaining -= row;
    }
}

ostLookAndFeel::ProductLinks InformationsPanel::productLinks()
{
    if (auto* look = getOstLookAndFeel (this))
        return look->getProductLinks();
    return {};
}

bool InformationsPanel::copySystemInformation()
{
    // An active peer takes precedence: beforeCopySystemInformation is then not called, even if
    // set. With neither, nothing is copied.
    if (auto* peer = BasePeer::findActivePeer())
    {
        peer->onCopySystemInformation();
        return copySystemInformationToClipboard (options.productName, options.productVersion);
    }
    if (options.beforeCopySystemInformation)
    {
        options.beforeCopySystemInformation();
        return copySystemInformationToClipboard (options.productName, options.productVersion);
    }
    return false;
}

void InformationsPanel::buttonClicked (juce::Button* button)
{
    const auto links = productLinks();

    if (button == &websiteButton)
    {
        if (openExternally (links.webSite.isNotEmpty() ? links.webSite : juce::String (productPageAddress)))
            exitModalState (0);
    }
    else if (button == &userGuideButton)
    {
        // The absolute-path test comes before juce::File is built, because that constructor
        // asserts on relative paths. Failing any of these conditions leads to the dialog below.
        if (links.userGuidePath.isNotEmpty() && juce::File::isAbsolutePath (links.userGuidePath) &&
            juce::File (links.userGuidePath).exists() && openExternally (links.userGuidePath))
        {
            exitModalState (0);
            return;
        }

        Dialog dialog ("Open user manual",
                       "Could not open user manual.\nPlease download the manual from our website\n" +
                           juce::String (productPageAddress) + ".",
                       ostLookAndFeel::errorIcon, options.owner);
        dialog.addButton ("Open website", 1);
        dialog.addButton ("Cancel", 0);
        // The modal loop dispatches messages, so this panel may be deleted while the dialog is up.
        // Past that point members need the null check; links is a local copy.
        juce::Component::SafePointer<InformationsPanel> self (this);
        const int choice = dialog.runModally();
        if (self == nullptr)
            return;
        if (choice == 1 && openExternally (links.manualDownload))
            exitModalState (0);
    }
    else if (button == &copyButton)
    {
        const bool copied = copySystemInformation();
        Dialog::showMessage ("Copy system information",
                             copied ? "System information was copied to clipboard."
                                    : "System information could not be copied to clipboard.",
                             copied ? ostLookAndFeel::informationIcon : ostLookAndFeel::errorIcon,
                             options.owner);
    }
    else if (button == &closeButton)
    {
        exitModalState (0);
    }
}

} // namespace ostrel
