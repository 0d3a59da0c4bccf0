#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace ostrel::Vendrall
{
class Application;
}

namespace ostrel::Vendrall::Features::MainView
{

/**
    The musical grid of the song over a strip of a timeline view: a one-pixel mark per bar line and, as
    far as the zoom allows, per beat and subdivision; optionally bar numbers, a base line with a shadow
    and alternately shaded bars. Follows the view state's displayed range until a fixed range is set.
    Message thread only.

    The marks, the base line, its shadow and the cover before the first bar are painted from a list of
    rectangles that an update of the range, the size or the grid computes, not kept as child boxes: on
    Linux every moved or removed child of a window on screen costs a synchronous round trip to the X
    server (the framework asks whether the window is minimised), and a scrolling view moves every mark
    every frame. The bar numbers stay child components, because their text is buffered to images; they
    are added once per grid and only moved, shown or hidden when their bounds change.
*/
class BeatMarks : public juce::Component
{
public:
    struct Options
    {
        /** One label per visible bar; marks below bar lines are drawn shorter, bottom-aligned. */
        bool showBarNumbers = false;
        /** The bottom 4 pixels hold a base line and its shadow. */
        bool isTimeLine = false;
        /** Bars filled alternately, odd bars in a second palette, the area before the first bar covered. */
        bool shadeAlternateBars = false;
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void timeClicked (juce::Component& beatMarks, juce::RelativeTime time) = 0;
    };

    /** Shows a bar number; buffered to an image and transparent to clicks. */
    class BarNumberLabel : public juce::Component
    {
    public:
        BarNumberLabel();
        /** Does nothing when the number is unchanged. */
        void setBarNumber (int number, juce::Colour colour);
        int getBarNumber() const noexcept { return barNumber; }
        const juce::Label& getLabel() const noexcept { return label; }

    private:
        juce::Label label;
        int barNumber = -1;
    };

    BeatMarks (Application& application, Options options);
    ~BeatMarks() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** 22 for a time line, else 18. */
    int getPreferredHeight() const;

    /** Which of the document's cached grids is shown (resolution and tuplet mode as the grids number them).
     */
    void setGrid (int resolution, int tupletMode);
    /** Shows this range from now on instead of the view state's; the same range again changes nothing. */
    void setTimeRange (juce::Range<juce::RelativeTime> range, bool repaintPartially);
    /** True follows the view state's displayed range again. */
    void setFollowsViewState (bool shouldFollow);

    /** One painted mark: a column one pixel wide in its colour. */
    struct Mark
    {
        juce::Rectangle<int> bounds;
        juce::Colour colour;

        bool operator== (const Mark& other) const noexcept
        {
            return bounds == other.bounds && colour == other.colour;
        }
    };

    /** The marks the last update placed, left to right, in this component's coordinates; for inspection
        (tests, tools). Empty while the range is empty.
    */
    const std::vector<Mark>& getMarks() const noexcept;

    /** With a listener registered the layer takes the clicks (its marks never do). */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    class Impl;

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (BeatMarks)
};

} // namespace ostrel::Vendrall::Features::MainView
