/*
 * Turns press, drag, release, double-click and wheel callbacks into lines of text. Each handler
 * passes its event and a fixed label to formatEvent, which builds the line and hands it to the
 * virtual writeLine. No state is kept between events, since the press time and the drag flag come
 * from the event itself.
 */
#include "MouseEventLogger.h"

namespace ostrel
{

namespace
{
const char* typeName (juce::MouseInputSource::InputSourceType type)
{
    switch (type)
    {
    case juce::MouseInputSource::InputSourceType::mouse:
        return "mouse";
    case juce::MouseInputSource::InputSourceType::touch:
        return "touch";
    case juce::MouseInputSource::InputSourceType::pen:
        return "pen";
    }
    // Reached only by a value outside the enumerators handled above.
    return "unknown";
}
} // namespace

MouseEventLogger::MouseEventLogger() = default;
MouseEventLogger::~MouseEventLogger() = default;

void MouseEventLogger::mouseDown (const juce::MouseEvent& e)
{
    // Short labels are padded to the five characters of "wheel" so that the semicolons line up;
    // the tests compare these spaces too.
    formatEvent (e, "down ");
}

void MouseEventLogger::mouseDrag (const juce::MouseEvent& e)
{
    formatEvent (e, "drag ");
}

void MouseEventLogger::mouseUp (const juce::MouseEvent& e)
{
    formatEvent (e, "up   ");
}

void MouseEventLogger::mouseDoubleClick (const juce::MouseEvent& e)
{
    formatEvent (e, "doubleclick");
}

void MouseEventLogger::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    formatEvent (e, "wheel", &wheel);
}

void MouseEventLogger::formatEvent (const juce::MouseEvent& e, const juce::String& name,
                                    const juce::MouseWheelDetails* wheel)
{
    const auto eventMs = e.eventTime.toMilliseconds();
    const auto downMs = e.mouseDownTime.toMilliseconds();
    // Without a press time the duration is 0, and a press stamped later than the event is clamped
    // to 0 as well. A press at 1000 and a release at 1030 give 30.
    const juce::int64 pressedMs = downMs > 0 ? juce::jmax<juce::int64> (0, eventMs - downMs) : 0;
    const auto position = e.getPosition();

    juce::String line;
    line << eventMs << " " << typeName (e.source.getType()) << "[" << e.source.getIndex() << "] " << name
         << ";"
         << " pos (" << position.x << ", " << position.y << ");"
         << " mods " << e.mods.getRawFlags() << ";"
         << (e.mouseWasDraggedSinceMouseDown() ? " dragged; " : " clicked; ") << " pressed " << pressedMs
         << " ms;";

    // Only the wheel handler passes details; for the other events the line ends after the pressed
    // time.
    if (wheel != nullptr)
    {
        line << " delta (" << juce::String (wheel->deltaX) << ", " << juce::String (wheel->deltaY) << ");";
        if (wheel->isInertial)
            line << " inertial;";
        if (wheel->isReversed)
            line << " reversed;";
        if (wheel->isSmooth)
            line << " smooth;";
    }

    writeLine (line);
}

void MouseEventLogger::writeLine (const juce::String& line)
{
    juce::Logger::writeToLog (line);
}

} // namespace ostrel
