#include "SectionsList.h"

#include <Vendrall/Application/Application.h>
#include <Vendrall/Overlays/TooltipIds.h>

namespace ostrel::Vendrall::Features::MainView
{

//==============================================================================
SectionLabelValueSource::SectionLabelValueSource (Model::Section& section)
    : ItemLabelValueSource (section.label), wasModifiedProperty (section.wasModified.property)
{
}

bool SectionLabelValueSource::accepts (const juce::var& newValue) const
{
    return newValue.isString();
}

void SectionLabelValueSource::write (const juce::String& newLabel)
{
    // As the section's properties write them: through the document's undo manager.
    tree.setProperty (wasModifiedProperty, true, undoManager);
    tree.setProperty (labelProperty, newLabel, undoManager);
}

//==============================================================================
SectionsList::SectionsList (Application& app)
    : SidebarList (app.getModel().file.getAnalysis().sections.getTree(), "tooltipSectionsList"),
      application (app), sections (app.getModel().file.getAnalysis().sections)
{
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

    addAndMakeVisible (createButton);
    addAndMakeVisible (createHelpArea);
    attachToList();

    if (auto* controller = getController())
        controller->addListener (this);
    sections.addListener (this);
    application.getModel().file.addListener (this);
    application.getModel().file.getGrids().addListener (this);
}

SectionsList::~SectionsList()
{
    application.getModel().file.getGrids().removeListener (this);
    application.getModel().file.removeListener (this);
    sections.removeListener (this);
    if (auto* controller = getController())
        controller->removeListener (this);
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

void SectionsList::sectionAdded (Model::Section*)
{
    rebuild();
}

void SectionsList::sectionRemoving (Model::Section*)
{
    // It is still in the list now; the rows go once it has left.
    rebuildLater();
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

} // namespace ostrel::Vendrall::Features::MainView
