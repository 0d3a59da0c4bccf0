#pragma once

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ostrel::Vendrall::Features::MainView
{

/** The colour of the id on the component itself, else in its look-and-feel, with red, green and blue
    at five sixths (truncated) and the alpha kept. */
juce::Colour findDarkenedColour (const juce::Component& component, int colourId);

/**
    Paints the component as a drop-down field, open or closed: the chord editor's chord button and its
    change-scope box look alike. Open: filled with the panel colour darkened, white bold text and a
    wide chevron pointing up; closed: plain text and a small chevron pointing down. The chevron is drawn
    even when the field is too narrow for text.
*/
void paintChordEditField (juce::Graphics& g, juce::Component& component, const juce::String& text, bool on);

/** The same drawing under the name the chord layer knows it by. */
inline void drawDropDownButton (juce::Graphics& g, juce::Component& component, const juce::String& text,
                                bool open)
{
    paintChordEditField (g, component, text, open);
}

namespace ChordEditor
{

/** Runs a function once after the triggers that came before the message loop got to it. */
class AsyncUpdaterFunction : public juce::AsyncUpdater
{
public:
    explicit AsyncUpdaterFunction (std::function<void()> functionToCall)
        : function (std::move (functionToCall))
    {
    }
    ~AsyncUpdaterFunction() override { cancelPendingUpdate(); }

    void handleAsyncUpdate() override
    {
        if (function)
            function();
    }

private:
    std::function<void()> function;

    JUCE_DECLARE_NON_COPYABLE (AsyncUpdaterFunction)
};

} // namespace ChordEditor

} // namespace ostrel::Vendrall::Features::MainView
