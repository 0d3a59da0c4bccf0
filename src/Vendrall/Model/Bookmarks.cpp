/*
 * Keeps a song's bookmarks as objects over the children of a value tree and tells listeners what
 * happens to them. Each Bookmark binds its properties to one child, and the list base makes and
 * frees these objects through createNewObject and deleteObject. Additions and removals are told by
 * addBookmark, remove and removeAll themselves, so one that comes from undo or redo passes the
 * listeners by. On a removal, deleteObject hands the object over to remove or removeAll, which
 * free it once the listeners have returned.
 */
#include <Vendrall/Model/Bookmarks.h>

namespace ostrel::Vendrall::Model
{
namespace
{
const juce::Identifier bookmarkType ("BOOKMARK");
} // namespace

Bookmark::Bookmark (juce::ValueTree treeToUse, juce::UndoManager* undo)
    : TimestampedModelObject (std::move (treeToUse), undo), length (tree, "length", undoManager),
      label (tree, "label", undoManager), selectedLoopBounds (tree, "selectedLoopBounds", undoManager),
      loopViewContent (tree, "loopViewContent", undoManager),
      isFocusExpanded (tree, "isFocusExpanded", undoManager),
      zoomStepSize (tree, "zoomStepSize", undoManager),
      spectrogramRange (tree, "spectrogramRange", undoManager),
      areChordsVisible (tree, "areChordsVisible", undoManager),
      pauseAfterLoop (tree, "pauseAfterLoop", undoManager),
      isMetronomeEnabled (tree, "isMetronomeEnabled", undoManager),
      metronomeResolution (tree, "metronomeResolution", undoManager),
      numPrerollBars (tree, "numPrerollBars", undoManager),
      repeatPreroll (tree, "repeatPreroll", undoManager), tempoFactor (tree, "tempoFactor", undoManager),
      transpose (tree, "transpose", undoManager), octaveUp (tree, "octaveUp", undoManager),
      pluginState (tree, "pluginState", undoManager), focusState (tree, "focusState", undoManager),
      focusFrequencyRange (tree, "focusFrequencyRange", undoManager),
      focusAzimuthRange (tree, "focusAzimuthRange", undoManager)
{
}

Bookmarks::Bookmarks (juce::ValueTree treeToUse, juce::UndoManager* undo)
    : TimestampedModelObjectList<Bookmark> (bookmarkType, std::move (treeToUse), undo)
{
    // Waits for this constructor, since a virtual call made during the base's would not reach
    // createNewObject here.
    rebuildObjects();
}

Bookmarks::~Bookmarks()
{
    // Done while this class's deleteObject can still be reached; in the base destructor it no
    // longer could.
    freeObjects();
}

Bookmark* Bookmarks::createNewObject (const juce::ValueTree& child)
{
    return new Bookmark (child, undoManager);
}

void Bookmarks::deleteObject (Bookmark* bookmark)
{
    // The bookmark that remove() takes out lives on until its listeners have been told.
    if (bookmark == bookmarkBeingRemoved)
    {
        removedBookmark.reset (bookmark);
        return;
    }
    if (removedBookmarks != nullptr)
    {
        removedBookmarks->emplace_back (bookmark);
        return;
    }
    delete bookmark;
}

void Bookmarks::childPropertyChanged (Bookmark* bookmark, const juce::Identifier& property)
{
    // The base goes first, since a new timestamp may move the bookmark; listeners then find the
    // list in its new order.
    TimestampedModelObjectList<Bookmark>::childPropertyChanged (bookmark, property);
    const ModelPropertySpec spec{bookmark->getTree(), property};
    listeners.call ([bookmark, &spec] (Listener& l) { l.bookmarkChanged (bookmark, spec); });
}

void Bookmarks::remove (Bookmark* bookmark)
{
    bookmarkBeingRemoved = bookmark;
    TimestampedModelObjectList<Bookmark>::remove (bookmark);
    bookmarkBeingRemoved = nullptr;

    // Held by a local, the object is freed when this function ends, and the member is empty again
    // should a listener remove another bookmark.
    auto keptAlive = std::move (removedBookmark);
    listeners.call ([bookmark] (Listener& l) { l.bookmarkRemoved (bookmark); });
}

void Bookmarks::removeAll()
{
    const auto snapshot = objects;
    std::vector<std::unique_ptr<Bookmark>> removed;
    {
        // Its scope ends before the listeners are called, so a bookmark deleted during those calls
        // is not collected in the vector.
        const juce::ScopedValueSetter<std::vector<std::unique_ptr<Bookmark>>*> keep (removedBookmarks,
                                                                                     &removed);
        removeChildrenOf (snapshot);
    }
    for (auto* bookmark : snapshot)
        listeners.call ([bookmark] (Listener& l) { l.bookmarkRemoved (bookmark); });
}

Bookmark* Bookmarks::addBookmark (double startInSeconds, double lengthInSeconds, const juce::String& text)
{
    // Without an undo manager these property writes go unrecorded, so undoing the insertion below
    // takes back the whole bookmark at once.
    Bookmark temporary (juce::ValueTree (bookmarkType), nullptr);
    temporary.length.set (juce::RelativeTime (lengthInSeconds));
    temporary.label.set (text);

    // With two bookmarks at 10 s, of lengths 2 and 4, a new one of length 3 passes the first,
    // stops at the second and gets index 1.
    int index = 0;
    for (auto* existing : objects)
    {
        const double start = existing->timestamp.get().inSeconds();
        if (start > startInSeconds ||
            (start == startInSeconds && existing->length.get().inSeconds() > lengthInSeconds))
            break;
        ++index;
    }

    temporary.timestamp.set (juce::RelativeTime (startInSeconds));
    auto newTree = temporary.getTree();
    tree.addChild (newTree, index, undoManager);

    auto* added = findObjectFor (newTree);
    if (added != nullptr)
        listeners.call ([added] (Listener& l) { l.bookmarkAdded (added); });

    return added;
}

void Bookmarks::replaceAllFrom (const juce::ValueTree& source)
{
    loadChildren (source);
}

} // namespace ostrel::Vendrall::Model
