/*
 * Draws a live value tree as nested items above a log of its changes. A node item builds items for
 * its properties and children, then listens to its own tree and adds, removes or sorts sub-items
 * as callbacks arrive, with property rows ahead of child rows. A value tree also reports changes
 * to listeners on its ancestors, so the handlers compare the reported tree with their own before
 * touching any rows, while a closed ancestor just flashes. A running timer is the flash itself:
 * painting asks whether it runs.
 */
#include "ValueTreeMonitor.h"

#include <cmath>

namespace ostrel
{

namespace
{
const juce::Colour flashColour (0xffff0000);
// A dark ground for the white log text.
const juce::Colour logBackground (0xff263238);

void drawItemText (juce::Graphics& g, const juce::String& text, juce::Colour colour, int width, int height)
{
    g.setColour (colour);
    g.drawText (text, 0, 0, width, height, juce::Justification::centredLeft, true);
}

juce::Colour textColourOf (juce::TreeViewItem& item, bool flashing)
{
    if (flashing)
        return flashColour;
    // An item that is not in a view has no colours to look up, so it falls back to white.
    auto* view = item.getOwnerView();
    return view != nullptr ? view->findColour (juce::TreeView::linesColourId) : juce::Colours::white;
}
} // namespace

//==============================================================================
ValueTreeMonitorListBoxModel::ValueTreeMonitorListBoxModel (juce::ListBox& l, juce::ValueTree tree)
    : list (l), logger (tree, [this] (const juce::String& line) { append (line); })
{
}

void ValueTreeMonitorListBoxModel::append (const juce::String& line)
{
    // Dropping the oldest line first keeps the array within the limit: the 51st line pushes out
    // the first.
    if (lines.size() >= maximumLines)
        lines.remove (0);
    lines.add (line);
    // The list must learn the new row count before it can scroll to the last row. At the limit the
    // count stays at 50 although the lines have all moved up one, hence the explicit repaint.
    list.updateContent();
    list.repaint();
    list.scrollToEnsureRowIsOnscreen (lines.size() - 1);
}

void ValueTreeMonitorListBoxModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    // A list box may paint rows past the last line, and those have no text.
    if (row < 0 || row >= lines.size())
        return;
    g.setColour (list.findColour (juce::ListBox::textColourId));
    g.drawText (lines[row], juce::Rectangle<int> (width, height).withTrimmedLeft (5),
                juce::Justification::centredLeft, true);
}

//==============================================================================
ValueTreeViewItem::PropertyItem::PropertyItem (juce::ValueTree t, const juce::Identifier& p)
    : tree (t), property (p)
{
    tree.addListener (this);
}

ValueTreeViewItem::PropertyItem::~PropertyItem()
{
    tree.removeListener (this);
}

juce::String ValueTreeViewItem::PropertyItem::getText() const
{
    return property.toString() + " = " + ValueTreeLogger::valueToText (tree.getProperty (property));
}

void ValueTreeViewItem::PropertyItem::paintItem (juce::Graphics& g, int width, int height)
{
    drawItemText (g, getText(), textColourOf (*this, isTimerRunning()), width, height);
}

void ValueTreeViewItem::PropertyItem::valueTreeObjectChanged (const ValueTreeObject::Change& change)
{
    // Changes in nodes below this one arrive here too, so both the tree and the name have to
    // match.
    if (change.tree != tree || change.property != property)
        return;
    // Another change during the flash restarts the countdown, so the row stays red for a full
    // second after the latest one.
    startTimer (flashMilliseconds);
    repaintItem();
}

void ValueTreeViewItem::PropertyItem::timerCallback()
{
    // JUCE timers repeat. Stopping makes this a single shot, and the repaint then picks the normal
    // colour.
    stopTimer();
    repaintItem();
}

//==============================================================================
ValueTreeViewItem::ValueTreeViewItem (juce::ValueTree t, juce::ValueTree noOpen)
    : tree (t), noDefaultOpen (noOpen)
{
    // Properties go in before children, and valueTreeChildAdded() relies on that order when it
    // works out a row.
    for (int i = 0; i < tree.getNumProperties(); ++i)
        addSubItem (new PropertyItem (tree, tree.getPropertyName (i)));
    for (const auto& child : tree)
        addSubItem (new ValueTreeViewItem (child, noDefaultOpen));

    // Only the presence of the type name counts, not the value stored under it.
    setOpen (!noDefaultOpen.hasProperty (tree.getType()));
    tree.addListener (this);
    // Started directly because flash() skips an open item, and a new node should show red either
    // way.
    startTimer (flashMilliseconds);
}

ValueTreeViewItem::~ValueTreeViewItem()
{
    tree.removeListener (this);
}

juce::String ValueTreeViewItem::getText() const
{
    auto text = tree.getType().toString();
    if (!isOpen() && tree.getNumChildren() > 0)
        text << " (" << tree.getNumChildren() << " children)";
    return text;
}

void ValueTreeViewItem::paintItem (juce::Graphics& g, int width, int height)
{
    drawItemText (g, getText(), textColourOf (*this, isTimerRunning()), width, height);
}

void ValueTreeViewItem::flash()
{
    // An open item shows the change in its sub-items.
    if (isOpen())
        return;
    startTimer (flashMilliseconds);
    repaintItem();
}

int ValueTreeViewItem::getNumPropertyItems() const
{
    int count = 0;
    for (int i = 0; i < getNumSubItems(); ++i)
        count += dynamic_cast<PropertyItem*> (getSubItem (i)) != nullptr ? 1 : 0;
    return count;
}

void ValueTreeViewItem::valueTreeObjectChanged (const ValueTreeObject::Change& change)
{
    // Only a change on this very node alters the rows; one further down goes straight to flash().
    if (change.tree == tree)
    {
        int found = -1;
        for (int i = 0; i < getNumSubItems() && found < 0; ++i)
            if (auto* item = dynamic_cast<PropertyItem*> (getSubItem (i)))
                if (item->getProperty() == change.property)
                    found = i;

        // A property set to void counts as gone, just like a removed one.
        const bool hasValue =
            tree.hasProperty (change.property) && !tree.getProperty (change.property).isVoid();
        // A new property goes to the top and a vanished one loses its row. A changed value needs
        // no work here, since its own item listens as well.
        if (found < 0 && hasValue)
            addSubItem (new PropertyItem (tree, change.property), 0);
        else if (found >= 0 && !hasValue)
            removeSubItem (found);
    }
    flash();
}

void ValueTreeViewItem::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    // Child rows start after the property rows: with two properties, a child at tree index 2 goes
    // to row 4.
    if (parent == tree)
        addSubItem (new ValueTreeViewItem (child, noDefaultOpen),
                    getNumPropertyItems() + tree.indexOf (child));
    flash();
}

void ValueTreeViewItem::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    // The child has already left the tree, so its item is found by comparing nodes, not by asking
    // for an index.
    if (parent == tree)
        for (int i = getNumSubItems(); --i >= 0;)
            if (auto* item = dynamic_cast<ValueTreeViewItem*> (getSubItem (i)))
                if (item->getTree() == child)
                {
                    removeSubItem (i);
                    break;
                }
    flash();
}

void ValueTreeViewItem::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    if (parent != tree)
    {
        flash();
        return;
    }

    struct TreeOrder
    {
        const juce::ValueTree& tree;
        int rank (juce::TreeViewItem* item) const
        {
            if (auto* node = dynamic_cast<ValueTreeViewItem*> (item))
                return tree.indexOf (node->getTree());
            return -1; // property items stay first, in their order (the sort is stable)
        }
        int compareElements (juce::TreeViewItem* a, juce::TreeViewItem* b) const
        {
            // If Bookmarks, Mixer, Notes becomes Mixer, Notes, Bookmarks, comparing Bookmarks with
            // Mixer gives 2 - 0 = 2, which puts Bookmarks later.
            return rank (a) - rank (b);
        }
    } order{tree};
    sortSubItems (order);
}

void ValueTreeViewItem::timerCallback()
{
    stopTimer();
    repaintItem();
}

//==============================================================================
ValueTreeMonitor::ValueTreeMonitor (juce::ValueTree tree, const juce::StringArray& typesStartingClosed)
{
    // Serves as a set of names: the types become properties without a value, and all node items
    // share this one tree.
    juce::ValueTree noDefaultOpen ("NoDefaultOpen");
    for (const auto& type : typesStartingClosed)
        noDefaultOpen.setProperty (type, {}, nullptr);

    rootItem = std::make_unique<ValueTreeViewItem> (tree, noDefaultOpen);
    treeView.setRootItem (rootItem.get());
    treeView.setRootItemVisible (false);
    // textColourOf() reads this colour, so it decides the item text as well as the lines.
    treeView.setColour (juce::TreeView::linesColourId, juce::Colours::white);

    logList.setColour (juce::ListBox::backgroundColourId, logBackground);
    logModel = std::make_unique<ValueTreeMonitorListBoxModel> (logList, tree);
    logList.setModel (logModel.get());

    treeView.setName ("Tree");
    logList.setName ("Log");
    panel.addPanel (-1, &treeView, false);
    panel.addPanel (-1, &logList, false);
    addAndMakeVisible (panel);
}

ValueTreeMonitor::~ValueTreeMonitor()
{
    // Members are destroyed in reverse order, so the root item and the log model go before the
    // views that point at them. Detaching them here keeps the views from reaching deleted objects.
    treeView.setRootItem (nullptr);
    logList.setModel (nullptr);
    logModel.reset();
}

void ValueTreeMonitor::resized()
{
    panel.setBounds (getLocalBounds());
    // The split is set once, at the first layout that has a height, so later resizes do not force
    // it back. A height of 300 gives the log 99.
    if (firstLayout && getHeight() > 0)
    {
        firstLayout = false;
        panel.setPanelSize (&logList, static_cast<int> (std::nearbyint (getHeight() * 0.33)), false);
    }
}

//==============================================================================
ValueTreeMonitorWindow::ValueTreeMonitorWindow (juce::ValueTree tree,
                                                const juce::StringArray& typesStartingClosed)
    : juce::ResizableWindow ("ValueTree monitor", true)
{
    setUsingNativeTitleBar (true);
    setResizable (true, true);
    // The window owns the monitor. The false keeps it from resizing to fit the content, as the
    // bounds are set below.
    setContentOwned (new ValueTreeMonitor (tree, typesStartingClosed), false);
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    // Without a display the height falls back to 600, which makes the window 570 high.
    const int userHeight = display != nullptr ? display->userArea.getHeight() : 600;
    setBounds (0, 30, 700, userHeight - 30);
    setVisible (true);
}

} // namespace ostrel
