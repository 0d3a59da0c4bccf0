#pragma once

// Helpers for the toolkit's window tests: a real top-level window on the (virtual) X display,
// input delivered through its JUCE peer, and pixels read back from the component's rendering.

#include <juce_gui_basics/juce_gui_basics.h>
#include <model/ModelTestSupport.h>

#include <gtest/gtest.h>

#include <functional>

namespace ostrel::uitest
{

/**
    A bare virtual X server has no window manager, so the window-manager atoms JUCE only looks up
    (WM_PROTOCOLS among them) do not exist and JUCE's first window fails with BadAtom. This makes
    them exist, as any window manager would, before JUCE opens its display. Returns false without a
    display.
*/
bool internWindowManagerAtoms();

/** Every window test needs the message manager and the desktop. */
struct GuiTest : ::testing::Test
{
    const bool hasDisplay = internWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
};

using modeltest::waitLimitMs;

/**
    Serves every message posted before the call, then runs the message loop for the rest of the given
    time, so timers and animations get their turn too. The framework's loop alone ends at its time even
    when the process got no turn before it, with messages still queued.
*/
inline void pump (int milliseconds = 20)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    modeltest::serveQueuedMessages();
    const auto rest = milliseconds - (juce::Time::getMillisecondCounterHiRes() - start);
    if (rest >= 1.0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (static_cast<int> (rest));
}

/** Runs the message loop until the condition holds; false when the limit (generous, so that only a
    hang reaches it on a loaded machine) is up first. */
inline bool pumpUntil (const std::function<bool()>& done, double limitMs = waitLimitMs)
{
    return modeltest::dispatchUntil (done, limitMs);
}

/** Serves now every event the window system has sent the program so far (focus, sizes, exposures). */
void handleWindowSystemEvents();

/**
    Moves the X pointer to a point of the screen. The framework reads the mouse's screen position from
    it (what a button is over, among others), so input delivered through a peer needs the pointer there
    too. The program's windows no longer take the server's own pointer events from then on: arriving
    late, in the middle of the input a test delivers, they would move the mouse back or let go of a
    held button.
*/
void movePointer (juce::Point<int> screenPosition);

/**
    Makes a top-level window the active one and returns once the server has given it the keyboard focus
    and the framework has handled that event, so that no late focus event moves the keyboard focus in
    the middle of a test. False when the window did not get the focus within the wait.
*/
bool bringToFront (juce::Component& window);

/**
    Presses and releases a key (an X key name such as "Escape", with Ctrl held when asked) as a keyboard
    does: through the server's test extension, from a connection of the test's own, to whichever window
    has the server's keyboard focus (or, when that is the root, to the window under the pointer). Returns
    once the server has sent the events; false when the key has no code. The events still have to be
    served, by pumping the message loop.
*/
bool typeKeyAsKeyboard (const char* keyName, bool withCtrl = false);

/** A plain component shown as a top-level window on the desktop. */
class TestWindow : public juce::Component
{
public:
    explicit TestWindow (juce::Rectangle<int> screenBounds = {100, 100, 400, 300})
    {
        // The real pointer is parked far away first: a window that opens under it would get
        // enter and move events from the X server and show hover states nobody asked for.
        movePointer ({1900, 1060});
        setOpaque (true);
        setBounds (screenBounds);
        addToDesktop (0);
        setVisible (true);
        pump (50);
    }

    ~TestWindow() override { removeFromDesktop(); }

    void paint (juce::Graphics& g) override { g.fillAll (background); }

    juce::ComponentPeer& peer()
    {
        auto* p = getPeer();
        jassert (p != nullptr);
        return *p;
    }

    juce::Colour background{juce::Colours::white};
};

inline juce::int64 eventTime()
{
    static juce::int64 now = juce::Time::currentTimeMillis();
    return now += 10;
}

/** Delivers one pointer event at a position in the peer's own coordinates. */
inline void mouseEvent (juce::ComponentPeer& peer, juce::Point<float> position, juce::ModifierKeys modifiers)
{
    // JUCE reads a mouse's screen position from the real pointer (for hover tests among others),
    // so the X pointer is moved to where the event says.
    movePointer (peer.localToGlobal (position).roundToInt());
    peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, modifiers,
                           juce::MouseInputSource::defaultPressure,
                           juce::MouseInputSource::defaultOrientation, eventTime());
}

inline void moveTo (juce::ComponentPeer& peer, juce::Point<float> position)
{
    mouseEvent (peer, position, juce::ModifierKeys());
    pump (5);
}

/** Press and release of one button (left unless told) at a position in the peer's coordinates. */
inline void click (juce::ComponentPeer& peer, juce::Point<float> position,
                   juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
{
    mouseEvent (peer, position, juce::ModifierKeys());
    mouseEvent (peer, position, button);
    mouseEvent (peer, position, juce::ModifierKeys());
    pump (5);
}

/** The centre of a component in the coordinates of the window that shows it, where a click on it lands. */
inline juce::Point<float> centreIn (juce::Component& window, juce::Component& c)
{
    return window.getLocalArea (&c, c.getLocalBounds()).getCentre().toFloat();
}

/** A key press through the peer, as the window system would deliver it; true when consumed. */
inline bool pressKey (juce::ComponentPeer& peer, const juce::KeyPress& key)
{
    // The peer reads the modifiers from the global state, as it would while a key is held down.
    juce::ModifierKeys::currentModifiers = key.getModifiers();
    const bool used = peer.handleKeyPress (key);
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    pump (5);
    return used;
}

/** The component rendered by the software renderer, at scale 1. */
inline juce::Image render (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

/** Largest difference of the four channels. */
inline int colourDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()));
}

} // namespace ostrel::uitest

namespace ostrel::uitest
{

/** How far an image is from a reference: the mean and the share of pixels off by more than a step. */
struct ImageDifference
{
    double meanChannelDifference = 0.0;
    double shareOfPixelsOff = 0.0;
    bool sameSize = false;
};

inline ImageDifference compareImages (const juce::Image& actual, const juce::Image& reference, int step = 48)
{
    ImageDifference result;
    result.sameSize = actual.isValid() && reference.isValid() && actual.getBounds() == reference.getBounds();
    if (!result.sameSize)
        return result;

    double sum = 0.0;
    int off = 0;
    const int pixels = actual.getWidth() * actual.getHeight();
    for (int y = 0; y < actual.getHeight(); ++y)
        for (int x = 0; x < actual.getWidth(); ++x)
        {
            const auto a = actual.getPixelAt (x, y), b = reference.getPixelAt (x, y);
            sum += std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) +
                   std::abs (a.getBlue() - b.getBlue()) + std::abs (a.getAlpha() - b.getAlpha());
            off += colourDistance (a, b) > step ? 1 : 0;
        }
    result.meanChannelDifference = sum / (4.0 * pixels);
    result.shareOfPixelsOff = static_cast<double> (off) / pixels;
    return result;
}

/**
    Compares a rendering with the reference PNG of that name in the test-data folder. With the
    environment variable VENDRALL_UPDATE_REFERENCE_IMAGES=1 the reference is written instead.
    Text and anti-aliasing shift slightly between FreeType and rasteriser versions, hence the
    tolerance rather than equality.
*/
inline void expectMatchesReference (const juce::Image& actual, const juce::File& reference)
{
    if (juce::SystemStats::getEnvironmentVariable ("VENDRALL_UPDATE_REFERENCE_IMAGES", {}) == "1")
    {
        reference.getParentDirectory().createDirectory();
        reference.deleteFile();
        juce::FileOutputStream out (reference);
        juce::PNGImageFormat().writeImageToStream (actual, out);
        return;
    }

    const auto expected = juce::ImageFileFormat::loadFrom (reference);
    ASSERT_TRUE (expected.isValid()) << "missing reference " << reference.getFullPathName();
    const auto difference = compareImages (actual.convertedToFormat (juce::Image::ARGB),
                                           expected.convertedToFormat (juce::Image::ARGB));
    ASSERT_TRUE (difference.sameSize) << reference.getFileName();
    EXPECT_LT (difference.meanChannelDifference, 2.0) << reference.getFileName();
    EXPECT_LT (difference.shareOfPixelsOff, 0.01) << reference.getFileName();
}

} // namespace ostrel::uitest
