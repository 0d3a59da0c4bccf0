/*
 * Shows one library entry as a clickable tile with a cover and two text lines, and draws the
 * caption row that folds a group. Binding a tile with setItem registers it as a listener on the
 * entry, which answers through coverLoaded, at once for a finished cover or later on the message
 * thread. A tile must leave its entry's listeners before it is rebound or destroyed. Binding and
 * selection both end in resized, which sets the bounds and the shadow. The header only reports its
 * button's new state; the folding is up to whoever set the callback.
 */
#include "GroupedItemList.h"

#include <Vendrall/Appearance/Icons.h>
#include <Vendrall/Controllers/FileController.h>
#include <Vendrall/Controllers/ViewStateController.h>

namespace ostrel::Vendrall::Features::LibraryView
{

namespace
{
// One line of this height fits a 15-pixel slot, and two lines fit a label that spills over to 30
// pixels.
constexpr float tileFontHeight = 14.0f;
// The selected cover's shadow.
constexpr juce::uint8 shadowAlpha = 128;
constexpr int shadowRadius = 8;
constexpr int shadowOffsetY = 5;
// The cover sits a little above the container's centre, clear of the title below.
constexpr int coverRaise = 5;
// The flex weights of the space above and below the two text lines.
constexpr float spaceAboveText = 0.2f;
constexpr float spaceBelowText = 3.0f;
} // namespace

GroupedItemList::ItemComponent::ItemComponent (Application& applicationIn, const juce::Image& defaultCoverIn)
    : application (applicationIn), defaultCover (defaultCoverIn), coverImage (juce::String()),
      titleLabel (juce::String(), juce::String()), subtitleLabel (juce::String(), juce::String())
{
    coverImage.setImagePlacement (juce::RectanglePlacement::centred);
    titleLabel.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), "Bold", tileFontHeight));
    subtitleLabel.setFont (juce::Font (tileFontHeight));
    for (auto* label : {&titleLabel, &subtitleLabel})
    {
        // The tile has no parent yet, so the colour comes from the look and feel, and the label
        // keeps that value from then on.
        label->setColour (juce::Label::textColourId, findColour (tileTextColourId, true));
        // A scale of 1 forbids squeezing the letters, so a long text wraps or is cut short
        // instead.
        label->setMinimumHorizontalScale (1.0f);
        label->setBorderSize ({});
    }
    // Bottom and top alignment make the texts meet at the edge between their slots, so a one-line
    // title stays right above the subtitle.
    titleLabel.setJustificationType (juce::Justification::centredBottom);
    subtitleLabel.setJustificationType (juce::Justification::centredTop);

    selectionShadow.setShadowProperties (
        juce::DropShadow (juce::Colours::black.withAlpha (shadowAlpha), shadowRadius, {0, shadowOffsetY}));

    // Every click on the tile reaches the tile.
    for (auto* child : std::initializer_list<juce::Component*>{&titleLabel, &subtitleLabel, &coverContainer})
    {
        child->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (child);
    }
    coverImage.setInterceptsMouseClicks (false, false);
    coverContainer.addAndMakeVisible (coverImage);
}

// Builds a fresh tile and binds it to the same entry, so the copy is a listener in its own right.
// The selection is not carried over.
GroupedItemList::ItemComponent::ItemComponent (const ItemComponent& other)
    : ItemComponent (other.application, other.defaultCover)
{
    setItem (other.item.get(), other.onClick);
}

GroupedItemList::ItemComponent& GroupedItemList::ItemComponent::operator= (const ItemComponent& other)
{
    if (this != &other)
    {
        // The picture is copied first because setItem leaves it alone while the entry's cover is
        // still being decoded. For a finished cover coverLoaded sets it again, and without an
        // entry setItem clears it.
        coverImage.setImage (other.coverImage.getImage());
        setItem (other.item.get(), other.onClick);
    }
    return *this;
}

GroupedItemList::ItemComponent::~ItemComponent()
{
    // The entry calls its listeners through plain pointers, so a tile that stayed registered would
    // be called after its destruction.
    if (auto* entry = item.get())
        entry->removeListener (this);
}

void GroupedItemList::ItemComponent::setItem (Item* entry, ClickCallback callback)
{
    onClick = std::move (callback);

    if (auto* previous = item.get())
        previous->removeListener (this);
    // Must be set before addListener below, which can call coverLoaded at once, and that reads
    // item.
    item = entry;

    juce::String title, subtitle;
    if (entry != nullptr)
    {
        const auto& libraryItem = entry->getLibraryItem();
        title = libraryItem.title;
        subtitle = libraryItem.artist;
        // The dash depends on the album alone: an album without an artist gives " - Album".
        if (libraryItem.album.isNotEmpty())
            subtitle << " - " << libraryItem.album;
    }
    titleLabel.setText (title, juce::dontSendNotification);
    subtitleLabel.setText (subtitle, juce::dontSendNotification);

    // Without an entry there is nobody to call coverLoaded, so the old picture is cleared here.
    if (entry != nullptr)
        entry->addListener (this);
    else
        coverImage.setImage ({});

    resized();
}

void GroupedItemList::ItemComponent::setSelected (bool shouldBeSelected)
{
    selected = shouldBeSelected;
    resized();
}

// An invalid image means that the cover's bytes did not decode, so the default stands in. An entry
// without bytes already carries the default it was given.
void GroupedItemList::ItemComponent::coverLoaded()
{
    if (auto* entry = item.get())
        coverImage.setImage (entry->getImage().isValid() ? entry->getImage() : defaultCover);
}

// Runs for both releases of a double click, the second time just before mouseDoubleClick, so the
// callback sees two clicks.
void GroupedItemList::ItemComponent::mouseUp (const juce::MouseEvent&)
{
    if (onClick)
        onClick (*this);
}

void GroupedItemList::ItemComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    auto* entry = item.get();
    if (entry == nullptr)
        return;

    auto& file = application.getModel().file;
    if (entry->getLibraryItem().id == file.libraryId.get())
    {
        if (auto* view = application.getController<ViewStateController>())
            view->showMainWindowContent (Model::MainWindowContent::mainView);
        return;
    }

    // Opening leaves the library view, which may destroy this tile: nothing of it is used afterwards.
    const auto toOpen = entry->getLibraryItem();
    if (auto* controller = application.getController<FileController>())
        controller->openSongOrProject (toOpen, false);
}

void GroupedItemList::ItemComponent::resized()
{
    // The container keeps only a pointer to the effect, so the shadow has to be a member and not a
    // local.
    auto* wanted = selected ? &selectionShadow : nullptr;
    if (coverContainer.getComponentEffect() != wanted)
        coverContainer.setComponentEffect (wanted);

    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::column;
    box.flexWrap = juce::FlexBox::Wrap::noWrap;
    box.alignItems = juce::FlexBox::AlignItems::stretch;
    box.justifyContent = juce::FlexBox::JustifyContent::flexStart;
    box.items.add (juce::FlexItem (coverContainer).withHeight (static_cast<float> (coverContainerHeight)));
    // The two spacers share the spare height by weight: 0.2 of 3.2, a sixteenth, goes above the
    // text and the rest below.
    box.items.add (juce::FlexItem().withFlex (spaceAboveText));
    // The slots carry no component. They reserve room, and their bounds are read back below by
    // position, 2 for the title and 3 for the subtitle, so an item added before them would shift
    // those indices.
    const auto slot = juce::FlexItem (static_cast<float> (textSlotWidth), static_cast<float> (textSlotHeight))
                          .withAlignSelf (juce::FlexItem::AlignSelf::center);
    box.items.add (slot);
    box.items.add (slot);
    box.items.add (juce::FlexItem().withFlex (spaceBelowText));
    box.performLayout (getLocalBounds());

    // The title sits on the line above its slot and the subtitle reaches below its own, so that both
    // can spill over their 15-pixel slots.
    const auto titleSlot = box.items.getReference (2).currentBounds.toNearestInt();
    const auto subtitleSlot = box.items.getReference (3).currentBounds.toNearestInt();
    // withTop keeps the bottom edge: a title slot from 185 to 200 becomes 170 to 200, while a
    // subtitle slot from 200 to 215 grows down to 230.
    titleLabel.setBounds (titleSlot.withTop (titleSlot.getY() - textSlotHeight));
    subtitleLabel.setBounds (subtitleSlot.withHeight (subtitleSlot.getHeight() + textSlotHeight));

    // Needs the container's size from the layout above. In a container 186 wide, a 150 cover
    // starts at 93 - 75 = 18 and a selected one of 170 at 93 - 85 = 8, so it grows evenly on both
    // sides.
    const int side = selected ? selectedCoverSize : Item::coverSize;
    coverImage.setBounds (coverContainer.getWidth() / 2 - side / 2,
                          coverContainer.getHeight() / 2 - side / 2 - coverRaise, side, side);
}

//==============================================================================
namespace
{
constexpr float captionFontHeight = 23.0f;

Appearance::IconButton::Style collapseStyle()
{
    // JUCE asserts that a shadow's radius is above zero, hence the 1; the transparent colour keeps
    // it invisible.
    return Appearance::IconButton::Style ("Collapse", Appearance::Icons::Chevron_Down_svg,
                                          Appearance::Icons::Chevron_Up_svg, false,
                                          GroupedItemList::GroupHeaderComponent::captionColourId,
                                          GroupedItemList::GroupHeaderComponent::captionColourId,
                                          juce::DropShadow (juce::Colours::transparentBlack, 1, {}));
}
} // namespace

GroupedItemList::GroupHeaderComponent::GroupHeaderComponent (bool initiallyExpanded)
    : collapseButton (collapseStyle())
{
    label.setFont (juce::Font (captionFontHeight).withTypefaceStyle ("light"));
    label.setColour (juce::Label::textColourId, findColour (captionColourId, true));

    // The button flips its state before onClick runs, so the callback gets the new state: a header
    // that starts expanded reports false on its first click.
    collapseButton.setClickingTogglesState (true);
    collapseButton.setToggleState (initiallyExpanded, juce::dontSendNotification);
    collapseButton.onClick = [this]
    {
        if (onExpandedChanged)
            onExpandedChanged (collapseButton.getToggleState());
    };

    separator.setColour (SeparatorLine::firstLineColourId, findColour (separatorColourId, true));

    addAndMakeVisible (label);
    addAndMakeVisible (collapseButton);
    addAndMakeVisible (separator);
}

GroupedItemList::GroupHeaderComponent::~GroupHeaderComponent() = default;

void GroupedItemList::GroupHeaderComponent::resized()
{
    juce::FlexBox row;
    row.flexDirection = juce::FlexBox::Direction::row;
    row.items.add (juce::FlexItem (label).withFlex (1.0f));
    row.items.add (juce::FlexItem (collapseButton).withWidth (static_cast<float> (buttonWidth)));

    // The row is nested by reference and is laid out together with the column, so it must live
    // until performLayout. At 400 x 30 the line takes 2 pixels and the row the other 28.
    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    column.items.add (juce::FlexItem (row).withFlex (1.0f));
    column.items.add (juce::FlexItem (separator).withHeight (static_cast<float> (separatorHeight)));
    column.performLayout (getLocalBounds());
}

} // namespace ostrel::Vendrall::Features::LibraryView
