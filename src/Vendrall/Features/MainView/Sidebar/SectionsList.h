#pragma once

#include <Vendrall/Appearance/TextButtons.h>
#include <Vendrall/Controllers/SectionController.h>
#include <Vendrall/Model/Model.h>
#include <Vendrall/Overlays/AlternatingList.h>

namespace ostrel::Vendrall
{
class Application;
}

namespace ostrel::Vendrall::Features::MainView
{

/**
    A section's name as a row shows and edits it. Only a text that differs from the name is written: the
    section is marked as changed by the user, then renamed, both with the document's undo manager.
    Changes made elsewhere (undo) reach the row one loop turn later.

    It holds the section's tree, not the section object: undo can delete the object while the row is
    still on screen. Message thread only.
*/
class SectionLabelValueSource : public juce::Value::ValueSource, private juce::Value::Listener
{
public:
    explicit SectionLabelValueSource (Model::Section& section);
    ~SectionLabelValueSource() override;

    juce::var getValue() const override;
    void setValue (const juce::var& newValue) override;

private:
    void valueChanged (juce::Value&) override;

    juce::ValueTree tree;
    juce::Identifier labelProperty;
    juce::Identifier wasModifiedProperty;
    juce::UndoManager* undoManager;
    juce::Value label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SectionLabelValueSource)
};

/**
    The song's sections, one row each, over a button that makes the loop a new section. A click zooms the
    loop to the row's section (Shift-click: from the selected rows to the clicked one); the rows that the
    loop spans exactly are selected, and a click on a selected row renames its section. The rows follow the
    document: at once when a section is added, a loop turn later when one is removed or undo or redo adds
    or removes one, and whenever a new song is emptied in. The selection follows the loop and the section
    boundaries' grid.
*/
class SectionsList : public juce::Component,
                     private Model::Sections::Listener,
                     private SectionController::Listener,
                     public AlternatingList::ItemSource,
                     private Model::File::Listener,
                     private Model::Grids::Listener,
                     private ValueTreeListenerHelper,
                     private juce::AsyncUpdater
{
public:
    static constexpr int buttonHeight = 44;
    static constexpr int buttonMargin = 19;

    explicit SectionsList (Application& application);
    ~SectionsList() override;

    AlternatingList& getList() noexcept { return list; }
    Appearance::SidebarTextButton& getCreateButton() noexcept { return createButton; }
    juce::Component& getCreateHelpArea() noexcept { return createHelpArea; }

    int getNumItems() override;
    juce::Value getItemValue (int index) override;
    bool isItemSelected (int index) override;
    bool isItemEditable (int index) override;
    bool allowsRangeSelection() override;
    void selectRange (juce::Range<int> rows) override;

    void resized() override;

private:
    void sectionAdded (Model::Section*) override;
    void sectionRemoving (Model::Section*) override;
    void loopBoundsChanged() override;
    void fileEmpty() override;
    void gridsChanged() override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override;
    void handleAsyncUpdate() override;
    void rebuild();
    SectionController* getController() const;

    Application& application;
    Model::Sections& sections;
    juce::ValueTree sectionsTree;
    AlternatingList list;
    Appearance::SidebarTextButton createButton;
    juce::Component createHelpArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SectionsList)
};

} // namespace ostrel::Vendrall::Features::MainView
