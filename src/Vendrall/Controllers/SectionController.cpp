#include "SectionController.h"

#include <algorithm>
#include <cstdlib>

namespace ostrel::Vendrall
{
namespace
{
constexpr int boundaryToleranceMs = 10;
} // namespace

SectionController::SectionController (Application& app) : ControllerBase (app) {}

SectionController::~SectionController() = default;

bool SectionController::isWithinTenMilliseconds (double a, double b)
{
    return std::abs (static_cast<long long> ((a - b) * 1000.0)) < boundaryToleranceMs;
}

const Model::Grid& SectionController::getSectionGrid() const
{
    return model->file.getGrids().getGrid (Model::Grid::Resolution::part, Model::Grid::Alignment::none, 0, 1,
                                           Model::Grid::TupletMode::straight);
}

Model::Section* SectionController::getSectionOfLoop() const
{
    const auto loop = model->file.getViewState().zoomBounds.get();
    const auto& grid = getSectionGrid();
    if (grid.getNumPoints() < 2)
        return nullptr;

    const int a = grid.getIndexOfNearestPoint (loop.getEnd());
    const int b = grid.getIndexOfNearestPoint (loop.getStart());
    if (std::max (a, b) - b != 1)
        return nullptr;

    const double start = grid.getPoint (b).time;
    if (!isWithinTenMilliseconds (start, loop.getStart()) ||
        !isWithinTenMilliseconds (grid.getPoint (b + 1).time, loop.getEnd()))
        return nullptr;

    // The section starting on the boundary the region's start was matched with: a start a few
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

} // namespace ostrel::Vendrall
