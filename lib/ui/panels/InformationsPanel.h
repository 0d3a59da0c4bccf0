#pragma once

#include "Panel.h"

#include <ui/lookandfeel/UnityBackgroundComponent.h>

#include <functional>

namespace ostrel
{

/**
    The toolkit's "about" page for a product: its name, the maker's notice and logo, the product
    information, and buttons to open the user guide, visit the maker's site, copy the system
    information and close. Runs modally and closes on an outside or double click.
*/
class InformationsPanel : public Panel, public juce::Button::Listener
{
public:
    struct Options
    {
        juce::String productName;
        juce::String productVersion;
        juce::Component* owner = nullptr;
        juce::ModalComponentManager::Callback* modalCallback = nullptr;
        std::function<void (InformationsPanel*)> onCreated;
        std::function<void()> beforeCopySystemInformation;
    };

    explicit InformationsPanel (Options options);
    ~InformationsPanel() override;

    /** A new panel on the heap, handed to onCreated, then shown at the area (empty: centred). */
    static InformationsPanel* show (const Options& options, juce::Rectangle<int> area = {});

    /** Where the maker's products are presented, when the look-and-feel names no web site. */
    static const char* const productPageAddress;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    juce::TextButton& getUserGuideButton() noexcept { return userGuideButton; }
    juce::TextButton& getWebsiteButton() noexcept { return websiteButton; }
    juce::TextButton& getCopyButton() noexcept { return copyButton; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    UnityBackgroundComponent& getBackground() noexcept { return background; }

private:
    ostLookAndFeel::ProductLinks productLinks();
    bool copySystemInformation();

    juce::TextButton userGuideButton{"Open user guide"}, websiteButton{"Visit Ostrel online"},
        copyButton{"Copy system info to clipboard"}, closeButton{"Close"};
    Options options;
    UnityBackgroundComponent background;
};

} // namespace ostrel
