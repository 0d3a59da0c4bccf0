/*
 * Turns the loop region into a section and sections into the loop region, mostly by matching times
 * against the section grid, a cached list of boundaries. addSection edits the section list itself
 * and then rebuilds the grids, since the lookups would otherwise match against old boundaries. A
 * region set here goes out through the view state controller, comes back as a change of zoomBounds
 * and reaches the listeners from propertyChanged. Label edits and removals arrive through the
 * sections' own listener and mark the sections as modified.
 */
#include "SectionController.h"

#include <Vendrall/Controllers/ViewStateController.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace ostrel::Vendrall
{
namespace
{
constexpr int boundaryToleranceMs = 10;
// No section is cut off for the song's last second.
constexpr double shortestSectionAtTheEnd = 1.0;
} // namespace

// Registers in two places, with the sections for edits and with zoomBounds for region changes; the
// destructor has to take back both, as it runs while the model still exists.
SectionController::SectionController (Application& app) : ControllerBase (app)
{
    auto& sections = model->file.getAnalysis().sections;
    sections.removeListener (this);
    sections.addListener (this);
    listenTo (model->file.getViewState().zoomBounds);
}

SectionController::~SectionController()
{
    model->file.getAnalysis().sections.removeListener (this);
    listeners.clear();
    unlistenAll();
}

bool SectionController::isWithinTenMilliseconds (double a, double b)
{
    // The cast cuts towards zero, which makes the tolerance equal on both sides: 9.9 ms gives 9
    // and -9.9 ms gives -9, both within; 10.5 ms gives 10 and is out.
    return std::abs (static_cast<long long> ((a - b) * 1000.0)) < boundaryToleranceMs;
}

const Model::Grid& SectionController::getSectionGrid() const
{
    return model->file.getGrids().getGrid (Model::Grid::Resolution::part, Model::Grid::Alignment::none, 0, 1,
                                           Model::Grid::TupletMode::straight);
}

//==============================================================================
void SectionController::addSection()
{
    auto& file = model->file;
    auto& sections = file.getAnalysis().sections;
    const auto loop = file.getViewState().zoomBounds.get();
    const double start = loop.getStart(), end = loop.getEnd();
    const auto startOf = [] (const Model::Section* s) { return s->timestamp.get().inSeconds(); };

    std::vector<Model::Section*> covered;
    // Collected now and removed later, so the list does not change while it is walked. A section
    // starting exactly at the region's start is covered, one starting exactly at its end is not.
    for (auto* section : sections)
        if (startOf (section) >= start && startOf (section) < end)
            covered.push_back (section);

    // The section holding the region's end: the last one starting at or before it.
    // When every section starts after it, the first one, which is then left alone.
    Model::Section* holder = sections.size() > 0 ? sections[0] : nullptr;
    // The last match wins, which relies on the sections being in ascending order of start.
    for (auto* section : sections)
        if (startOf (section) <= end)
            holder = section;

    // An end exactly on a section start leaves nothing to cut. In a 40 s song the limit is 39 s:
    // an end at 38.5 cuts, an end at 39.5 does not, and a holder that started inside the region
    // then goes with the other covered sections.
    if (holder != nullptr && end > startOf (holder) &&
        end < file.length.get().inSeconds() - shortestSectionAtTheEnd)
    {
        if (startOf (holder) >= start)
        {
            // It started inside the region: it now starts where the region ends.
            covered.erase (std::remove (covered.begin(), covered.end(), holder), covered.end());
            // The next section, if there is one, starts after the region's end, so this move keeps
            // the list in order.
            holder->timestamp.set (juce::RelativeTime (end));
            holder->wasModified.set (true);
        }
        else
        {
            // The rest of the section after the region goes on as the next part of it.
            if (auto* rest = sections.addSection (end, holder->partIndex.get() + 1, holder->label.get()))
                rest->wasModified.set (true);
        }
    }

    // Done before the name is chosen, so that the label of a removed section is free again.
    for (auto* section : covered)
        sections.remove (section);

    const auto base = juce::translate ("labelNewSection");
    const auto isTaken = [&sections] (const juce::String& label)
    {
        for (auto* section : sections)
            if (section->label.get() == label)
                return true;
        return false;
    };
    auto name = base;
    for (int n = 2; isTaken (name); ++n)
        name = base + " (" + juce::String (n) + ")";

    if (auto* added = sections.addSection (start, 0, name))
        added->wasModified.set (true);

    // Set explicitly because the listener reacts to label edits and removals only: a region that
    // just splits a section adds two and removes none.
    sections.wasModified.set (true);
    file.updateGrids();
}

Model::Section* SectionController::getSectionOfLoop() const
{
    const auto loop = model->file.getViewState().zoomBounds.get();
    const auto& grid = getSectionGrid();
    if (grid.getNumPoints() < 2)
        return nullptr;

    // The end's index must be exactly one above the start's. With boundaries 0.5, 8.5, 12.5 and
    // 24.5, a region from 8.5 to 12.5 gives b = 1 and a = 2, while 8.5 to 24.5 gives a = 3 and is
    // refused. This also makes b + 1 a valid index below.
    const int a = grid.getIndexOfNearestPoint (loop.getEnd());
    const int b = grid.getIndexOfNearestPoint (loop.getStart());
    if (std::max (a, b) - b != 1)
        return nullptr;

    const double start = grid.getPoint (b).time;
    if (!isWithinTenMilliseconds (start, loop.getStart()) ||
        !isWithinTenMilliseconds (grid.getPoint (b + 1).time, loop.getEnd()))
        return nullptr;

    // The section starting on the boundary that the region's start was matched with: a start a few
    // milliseconds off the boundary still names that section.
    for (auto* section : model->file.getAnalysis().sections)
        if (section->timestamp.get().inSeconds() == start)
            return section;
    return nullptr;
}

std::pair<int, int> SectionController::getSectionRangeOfLoop() const
{
    const auto loop = model->file.getViewState().zoomBounds.get();
    const auto& grid = getSectionGrid();
    if (grid.isEmpty())
        return {0, 0};

    const int a = grid.getIndexOfNearestPoint (loop.getEnd());
    const int b = grid.getIndexOfNearestPoint (loop.getStart());
    const int last = std::max (a, b);
    const auto time = [&grid] (int index)
    { return grid.getPoint (juce::jlimit (0, grid.getNumPoints() - 1, index)).time; };
    if (isWithinTenMilliseconds (time (b), loop.getStart()) &&
        isWithinTenMilliseconds (time (last), loop.getEnd()))
        return {b, last};
    return {0, 0};
}

void SectionController::setLoopRange (juce::Range<double> range)
{
    // Without a view state controller the range is stored as given, with no clamping to the song.
    if (auto* view = application->getController<ViewStateController>())
        view->clampRangeToSong (range);
    else
        model->file.getViewState().zoomBounds.set (range);
}

void SectionController::setLoopToSection (const Model::Section& section)
{
    const auto& grid = getSectionGrid();
    if (grid.isEmpty())
        return;
    const int last = grid.getNumPoints() - 1;
    const int b = grid.getIndexOfNearestPoint (section.timestamp.get().inSeconds());
    const double start = grid.getPoint (juce::jlimit (0, last, b)).time;
    // Raised to the start if need be, so a range without length is recognised below and leaves the
    // region unchanged.
    const double end = std::max (grid.getPoint (juce::jlimit (0, last, b + 1)).time, start);
    if (end > start)
        setLoopRange ({start, end});
}

// Both indexes name boundaries, so (1, 3) covers sections 1 and 2 and stops where section 3
// starts. Indexes outside the grid are held at its ends; equal or reversed ones leave the region
// as it was.
void SectionController::setLoopToSectionRange (int firstIndex, int lastIndex)
{
    const auto& grid = getSectionGrid();
    if (grid.isEmpty())
        return;
    const int last = grid.getNumPoints() - 1;
    const double start = grid.getPoint (juce::jlimit (0, last, firstIndex)).time;
    const double end = std::max (grid.getPoint (juce::jlimit (0, last, lastIndex)).time, start);
    if (end > start)
        setLoopRange ({start, end});
}

//==============================================================================
void SectionController::propertyChanged (const ModelPropertySpec& spec)
{
    const auto& zoom = model->file.getViewState().zoomBounds;
    if (spec.tree == zoom.tree && spec.property == zoom.property)
        listeners.call ([] (Listener& l) { l.loopBoundsChanged(); });
}

void SectionController::markModifiedAfterAnalysis()
{
    // Edits made while a song loads are the analysis's own, not the user's.
    if (model->file.isAnalysed())
        model->file.getAnalysis().sections.wasModified.set (true);
}

void SectionController::sectionChanged (Model::Section* section, const ModelPropertySpec& spec)
{
    // Other properties, such as the start time or the part index, do not mark the sections.
    if (section != nullptr && spec.property == section->label.property)
        markModifiedAfterAnalysis();
}

void SectionController::sectionRemoving (Model::Section*)
{
    markModifiedAfterAnalysis();
}

} // namespace ostrel::Vendrall
