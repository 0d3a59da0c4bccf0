#pragma once

#include <Vendrall/Controllers/ControllerBase.h>
#include <Vendrall/Model/Model.h>
#include <model/ListenerArray.h>

#include <utility>

namespace ostrel::Vendrall
{

/**
    Relates the loop region ("zoomBounds") to the song's sections: makes the region a new section, makes
    sections the region, tells whether the region is exactly one section, marks the sections as changed
    by the user, and tells its listeners whenever the region changes.

    Region ends count as on a section boundary when they lie within 10 ms of it (whole milliseconds,
    truncated). Message thread only.
*/
class SectionController : public ControllerBase,
                          private Model::Sections::Listener,
                          public ModelPropertyListener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The loop region changed. */
        virtual void loopBoundsChanged() {}
    };

    explicit SectionController (Application& application);
    ~SectionController() override;

    /** Null and listeners already registered are ignored; the last registered is called first. */
    void addListener (Listener* listener) { listeners.add (listener); }
    /** Safe during a notification. */
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /**
        Makes the loop region a new section: the sections starting inside it go, the section holding its
        end is cut there (or starts there when it started inside the region; not in the song's last
        second), and the new section gets the next free name made from "labelNewSection".
    */
    void addSection();

    /** The section that the loop region is exactly (within 10 ms at both ends); null when none. */
    Model::Section* getSectionOfLoop() const;
    bool isLoopOneSection() const { return getSectionOfLoop() != nullptr; }

    /** The first and last section-grid index that the loop region spans, both ends within 10 ms of their
        points; (0, 0) otherwise. */
    std::pair<int, int> getSectionRangeOfLoop() const;

    /** Makes the section the loop region (up to the next section or the song end). */
    void setLoopToSection (const Model::Section& section);
    /** Makes the sections from the first to the last section-grid index the loop region. */
    void setLoopToSectionRange (int firstIndex, int lastIndex);

    /** Whether two times are within 10 ms: their difference in whole milliseconds (truncated) is below 10. */
    static bool isWithinTenMilliseconds (double a, double b);

    void propertyChanged (const ModelPropertySpec& spec) override;

private:
    void sectionChanged (Model::Section* section, const ModelPropertySpec& spec) override;
    void sectionRemoving (Model::Section* section) override;

    /** The cached section starts with the song end appended. */
    const Model::Grid& getSectionGrid() const;
    /** Through the view state controller, which owns every change of the region. */
    void setLoopRange (juce::Range<double> range);
    void markModifiedAfterAnalysis();

    ostrel::detail::ListenerArray<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE (SectionController)
};

} // namespace ostrel::Vendrall
