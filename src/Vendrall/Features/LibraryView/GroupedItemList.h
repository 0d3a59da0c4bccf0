#pragma once

#include <Vendrall/Appearance/IconButton.h>
#include <Vendrall/Appearance/ListColourIds.h>
#include <Vendrall/Appearance/PaletteColourIds.h>
#include <Vendrall/Appearance/SeparatorLine.h>
#include <Vendrall/Application/Application.h>
#include <Vendrall/Model/LibraryItem.h>
#include <Vendrall/Model/ViewState.h>
#include <model/ListenerArray.h>
#include <ui/async/CancellationToken.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace ostrel::Vendrall::Features::LibraryView
{

/**
    The library view's scrolling content: the entries a search delivered, as cover tiles under group
    captions, grouped by when they were last opened (no search text) or by the column the search
    matched. The owner clears it, sets the grouping mode and adds the entries one by one; a burst of
    entries is shown by one rebuild 100 ms after the first of them. The selection lives in the view
    state; the list only mirrors it, and follows the library controller's deletions.

    Message thread only. Covers are decoded on the application's pool (see Item).
*/
class GroupedItemList : public juce::Component, private juce::Timer, private Model::ViewState::Listener
{
public:
    class Item;
    class ItemComponent;
    class GroupHeaderComponent;

    enum GroupingMode
    {
        byLastOpened = 0,
        bySearchMatch = 1
    };

    /** One group as the last rebuild made it: an entry may be listed in several groups. */
    struct Group
    {
        juce::String caption;
        std::vector<Item*> entries;
    };

    /** Milliseconds since 1970 in UTC; the grouping by last opening reads it once per entry. */
    using Clock = std::function<juce::int64()>;

    static constexpr int headerHeight = 30;
    static constexpr int gapBelowHeader = 10;
    static constexpr int tileFlexWidth = 170;
    static constexpr int tileHeight = 240;
    static constexpr int tileAreaInset = 5;
    /** Tiles overlap their neighbours by twice this, so the selected cover's shadow has room. */
    static constexpr int tileWidening = 8;
    static constexpr int maxRecentEntries = 4;
    static constexpr juce::int64 weekMilliseconds = 7 * 24 * 3600 * juce::int64 (1000);
    /** "Last month" is a fixed 30 days. */
    static constexpr juce::int64 monthMilliseconds = 30 * 24 * 3600 * juce::int64 (1000);
    static constexpr int rebuildDelayMs = 100;

    /** Without a clock the system's UTC time is read. */
    explicit GroupedItemList (Application& application, Clock clock = {});
    ~GroupedItemList() override;

    /** Destroys every tile, header and entry; a queued cover decode is dropped, a running one waited for. */
    void clear();
    /** Queues a new entry; the rebuild timer starts unless it runs already. */
    void addItem (const LibraryItem& item);
    /** Takes effect at the next rebuild. */
    void setGroupingMode (int mode);

    void resized() override;

    int getGroupingMode() const noexcept { return groupingMode; }
    /** Entries arrived that the next rebuild will show. */
    bool isRebuildPending() const { return isTimerRunning(); }
    const std::vector<std::unique_ptr<Item>>& getItems() const noexcept { return items; }
    const std::vector<Group>& getGroups() const noexcept { return groups; }
    /** One header per group of the last rebuild, same index; only groups with entries show theirs. */
    const std::vector<std::unique_ptr<GroupHeaderComponent>>& getHeaders() const noexcept { return headers; }
    const std::vector<ItemComponent>& getTiles() const noexcept { return tiles; }
    const std::vector<bool>& getExpandedGroups() const noexcept { return expanded; }
    const juce::Image& getDefaultCover() const noexcept { return defaultCover; }

private:
    void timerCallback() override;
    void selectedLibraryItemChanged() override;
    void libraryItemDeleted (const juce::String& libraryId) override;

    void rebuild();
    void buildGroups();
    void addMatchGroup (const char* captionKey, int matchBit);
    void layOutGroups();
    int layOutTiles (const Group& group, size_t& nextFreeTile, juce::Rectangle<int> area);
    void selectTile (ItemComponent* tile);
    void updateSelectionFlags();
    void setGroupExpanded (size_t index, bool state);
    Model::ViewState& getViewState();

    Application& application;
    Clock clock;
    std::vector<std::unique_ptr<Item>> items;
    int groupingMode = byLastOpened;
    std::vector<Group> groups;
    std::vector<ItemComponent> tiles;
    std::vector<std::unique_ptr<GroupHeaderComponent>> headers;
    std::vector<bool> expanded;
    int lastLayoutWidth = 0;
    juce::WeakReference<juce::Component> selectedTile;
    juce::Image defaultCover;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GroupedItemList)
};

/**
    One entry of the list: a copy of a library item and the cover its tiles show. Encoded cover bytes
    are decoded and scaled to 150 x 150 by one job on the application's pool; the result reaches the
    entry and its listeners on the message thread, after which the entry keeps only the small picture.
    An entry without cover bytes shows the list's default cover from the start.

    Everything but the decoding runs on the message thread, and only there does the entry change. The
    destructor takes a job that has not started off the pool, so clearing the list never waits behind
    other work on the shared pool (a song analysis, a job that waits for the message thread); only a
    decode already running is waited for, and its posted result then finds no entry.
*/
class GroupedItemList::Item
{
public:
    static constexpr int coverSize = 150;

    /** Told once the entry's image is final. */
    class Listener
    {
    public:
        virtual void coverLoaded() = 0;

    protected:
        ~Listener() = default;
    };

    Item (Application& application, const LibraryItem& item, const juce::Image& defaultCover);
    ~Item();

    /** Not added twice; called at once when the cover is final already (also when it was registered). */
    void addListener (Listener* listener);
    /** A pass over the listeners under way skips a removed one. */
    void removeListener (Listener* listener);

    const LibraryItem& getLibraryItem() const noexcept { return libraryItem; }
    /** Null until loaded, and after loading when the bytes did not decode. */
    const juce::Image& getImage() const noexcept { return image; }
    bool isCoverLoaded() const noexcept { return coverLoaded; }

    /** The decoding the job does, for any thread: any of the framework's formats, stretched to
        150 x 150 with medium quality; null when the bytes do not decode. */
    static juce::Image decodeCover (const juce::MemoryBlock& bytes);

private:
    class CoverJob;

    void takeDecodedCover (const juce::Image& decoded);

    LibraryItem libraryItem;
    juce::Image image;
    bool coverLoaded = false;
    detail::ListenerArray<Listener> listeners;
    CancellationTokenSource cancellationTokenSource;
    juce::ThreadPool& pool;
    std::unique_ptr<CoverJob> job;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Item)
    JUCE_DECLARE_NON_COPYABLE (Item)
};

/**
    The tile of one entry: its cover with the title and "artist - album" below. A click (any release)
    reports the tile to the list, which selects it; a double click opens the song, or shows the main
    view when the song is open already. The list keeps tiles by value, so they copy: a copy shows the
    same entry with the same click callback.
*/
class GroupedItemList::ItemComponent : public juce::Component, private GroupedItemList::Item::Listener
{
public:
    static constexpr int tileTextColourId = Appearance::Palette::activeColourId;
    static constexpr int coverContainerHeight = 183;
    static constexpr int selectedCoverSize = 170;
    static constexpr int textSlotWidth = 170;
    static constexpr int textSlotHeight = 15;

    using ClickCallback = std::function<void (ItemComponent&)>;

    ItemComponent (Application& application, const juce::Image& defaultCover);
    ItemComponent (const ItemComponent& other);
    ItemComponent& operator= (const ItemComponent& other);
    ~ItemComponent() override;

    /** Binds the tile to an entry (or none) with the callback its clicks call. */
    void setItem (Item* entry, ClickCallback callback);
    void setSelected (bool shouldBeSelected);
    bool isSelected() const noexcept { return selected; }
    /** Null when there is none or it is gone. */
    Item* getItem() const noexcept { return item.get(); }

    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void resized() override;

    const juce::Label& getTitleLabel() const noexcept { return titleLabel; }
    const juce::Label& getSubtitleLabel() const noexcept { return subtitleLabel; }
    const juce::ImageComponent& getCoverImage() const noexcept { return coverImage; }
    const juce::Component& getCoverContainer() const noexcept { return coverContainer; }

private:
    void coverLoaded() override;

    Application& application;
    juce::WeakReference<Item> item;
    juce::Image defaultCover;
    juce::ImageComponent coverImage;
    juce::Component coverContainer;
    juce::Label titleLabel;
    juce::Label subtitleLabel;
    juce::DropShadowEffect selectionShadow;
    bool selected = false;
    ClickCallback onClick;

    JUCE_LEAK_DETECTOR (ItemComponent)
};

/** The caption row of a group: the caption, a button that collapses and expands it, a line below. */
class GroupedItemList::GroupHeaderComponent : public juce::Component
{
public:
    static constexpr int captionColourId = Appearance::ListColours::groupHeaderColourId;
    static constexpr int separatorColourId = Appearance::ListColours::groupSeparatorColourId;
    static constexpr int buttonWidth = 30;
    static constexpr int separatorHeight = 2;

    explicit GroupHeaderComponent (bool initiallyExpanded);
    ~GroupHeaderComponent() override;

    void resized() override;

    juce::Label label;
    /** Gets the button's state after a click: on (true) means expanded. */
    std::function<void (bool)> onExpandedChanged;
    Appearance::IconButton collapseButton;
    SeparatorLine separator;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GroupHeaderComponent)
};

} // namespace ostrel::Vendrall::Features::LibraryView
