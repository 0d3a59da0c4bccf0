#pragma once

#include "SidebarList.h"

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

/** A section's name as a row shows and edits it: a text that differs from the name marks the section as
    changed by the user, then renames it. */
class SectionLabelValueSource final : public ItemLabelValueSource
{
public:
    explicit SectionLabelValueSource (Model::Section& section);

private:
    bool accepts (const juce::var& newValue) const override;
    void write (const juce::String& newLabel) override;

    juce::Identifier wasModifiedProperty;
};

/**
    The song's sections, one row each, over a button that makes the loop a new section. A click zooms the
    loop to the row's section (Shift-click: from the selected rows to the clicked one); the rows that the
    loop spans exactly are selected, and a click on a selected row renames its section. The rows follow the
    document: at once when a section is added, a loop turn later when one is removed or undo or redo adds
    or removes one, and whenever a new song is emptied in. The selection follows the loop and the section
    boundaries' grid.
*/
class SectionsList : public SidebarList,
                     private Model::Sections::Listener,
                     private SectionController::Listener,
                     private Model::File::Listener,
                     private Model::Grids::Listener
{
public:
    static constexpr int buttonHeight = 44;
    static constexpr int buttonMargin = 19;

    explicit SectionsList (Application& application);
    ~SectionsList() override;

    Appearance::SidebarTextButton& getCreateButton() noexcept { return createButton; }
    juce::Component& getCreateHelpArea() noexcept { return createHelpArea; }

    int getNumItems() override;
    juce::Value getItemValue (int index) override;
    bool isItemSelected (int index) override;
    bool allowsRangeSelection() override;
    void selectRange (juce::Range<int> rows) override;

    void resized() override;

private:
    void sectionAdded (Model::Section*) override;
    void sectionRemoving (Model::Section*) override;
    void loopBoundsChanged() override;
    void fileEmpty() override;
    void gridsChanged() override;
    SectionController* getController() const;

    Application& application;
    Model::Sections& sections;
    Appearance::SidebarTextButton createButton;
    juce::Component createHelpArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SectionsList)
};

} // namespace ostrel::Vendrall::Features::MainView
