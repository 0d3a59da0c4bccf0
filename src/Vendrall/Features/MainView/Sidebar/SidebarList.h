#pragma once

#include <Vendrall/Overlays/AlternatingList.h>
#include <model/ModelProperty.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel::Vendrall::Features::MainView
{

/**
    An item's name as a row of a sidebar list shows and edits it. A text the item accepts that differs
    from the name is written by the item's own rule, with the document's undo manager; anything else
    changes nothing. Changes made elsewhere (undo) reach the row one loop turn later.

    It holds the item's tree, not the item object: undo can delete the object while the row is still on
    screen. Message thread only.
*/
class ItemLabelValueSource : public juce::Value::ValueSource, private juce::Value::Listener
{
public:
    ~ItemLabelValueSource() override;

    juce::var getValue() const override;
    void setValue (const juce::var& newValue) override;

protected:
    explicit ItemLabelValueSource (const ModelProperty<juce::String>& itemLabel);

    /** Whether the item takes this text as its name at all. */
    virtual bool accepts (const juce::var& newValue) const = 0;
    /** Writes a new name that differs from the one the item has. */
    virtual void write (const juce::String& newLabel) = 0;

    juce::ValueTree tree;
    juce::Identifier labelProperty;
    juce::UndoManager* undoManager;

private:
    void valueChanged (juce::Value&) override;

    juce::Value label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ItemLabelValueSource)
};

/**
    The skeleton of the project sidebar's lists of a song's items (its sections, its bookmarks): an
    alternating list that fills the component, explained by one help text, over the items' tree. Undo and
    redo add, remove and reorder items without telling the items' own listeners: the tree does, and the
    rows are rebuilt a loop turn later, once the item objects follow the tree. Every row is editable; what
    a click selects and means is the derived list's.

    A derived list attaches itself as the list's source once it can answer for its items. Message thread
    only.
*/
class SidebarList : public juce::Component,
                    public AlternatingList::ItemSource,
                    private ValueTreeListenerHelper,
                    private juce::AsyncUpdater
{
public:
    ~SidebarList() override;

    AlternatingList& getList() noexcept { return list; }

    bool isItemEditable (int index) override;

    void resized() override;

protected:
    SidebarList (juce::ValueTree itemsTree, const juce::String& tooltipId);

    /** Shows this source's items in the list. */
    void attachToList();
    /** Rebuilds the rows at once, in place of a rebuild that was due. */
    void rebuild();
    /** Rebuilds the rows a loop turn later. */
    void rebuildLater();

    AlternatingList list;

private:
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override;
    void handleAsyncUpdate() override;

    juce::ValueTree itemsTree;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SidebarList)
};

} // namespace ostrel::Vendrall::Features::MainView
