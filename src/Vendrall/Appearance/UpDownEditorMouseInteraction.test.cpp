#include "UpDownEditorMouseInteraction.h"

#include <ui/testing/UiTestSupport.h>

#include <vector>

namespace
{

using namespace ostrel::uitest;
using ostrel::Vendrall::UpDownEditorMouseInteraction;

/**
    Sets every display to one density for the life of the object. The window system may refresh the
    display list at any time (a late configure event on a busy machine), so the density is set again
    before every event.
*/
class ScopedDensity
{
public:
    ScopedDensity (double dotsPerInch, double displayScale) : dpi (dotsPerInch), scale (displayScale)
    {
        saved = displays().displays;
        apply();
    }
    ~ScopedDensity() { displays().displays = saved; }

    void apply() const
    {
        for (auto& d : displays().displays)
        {
            d.dpi = dpi;
            d.scale = scale;
        }
    }

private:
    static juce::Displays& displays()
    {
        return const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
    }

    double dpi, scale;
    juce::Array<juce::Displays::Display> saved;
};

/**
    An up and a down button in a window, the interaction listening to both. Pointer events go
    through the window's peer with their own time stamps; the real pointer is not moved. Steps are
    counted by the buttons' click callbacks, which come on the message loop.
*/
struct UpDownWindow : GuiTest
{
    TestWindow window{{100, 100, 400, 300}};
    juce::TextButton up{"Up"}, down{"Down"};
    std::unique_ptr<UpDownEditorMouseInteraction> interaction;
    int ups = 0, downs = 0;
    juce::int64 time = juce::Time::currentTimeMillis();
    const ScopedDensity* density = nullptr;         // the one in force, if a test set one
    const juce::Point<float> press{200.0f, 150.0f}; // the middle of the up button

    UpDownWindow()
    {
        up.setBounds (160, 135, 80, 30);
        down.setBounds (160, 175, 80, 30);
        up.onClick = [this] { ++ups; };
        down.onClick = [this] { ++downs; };
        window.addAndMakeVisible (up);
        window.addAndMakeVisible (down);
        listen (false);
        pump();
    }

    ~UpDownWindow() override { stopListening(); }

    void listen (bool invertHorizontal)
    {
        stopListening();
        interaction = std::make_unique<UpDownEditorMouseInteraction> (up, down, invertHorizontal);
        up.addMouseListener (interaction.get(), true);
        down.addMouseListener (interaction.get(), true);
    }

    void stopListening()
    {
        if (interaction == nullptr)
            return;
        up.removeMouseListener (interaction.get());
        down.removeMouseListener (interaction.get());
    }

    void send (juce::Point<float> position, juce::ModifierKeys mods)
    {
        if (density != nullptr)
            density->apply();
        window.peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                                        juce::MouseInputSource::defaultPressure,
                                        juce::MouseInputSource::defaultOrientation, time += 10);
    }

    /**
        Runs the message loop until everything posted so far has been handled: the buttons' clicks
        come as posted messages, and a fixed wait may end before they do on a busy machine.
    */
    static void deliverPostedMessages()
    {
        auto done = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([done] { *done = true; });
        for (int i = 0; i < 5000 && !*done; ++i)
            pump (1);
    }

    void pressUp()
    {
        send (press, {});
        send (press, juce::ModifierKeys::leftButtonModifier);
    }

    /** A drag event at a travel from the press point; the clicks it caused are counted after it. */
    void dragTo (juce::Point<float> travel)
    {
        send (press + travel, juce::ModifierKeys::leftButtonModifier);
        deliverPostedMessages();
    }

    /** Ends the drag; each drag counts its own steps. */
    void release (juce::Point<float> travel)
    {
        send (press + travel, {});
        deliverPostedMessages();
        ups = downs = 0;
    }

    void wheel (float deltaY)
    {
        juce::MouseWheelDetails details{};
        details.deltaY = deltaY;
        window.peer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, press, time += 10,
                                        details);
        deliverPostedMessages();
    }

    /** Drags straight along one axis a pixel at a time; returns the travel after which each click came. */
    std::vector<int> travelsOfSteps (juce::Point<float> direction, int pixels)
    {
        std::vector<int> travels;
        for (int i = 1; i <= pixels; ++i)
        {
            const int before = ups + downs;
            dragTo (direction * (float)i);
            for (int n = before; n < ups + downs; ++n)
                travels.push_back (i);
        }
        return travels;
    }
};

TEST_F (UpDownWindow, EveryWholeCentimetreOfTravelIsOneStep)
{
    ASSERT_TRUE (hasDisplay);
    ScopedDensity ninetySix (96.0, 1.0); // 0.0265 cm per pixel: 19 px is 0.503 cm, 57 px 1.508 cm
    density = &ninetySix;
    pressUp();
    EXPECT_EQ (travelsOfSteps ({0.0f, -1.0f}, 60), (std::vector<int>{19, 57}));
    EXPECT_EQ (ups, 2);
    EXPECT_EQ (downs, 0);
    release ({0.0f, -60.0f});

    // After the release the travel counts from zero again, downwards this time.
    pressUp();
    EXPECT_EQ (travelsOfSteps ({0.0f, 1.0f}, 20), (std::vector<int>{19}));
    EXPECT_EQ (downs, 1);
    EXPECT_EQ (ups, 0);
    release ({0.0f, 20.0f});

    // A jump of 75 px (1.98 cm) is one step, however far it went.
    pressUp();
    dragTo ({0.0f, 75.0f});
    EXPECT_EQ (downs, 1);
    release ({0.0f, 75.0f});

    // Twice the scale halves the pixels per centimetre: the first step comes at 10 px.
    ScopedDensity doubled (96.0, 2.0);
    density = &doubled;
    pressUp();
    EXPECT_EQ (travelsOfSteps ({0.0f, -1.0f}, 12), (std::vector<int>{10}));
    release ({0.0f, -12.0f});
}

TEST_F (UpDownWindow, ADisplayWithoutADensityCountsAtThreeHundredDotsPerInch)
{
    ASSERT_TRUE (hasDisplay);
    ScopedDensity unknown (0.0, 1.0); // 300 dpi: 59 px is 0.4995 cm, 60 px 0.508 cm
    density = &unknown;
    pressUp();
    EXPECT_EQ (travelsOfSteps ({0.0f, -1.0f}, 62), (std::vector<int>{60}));
    release ({0.0f, -62.0f});
}

TEST_F (UpDownWindow, TheAxisIsDecidedOnceBeyondTwentyPixels)
{
    ASSERT_TRUE (hasDisplay);
    ScopedDensity ninetySix (96.0, 1.0);
    density = &ninetySix;
    pressUp();
    dragTo ({15.0f, -12.0f}); // 19.2 px away: still vertical, 12 px up is no step
    dragTo ({-19.0f, 0.0f});  // horizontal travel does not count while undecided
    EXPECT_EQ (ups + downs, 0);
    dragTo ({30.0f, -10.0f}); // 31.6 px away, more across than up: horizontal, 30 px right is a step down
    EXPECT_EQ (downs, 1);
    dragTo ({30.0f, -120.0f}); // turning vertical later changes nothing
    EXPECT_EQ (ups + downs, 1);
    dragTo ({-10.0f, -120.0f}); // back left by 40 px along the kept axis: one step up
    EXPECT_EQ (ups, 1);
    release ({-10.0f, -120.0f});

    // A tie across and up, beyond the threshold, is vertical.
    pressUp();
    dragTo ({0.0f, 0.0f});
    dragTo ({19.0f, -19.0f});
    EXPECT_EQ (ups, 1);
    release ({19.0f, -19.0f});
}

TEST_F (UpDownWindow, LeftStepsUpUnlessHorizontalIsInverted)
{
    ASSERT_TRUE (hasDisplay);
    ScopedDensity ninetySix (96.0, 1.0);
    density = &ninetySix;
    struct Case
    {
        bool invert;
        float dx;
        int ups, downs;
    };
    const Case cases[] = {
        {false, -38.0f, 1, 0}, {false, 38.0f, 0, 1}, {true, -38.0f, 0, 1}, {true, 38.0f, 1, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "invert " << c.invert << " dx " << c.dx);
        listen (c.invert);
        pressUp();
        dragTo ({c.dx, 0.0f}); // 38 px is 1.005 cm
        EXPECT_EQ (ups, c.ups);
        EXPECT_EQ (downs, c.downs);
        release ({c.dx, 0.0f});
    }
}

TEST_F (UpDownWindow, TheWheelStepsOnceItsTravelPassesTheThresholdAndStartsAgain)
{
    ASSERT_TRUE (hasDisplay);
    wheel (0.1f);
    EXPECT_EQ (ups, 0);
    wheel (0.1f); // 0.2 is above 0.1953125
    EXPECT_EQ (ups, 1);
    wheel (0.1f); // the accumulator started again from 0
    EXPECT_EQ (ups, 1);
    wheel (-0.5f); // -0.4: one step however far
    EXPECT_EQ (downs, 1);
    wheel (-0.19f);
    EXPECT_EQ (downs, 1);
    wheel (-0.01f);
    EXPECT_EQ (downs, 2);
    EXPECT_EQ (ups, 1);
}

} // namespace
