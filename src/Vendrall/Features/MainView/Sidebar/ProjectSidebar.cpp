/*
 * Fills a sidebar with a cover picture, title and artist labels, one of two pages and a toggle
 * button that picks the page. The button is bound to the view state, so a click writes the model
 * and the change returns through propertyChanged, which swaps pages, reloads the cover or asks the
 * overlay container to hide. Covers are decoded on the thread pool and handed back to the message
 * thread, where a request number and a weak reference decide whether the result is still wanted.
 * Static helpers compute the overlay's place and update the view state after hiding.
 */
#include "ProjectSidebar.h"
#include <Vendrall/Appearance/MainViewColourIds.h>
#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Library/CoverPicture.h>
#include "ProjectSidebarPage.h"
#include "SidebarLayout.h"

#include <Vendrall/Appearance/TextButtons.h>

#include <Vendrall/Application/Application.h>
#include <Vendrall/Controllers/ViewStateController.h>
#include <Vendrall/Features/MainView/ModelPropertyHelpers.h>
#include <Vendrall/Overlays/TooltipIds.h>
#include <Vendrall/Model/Model.h>

#include <VendrallImages.h>

#include <cstdlib>

namespace ostrel::Vendrall::Features::MainView
{

EditKeyAndTimeButton::EditKeyAndTimeButton() : juce::Button (juce::String()) {}

// The toggle state wins over the mouse: a button that is on gets the inward shadow and active text
// colour and no hover outline. Both state arguments are ignored, as the hover is asked for
// directly.
void EditKeyAndTimeButton::paintButton (juce::Graphics& g, bool, bool)
{
    const bool on = getToggleState();
    if (on)
    {
        Appearance::paintInwardShadowFill (*this, g);
    }
    else if (isMouseOver (false))
    {
        // The alpha is out of 255, so 26 gives roughly a tenth of full white.
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8)26));
        g.drawRect (getLocalBounds(), 1);
    }
    Appearance::paintButtonText (*this, g, juce::Font (fontHeight),
                                 on ? Appearance::Palette::activeColourId
                                    : Appearance::Palette::keyAndTimeButtonTextColourId,
                                 juce::Justification::centred);
}

namespace
{
constexpr int applicationBackgroundColourId = Appearance::Palette::panelColourId;
constexpr int metadataTextColourId = Appearance::MainViewColours::metadataTextColourId;
constexpr float metadataFontHeight = 15.0f;
constexpr int lineHeight = 14;
constexpr int separatorHeight = 3;
constexpr int buttonRowShadeWidth = 15;
constexpr int rightEdgeShadeWidth = 6;

using SidebarLayout::rounded;
using SidebarLayout::separatorMargin;
using SidebarLayout::shadeColour;
using SidebarLayout::spacer;
} // namespace

// The order matters: bindings and child components come first, then the current page and cover are
// applied by hand, and listening starts last, so no callback meets a half-built object.
ProjectSidebar::Impl::Impl (ProjectSidebar& ownerToUse, Application& app)
    : owner (ownerToUse), application (app),
      buttonRowShade (juce::Colours::transparentBlack, shadeColour, ColourGradientBox::horizontal,
                      ColourGradientBox::quadratic),
      rightEdgeShade (juce::Colours::transparentBlack, shadeColour, ColourGradientBox::horizontal,
                      ColourGradientBox::quadratic),
      page (app), editPage (app)
{
    auto& metadata = application.getModel().file.getMetadata();
    auto& viewState = application.getModel().file.getViewState();

    cover.setImagePlacement (juce::RectanglePlacement::centred);
    title.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), "Bold", metadataFontHeight));
    artist.setFont (juce::Font (metadataFontHeight));
    for (auto* label : {&title, &artist})
    {
        label->setColour (juce::Label::textColourId, owner.findColour (metadataTextColourId));
        label->setJustificationType (juce::Justification::centred);
        // A scale of 1 forbids squeezing the glyphs, so a long title is cut short instead of being
        // narrowed.
        label->setMinimumHorizontalScale (1.0f);
    }

    editButton.setButtonText ("Edit Key & Time");
    editButton.setClickingTogglesState (true);
    // Button and property share one value from here on. A click changes the property, and the
    // pages follow through propertyChanged; setting the property elsewhere moves the button too.
    editButton.getToggleStateValue().referTo (valueOf (viewState.isProjectSidebarEditPageShowing));
    buttonBackground.setColour (ColoredBox::backgroundColourId,
                                owner.findColour (applicationBackgroundColourId));
    title.getTextValue().referTo (valueOf (metadata.trackName));
    artist.getTextValue().referTo (metadata.createArtistAndAlbumValue());

    // The region lies over other components only to carry a tooltip id, so clicks must pass
    // through it.
    metadataTooltipRegion.setInterceptsMouseClicks (false, false);
    HelpOverlays::setTooltipId (metadataTooltipRegion, "tooltipMetadata",
                                HelpOverlays::TooltipMode::detailed);
    editTooltipRegion.setInterceptsMouseClicks (false, false);
    HelpOverlays::setTooltipId (editTooltipRegion, "tooltipEditKeyAndTime",
                                HelpOverlays::TooltipMode::detailed);

    // The order of the list is the stacking order, back to front: the row's shade covers its
    // background but stays behind the button.
    addAndMakeAllVisible (owner, {&cover, &title, &artist, &separator, &buttonBackground, &buttonRowShade,
                                  &editButton, &rightEdgeShade, &metadataTooltipRegion, &editTooltipRegion});
    // Both pages are added hidden; updatePageVisibility then shows exactly one.
    owner.addChildComponent (page);
    owner.addChildComponent (editPage);

    updatePageVisibility();
    updateCoverImage();

    listenTo (viewState.isProjectSidebarShowing, viewState.isProjectSidebarEditPageShowing,
              metadata.coverArt);
    application.addListener (this);
}

ProjectSidebar::Impl::~Impl()
{
    application.removeListener (this);
    unlistenAll();
}

// Stacks the parts in a column and gives the page what is left. In a sidebar 700 high with 10 px
// spacers, the cover ends at 238, the title starts at 248, the separator at 286 and the page at
// 289; the button row starts at 636, which leaves the page 347.
void ProjectSidebar::Impl::resized()
{
    const bool noArtist = artist.getText().isEmpty();
    // Only the visible page is laid out; the hidden one keeps its old bounds until a swap calls
    // this method again.
    juce::Component& shownPage =
        page.isVisible() ? static_cast<juce::Component&> (page) : static_cast<juce::Component&> (editPage);

    juce::FlexBox column (juce::FlexBox::Direction::column, juce::FlexBox::Wrap::noWrap,
                          juce::FlexBox::AlignContent::stretch, juce::FlexBox::AlignItems::stretch,
                          juce::FlexBox::JustifyContent::flexStart);
    column.items.add (juce::FlexItem (cover).withHeight ((float)coverHeight));
    column.items.add (spacer());
    // Without an artist line the title gets its height as a second line.
    column.items.add (juce::FlexItem (title).withHeight ((float)(noArtist ? 2 * lineHeight : lineHeight)));
    // Title and artist together take 28 px in either case, so nothing below them moves when the
    // artist is empty.
    column.items.add (juce::FlexItem (artist).withHeight (noArtist ? 0.0f : (float)lineHeight));
    column.items.add (spacer());
    column.items.add (juce::FlexItem (separator)
                          .withHeight ((float)separatorHeight)
                          .withMargin (juce::FlexItem::Margin (0.0f, (float)separatorMargin, 0.0f,
                                                               (float)separatorMargin)));
    column.items.add (juce::FlexItem (shownPage).withFlex (1.0f));
    column.items.add (juce::FlexItem (buttonBackground).withHeight ((float)buttonRowHeight));
    column.performLayout (owner.getLocalBounds());

    juce::FlexBox row;
    row.items.add (juce::FlexItem (editButton)
                       .withFlex (1.0f)
                       .withMargin (juce::FlexItem::Margin (10.0f, 15.0f, 10.0f, 16.0f)));
    // Needs the column's layout to be done, since it reads the background's new bounds. The
    // margins leave a button of 238 - 31 = 207 by 64 - 20 = 44 px.
    row.performLayout (buttonBackground.getBounds());

    const auto back = buttonBackground.getBounds();
    const int rowShade = juce::jmin (back.getWidth(), buttonRowShadeWidth);
    buttonRowShade.setBounds (back.getRight() - rowShade, back.getY(), rowShade, back.getHeight());
    const int edgeShade = juce::jmin (owner.getWidth(), rightEdgeShadeWidth);
    rightEdgeShade.setBounds (owner.getWidth() - edgeShade, 0, edgeShade, owner.getHeight());

    // The indices follow the order of the add calls above: 0 is the cover, 4 the spacer below the
    // artist. Adding or moving an item means changing them.
    const auto coverArea = column.items[0].currentBounds;
    const auto belowArtist = column.items[4].currentBounds;
    const bool coverEmpty = coverArea.getWidth() <= 0.0f || coverArea.getHeight() <= 0.0f;
    const bool belowEmpty = belowArtist.getWidth() <= 0.0f || belowArtist.getHeight() <= 0.0f;
    // The union of the first and last block also takes in the title and artist between them. An
    // empty block is left out, as happens when the constructor lays out a sidebar that has no size
    // yet.
    const auto metadataArea =
        coverEmpty ? belowArtist : (belowEmpty ? coverArea : coverArea.getUnion (belowArtist));
    metadataTooltipRegion.setBounds (rounded (metadataArea));
    editTooltipRegion.setBounds (editButton.getBounds());
}

void ProjectSidebar::Impl::updatePageVisibility()
{
    const bool edit = application.getModel().file.getViewState().isProjectSidebarEditPageShowing.get();
    page.setVisible (!edit);
    editPage.setVisible (edit);
    // Keeps the shade above whichever page shows; false means it does not take the keyboard focus.
    rightEdgeShade.toFront (false);
    // Calls this class's own method, not the owner's: during construction the owner's impl pointer
    // is not set yet.
    resized();
}

void ProjectSidebar::Impl::updateCoverImage()
{
    // Decoded on the pool: a song's picture is outside input, and a hostile one keeps its decoder busy
    // for a while even within the door's limits. The picture shown stays until the new one is ready; a
    // result that a later change overtook is dropped.
    const auto number = ++coverRequests;
    // Made here and tested only in the message thread callback, so the pool job merely carries it
    // and never touches the sidebar.
    juce::WeakReference<Impl> self (this);
    // The bytes are fetched while the job is being created, on the calling thread, so the job does
    // not read the model.
    application.getThreadPool().addJob (
        [self, number, bytes = application.getModel().file.getMetadata().coverArt.get()]
        {
            auto picture = decodeCoverPicture (bytes.getData(), bytes.getSize());
            // Missing or undecodable bytes fall back to the built-in picture. Should that fail as
            // well, the image stays invalid and the cover shown is left alone.
            if (!picture.isValid())
                picture = decodeCoverPicture (Resources::Images::DefaultCover_jpg,
                                              static_cast<size_t> (Resources::Images::DefaultCover_jpgSize));
            if (picture.isValid())
            {
                // The height is fixed and the width keeps the proportions: 500 x 250 becomes 476 x
                // 238, and 100 x 300 becomes 79 x 238. The cast to double avoids an integer
                // division.
                const int width =
                    juce::roundToInt ((double)picture.getWidth() / picture.getHeight() * coverHeight);
                picture = picture.rescaled (width, coverHeight, juce::Graphics::highResamplingQuality);
            }
            juce::MessageManager::callAsync (
                [self, number, picture]
                {
                    // The null test must come first, as the sidebar may be gone by now. With
                    // requests 1 and 2 under way the counter stands at 2, so the result of 1 is
                    // dropped even if it arrives last. Comparing images checks for the same shared
                    // pixel data, not for equal pixels.
                    if (self != nullptr && number == self->coverRequests && picture.isValid() &&
                        picture != self->cover.getImage())
                        self->cover.setImage (picture);
                });
        });
}

void ProjectSidebar::Impl::propertyChanged (const ModelPropertySpec& spec)
{
    auto& file = application.getModel().file;
    auto& viewState = file.getViewState();
    // The new value is not looked at: any reported change of this flag asks the container to hide,
    // and without a container nothing happens.
    if (refersTo (spec, viewState.isProjectSidebarShowing))
    {
        // Closed on a later turn of the loop: this callback still runs inside the sidebar.
        if (auto* container = owner.getHideToken().getContainer())
            container->hide (true, false);
    }
    else if (refersTo (spec, viewState.isProjectSidebarEditPageShowing))
    {
        updatePageVisibility();
    }
    else if (refersTo (spec, file.getMetadata().coverArt))
    {
        updateCoverImage();
    }
}

void ProjectSidebar::Impl::applicationQuitting()
{
    // Without an animation this deletes the sidebar, this object included: nothing may follow.
    if (auto* container = owner.getHideToken().getContainer())
        container->hide (false, false);
}

ProjectSidebar::ProjectSidebar (Application& application)
    : ColoredBox (backgroundColourId), impl (std::make_unique<Impl> (*this, application))
{
    HelpOverlays::setTooltipId (*this, "tooltipProjectSidebar", 1);
}

ProjectSidebar::~ProjectSidebar()
{
    // Destroys the content while the owner is still whole, because the content holds a reference
    // to it and its components are the owner's children.
    impl = nullptr;
}

void ProjectSidebar::resized()
{
    impl->resized();
}

// Both rectangles are brought into the top-level component's coordinates before they are combined.
// Without a top bar, a zero-height strip at the component's top stands in, so its bottom edge is
// the component's top.
OverlayPlacer::Coordinates ProjectSidebar::getCoordinates (Application& application,
                                                           const juce::Component& shownOver)
{
    const auto inWindow = [] (const juce::Component& c)
    {
        const auto* top = c.getTopLevelComponent();
        // A component that is itself the top level needs no conversion; its local bounds are
        // already in the right coordinates.
        return top == &c ? c.getLocalBounds() : top->getLocalArea (&c, c.getLocalBounds());
    };

    const auto content = inWindow (shownOver);
    const auto* topBar = application.getTopBar();
    // Without a top bar the sidebar spans the component's own height.
    const auto bar = topBar != nullptr ? inWindow (*topBar) : content.withHeight (0);

    return OverlayPlacer::Coordinates (getRectangle (bar, content), OverlayPlacer::Coordinates::topLevel);
}

juce::Rectangle<int> ProjectSidebar::getRectangle (juce::Rectangle<int> topBar,
                                                   juce::Rectangle<int> shownOver)
{
    // The smaller bottom edge and the absolute difference keep the height from going negative. A
    // bar ending at 60 over a component ending at 700 gives top 60 and height 640; if the
    // component ended at 40, the result would be top 40 and height 20.
    const int top = std::min (topBar.getBottom(), shownOver.getBottom());
    const int height = std::abs (shownOver.getBottom() - topBar.getBottom());
    return {topBar.getX(), top, width, height};
}

// Static and given the application, so it needs no sidebar object, which may already be deleted.
// Without a view state controller it does nothing.
void ProjectSidebar::sidebarHidden (Application& application)
{
    if (auto* viewStates = application.getController<ViewStateController>())
        viewStates->hideProjectSidebar();
}

} // namespace ostrel::Vendrall::Features::MainView
