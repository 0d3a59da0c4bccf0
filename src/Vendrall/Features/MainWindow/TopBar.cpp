/*
 * Shows the track name over an artist and album line, with the main menu button at the left and
 * the about, help, full-screen and export buttons at the right. The bar is an empty shell until
 * initialise builds the Impl, which creates the children, binds both labels to the file's metadata
 * and then gets its first layout. Text changes reach the labels through shared values; a change of
 * artist or album also triggers a new layout, because the second line gives up its height when it
 * is empty.
 */
#include "TopBar.h"

#include "AboutButton.h"
#include "EllipsisMenuButton.h"
#include "MainMenu.h"
#include "MainWindow.h"

#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Features/HelpOverlays/HelpButton.h>
#include <ui/lookandfeel/OstLookAndFeel.h>

namespace ostrel::Vendrall::Views
{

namespace
{
constexpr float titleFontHeight = 15.0f;
constexpr float artistFontHeight = 13.0f;
constexpr float textSpacerHeight = 3.0f;
// The help button's own margin of 7 adds to this, so 22 pixels separate it from the about slot.
constexpr float gapBeforeHelp = 15.0f;
// With the margins on both sides, neighbouring buttons stand 7 + 10 + 7 = 24 pixels apart.
constexpr float gapBetweenButtons = 10.0f;

Appearance::IconButton::Style fullscreenStyle()
{
    // The second image shows while the command is ticked (full-screen mode), not on hover.
    return Appearance::IconButton::Style ("Fullscreen", Appearance::Icons::MinMax0_svg,
                                          Appearance::Icons::MinMax1_svg, false, TopBar::Impl::iconColourId,
                                          TopBar::Impl::iconColourId,
                                          juce::DropShadow (juce::Colours::transparentBlack, 1, {}));
}

/** A 27 × 27 minimum, centred across the row, 7 pixels of room left and right. */
juce::FlexItem buttonItem (juce::Component* button = nullptr)
{
    auto item = juce::FlexItem (static_cast<float> (TopBar::Impl::buttonSize),
                                static_cast<float> (TopBar::Impl::buttonSize))
                    .withAlignSelf (juce::FlexItem::AlignSelf::center)
                    .withMargin ({0.0f, static_cast<float> (TopBar::Impl::buttonMargin), 0.0f,
                                  static_cast<float> (TopBar::Impl::buttonMargin)});
    item.associatedComponent = button;
    return item;
}

void setUpLabel (juce::Label& label, const juce::Font& font, juce::Colour colour)
{
    label.setFont (font);
    label.setJustificationType (juce::Justification::centred);
    // A scale of 1 forbids squeezing the letters; a text that is too long is cut short instead.
    label.setMinimumHorizontalScale (1.0f);
    label.setColour (juce::Label::textColourId, colour);
    label.setBorderSize (juce::BorderSize<int> (0));
}

// Edges are cut, not the width: 10.6 to 37.6 becomes 10 to 37.
juce::Rectangle<int> truncated (juce::Rectangle<float> r)
{
    // The same whole-pixel bounds the flex box gives the components it places.
    return juce::Rectangle<int>::leftTopRightBottom (static_cast<int> (r.getX()), static_cast<int> (r.getY()),
                                                     static_cast<int> (r.getRight()),
                                                     static_cast<int> (r.getBottom()));
}
} // namespace

//==============================================================================
TopBar::TopBar() : ColoredBox (backgroundColourId) {}

TopBar::~TopBar()
{
    // The children leave while the bar they sit in is still a complete TopBar.
    impl = nullptr;
}

void TopBar::initialise (Application& application)
{
    // On a repeated call the new Impl is complete before the old one is destroyed, so for a moment
    // the bar holds both sets of children.
    auto fresh = std::make_unique<Impl> (*this, application);
    impl = std::move (fresh);
    // The bar may already have its final size, in which case no other layout would follow.
    resized();
}

void TopBar::resized()
{
    // The bar can be given a size before initialise has run.
    if (impl != nullptr)
        impl->layout (getLocalBounds());
}

//==============================================================================
TopBar::Impl::Impl (TopBar& barIn, Application& app)
    : bar (barIn), application (app), mainMenuButton (std::make_unique<MainMenuButton> (app)),
      fullscreenButton (fullscreenStyle()),
      helpButton (std::make_unique<Features::HelpOverlays::HelpButton> (app)),
      exportMenuButton (std::make_unique<EllipsisMenuButton> (app))
{
    // Looked up through the bar and copied into the labels at construction.
    const auto textColour = findColourFromIds (&bar, {textColourId}, juce::Colours::black);
    setUpLabel (titleLabel, juce::Font (juce::Font::getDefaultSansSerifFontName(), "Bold", titleFontHeight),
                textColour);
    setUpLabel (artistAndAlbumLabel, juce::Font (artistFontHeight), textColour);

    aboutButton = std::make_unique<AboutButton> (app);

    auto& metadata = application.getModel().file.getMetadata();
    // The label shares the property's value, so a new track name appears without a callback. That
    // is why trackName is absent from the listenTo call below.
    titleLabel.getTextValue().referTo (metadata.trackName.tree.getPropertyAsValue (
        metadata.trackName.property, metadata.trackName.getUndoManager()));
    artistAndAlbumLabel.getTextValue().referTo (metadata.createArtistAndAlbumValue());

    fullscreenButton.setCommandToTrigger (&application.getCommandManager(), toggleFullscreenCommand, true);

    // The export menu is one of the window's open overlays, so that closing them all closes it too.
    exportMenuButton->registerOpenOverlay = [&b = bar] (const OverlayPlacer::HideToken& token)
    {
        // Looked up when a menu opens, since the bar need not be inside a window yet while the
        // Impl is being built. Without a MainWindow the token is not registered.
        if (auto* window = b.findParentComponentOfClass<MainWindow>())
            window->addOverlay (token);
    };

    // This also makes the full-screen button visible, which layout checks before giving it a
    // place.
    for (juce::Component* child : std::initializer_list<juce::Component*>{
             mainMenuButton.get(), exportMenuButton.get(), &titleLabel, &artistAndAlbumLabel,
             helpButton.get(), aboutButton.get(), &fullscreenButton})
        bar.addAndMakeVisible (child);

    listenTo (metadata.artist, metadata.album);
}

TopBar::Impl::~Impl()
{
    // Comes before the buttons go, so that no artist or album change asks for a layout while they
    // are being released.
    unlistenAll();
    // The command manager must not reach a button that is going.
    fullscreenButton.setCommandToTrigger (nullptr, 0, false);
    aboutButton = nullptr;
    exportMenuButton = nullptr;
    helpButton = nullptr;
    mainMenuButton = nullptr;
}

// The spec needs no check: artist and album are the only properties listened to.
void TopBar::Impl::propertyChanged (const ModelPropertySpec&)
{
    // Either line may appear or vanish: the centre column is laid out again at once.
    bar.resized();
}

void TopBar::Impl::layout (juce::Rectangle<int> area)
{
    // Nested flex boxes are held by reference, so left, centre, aboutSlot and right must all
    // outlive performLayout.
    juce::FlexBox left;
    left.items.add (buttonItem (mainMenuButton.get()));
    left.items.add (juce::FlexItem().withFlex (1.0f));

    juce::FlexBox centre;
    centre.flexDirection = juce::FlexBox::Direction::column;
    centre.items.add (juce::FlexItem().withHeight (textSpacerHeight));
    centre.items.add (juce::FlexItem (titleLabel).withFlex (1.0f));
    const bool hasSecondLine = artistAndAlbumLabel.getTextValue().toString().isNotEmpty();
    // With 46 pixels of height the spacers leave 40: 20 for each line, or all 40 for the title
    // when the second text is empty.
    centre.items.add (juce::FlexItem (artistAndAlbumLabel).withFlex (hasSecondLine ? 1.0f : 0.0f));
    centre.items.add (juce::FlexItem().withHeight (textSpacerHeight));

    // The about button is not a flex item. This box only reserves its space, and the button is
    // placed by hand at the end.
    juce::FlexBox aboutSlot;
    aboutSlot.items.add (juce::FlexItem().withFlex (1.0f));

    juce::FlexBox right;
    // Takes up the spare width and so pushes the items after it to the right edge.
    right.items.add (juce::FlexItem().withFlex (1.0f));
    right.items.add (juce::FlexItem (aboutSlot).withWidth (static_cast<float> (aboutWidth)));
    right.items.add (juce::FlexItem().withWidth (gapBeforeHelp));
    right.items.add (buttonItem (helpButton.get()));
    right.items.add (juce::FlexItem().withWidth (gapBetweenButtons));
    // A hidden button gets neither item nor gap, which moves help and about 27 + 14 + 10 = 51
    // pixels to the right.
    if (fullscreenButton.isVisible())
    {
        right.items.add (buttonItem (&fullscreenButton));
        right.items.add (juce::FlexItem().withWidth (gapBetweenButtons));
    }
    right.items.add (buttonItem (exportMenuButton.get()));

    juce::FlexBox root;
    // Equal shares keep the title in the middle of the bar whatever the sides hold: 900 pixels
    // give three columns of 300.
    root.items.add (juce::FlexItem (left).withFlex (1.0f));
    root.items.add (juce::FlexItem (centre).withFlex (1.0f));
    root.items.add (juce::FlexItem (right).withFlex (1.0f));
    root.performLayout (area.toFloat());

    // currentBounds is filled in by performLayout, so these reads must follow it.
    mainMenuButtonArea = truncated (left.items.getReference (0).currentBounds);
    // Index 3 counts the spacer, the about slot and the gap before help. Items added ahead of help
    // shift it; the optional full-screen pair comes after and does not.
    helpButtonArea = truncated (right.items.getReference (3).currentBounds);

    juce::Rectangle<float> slot;
    if (!aboutSlot.items.isEmpty())
        slot = aboutSlot.items.getReference (0).currentBounds;
    // Aligned to the slot's right edge, and one pixel above the vertical centre: a slot 50 high at
    // y 0 would put a button 20 high at 15 - 1 = 14.
    aboutButton->setBounds (
        juce::roundToInt (slot.getRight() - static_cast<float> (aboutWidth)),
        juce::roundToInt (slot.getY() + (slot.getHeight() - static_cast<float> (aboutHeight)) * 0.5f - 1.0f),
        aboutWidth, aboutHeight);
}

} // namespace ostrel::Vendrall::Views
