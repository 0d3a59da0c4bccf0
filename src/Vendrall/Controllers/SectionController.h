#pragma once

#include <Vendrall/Controllers/ControllerBase.h>
#include <Vendrall/Model/Model.h>

#include <utility>

namespace ostrel::Vendrall
{

/**
    Relates the loop region ("zoomBounds") to the song's sections: whether the region is exactly one
    section and which sections it spans. Region ends count as on a section boundary when they lie within
    10 ms of it (whole milliseconds, truncated).

    Message thread only.
*/
class SectionController : public ControllerBase
{
public:
    explicit SectionController (Application& application);
    ~SectionController() override;

    /** The section that the loop region is exactly (within 10 ms at both ends); null when none. */
    Model::Section* getSectionOfLoop() const;
    bool isLoopOneSection() const { return getSectionOfLoop() != nullptr; }

    /** The first and last section-grid index that the loop region spans, both ends within 10 ms of their
        points; (0, 0) otherwise. */
    std::pair<int, int> getSectionRangeOfLoop() const;

    /** Whether two times are within 10 ms: their difference in whole milliseconds (truncated) is below 10. */
    static bool isWithinTenMilliseconds (double a, double b);

private:
    /** The cached section starts with the song end appended. */
    const Model::Grid& getSectionGrid() const;

    JUCE_DECLARE_NON_COPYABLE (SectionController)
};

} // namespace ostrel::Vendrall
