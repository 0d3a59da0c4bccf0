/*
 * Builds two overlays that cover the main window and hold the audio settings group, one for a
 * device that failed and one for a first start. Each is a thin component whose Impl owns the
 * labels, the group and one button that hides the overlay. The static show functions create an
 * overlay, place it and register its token with the application. Its resized goes on to
 * Impl::layOut, which stacks the parts in a centred column; the group takes the same path when its
 * height changes. The second overlay's logo is made by editing SVG text.
 */
#include "AudioSettingsOverlays.h"

#include "AudioSettings.h"

#include <Vendrall/Appearance/IconButton.h>
#include <Vendrall/Appearance/OverlayColourIds.h>
#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Appearance/TextButtons.h>
#include <Vendrall/Appearance/VendrallLogo.h>
#include <Vendrall/Application/Application.h>

#include <initializer_list>
#include <string>

namespace ostrel::Vendrall
{
namespace
{
// The background is looked up on each paint, the text colour once while Impl is built, so a later
// change of the text colour leaves existing labels as they are.
constexpr int backgroundColourId = Appearance::Palette::panelColourId;
constexpr int textColourId = Appearance::OverlayColours::headingColourId;
constexpr float titleFontHeight = 28.0f;
constexpr float textFontHeight = 20.0f;
constexpr float lineHeight = 35.0f;
constexpr float groupWidth = 670.0f;
constexpr float buttonWidth = 150.0f;

void styleLabel (juce::Label& label, const juce::String& text, float fontHeight, juce::Colour colour)
{
    label.setText (text, juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, colour);
    label.setFont (juce::Font (fontHeight, juce::Font::plain));
    label.setJustificationType (juce::Justification::centred);
}

// Items stretch across the full width unless they align themselves, and noWrap keeps them in a
// single column.
juce::FlexBox makeColumn()
{
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::column;
    box.flexWrap = juce::FlexBox::Wrap::noWrap;
    box.alignContent = juce::FlexBox::AlignContent::stretch;
    box.alignItems = juce::FlexBox::AlignItems::stretch;
    box.justifyContent = juce::FlexBox::JustifyContent::flexStart;
    return box;
}

juce::FlexItem space (float height)
{
    return juce::FlexItem().withHeight (height);
}

// alignSelf overrides the column's stretch, so the given width holds: 670 in an overlay 1200 wide
// leaves 265 on either side.
juce::FlexItem centred (juce::Component& component, float width, float height)
{
    return juce::FlexItem (component).withWidth (width).withHeight (height).withAlignSelf (
        juce::FlexItem::AlignSelf::center);
}

/** Over the main window's whole content; the container catches the clicks and hides on Escape. */
OverlayPlacer::HideToken placeOverMainWindow (Application& application,
                                              std::unique_ptr<juce::Component> overlay,
                                              std::function<void()> onHide)
{
    OverlayPlacer::Options options;
    options.mode = OverlayPlacer::Options::catchClicks;
    options.coordinates = [] (const juce::Component& parent) {
        return OverlayPlacer::Coordinates ({0, 0, parent.getWidth(), parent.getHeight()});
    };
    options.onHide = std::move (onHide);
    // The token is both registered and returned: the application can close the overlay with all
    // others, and the caller can hide it on its own.
    const auto token = OverlayPlacer::show (overlay, application.getMainWindow(), options);
    application.addOverlay (token);
    return token;
}

/** The group's height follows its toggle, so the column is laid out again whenever it changes. */
void relayOutWithGroup (juce::Component& overlay, Features::Preferences::AudioSettings& group)
{
    // The overlay's own bounds stay the same when the group grows, so no resize would come by
    // itself and resized is called directly. The captured reference stays valid because the group
    // is a member of that overlay's Impl.
    group.onLayoutChanged = [&overlay] { overlay.resized(); };
}

void paintOpaqueBackground (juce::Component& overlay, juce::Graphics& g)
{
    // withAlpha replaces the alpha, so a translucent panel colour is painted solid. The cast picks
    // the overload that takes 0 to 255 rather than the float one.
    g.fillAll (overlay.findColour (backgroundColourId).withAlpha (static_cast<juce::uint8> (255)));
}
} // namespace

// The text is put together on the first call and kept in a static, so the returned pointer stays
// valid until the program ends and callers must not free it.
const char* audioSetupLogoSvg()
{
    // The word mark in a blue-grey shade from top to bottom, a light bar under each letter.
    static const std::string svg = []
    {
        std::string text (Appearance::vendrallLogoSvg);
        // Changes the first match only and leaves the text alone when there is none, so each
        // pattern has to match the source SVG character for character.
        const auto replace = [&text] (const std::string& from, const std::string& to)
        {
            if (const auto at = text.find (from); at != std::string::npos)
                text.replace (at, from.size(), to);
        };
        // Drawn in the word mark's own units, scaled down to 187 × 30.
        replace (
            "width=\"300\" height=\"48\" viewBox=\"0 0 300 48\">",
            "width=\"187\" height=\"30\" viewBox=\"0 0 187 30\">\n<g transform=\"scale(0.62333 0.625)\">");
        // userSpaceOnUse ties the gradient to the drawing's units, from 4 down to 44, so all
        // letters have the same shade at the same height. The numbers are unscaled, as the group
        // opened just before scales them by 187 / 300 = 0.62333 and 30 / 48 = 0.625.
        replace ("<g fill=\"#000000\"",
                 "<defs><linearGradient id=\"shade\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"4\" "
                 "x2=\"0\" y2=\"44\"><stop offset=\"0\" stop-color=\"#8B9CC2\"/><stop offset=\"1\" "
                 "stop-color=\"#6A7999\"/></linearGradient></defs>\n<g fill=\"url(#shade)\"");
        // Also in unscaled units: the bars start at 9.5, 47.5 and so on to 275.5, and the last
        // ends at 290.5 of 300. Their lower edge is 44.8 + 3 = 47.8, just inside the 48.
        std::string bars = "<g fill=\"#BCC8DE\">";
        for (int letter = 0; letter < 8; ++letter)
            bars += "<rect x=\"" + std::to_string (9.5 + 38.0 * letter) +
                    "\" y=\"44.8\" width=\"15\" height=\"3\"/>";
        // Closes two groups, the bars' own and the scaling one opened by the first replacement;
        // the tags would not balance otherwise.
        bars += "</g>\n</g>\n</svg>";
        replace ("</svg>", bars);
        return text;
    }();
    return svg.c_str();
}

// --- ChangeAudioSettingsOverlay
// ------------------------------------------------------------------------------

class ChangeAudioSettingsOverlay::Impl
{
public:
    Impl (ChangeAudioSettingsOverlay& outerIn, Application& application, const juce::String& errorText)
        : outer (outerIn), app (application), audioSettings (application)
    {
        // Read while the overlay is still being constructed and has no parent; false leaves
        // parents out of the search.
        const auto colour = outer.findColour (textColourId, false);
        styleLabel (titleLabel, juce::translate ("errorInitializingAudioDevice").toUpperCase(),
                    titleFontHeight, colour);
        const auto problem = juce::translate ("msgAudioSetupProblem");
        styleLabel (messageLabel, errorText.isEmpty() ? problem + "." : problem + ":\n" + errorText,
                    textFontHeight, colour);
        // layOut gives the label exactly the height of its lines, so a border would take room away
        // from the text.
        messageLabel.setBorderSize ({});
        styleLabel (hintLabel, juce::translate ("msgCheckAudioSetup"), textFontHeight, colour);

        audioSettings.setLabelColour (colour);
        relayOutWithGroup (outer, audioSettings);

        closeButton.setButtonText (juce::translate ("labelClose"));
        closeButton.onClick = [this] { outer.hide(); };

        for (auto* part : std::initializer_list<juce::Component*>{&titleLabel, &messageLabel, &hintLabel,
                                                                  &audioSettings, &closeButton})
            outer.addAndMakeVisible (part);
    }

    // The first and last items share the height that is left, which centres the column. With a
    // one-line message and a group 120 high the fixed rows take 320, so an overlay 900 high leaves
    // 290 above and below. Their minimum of 10 keeps a margin when room is tight.
    void layOut()
    {
        auto column = makeColumn();
        column.items.add (juce::FlexItem().withFlex (1.0f).withMinHeight (10.0f));
        column.items.add (juce::FlexItem (titleLabel).withHeight (lineHeight));
        column.items.add (space (20.0f));
        if (messageLabel.isVisible())
        {
            // Keeping only the line breaks gives a string as long as their number: two breaks mean
            // three lines, or 3 × 20 = 60 high.
            const auto lines = messageLabel.getText().retainCharacters ("\n").length() + 1;
            column.items.add (
                juce::FlexItem (messageLabel)
                    .withHeight (static_cast<float> (lines) * messageLabel.getFont().getHeight()));
            column.items.add (space (20.0f));
        }
        column.items.add (juce::FlexItem (hintLabel).withHeight (lineHeight));
        column.items.add (
            centred (audioSettings, groupWidth, static_cast<float> (audioSettings.getContentHeight())));
        column.items.add (space (lineHeight));
        column.items.add (centred (closeButton, buttonWidth, lineHeight));
        column.items.add (juce::FlexItem().withFlex (1.0f).withMinHeight (10.0f));
        column.performLayout (outer.getLocalBounds());
    }

    ChangeAudioSettingsOverlay& outer;
    Application& app;
    juce::Label titleLabel, messageLabel, hintLabel;
    Features::Preferences::AudioSettings audioSettings;
    Appearance::OverlayButton closeButton;
};

ChangeAudioSettingsOverlay::ChangeAudioSettingsOverlay (Application& application,
                                                        const juce::String& errorText)
{
    impl = std::make_unique<Impl> (*this, application, errorText);
}

// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares it.
ChangeAudioSettingsOverlay::~ChangeAudioSettingsOverlay() = default;

void ChangeAudioSettingsOverlay::paint (juce::Graphics& g)
{
    paintOpaqueBackground (*this, g);
}

void ChangeAudioSettingsOverlay::resized()
{
    // impl stays null until Impl's constructor has returned, so a resize during construction lays
    // out nothing.
    if (impl != nullptr)
        impl->layOut();
}

OverlayPlacer::HideToken ChangeAudioSettingsOverlay::show (Application& application,
                                                           const juce::String& errorText,
                                                           std::function<void()> onHide)
{
    return placeOverMainWindow (application,
                                std::make_unique<ChangeAudioSettingsOverlay> (application, errorText),
                                std::move (onHide));
}

// This and the getters below hand out references into Impl, valid only as long as the overlay
// exists.
juce::Label& ChangeAudioSettingsOverlay::getTitleLabel() noexcept
{
    return impl->titleLabel;
}

juce::Label& ChangeAudioSettingsOverlay::getMessageLabel() noexcept
{
    return impl->messageLabel;
}

juce::Label& ChangeAudioSettingsOverlay::getHintLabel() noexcept
{
    return impl->hintLabel;
}

Features::Preferences::AudioSettings& ChangeAudioSettingsOverlay::getAudioSettings() noexcept
{
    return impl->audioSettings;
}

juce::Button& ChangeAudioSettingsOverlay::getCloseButton() noexcept
{
    return impl->closeButton;
}

// --- InitialAudioSettingsOverlay
// -----------------------------------------------------------------------------

class InitialAudioSettingsOverlay::Impl
{
public:
    Impl (InitialAudioSettingsOverlay& outerIn, Application& application)
        : outer (outerIn), app (application),
          logoButton (Appearance::IconButton::Style (
              "Logo", audioSetupLogoSvg(), nullptr, false, -1, -1,
              juce::DropShadow (juce::Colours::transparentBlack, 1, {}), juce::Justification::centred)),
          audioSettings (application)
    {
        const auto colour = outer.findColour (textColourId, false);
        styleLabel (welcomeLabel, juce::translate ("labelWelcome").toUpperCase(), titleFontHeight, colour);
        styleLabel (setupLabel, juce::translate ("labelInitialAudioSetup").toUpperCase(), titleFontHeight,
                    colour);
        styleLabel (hintLabel, juce::translate ("msgConfigureAudioSetup"), textFontHeight, colour);

        audioSettings.setLabelColour (colour);
        relayOutWithGroup (outer, audioSettings);

        nextButton.setButtonText (juce::translate ("labelNext"));
        // The button only hides the overlay; whatever comes next is up to the onHide passed to
        // show.
        nextButton.onClick = [this] { outer.hide(); };

        for (auto* part : std::initializer_list<juce::Component*>{&welcomeLabel, &logoButton, &setupLabel,
                                                                  &hintLabel, &audioSettings, &nextButton})
            outer.addAndMakeVisible (part);
    }

    // Centres the column as the other overlay does, but without a minimum margin. The rows besides
    // the group add up to 265, so at a height of 900 a group of 120 leaves 257.5 on each side and
    // one of 480 leaves 77.5.
    void layOut()
    {
        auto column = makeColumn();
        column.items.add (juce::FlexItem().withFlex (1.0f));
        column.items.add (juce::FlexItem (welcomeLabel).withHeight (lineHeight));
        column.items.add (juce::FlexItem (logoButton).withHeight (lineHeight));
        column.items.add (space (lineHeight));
        column.items.add (juce::FlexItem (setupLabel).withHeight (lineHeight));
        column.items.add (space (20.0f));
        column.items.add (juce::FlexItem (hintLabel).withHeight (lineHeight));
        column.items.add (
            centred (audioSettings, groupWidth, static_cast<float> (audioSettings.getContentHeight())));
        column.items.add (space (lineHeight));
        column.items.add (centred (nextButton, buttonWidth, lineHeight));
        column.items.add (juce::FlexItem().withFlex (1.0f));
        column.performLayout (outer.getLocalBounds());
    }

    InitialAudioSettingsOverlay& outer;
    Application& app;
    juce::Label welcomeLabel;
    Appearance::IconButton logoButton;
    juce::Label setupLabel, hintLabel;
    Features::Preferences::AudioSettings audioSettings;
    Appearance::OverlayButton nextButton;
};

InitialAudioSettingsOverlay::InitialAudioSettingsOverlay (Application& application)
{
    impl = std::make_unique<Impl> (*this, application);
}

InitialAudioSettingsOverlay::~InitialAudioSettingsOverlay() = default;

void InitialAudioSettingsOverlay::paint (juce::Graphics& g)
{
    paintOpaqueBackground (*this, g);
}

void InitialAudioSettingsOverlay::resized()
{
    if (impl != nullptr)
        impl->layOut();
}

OverlayPlacer::HideToken InitialAudioSettingsOverlay::show (Application& application,
                                                            std::function<void()> onHide)
{
    return placeOverMainWindow (application, std::make_unique<InitialAudioSettingsOverlay> (application),
                                std::move (onHide));
}

juce::Label& InitialAudioSettingsOverlay::getWelcomeLabel() noexcept
{
    return impl->welcomeLabel;
}

// Handed out as a plain component, which keeps the button's type out of the header.
juce::Component& InitialAudioSettingsOverlay::getLogo() noexcept
{
    return impl->logoButton;
}

juce::Label& InitialAudioSettingsOverlay::getSetupLabel() noexcept
{
    return impl->setupLabel;
}

juce::Label& InitialAudioSettingsOverlay::getHintLabel() noexcept
{
    return impl->hintLabel;
}

Features::Preferences::AudioSettings& InitialAudioSettingsOverlay::getAudioSettings() noexcept
{
    return impl->audioSettings;
}

juce::Button& InitialAudioSettingsOverlay::getNextButton() noexcept
{
    return impl->nextButton;
}

} // namespace ostrel::Vendrall
