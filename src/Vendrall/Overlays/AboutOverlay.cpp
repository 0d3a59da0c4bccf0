/*
 * Builds the about box and lays it out as one centred column of logo, word mark and text. The
 * constructor fills the label from createText, and resized later counts the lines of that label to
 * find its height, so the text has to be set before the layout runs. A mouse release closes the
 * overlay through its own hide token.
 */
#include "AboutOverlay.h"

#include <Vendrall/Appearance/VendrallLogo.h>
#include <ui/platform/SystemInformation.h>

#include <sqlite3.h>
#include <taglib/taglib.h>

namespace ostrel::Vendrall
{

namespace
{
// The maker's colours: the bubbles and the word mark.
const juce::Colour bubblesColour (0xffff6201);
const juce::Colour makerWordMarkColour (0xff3b5c78);

Appearance::IconButton::Style wordMarkStyle()
{
    // No colour ids: the picture keeps its own colours.
    return Appearance::IconButton::Style ("Logo", Appearance::colouredVendrallLogoSvg(), nullptr, false, -1,
                                          -1, juce::DropShadow (juce::Colours::transparentBlack, 1, {}),
                                          juce::Justification::centred);
}
} // namespace

OverlayPlacer::HideToken AboutOverlay::show (Application& application)
{
    return OverlayFrame::show<AboutOverlay> (application, {});
}

// Each line brings its own line break, the last one too, so the text splits into seven lines plus
// an empty one. The version is a parameter, which lets a caller ask for a text that stays the same
// from build to build.
juce::String AboutOverlay::createText (const juce::String& applicationVersion)
{
    const auto platform =
        juce::StringArray{juce::SystemStats::getOperatingSystemName(), getBuildArchitecture()};
    juce::String text;
    text << "Ostrel Vendrall " << applicationVersion << " (" << platform.joinIntoString (", ") << ")\n";
    text << "\n";
    text << "Third party libraries:\n";
    // getJUCEVersion already starts with the name, as in "JUCE v7.0.5", so none is written before
    // it.
    text << juce::SystemStats::getJUCEVersion() << " (https://juce.com)\n";
    // This build reports its crashes with a reporter of its own, not Breakpad.
    text << "Vendrall crash reporter (built in)\n";
    // sqlite is asked for its version at run time, while the TagLib numbers below are macros fixed
    // when this file is compiled.
    text << "sqlite " << sqlite3_libversion() << " (https://www.sqlite.org)\n";
    text << "TagLib "
         << juce::StringArray{juce::String (TAGLIB_MAJOR_VERSION), juce::String (TAGLIB_MINOR_VERSION),
                              juce::String (TAGLIB_PATCH_VERSION)}
                .joinIntoString (".")
         << " under MPL (https://taglib.org)\n";
    return text;
}

AboutOverlay::AboutOverlay (Application& app)
    : OverlayFrame (app), logo (juce::FillType (bubblesColour), juce::FillType (makerWordMarkColour)),
      wordMark (wordMarkStyle())
{
    setBackdropColour (findBackdropColour (backdropAlpha));

    styleLabel (textLabel, fontHeight, juce::Justification::centredTop);
    // Clicks on the text go to the overlay, which closes.
    textLabel.setInterceptsMouseClicks (false, false);
    // Its height is its lines' exactly.
    textLabel.setBorderSize (juce::BorderSize<int> (0));
    textLabel.setText (createText (application.getApplicationVersion()), juce::dontSendNotification);

    addAndMakeAllVisible (*this, {&logo, &wordMark, &textLabel});
}

AboutOverlay::~AboutOverlay() = default;

void AboutOverlay::mouseUp (const juce::MouseEvent&)
{
    hideThrough (getHideToken(), false, false);
}

void AboutOverlay::resized()
{
    // The logo keeps its drawing's proportions.
    float logoHeight = 0.0f;
    // Without a drawing, or with one of no width, the height stays 0 and the division is never
    // reached. A drawing of 400 x 100 would give 192 * 100 / 400 = 48.
    if (auto* drawing = logo.getDrawable())
        if (const auto bounds = drawing->getDrawableBounds(); bounds.getWidth() > 0.0f)
            logoHeight = logoWidth * bounds.getHeight() / bounds.getWidth();

    // One line per line break, and the empty line after the last one.
    const auto lines = juce::StringArray::fromLines (textLabel.getText()).size();

    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    // This spacer and the one at the end grow equally, so they share the spare height and keep the
    // block in the middle.
    column.items.add (juce::FlexItem().withFlex (1.0f));
    column.items.add (juce::FlexItem (logo)
                          .withWidth (logoWidth)
                          .withHeight (logoHeight)
                          .withAlignSelf (juce::FlexItem::AlignSelf::center));
    // No width is given here or for the label, so the column stretches both to the full width; the
    // logo opts out with its own alignment.
    column.items.add (juce::FlexItem (wordMark).withHeight (wordMarkHeight));
    column.items.add (juce::FlexItem().withHeight (gapAboveText));
    // The createText text has 8 lines, so the label is 8 * 18 = 144 high. This fits only while the
    // label has no border and its font height is the same constant.
    column.items.add (juce::FlexItem (textLabel).withHeight (static_cast<float> (lines) * fontHeight));
    column.items.add (juce::FlexItem().withFlex (1.0f));
    column.performLayout (getLocalBounds().toFloat());
}

} // namespace ostrel::Vendrall
