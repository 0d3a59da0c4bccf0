#include "SectionsList.h"

#include <Vendrall/Application/Application.h>
#include <Vendrall/Overlays/TooltipIds.h>

namespace ostrel::Vendrall::Features::MainView
{

//==============================================================================
SectionLabelValueSource::SectionLabelValueSource (Model::Section& section)
    : tree (section.label.tree), labelProperty (section.label.property),
      wasModifiedProperty (section.wasModified.property), undoManager (section.label.getUndoManager()),
      label (tree.getPropertyAsValue (labelProperty, nullptr))
{
    label.addListener (this);
}

SectionLabelValueSource::~SectionLabelValueSource()
{
    label.removeListener (this);
}

juce::var SectionLabelValueSource::getValue() const
{
    return tree[labelProperty].toString();
}

void SectionLabelValueSource::setValue (const juce::var& newValue)
{
    if (!newValue.isString() || newValue.toString() == tree[labelProperty].toString())
        return;
    // As the section's properties write them: through the document's undo manager.
    tree.setProperty (wasModifiedProperty, true, undoManager);
    tree.setProperty (labelProperty, newValue.toString(), undoManager);
}

void SectionLabelValueSource::valueChanged (juce::Value&)
{
    sendChangeMessage (false);
}

//==============================================================================
SectionsList::SectionsList (Application& app)
    : application (app), sections (app.getModel().file.getAnalysis().sections),
      sectionsTree (sections.getTree())
{
    list.setTooltipId ("tooltipSectionsList");
    createButton.setButtonText (TRANS ("labelCreateNewSection"));
    createButton.onClick = [this]
    {
        if (auto* controller = getController())
        {
            controller->addSection();
            refreshItemStates();
        }
    };
    // The button's help lies over it and leaves its clicks to it.
    createHelpArea.setInterceptsMouseClicks (false, false);
    HelpOverlays::setTooltipId (createHelpArea, "tooltipCreateSection", HelpOverlays::TooltipMode::detailed);

    addAndMakeVisible (list);
    addAndMakeVisible (createButton);
    addAndMakeVisible (createHelpArea);
    list.setItemSource (this);

    if (auto* controller = getController())
        controller->addListener (this);
    sections.addListener (this);
    sectionsTree.addListener (this);
    application.getModel().file.addListener (this);
    application.getModel().file.getGrids().addListener (this);
}

SectionsList::~SectionsList()
{
    application.getModel().file.getGrids().removeListener (this);
    application.getModel().file.removeListener (this);
    sectionsTree.removeListener (this);
    sections.removeListener (this);
    if (auto* controller = getController())
        controller->removeListener (this);
    list.setItemSource (nullptr);
}

SectionController* SectionsList::getController() const
{
    return application.getController<SectionController>();
}

int SectionsList::getNumItems()
{
    return sections.size();
}

juce::Value SectionsList::getItemValue (int index)
{
    if (auto* section = sections[index])
        return juce::Value (new SectionLabelValueSource (*section));
    return {};
}

bool SectionsList::isItemSelected (int index)
{
    auto* controller = getController();
    if (controller == nullptr)
        return false;
    const auto [first, last] = controller->getSectionRangeOfLoop();
    return first <= index && index < last;
}

bool SectionsList::isItemEditable (int)
{
    return true;
}

bool SectionsList::allowsRangeSelection()
{
    return true;
}

void SectionsList::selectRange (juce::Range<int> rows)
{
    // Rows are sections, and section i spans boundaries i to i + 1 (the last one ends at the song's end).
    if (auto* controller = getController())
        controller->setLoopToSectionRange (rows.getStart(), rows.getEnd());
}

void SectionsList::resized()
{
    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    column.items.add (juce::FlexItem (list).withFlex (1.0f));
    column.items.add (
        juce::FlexItem (createButton).withHeight ((float)buttonHeight).withMargin ((float)buttonMargin));
    column.performLayout (getLocalBounds());
    createHelpArea.setBounds (createButton.getBounds());
}

void SectionsList::rebuild()
{
    cancelPendingUpdate();
    updateList();
}

void SectionsList::sectionAdded (Model::Section*)
{
    rebuild();
}

void SectionsList::sectionRemoving (Model::Section*)
{
    // It is still in the list now; the rows go once it has left.
    triggerAsyncUpdate();
}

void SectionsList::loopBoundsChanged()
{
    refreshItemStates();
}

void SectionsList::fileEmpty()
{
    rebuild();
}

// A re-analysis adds its sections, and so rebuilds the rows, before the section grid holds their
// boundaries: the selection is decided again once it does.
void SectionsList::gridsChanged()
{
    refreshItemStates();
}

// Undo and redo add and remove sections without telling the list's listeners: the tree does. The list
// of section objects follows the tree only after this listener has been told, so the rows are rebuilt a
// loop turn later.
void SectionsList::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&)
{
    if (parent == sectionsTree)
        triggerAsyncUpdate();
}

void SectionsList::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int)
{
    if (parent == sectionsTree)
        triggerAsyncUpdate();
}

void SectionsList::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    if (parent == sectionsTree)
        triggerAsyncUpdate();
}

void SectionsList::handleAsyncUpdate()
{
    updateList();
}

} // namespace ostrel::Vendrall::Features::MainView
