/*
 * Connects a sidebar list to the model: one part exposes an item's label as an editable value, the
 * other keeps the rows in step with a tree of items. An edit passes accepts() and a comparison
 * with the current text before write() stores it, and changes to the property are passed back to
 * whoever shows the value. Changes to the tree's children lead to updateList() through one
 * asynchronous update.
 */
#include "SidebarList.h"

namespace ostrel::Vendrall::Features::MainView
{

//==============================================================================
ItemLabelValueSource::ItemLabelValueSource (const ModelProperty<juce::String>& itemLabel)
    : tree (itemLabel.tree), labelProperty (itemLabel.property), undoManager (itemLabel.getUndoManager()),
      label (tree.getPropertyAsValue (labelProperty, nullptr))
{
    label.addListener (this);
}

ItemLabelValueSource::~ItemLabelValueSource()
{
    label.removeListener (this);
}

juce::var ItemLabelValueSource::getValue() const
{
    return tree[labelProperty].toString();
}

void ItemLabelValueSource::setValue (const juce::var& newValue)
{
    // Entering the same text again must not count as an edit: for a section, write() would also
    // mark it as modified.
    if (!accepts (newValue) || newValue.toString() == tree[labelProperty].toString())
        return;
    write (newValue.toString());
}

void ItemLabelValueSource::valueChanged (juce::Value&)
{
    // False makes the message asynchronous, so listeners hear of the change after this call has
    // returned.
    sendChangeMessage (false);
}

//==============================================================================
SidebarList::SidebarList (juce::ValueTree itemsTreeToFollow, const juce::String& tooltipId)
    : itemsTree (std::move (itemsTreeToFollow))
{
    list.setTooltipId (tooltipId);
    addAndMakeVisible (list);
    itemsTree.addListener (this);
}

SidebarList::~SidebarList()
{
    itemsTree.removeListener (this);
    list.setItemSource (nullptr);
}

// Kept out of the constructor because the list asks this object for its items through virtual
// methods, which a derived class can answer only once its own members exist.
void SidebarList::attachToList()
{
    list.setItemSource (this);
}

bool SidebarList::isItemEditable (int)
{
    return true;
}

void SidebarList::resized()
{
    list.setBounds (getLocalBounds());
}

void SidebarList::rebuild()
{
    // An update still pending would build the same rows a second time.
    cancelPendingUpdate();
    updateList();
}

void SidebarList::rebuildLater()
{
    // Several triggers before the message loop runs merge into one, so removing five items in a
    // row updates the list once.
    triggerAsyncUpdate();
}

void SidebarList::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&)
{
    // A tree's listener also hears of changes deeper down, and those do not alter the rows.
    if (parent == itemsTree)
        rebuildLater();
}

void SidebarList::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int)
{
    if (parent == itemsTree)
        rebuildLater();
}

void SidebarList::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    if (parent == itemsTree)
        rebuildLater();
}

void SidebarList::handleAsyncUpdate()
{
    updateList();
}

} // namespace ostrel::Vendrall::Features::MainView
