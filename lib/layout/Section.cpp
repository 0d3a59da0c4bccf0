/*
 * Implements a tree of sections that place juce components. A call to setBounds stores a section's
 * rectangle, moves its component, lets the arranger place the children, which in turn get
 * setBounds, and finally runs the layout callbacks. Margin, component inset and padding are taken
 * off on the way down and added back when sizes are asked for. Components are not nested like the
 * sections: they become children of the root section's component. Resizing a bound component
 * starts a layout through the listener, and LayoutRoot uses this to keep a tree as large as its
 * target component.
 */
#include <layout/Section.h>

#include <layout/BasicArranger.h>
#include <layout/SaturatingInt.h>

#include <algorithm>
#include <cstdint>

namespace ostrel::Layout
{

namespace
{

// Without an arranger of its own choosing a section stacks its children vertically, with spacers
// that may take any size from 0 upwards and none placed around the children.
std::unique_ptr<ArrangerBase> makeDefaultArranger()
{
    return std::make_unique<BasicArranger> (Orientation::vertical, std::make_pair (0, SizeLimits::unbounded),
                                            ChildSpacerPlacement::none);
}

/** The rectangle less a border; sizes may go negative and are kept so. */
juce::Rectangle<int> shrink (juce::Rectangle<int> r, const juce::BorderSize<int>& b)
{
    // The borders are widened to 64 bits so that the sums below are exact, and only the result is
    // clamped to int. With int arithmetic a coordinate near the end of the range would overflow
    // before saturate could see it. A width of 10 less borders of 6 and 6 gives -2.
    const std::int64_t left = b.getLeft(), right = b.getRight(), top = b.getTop(), bottom = b.getBottom();
    return {saturate (r.getX() + left), saturate (r.getY() + top), saturate (r.getWidth() - left - right),
            saturate (r.getHeight() - top - bottom)};
}

// The reverse of shrink, as long as nothing was clamped: the corner moves out by left and top, and
// the size gains both borders. With 2 on each side, (10, 10, 20, 20) becomes (8, 8, 24, 24).
juce::Rectangle<int> grow (juce::Rectangle<int> r, const juce::BorderSize<int>& b)
{
    const std::int64_t left = b.getLeft(), right = b.getRight(), top = b.getTop(), bottom = b.getBottom();
    return {saturate (r.getX() - left), saturate (r.getY() - top), saturate (r.getWidth() + left + right),
            saturate (r.getHeight() + top + bottom)};
}

// Joins the tokens from the given index on, so "a", "b", "c" from 1 gives "b/c". An index at or
// past the end gives the empty text, which lookUpSection answers with the section itself; its
// recursion ends that way.
juce::String joinTokens (const juce::StringArray& tokens, int first)
{
    juce::String result;
    for (int i = first; i < tokens.size(); ++i)
        result += (i > first ? "/" : "") + tokens[i];
    return result;
}

} // namespace

Section::Section (const juce::String& nameToUse) : name (nameToUse), arranger (makeDefaultArranger()) {}

// Ownership moves from the pointer into the section, which deletes the component later. A null
// pointer leaves the section without a component and owning nothing.
Section::Section (const juce::String& nameToUse, std::unique_ptr<juce::Component> ownedComponent)
    : Section (nameToUse)
{
    setComponent (ownedComponent.release(), true);
}

Section::Section (const juce::String& nameToUse, juce::Component* componentToBind, bool owns)
    : Section (nameToUse)
{
    // There is no parent yet, so the component is bound and given bounds but not attached to
    // another component. That happens in setParent once the section joins a tree.
    setComponent (componentToBind, owns);
}

Section::Section (const juce::String& nameToUse, juce::Component* componentToBind)
    : Section (nameToUse, componentToBind, false)
{
}

Section::~Section()
{
    // The listener is removed first, so neither detaching nor deleting the component calls back
    // into a section that is being destroyed. The component is deleted only if this section owns
    // it; otherwise it is merely taken out of its parent component.
    if (auto* c = component.get())
    {
        c->removeComponentListener (this);

        if (auto* owner = c->getParentComponent())
            owner->removeChildComponent (c);

        component = nullptr;

        if (ownsComponent)
            delete c;
    }

    layoutCallbacks.clear();

    while (!children.isEmpty())
        children.removeLast();

    arranger.reset();
}

// Tree ---------------------------------------------------------------------------------------------------

bool Section::isThisOrAncestor (const Section* s) const
{
    // The walk starts at the section itself, so passing this section gives true as well. Null
    // gives false, because the loop ends before comparing with it.
    for (auto* p = this; p != nullptr; p = p->parent)
        if (p == s)
            return true;

    return false;
}

// The common end of the addSection overloads. Null, the section itself and its ancestors are
// refused with null, since adopting one of them would close a cycle in the tree. After a refusal
// the child still belongs to the caller; after success this section owns it.
Section* Section::adopt (Section* child)
{
    if (child == nullptr || isThisOrAncestor (child))
        return nullptr;

    // A section has one owner: one that belongs elsewhere is handed over, never owned twice.
    if (child->parent != nullptr)
        child->parent->removeSection (child, false, false);

    child->setParent (this);
    children.add (child);

    // A section without an area skips the pass, so a tree can be built up before its first
    // setBounds without laying it out at every step.
    if (bounds.getWidth() > 0 && bounds.getHeight() > 0)
        setBounds (bounds);

    return child;
}

Section* Section::addSection (const juce::String& childName)
{
    return adopt (new Section (childName));
}

Section* Section::addSection (juce::Component* componentToBind, bool owns)
{
    // The component ID is preferred as the name, then the component's own name. A null component
    // gives a section with an empty name.
    juce::String childName;
    if (componentToBind != nullptr)
        childName = componentToBind->getComponentID().isNotEmpty() ? componentToBind->getComponentID()
                                                                   : componentToBind->getName();

    return adopt (new Section (childName, componentToBind, owns));
}

Section* Section::addSection (juce::Component& componentToBind)
{
    // Unlike the pointer overload this one uses the component ID alone, and the component stays
    // the caller's.
    return adopt (new Section (componentToBind.getComponentID(), &componentToBind, false));
}

Section* Section::addSection (std::unique_ptr<Section> child)
{
    // The same test as in adopt, made before release: a refused child is then still held by the
    // unique_ptr and is deleted with it instead of leaking.
    if (child == nullptr || isThisOrAncestor (child.get()))
        return nullptr;

    return adopt (child.release());
}

Section* Section::addSection (Section* child)
{
    return adopt (child);
}

void Section::removeSection (Section* child, bool removeComponent, bool deleteIt)
{
    // Only direct children count; any other pointer, null included, changes nothing.
    if (!children.contains (child))
        return;

    // This detaches the child's own component. Components bound further down in the child's
    // subtree stay where they are.
    if (removeComponent)
        if (auto* c = child->getComponent())
            if (auto* owner = c->getParentComponent())
                owner->removeChildComponent (c);

    if (!deleteIt)
        child->parent = nullptr; // the caller owns it now

    // The parent link is cleared above only for a child that lives on, as a deleted one must not
    // be touched after this call.
    children.removeObject (child, deleteIt);

    // The remaining children move into the space that became free.
    if (bounds.getWidth() > 0 && bounds.getHeight() > 0)
        setBounds (bounds);
}

void Section::removeSection (Section* child, bool removeComponent)
{
    // The child is not deleted, so the caller becomes its owner.
    removeSection (child, removeComponent, false);
}

void Section::removeAllSections()
{
    // The sections are deleted one by one from the end. Unlike removeSection this starts no new
    // layout.
    while (!children.isEmpty())
        children.removeLast();
}

Section* Section::getRoot()
{
    auto* s = this;
    while (s->parent != nullptr)
        s = s->parent;
    return s;
}

juce::Array<Section*> Section::getChildren() const
{
    // The array is a copy of the pointers, so the tree may change while a caller walks it. The
    // sections themselves remain owned by this one.
    juce::Array<Section*> result;
    for (auto* child : children)
        result.add (child);
    return result;
}

juce::String Section::getPath() const
{
    // The root contributes nothing to a path, not even its name: a child A of the root has the
    // path "A" and its child B has "A/B". This makes a path usable with lookUpSection on the root.
    if (parent == nullptr)
        return {};

    const auto parentPath = parent->getPath();
    return parentPath.isEmpty() ? name : parentPath + "/" + name;
}

Section* Section::lookUpSection (const juce::String& path)
{
    // Slashes at either end are dropped, so "/A/" means the same as "A" and a leading slash does
    // not lead to the root. An empty path stands for this section.
    const auto trimmed = path.trimCharactersAtStart ("/").trimCharactersAtEnd ("/");

    juce::StringArray tokens;
    if (trimmed.isNotEmpty())
    {
        // Splits by hand and keeps empty tokens in the middle: "a//b" gives "a", "" and "b", and
        // the empty one matches only a child with an empty name.
        int start = 0;
        for (;;)
        {
            const int slash = trimmed.indexOfChar (start, '/');
            tokens.add (trimmed.substring (start, slash < 0 ? trimmed.length() : slash));
            if (slash < 0)
                break;
            start = slash + 1;
        }
    }

    if (tokens.isEmpty())
        return this;

    // A wildcard search for a single name may end at the section where it starts. With more tokens
    // after the name the search begins at the children.
    if (tokens.size() == 2 && tokens[0] == "*" && tokens[1] == name)
        return this;

    // The rest of the path is resolved from the parent, so "../B" finds a sibling B and ".." alone
    // the parent. At the root there is no result.
    if (tokens[0] == "..")
        return parent != nullptr ? parent->lookUpSection (joinTokens (tokens, 1)) : nullptr;

    if (tokens[0] != "*")
    {
        // The first child of that name decides. If the rest of the path is not found below it,
        // later children of the same name are not tried.
        for (auto* child : children)
            if (child->name == tokens[0])
                return child->lookUpSection (joinTokens (tokens, 1));

        return nullptr;
    }

    // "*": the first section of the wanted name in a depth-first walk decides.
    const auto wanted = tokens[1]; // a missing token reads as the empty text
    const auto whole = joinTokens (tokens, 0);

    for (auto* child : children)
    {
        if (child->name == wanted)
            return child->lookUpSection (joinTokens (tokens, 2));

        if (auto* found = child->lookUpSection (whole))
            return found;
    }

    return nullptr;
}

Section* Section::findSection (const juce::String& path)
{
    auto* found = lookUpSection (path);

    if (found == nullptr)
    {
        // The starting point is named only below the root, since the root's path is empty.
        const auto tail = parent == nullptr ? juce::String() : ", starting from '" + getPath() + "'";
        juce::Logger::outputDebugString ("ostrel::Layout::Section: path '" + path + "' could not be found" +
                                         tail + "!");
    }

    return found;
}

Section* Section::findSectionForComponent (juce::Component* c)
{
    // The test for null keeps sections without a component from matching a null argument.
    if (c != nullptr && component.get() == c)
        return this;

    for (auto* child : children)
        if (auto* found = child->findSectionForComponent (c))
            return found;

    return nullptr;
}

void Section::addMarkup (const juce::String& markup, const Constants& constants)
{
    parseMarkup (*this, markup.toStdString(), constants);
}

// Components --------------------------------------------------------------------------------------------

juce::Rectangle<int> Section::getInnerArea() const
{
    return shrink (bounds, margin);
}

juce::Rectangle<int> Section::getComponentArea() const
{
    // The insets nest: bounds less margin less component inset. A width of 100 with a margin of 5
    // and an inset of 2 on each side leaves 86. componentMovedOrResized applies the same steps
    // backwards.
    return shrink (getInnerArea(), componentInset);
}

juce::Component* Section::releaseComponent()
{
    auto* c = component.get();
    if (c == nullptr)
        return nullptr;

    // Listening ends before the component leaves its parent, so this section does not react to the
    // change. Clearing the ownership flag afterwards passes the component to the caller.
    c->removeComponentListener (this);

    if (auto* owner = c->getParentComponent())
        owner->removeChildComponent (c);

    component = nullptr;
    ownsComponent = false;
    return c;
}

juce::Component* Section::setComponent (juce::Component* c, bool owns)
{
    // Has to be read before releaseComponent, which resets the flag.
    const bool oldWasOwned = ownsComponent;
    auto* old = releaseComponent();

    component = c;

    if (c != nullptr)
    {
        // The bounds are set before the listener is added, so this resize does not come back as a
        // layout of the section.
        c->setBounds (getComponentArea());
        c->addComponentListener (this);
        // The parent does not change; the call is made for its side effect. It attaches the
        // component to the root section's component, or, when this section is the root, attaches
        // the components of the sections below to the new one.
        setParent (parent);
        ownsComponent = owns;
        updateComponentOrder();
    }

    // Rebinding the same component must not delete it.
    if (oldWasOwned && old != nullptr && old != c)
        delete old;

    return c;
}

juce::Component* Section::setComponent (juce::Component* c)
{
    return setComponent (c, false);
}

juce::Array<juce::Component*> Section::getComponentsUpToRoot() const
{
    juce::Array<juce::Component*> result;
    // The order runs from this section outwards, and sections without a component are passed over.
    for (auto* s = this; s != nullptr; s = s->parent)
        if (auto* c = s->component.get())
            result.add (c);
    return result;
}

void Section::setParent (Section* newParent)
{
    parent = newParent;

    if (auto* c = component.get(); c != nullptr && newParent != nullptr)
    {
        // Whatever the depth of the section, its component becomes a child of the root section's
        // component. Without one there, it is left where it is.
        if (auto* rootComponent = newParent->getRoot()->component.get())
        {
            if (c->getParentComponent() != rootComponent)
            {
                // Only a starting value: once the component is attached,
                // componentParentHierarchyChanged sets the visibility that follows from the
                // section and its ancestors.
                c->setVisible (true);
                rootComponent->addChildComponent (c);
            }
        }
    }

    // The children's own parent stays the same, but the root above them may have changed, so the
    // whole subtree has to be attached anew.
    for (auto* child : children)
        child->setParent (this);
}

void Section::collectDescendantComponents (juce::Array<juce::Component*>& result) const
{
    // The descent stops at the first component in each branch. In A { B { C } } with components on
    // B and C, A collects only B's.
    for (auto* child : children)
    {
        if (auto* c = child->component.get())
            result.add (c);
        else
            child->collectDescendantComponents (result);
    }
}

void Section::updateComponentOrder()
{
    auto* own = component.get();
    if (own == nullptr)
        return;

    juce::Array<juce::Component*> below;
    collectDescendantComponents (below);
    if (below.isEmpty())
        return;

    auto indexInParent = [] (juce::Component* c)
    {
        auto* owner = c->getParentComponent();
        return owner != nullptr ? owner->getIndexOfChildComponent (c) : -1;
    };
    // A lower child index lies further back, so after sorting the first entry is the rearmost one.
    // Going behind that one puts our component behind all collected ones.
    std::stable_sort (below.begin(), below.end(),
                      [&] (juce::Component* a, juce::Component* b)
                      { return indexInParent (a) < indexInParent (b); });

    // Our component lies behind those of our descendant sections.
    if (below.getFirst() != own)
        own->toBehind (below.getFirst());
}

// Sizing ------------------------------------------------------------------------------------------------

void Section::setWidth (int w)
{
    // The setters for the width alone turn on following for both dimensions, and those for the
    // height or for both dimensions turn it off for both. The setter called last therefore decides
    // how getSizeLimits combines this section's limits with its children's.
    sizeLimits.setFixed (Dimension::width, w, true);
    setLimitsFollowChildren (true);
}

void Section::setMinWidth (int w)
{
    sizeLimits.setMinimum (Dimension::width, w, true);
    setLimitsFollowChildren (true);
}

void Section::setMaxWidth (int w)
{
    sizeLimits.setMaximum (Dimension::width, w, true);
    setLimitsFollowChildren (true);
}

void Section::setHeight (int h)
{
    // With following off for both dimensions getSizeLimits ignores the children, and the section's
    // own limits hold for the width too.
    sizeLimits.setFixed (Dimension::height, h, true);
    setLimitsFollowChildren (false);
}

void Section::setMinHeight (int h)
{
    sizeLimits.setMinimum (Dimension::height, h, true);
    setLimitsFollowChildren (false);
}

void Section::setMaxHeight (int h)
{
    sizeLimits.setMaximum (Dimension::height, h, true);
    setLimitsFollowChildren (false);
}

void Section::setSize (int w, int h)
{
    sizeLimits.setFixed (Dimension::width, w, true);
    sizeLimits.setFixed (Dimension::height, h, true);
    setLimitsFollowChildren (false);
}

void Section::setMinSize (int w, int h)
{
    setSizeLimit (false, w, h);
}

void Section::setMaxSize (int w, int h)
{
    setSizeLimit (true, w, h);
}

void Section::setSizeLimit (bool isMaximum, int w, int h)
{
    if (isMaximum)
    {
        sizeLimits.setMaximum (Dimension::width, w, true);
        sizeLimits.setMaximum (Dimension::height, h, true);
    }
    else
    {
        sizeLimits.setMinimum (Dimension::width, w, true);
        sizeLimits.setMinimum (Dimension::height, h, true);
    }
    setLimitsFollowChildren (false);
}

void Section::setLimit (Dimension dimension, bool isMaximum, int value)
{
    // Takes the dimension and the bound as arguments but follows the rule of the named setters: a
    // width turns following on, a height turns it off.
    if (isMaximum)
        sizeLimits.setMaximum (dimension, value, true);
    else
        sizeLimits.setMinimum (dimension, value, true);

    setLimitsFollowChildren (dimension == Dimension::width);
}

void Section::setRelativeWidth (float w)
{
    // Minimum and maximum get the same fraction, which fixes the width to that share of the
    // reference size given to applyRelativeLimits.
    sizeLimits.setRelative (Dimension::width, false, w);
    sizeLimits.setRelative (Dimension::width, true, w);
    setLimitsFollowChildren (true);
}

void Section::setMinRelativeWidth (float w)
{
    setRelativeLimit (Dimension::width, false, w);
}

void Section::setMaxRelativeWidth (float w)
{
    setRelativeLimit (Dimension::width, true, w);
}

void Section::setRelativeHeight (float h)
{
    sizeLimits.setRelative (Dimension::height, false, h);
    sizeLimits.setRelative (Dimension::height, true, h);
    setLimitsFollowChildren (false);
}

void Section::setMinRelativeHeight (float h)
{
    setRelativeLimit (Dimension::height, false, h);
}

void Section::setMaxRelativeHeight (float h)
{
    setRelativeLimit (Dimension::height, true, h);
}

void Section::setRelativeSize (float w, float h)
{
    setRelativeSizeLimit (false, w, h);
    setRelativeSizeLimit (true, w, h);
}

void Section::setMinRelativeSize (float w, float h)
{
    setRelativeSizeLimit (false, w, h);
}

void Section::setMaxRelativeSize (float w, float h)
{
    setRelativeSizeLimit (true, w, h);
}

void Section::setRelativeSizeLimit (bool isMaximum, float w, float h)
{
    sizeLimits.setRelative (Dimension::width, isMaximum, w);
    sizeLimits.setRelative (Dimension::height, isMaximum, h);
    setLimitsFollowChildren (false);
}

void Section::setRelativeLimit (Dimension dimension, bool isMaximum, float value)
{
    sizeLimits.setRelative (dimension, isMaximum, value);
    setLimitsFollowChildren (dimension == Dimension::width);
}

// The only setter that changes one dimension and leaves the other alone, so a section that follows
// its children in just one dimension comes about here.
void Section::setLimitsFollowChildren (bool follow, Dimension dimension)
{
    (dimension == Dimension::width ? widthFollowsChildren : heightFollowsChildren) = follow;
}

void Section::setLimitsFollowChildren (bool follow)
{
    widthFollowsChildren = heightFollowsChildren = follow;
}

bool Section::getLimitsFollowChildren (Dimension dimension) const
{
    return dimension == Dimension::width ? widthFollowsChildren : heightFollowsChildren;
}

// Visibility --------------------------------------------------------------------------------------------

void Section::setVisibility (Visibility newVisibility)
{
    // An unchanged value costs nothing. A change reaches the components at once, but no layout is
    // started: bounds take the new state into account at the next setBounds.
    if (newVisibility == visibility)
        return;

    visibility = newVisibility;
    updateComponentVisibility();
}

void Section::updateComponentVisibility()
{
    if (auto* c = component.get())
        c->setVisible (isEffectivelyVisible());

    // The effective visibility of the sections below depends on this one, so their components need
    // updating as well.
    for (auto* child : children)
        child->updateComponentVisibility();
}

Visibility Section::getEffectiveVisibility() const
{
    // The nearest section that is not visible decides, beginning with this one. A section with a
    // state of its own keeps reporting it inside a collapsed parent, while a visible one takes
    // over the parent's.
    for (auto* s = this; s != nullptr; s = s->parent)
        if (s->visibility != Visibility::visible)
            return s->visibility;

    return Visibility::visible;
}

// Arranger ----------------------------------------------------------------------------------------------

void Section::setArranger (std::unique_ptr<ArrangerBase> newArranger)
{
    // Null is allowed: the layout and size functions test for it, and the children are then not
    // placed. The new arranger takes effect at the next layout.
    arranger = std::move (newArranger);
}

void Section::arrangeVertically (int placement)
{
    // The single argument is the placement of the spacers, not their size, which may be anything
    // from 0 upwards. The overload with two arguments fixes the size by using it as minimum and
    // maximum.
    arranger = std::make_unique<BasicArranger> (Orientation::vertical,
                                                std::make_pair (0, SizeLimits::unbounded), placement);
}

void Section::arrangeVertically (int spacerSize, int placement)
{
    arranger = std::make_unique<BasicArranger> (Orientation::vertical,
                                                std::make_pair (spacerSize, spacerSize), placement);
}

void Section::arrangeHorizontally (int placement)
{
    arranger = std::make_unique<BasicArranger> (Orientation::horizontal,
                                                std::make_pair (0, SizeLimits::unbounded), placement);
}

void Section::arrangeHorizontally (int spacerSize, int placement)
{
    arranger = std::make_unique<BasicArranger> (Orientation::horizontal,
                                                std::make_pair (spacerSize, spacerSize), placement);
}

// Layout ------------------------------------------------------------------------------------------------

void Section::setBounds (juce::Rectangle<int> r)
{
    // A collapsed section keeps its position but has no size. Its component and children are not
    // touched, yet the callbacks still run, so listeners learn of the change.
    if (getEffectiveVisibility() == Visibility::collapsed)
    {
        bounds = {r.getX(), r.getY(), 0, 0};
        callLayoutCallbacks();
        return;
    }

    bounds = r;

    if (auto* c = component.get())
    {
        c->setVisible (isEffectivelyVisible());

        const auto target = getComponentArea();
        // Resizing the component calls componentMovedOrResized, which calls this function again
        // with the bounds worked back from the component. In that nested call the component
        // already has its target bounds, and this test ends the recursion.
        if (c->getBounds() != target)
            c->setBounds (target);
    }

    if (arranger != nullptr)
    {
        auto area = getInnerArea();
        // Padding lies between a section and its children, so it is left out when there are none.
        if (!children.isEmpty())
            area = shrink (area, padding);

        arranger->arrange (getChildren(), area);
    }

    // Runs last, so a callback sees the component and the children at their new places.
    callLayoutCallbacks();
}

void Section::updateLayout()
{
    if (auto* c = component.get())
        setBounds (c->getBounds());
    else
        setBounds (getCurrentBounds());
}

juce::Rectangle<int> Section::getCurrentSize()
{
    // A section without children reports the size it has now. With children the content size gains
    // margin and padding: 100 by 50 with a margin of 5 and a padding of 3 on each side gives 116
    // by 66. Growing also moves the corner to negative values, so getCurrentBounds uses only the
    // width and height.
    juce::Rectangle<int> s (0, 0, bounds.getWidth(), bounds.getHeight());

    if (arranger != nullptr && !children.isEmpty())
        s = grow (arranger->getContentSize (getChildren()), margin);

    if (!children.isEmpty())
        s = grow (s, padding);

    return s;
}

juce::Rectangle<int> Section::getCurrentBounds()
{
    const auto size = getCurrentSize();
    return {bounds.getX(), bounds.getY(), size.getWidth(), size.getHeight()};
}

SizeLimits Section::getSizeLimits()
{
    // A collapsed section takes no room at all, so its margin is left out as well.
    if (getEffectiveVisibility() == Visibility::collapsed)
        return SizeLimits::zero();

    auto limits = sizeLimits;

    if ((widthFollowsChildren || heightFollowsChildren) && arranger != nullptr && !children.isEmpty())
    {
        // Starts from what the children need plus the padding around them. The section's own
        // limits are applied after the padding, so they cover it, while the margin comes on top at
        // the end.
        limits = arranger->getSizeLimits (getChildren());
        limits.expandBy (padding);

        const std::pair<Dimension, bool> dimensions[] = {{Dimension::width, widthFollowsChildren},
                                                         {Dimension::height, heightFollowsChildren}};
        for (const auto& [dimension, follows] : dimensions)
        {
            const int ownMin = sizeLimits.getMinimum (dimension);
            const int ownMax = sizeLimits.getMaximum (dimension);

            if (follows)
            {
                limits.constrainTo (dimension, ownMin, ownMax);
                continue;
            }

            // The section's own pair replaces the children's, kept within 0 and unbounded.
            const int max = std::min (ownMax, SizeLimits::unbounded);
            // The maximum wins over a larger minimum: own limits of 300 and 200 give 200 for both.
            // A negative minimum counts as 0.
            const int min = std::min (std::max (ownMin, 0), max);
            if (dimension == Dimension::width)
            {
                limits.minWidth = limits.absoluteMinWidth = min;
                limits.maxWidth = limits.absoluteMaxWidth = max;
                // The fractions came from the children's limits and are overwritten too, so that
                // none of them remains beside the section's own pair.
                limits.relativeMinWidth = limits.relativeMaxWidth = -1.0f;
            }
            else
            {
                limits.minHeight = limits.absoluteMinHeight = min;
                limits.maxHeight = limits.absoluteMaxHeight = max;
                limits.relativeMinHeight = limits.relativeMaxHeight = -1.0f;
            }
        }
    }

    limits.expandBy (margin);
    return limits;
}

void Section::applyRelativeLimits (juce::Rectangle<int> reference)
{
    // Only the size of the reference counts, not its position.
    sizeLimits.applyRelative (reference.getWidth(), reference.getHeight());
}

void Section::restoreAbsoluteLimits()
{
    sizeLimits.restoreAbsolute();
}

void Section::collectDescendantBounds (const juce::String& prefix,
                                       std::map<juce::String, juce::Rectangle<int>>& result)
{
    for (auto* child : children)
    {
        const auto path = prefix.isEmpty() ? child->name : prefix + "/" + child->name;
        // Paths are relative to the section where the walk began. Siblings of the same name share
        // a path, and the later one replaces the earlier entry.
        result[path] = child->bounds;
        child->collectDescendantBounds (path, result);
    }
}

std::map<juce::String, juce::Rectangle<int>> Section::getDescendantBounds()
{
    std::map<juce::String, juce::Rectangle<int>> result;
    collectDescendantBounds ({}, result);
    return result;
}

void Section::setDescendantBounds (const std::map<juce::String, juce::Rectangle<int>>& descendantBounds)
{
    // Writes the rectangles straight into the sections: no component moves, no arranger runs and
    // no callback is called. Paths that lead nowhere are passed over.
    for (const auto& [path, r] : descendantBounds)
        if (auto* s = lookUpSection (path))
            s->bounds = r;
}

int Section::addLayoutCallback (std::function<void (Section&)> callback)
{
    // The number is raised before use and not lowered on removal, so the id of a removed callback
    // is not given out again.
    layoutCallbacks[++lastCallbackId] = std::move (callback);
    return lastCallbackId;
}

void Section::removeLayoutCallback (int id)
{
    layoutCallbacks.erase (id);
}

void Section::callLayoutCallbacks()
{
    // The loop walks the stored callbacks themselves, so a callback must not remove its own entry
    // while it runs.
    for (auto& entry : layoutCallbacks)
        entry.second (*this);
}

// Listener ----------------------------------------------------------------------------------------------

void Section::componentMovedOrResized (juce::Component& c, bool, bool wasResized)
{
    // A mere move is ignored, since the section's layout depends on it only through later calls of
    // setBounds.
    if (!wasResized || &c != component.get())
        return;

    // Undoes getComponentArea, inset first and then margin, to find the section bounds that belong
    // to the component's new size.
    setBounds (grow (grow (c.getBounds(), componentInset), margin));
}

void Section::componentParentHierarchyChanged (juce::Component& c)
{
    if (&c == component.get() && c.getParentComponent() != nullptr)
        c.setVisible (isEffectivelyVisible());
}

void Section::componentBeingDeleted (juce::Component& c)
{
    if (&c != component.get())
        return;

    // The component is already on its way out, so ownership is given up; otherwise the section
    // would delete it a second time.
    c.removeComponentListener (this);
    ownsComponent = false;
}

// Layout root -------------------------------------------------------------------------------------------

LayoutRoot::LayoutRoot (juce::Component* targetToFill)
{
    // The layer lets clicks on itself through to the target, while the components placed on it
    // still receive theirs.
    layoutComponent.setInterceptsMouseClicks (false, true);
    // The layer is a member of this object, so the section must not own it. The content section
    // below is found again by its name in getContentRoot.
    root.setComponent (&layoutComponent, false);
    root.addSection ("contentRoot");
    setTarget (targetToFill);
}

LayoutRoot::~LayoutRoot()
{
    // Takes the layer out of the target and stops listening before both are destroyed.
    setTarget (nullptr);
}

void LayoutRoot::setTarget (juce::Component* newTarget)
{
    // The previous target may be gone already, in which case there is nothing to undo.
    if (auto* previous = target.get())
    {
        previous->removeChildComponent (&layoutComponent);
        previous->removeComponentListener (this);
    }
    target = nullptr;

    target = newTarget;
    if (newTarget != nullptr)
    {
        layoutComponent.setVisible (true);
        newTarget->addAndMakeVisible (layoutComponent);
        newTarget->addComponentListener (this);
        layoutComponent.setName (newTarget->getName() + "::LayoutComponent");
    }
}

Section* LayoutRoot::getContentRoot()
{
    return root.lookUpSection ("contentRoot");
}

void LayoutRoot::componentMovedOrResized (juce::Component& c, bool, bool wasResized)
{
    if (&c != target.get() || !wasResized)
        return;

    // The origin is 0, 0 because the layer is a child of the target and uses its coordinates.
    // Resizing the layer notifies the root section, which then lays out the whole tree.
    layoutComponent.setBounds (0, 0, c.getWidth(), c.getHeight());
}

} // namespace ostrel::Layout
