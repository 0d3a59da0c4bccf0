#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ostrel::Vendrall
{
class Application;
}

namespace ostrel::Vendrall::Features::MainView
{

/**
    The musical grid of the song over a strip of a timeline view: a one-pixel mark per bar line and, as
    far as the zoom allows, per beat and subdivision; optionally bar numbers, a base line with a shadow
    and alternately shaded bars. The marks are child boxes that are re-placed, not re-made, when the
    shown range, the size or the grid changes. Follows the view state's displayed range until a fixed
    range is set. Message thread only.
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

    /** With a listener registered the layer takes the clicks (its marks never do). */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    class Impl;

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (BeatMarks)
};

} // namespace ostrel::Vendrall::Features::MainView
