/*
 * Builds the page for choosing a plug-in: logo, title, the plug-in settings, and OK and Cancel in
 * a centred column. A choice in the settings enables OK, which applies it; Cancel applies nothing.
 * Both buttons then report through the same onClose callback, posted to the message loop, and
 * leave it to the owner to take the page away.
 */
#include "SelectPluginOverlay.h"

#include <Vendrall/Appearance/IconButton.h>
#include <Vendrall/Appearance/OverlayColourIds.h>
#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Appearance/TextButtons.h>
#include <Vendrall/Features/Preferences/AudioSettingsOverlays.h>
#include <Vendrall/Features/Preferences/PluginSettings.h>

#include <initializer_list>

namespace ostrel::Vendrall
{
namespace
{
constexpr int backgroundColourId = Appearance::Palette::panelColourId;
constexpr int titleColourId = Appearance::OverlayColours::headingColourId;
constexpr float titleFontHeight = 28.0f;
constexpr float lineHeight = 35.0f;
constexpr float spaceBelowTitle = 20.0f;
constexpr float groupWidth = 670.0f;
constexpr float buttonWidth = 80.0f;
constexpr float buttonGap = 30.0f;
// The sum of the items in the button row, 80 + 30 + 80 = 190. The row is centred by this width
// while its items start at the left, so a larger value would push the buttons off centre.
constexpr float buttonLineWidth = 2 * buttonWidth + buttonGap;

// The item only points to the box, which must therefore live until performLayout has run. Aligning
// it on its own overrides the column's stretching, which would ignore the width.
juce::FlexItem centred (juce::FlexBox& box, float width, float height)
{
    return juce::FlexItem (box).withWidth (width).withHeight (height).withAlignSelf (
        juce::FlexItem::AlignSelf::center);
}
} // namespace

class SelectPluginOverlay::Impl
{
public:
    Impl (SelectPluginOverlay& ownerIn, Application& app, std::function<void()> onClose)
        : owner (ownerIn), application (app),
          // The logo as the first-start audio page shows it.
          logoButton (Appearance::IconButton::Style (
              "Logo", audioSetupLogoSvg(), nullptr, false, -1, -1,
              juce::DropShadow (juce::Colours::transparentBlack, 1, {}), juce::Justification::centred)),
          pluginSettings (app, false, [this] { okButton.setEnabled (true); })
    {
        titleLabel.setText (juce::translate ("labelSelectPluginLabel").toUpperCase(),
                            juce::dontSendNotification);
        // Looked up once, so the title keeps the colour of the scheme in force when the page was
        // made, while paint looks up the background each time.
        titleLabel.setColour (juce::Label::textColourId, owner.findColour (titleColourId, false));
        titleLabel.setFont (juce::Font (titleFontHeight));
        titleLabel.setJustificationType (juce::Justification::centred);

        // Stays off until the callback given to pluginSettings runs. That callback reaches
        // okButton, which is constructed after pluginSettings, so it must not be called from the
        // constructor there.
        okButton.setEnabled (false);
        okButton.setButtonText (juce::translate ("labelOk"));
        cancelButton.setButtonText (juce::translate ("labelCancel"));

        // The close runs on a later turn of the loop, after the choice has been stored and acted on; by
        // then the owner may have deleted the page.
        auto postClose = [safeOwner = juce::Component::SafePointer<juce::Component> (&owner), onClose]
        {
            // The message carries its own copies and nothing of Impl, so onClose may delete the
            // page while it runs. After two quick clicks the second message finds safeOwner null,
            // if the first has deleted the page, and does nothing.
            juce::MessageManager::callAsync (
                [safeOwner, onClose]
                {
                    if (safeOwner != nullptr && onClose)
                        onClose();
                });
        };
        okButton.onClick = [this, postClose]
        {
            postClose();
            // Comes last so that nothing here touches the page afterwards, should the change
            // delete it. The close posted before it is only queued and still runs later.
            pluginSettings.applySelectedPlugin();
        };
        cancelButton.onClick = postClose;

        for (auto* part : std::initializer_list<juce::Component*>{&logoButton, &titleLabel, &pluginSettings,
                                                                  &okButton, &cancelButton})
            owner.addAndMakeVisible (part);
    }

    // The two flexible spacers share the height left over, which centres the column. The fixed
    // parts take 160 plus the settings' height: with settings of 100 on a page 400 high, 140 is
    // left, so the logo starts at 70, the title at 105, the settings at 160 and the buttons at
    // 295.
    void layOut()
    {
        juce::FlexBox buttons;
        buttons.flexDirection = juce::FlexBox::Direction::row;
        buttons.alignItems = juce::FlexBox::AlignItems::center;
        buttons.items.add (juce::FlexItem (okButton).withWidth (buttonWidth).withHeight (lineHeight));
        buttons.items.add (juce::FlexItem().withWidth (buttonGap));
        buttons.items.add (juce::FlexItem (cancelButton).withWidth (buttonWidth).withHeight (lineHeight));

        juce::FlexBox column;
        column.flexDirection = juce::FlexBox::Direction::column;
        column.flexWrap = juce::FlexBox::Wrap::noWrap;
        column.alignItems = juce::FlexBox::AlignItems::stretch;
        column.justifyContent = juce::FlexBox::JustifyContent::flexStart;
        column.items.add (juce::FlexItem().withFlex (1.0f));
        column.items.add (juce::FlexItem (logoButton).withHeight (lineHeight));
        column.items.add (juce::FlexItem (titleLabel).withHeight (lineHeight));
        column.items.add (juce::FlexItem().withHeight (spaceBelowTitle));
        column.items.add (juce::FlexItem (pluginSettings)
                              .withWidth (groupWidth)
                              .withHeight (static_cast<float> (pluginSettings.getContentHeight()))
                              .withAlignSelf (juce::FlexItem::AlignSelf::center));
        column.items.add (juce::FlexItem().withHeight (lineHeight));
        column.items.add (centred (buttons, buttonLineWidth, lineHeight));
        column.items.add (juce::FlexItem().withFlex (1.0f));
        column.performLayout (owner.getLocalBounds());
    }

    juce::Component& owner;
    Application& application;
    Appearance::IconButton logoButton;
    juce::Label titleLabel;
    Features::Preferences::PluginSettings pluginSettings;
    Appearance::OverlayButton okButton;
    Appearance::OverlayButton cancelButton;
};

SelectPluginOverlay::SelectPluginOverlay (Application& application, std::function<void()> onClose)
{
    impl = std::make_unique<Impl> (*this, application, std::move (onClose));
}

// Defined here, where Impl is complete. The parts go with Impl, before the Component base, so they
// leave a parent that still exists.
SelectPluginOverlay::~SelectPluginOverlay() = default;

void SelectPluginOverlay::paint (juce::Graphics& g)
{
    // Full alpha keeps the page opaque even if the scheme's colour is translucent.
    g.fillAll (findColour (backgroundColourId).withAlpha (static_cast<juce::uint8> (255)));
}

void SelectPluginOverlay::resized()
{
    // Still null while the constructor of Impl runs, since it is assigned only afterwards.
    if (impl != nullptr)
        impl->layOut();
}

// This reference and those from the getters below point into impl and end with the page.
juce::Component& SelectPluginOverlay::getLogo() noexcept
{
    return impl->logoButton;
}

juce::Label& SelectPluginOverlay::getTitleLabel() noexcept
{
    return impl->titleLabel;
}

Features::Preferences::PluginSettings& SelectPluginOverlay::getPluginSettings() noexcept
{
    return impl->pluginSettings;
}

juce::Button& SelectPluginOverlay::getOkButton() noexcept
{
    return impl->okButton;
}

juce::Button& SelectPluginOverlay::getCancelButton() noexcept
{
    return impl->cancelButton;
}

} // namespace ostrel::Vendrall
