#pragma once

#include "ValueTreeLogger.h"
#include "ValueTreeObject.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ostrel
{

/** The monitor's change log: the last 50 lines of a logger on the tree, newest kept in view. */
class ValueTreeMonitorListBoxModel : public juce::ListBoxModel
{
public:
    static constexpr int maximumLines = 50;

    ValueTreeMonitorListBoxModel (juce::ListBox& list, juce::ValueTree tree);

    int getNumRows() override { return lines.size(); }
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;

    const juce::StringArray& getLines() const noexcept { return lines; }

private:
    void append (const juce::String& line);

    juce::ListBox& list;
    juce::StringArray lines;
    ValueTreeLogger logger;
};

/**
    One node of the monitored tree: its properties, then its children. Every change flashes the item
    that shows it in red for a second; a closed item flashes for changes anywhere below it.
*/
class ValueTreeViewItem : public juce::TreeViewItem, public ValueTreeObject::Listener, private juce::Timer
{
public:
    static constexpr int flashMilliseconds = 1000;

    /** noDefaultOpen holds, as property names, the node types that start closed. */
    ValueTreeViewItem (juce::ValueTree tree, juce::ValueTree noDefaultOpen);
    ~ValueTreeViewItem() override;

    juce::String getText() const;
    bool isFlashing() const { return isTimerRunning(); }
    const juce::ValueTree& getTree() const noexcept { return tree; }

    bool mightContainSubItems() override { return true; }
    int getItemHeight() const override { return 20; }
    int getItemWidth() const override { return -1; }
    bool canBeSelected() const override { return true; }
    void paintItem (juce::Graphics& g, int width, int height) override;

    void valueTreeObjectChanged (const ValueTreeObject::Change& change) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex) override;

    /** One property of the node. */
    class PropertyItem : public juce::TreeViewItem, public ValueTreeObject::Listener, private juce::Timer
    {
    public:
        PropertyItem (juce::ValueTree tree, const juce::Identifier& property);
        ~PropertyItem() override;

        juce::String getText() const;
        bool isFlashing() const { return isTimerRunning(); }
        const juce::Identifier& getProperty() const noexcept { return property; }

        bool mightContainSubItems() override { return false; }
        int getItemHeight() const override { return 20; }
        int getItemWidth() const override { return -1; }
        bool canBeSelected() const override { return true; }
        void paintItem (juce::Graphics& g, int width, int height) override;

        void valueTreeObjectChanged (const ValueTreeObject::Change& change) override;

    private:
        void timerCallback() override;

        juce::ValueTree tree;
        juce::Identifier property;
    };

private:
    void timerCallback() override;
    void flash();
    int getNumPropertyItems() const;

    juce::ValueTree tree;
    juce::ValueTree noDefaultOpen;
};

/** A tree view of a value tree over its change log. */
class ValueTreeMonitor : public juce::Component
{
public:
    ValueTreeMonitor (juce::ValueTree tree, const juce::StringArray& typesStartingClosed);
    ~ValueTreeMonitor() override;

    void resized() override;

    juce::TreeView& getTreeView() noexcept { return treeView; }
    juce::ListBox& getLogList() noexcept { return logList; }
    ValueTreeMonitorListBoxModel& getLogModel() noexcept { return *logModel; }

private:
    juce::TreeView treeView;
    juce::ListBox logList;
    std::unique_ptr<ValueTreeViewItem> rootItem;
    std::unique_ptr<ValueTreeMonitorListBoxModel> logModel;
    // Last, so it goes first: it holds the two views without owning them.
    juce::ConcertinaPanel panel;
    bool firstLayout = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueTreeMonitor)
};

/** A developer's window showing a live value tree and its changes. */
class ValueTreeMonitorWindow : public juce::ResizableWindow
{
public:
    ValueTreeMonitorWindow (juce::ValueTree tree, const juce::StringArray& typesStartingClosed);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueTreeMonitorWindow)
};

} // namespace ostrel
