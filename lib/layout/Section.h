#pragma once

#include <layout/Markup.h>
#include <layout/SizeLimits.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>

namespace ostrel::Layout
{

class Section;

enum class Visibility : int
{
    visible = 0,
    hidden = 1,    // keeps its space; its component is invisible
    collapsed = 2, // takes no space; its component is invisible
};

/** Places a section's children inside an area. */
class ArrangerBase
{
public:
    virtual ~ArrangerBase() = default;

    /** The limits the children need together. */
    virtual SizeLimits getSizeLimits (juce::Array<Section*> children) = 0;

    /** Sets every child's bounds through its layout pass. */
    virtual void arrange (juce::Array<Section*> children, juce::Rectangle<int> area) = 0;

    /** The bounding box of the children's current sizes as the arranger stacks them. */
    virtual juce::Rectangle<int> getContentSize (juce::Array<Section*> children) = 0;
};

/**
    A named rectangle of a layout tree. It knows its size limits, margin, padding, justification and
    visibility, owns its children and an arranger that places them, and may be bound to one component,
    which it keeps at its own rectangle less margin and component inset.

    All rectangles of one tree are in the coordinate space of the component bound to the tree's root, and
    every component bound below the root is made a child of that root component. Message thread only.
*/
class Section : public juce::ComponentListener
{
public:
    explicit Section (const juce::String& name);
    Section (const juce::String& name, std::unique_ptr<juce::Component> ownedComponent);
    Section (const juce::String& name, juce::Component* componentToBind, bool owns);
    Section (const juce::String& name, juce::Component* componentToBind);
    ~Section() override;

    // Tree
    // ---------------------------------------------------------------------------------------------------

    Section* addSection (const juce::String& childName);

    /** A child named after the component's ID (or its name when the ID is empty), bound to it. */
    Section* addSection (juce::Component* componentToBind, bool owns);

    /** A child named with the component's ID, bound to it without owning it. */
    Section* addSection (juce::Component& componentToBind);

    /** Takes the section over; one that is this section or an ancestor is refused and destroyed. */
    Section* addSection (std::unique_ptr<Section> child);

    /** Adds and owns an existing section; one that is this section or an ancestor is refused (null). */
    Section* addSection (Section* child);

    void removeSection (Section* child, bool removeComponent, bool deleteIt);
    void removeSection (Section* child, bool removeComponent);
    void removeAllSections();

    Section* getParent() const noexcept { return parent; }
    Section* getRoot();
    juce::Array<Section*> getChildren() const;
    int getNumChildren() const noexcept { return children.size(); }
    const juce::String& getName() const noexcept { return name; }

    /** Child names from below the root, joined by "/"; empty for a root. */
    juce::String getPath() const;

    /** Path lookup ("/" separates, "*" searches depth-first, ".." goes up); reports when nothing is found. */
    Section* findSection (const juce::String& path);

    /** The same lookup without the report. */
    Section* lookUpSection (const juce::String& path);

    Section* findSectionForComponent (juce::Component* c);

    /** Builds children from section markup. */
    void addMarkup (const juce::String& markup, const Constants& constants);

    // Components --------------------------------------------------------------------------------------------

    /** Binds a component (the old one is released, and deleted if it was owned); returns the new one. */
    juce::Component* setComponent (juce::Component* c, bool owns);
    juce::Component* setComponent (juce::Component* c);
    juce::Component* getComponent() const { return component.get(); }

    /** Unbinds the component and hands it to the caller; null when none is bound. */
    juce::Component* releaseComponent();

    void setComponentInset (juce::BorderSize<int> inset) { componentInset = inset; }
    void setComponentInset (int inset) { componentInset = juce::BorderSize<int> (inset); }
    juce::BorderSize<int> getComponentInset() const { return componentInset; }

    /** The live components of this section and its ancestors, innermost first. */
    juce::Array<juce::Component*> getComponentsUpToRoot() const;

    // Sizing ------------------------------------------------------------------------------------------------
    // Width setters make both follow-children flags true; height and two-dimensional ones make both false.

    void setWidth (int w);
    void setMinWidth (int w);
    void setMaxWidth (int w);
    void setHeight (int h);
    void setMinHeight (int h);
    void setMaxHeight (int h);
    void setSize (int w, int h);
    void setMinSize (int w, int h);
    void setMaxSize (int w, int h);
    void setSizeLimit (bool isMaximum, int w, int h);
    void setLimit (Dimension dimension, bool isMaximum, int value);

    void setRelativeWidth (float w);
    void setMinRelativeWidth (float w);
    void setMaxRelativeWidth (float w);
    void setRelativeHeight (float h);
    void setMinRelativeHeight (float h);
    void setMaxRelativeHeight (float h);
    void setRelativeSize (float w, float h);
    void setMinRelativeSize (float w, float h);
    void setMaxRelativeSize (float w, float h);
    void setRelativeSizeLimit (bool isMaximum, float w, float h);
    void setRelativeLimit (Dimension dimension, bool isMaximum, float value);

    void setLimitsFollowChildren (bool follow, Dimension dimension);
    void setLimitsFollowChildren (bool follow);
    bool getLimitsFollowChildren (Dimension dimension) const;
    bool hasRelativeLimit (Dimension dimension) const { return sizeLimits.hasRelative (dimension); }

    /** The section's own limits, without children, padding and margin. */
    const SizeLimits& getOwnSizeLimits() const noexcept { return sizeLimits; }
    SizeLimits& getOwnSizeLimits() noexcept { return sizeLimits; }

    juce::BorderSize<int> getMargin() const { return margin; }
    void setMargin (juce::BorderSize<int> newMargin) { margin = newMargin; }
    juce::BorderSize<int> getPadding() const { return padding; }
    void setPadding (juce::BorderSize<int> newPadding) { padding = newPadding; }
    void setPadding (int all) { padding = juce::BorderSize<int> (all); }
    int getJustification() const noexcept { return justification; }
    void setJustification (int flags) { justification = flags; }

    // Visibility --------------------------------------------------------------------------------------------

    /** Stores a changed visibility and updates the components of the subtree; lays nothing out. */
    void setVisibility (Visibility newVisibility);
    Visibility getVisibility() const noexcept { return visibility; }

    /** The first visibility other than visible on the way up to the root. */
    Visibility getEffectiveVisibility() const;
    bool isEffectivelyVisible() const { return getEffectiveVisibility() == Visibility::visible; }

    // Arranger ----------------------------------------------------------------------------------------------

    void setArranger (std::unique_ptr<ArrangerBase> newArranger);
    ArrangerBase* getArranger() const noexcept { return arranger.get(); }
    void arrangeVertically (int placement);
    void arrangeVertically (int spacerSize, int placement);
    void arrangeHorizontally (int placement);
    void arrangeHorizontally (int spacerSize, int placement);

    // Layout ------------------------------------------------------------------------------------------------

    /** The layout pass: takes the rectangle, places the component and arranges the children. */
    void setBounds (juce::Rectangle<int> r);
    juce::Rectangle<int> getBounds() const noexcept { return bounds; }

    /** Lays out again: on the bound component's bounds, or on the current position and size. */
    void updateLayout();

    /** The size the section has now: its bounds, or its children's stacked sizes plus padding and margin. */
    juce::Rectangle<int> getCurrentSize();
    juce::Rectangle<int> getCurrentBounds();

    /** The effective limits including children, padding and margin. */
    SizeLimits getSizeLimits();

    void applyRelativeLimits (juce::Rectangle<int> reference);
    void restoreAbsoluteLimits();

    std::map<juce::String, juce::Rectangle<int>> getDescendantBounds();
    void setDescendantBounds (const std::map<juce::String, juce::Rectangle<int>>& descendantBounds);

    /** Called with the section after each layout pass, in the order added. Returns an id for removal. */
    int addLayoutCallback (std::function<void (Section&)> callback);
    void removeLayoutCallback (int id);

    // Debugging ---------------------------------------------------------------------------------------------

    /** One line per section of the subtree to the debug output, indented under the parent's path. */
    void dumpTree (bool detailed);

    // juce::ComponentListener
    void componentMovedOrResized (juce::Component& c, bool wasMoved, bool wasResized) override;
    void componentParentHierarchyChanged (juce::Component& c) override;
    void componentBeingDeleted (juce::Component& c) override;

private:
    bool isThisOrAncestor (const Section* s) const;
    Section* adopt (Section* child);
    void setParent (Section* newParent);
    void updateComponentVisibility();
    void updateComponentOrder();
    void collectDescendantComponents (juce::Array<juce::Component*>& result) const;
    void callLayoutCallbacks();
    juce::Rectangle<int> getInnerArea() const;
    juce::Rectangle<int> getComponentArea() const;
    void collectDescendantBounds (const juce::String& prefix,
                                  std::map<juce::String, juce::Rectangle<int>>& result);

    juce::String name;
    SizeLimits sizeLimits;
    juce::BorderSize<int> padding;
    juce::BorderSize<int> margin;
    juce::Rectangle<int> bounds;
    std::unique_ptr<ArrangerBase> arranger;
    int justification = juce::Justification::centred;
    bool widthFollowsChildren = true;
    bool heightFollowsChildren = true;
    Visibility visibility = Visibility::visible;
    Section* parent = nullptr;
    juce::OwnedArray<Section> children;
    juce::WeakReference<juce::Component> component;
    juce::BorderSize<int> componentInset;
    bool ownsComponent = false;
    int lastCallbackId = 0;
    std::map<int, std::function<void (Section&)>> layoutCallbacks;

    JUCE_DECLARE_NON_COPYABLE (Section)
};

/**
    Attaches a layout tree to a target component and lays it out whenever the target is resized. Callers
    build their layout below getContentRoot().
*/
struct LayoutRoot : public juce::ComponentListener
{
    explicit LayoutRoot (juce::Component* targetToFill);
    ~LayoutRoot() override;

    void setTarget (juce::Component* newTarget);
    Section* getContentRoot();
    juce::Component* getLayoutComponent() { return &layoutComponent; }
    Section& getRootSection() { return root; }

    void componentMovedOrResized (juce::Component& c, bool wasMoved, bool wasResized) override;

private:
    juce::WeakReference<juce::Component> target;
    Section root{"root"};
    juce::Component layoutComponent;

    JUCE_DECLARE_NON_COPYABLE (LayoutRoot)
};

} // namespace ostrel::Layout
