/*
 * Drives EnumValueSource through the juce::Value that wraps it, as a toggle button would. A table
 * covers reading and writing for three enumerations that treat empty and unknown texts
 * differently. A second test puts two options over one stored value and checks that both hear of a
 * change, once and only after the message loop has run.
 */
#include "EnumValueSource.h"

#include <ui/testing/UiTestSupport.h>

#include <functional>

namespace
{

using namespace ostrel::uitest;
using ostrel::modeltest::serveQueuedMessages;
using ostrel::Vendrall::EnumValueSource;
using ostrel::Vendrall::Model::ColourTheme;
using ostrel::Vendrall::Model::GridPointType;
using ostrel::Vendrall::Model::GridResolution;

struct CountingListener : juce::Value::Listener
{
    void valueChanged (juce::Value&) override { ++notices; }
    int notices = 0;
};

using OptionMaker = std::function<juce::Value (const juce::Value& stored)>;

// Hides the enumeration's type behind one function signature, so that options of different
// enumerations fit into the same table.
template <typename Enum> OptionMaker optionOf (Enum option)
{
    return [option] (const juce::Value& stored) { return EnumValueSource<Enum>::makeValue (stored, option); };
}

/** One option over one stored value: whether it reads lit, and what choosing it stores. */
struct Case
{
    const char* what;
    juce::var stored;
    OptionMaker option;
    bool lit;
    // Can differ from the stored value even when the option is already lit: "triplets" reads as
    // none, yet choosing none replaces it with "none".
    juce::var storedWhenChosen;
};

// A default var is void. It has to be defined above the table, which copies it during static
// initialisation.
const juce::var empty;

// The metronome resolution, the piano roll's note grid (whose empty or unknown value reads as eighths)
// and a settings enumeration whose option 0 is stored as an empty value.
const Case cases[] = {
    {"metronome: its own text lights it", "eighth", optionOf (GridPointType::eighth), true, "eighth"},
    {"metronome: another text does not", "eighth", optionOf (GridPointType::sixteenth), false, "sixteenth"},
    {"metronome: an unknown text lights no resolution", "triplets", optionOf (GridPointType::quarter), false,
     "quarter"},
    {"metronome: an unknown text reads as none", "triplets", optionOf (GridPointType::none), true, "none"},
    {"note grid: its own text lights it", "sixteenth", optionOf (GridResolution::sixteenth), true,
     "sixteenth"},
    {"note grid: an empty value reads as eighths", empty, optionOf (GridResolution::eighth), true, "eighth"},
    {"note grid: option 0 has a text of its own", "eighth", optionOf (GridResolution::part), false, "part"},
    {"setting: an empty value lights option 0", empty, optionOf (ColourTheme::light), true, empty},
    {"setting: an unknown text lights option 0", "sepia", optionOf (ColourTheme::light), true, empty},
    {"setting: its own text lights it", "dark", optionOf (ColourTheme::dark), true, "dark"},
    {"setting: choosing option 0 stores an empty value", "dark", optionOf (ColourTheme::light), false, empty},
};

// The == of juce::var converts between types, so the text "1" would equal the number 1. Here a
// void value matches only a void one, and a text only a text.
bool sameStoredValue (const juce::var& a, const juce::var& b)
{
    return a.isVoid() ? b.isVoid() : (!b.isVoid() && a.isString() == b.isString() && a == b);
}

struct EnumValueSourceTest : GuiTest
{
};

TEST_F (EnumValueSourceTest, ReadsWritesOnlyOnTrueAndIgnoresEverythingElse)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::Value stored (c.stored);
        auto option = c.option (stored);
        EXPECT_EQ (option.getValue(), juce::var (c.lit));

        // Besides false, these are values that would convert to true without being booleans. Each
        // of them must leave the stored value as it was.
        for (const juce::var& other : {juce::var (false), juce::var (1), juce::var (2.5), juce::var ("true")})
        {
            option = other;
            EXPECT_TRUE (sameStoredValue (stored.getValue(), c.stored)) << other.toString().toStdString();
        }

        option = true;
        EXPECT_TRUE (sameStoredValue (stored.getValue(), c.storedWhenChosen))
            << "stored " << stored.toString().toStdString();
        // The option reads the stored value anew on each call, so it is lit at once, without
        // waiting for a message loop turn.
        EXPECT_EQ (option.getValue(), juce::var (true));

        // Clicking the lit option again cannot switch it off.
        option = false;
        EXPECT_EQ (option.getValue(), juce::var (true));
    }
}

TEST_F (EnumValueSourceTest, EveryOptionHearsOfAChangeOnceOnTheNextLoopTurn)
{
    juce::Value stored (juce::var ("eighth"));
    // Both options share the one stored value, as two buttons of a group would, and know nothing
    // of each other.
    auto eighths = EnumValueSource<GridPointType>::makeValue (stored, GridPointType::eighth);
    auto sixteenths = EnumValueSource<GridPointType>::makeValue (stored, GridPointType::sixteenth);
    CountingListener eighthsListener, sixteenthsListener;
    eighths.addListener (&eighthsListener);
    sixteenths.addListener (&sixteenthsListener);

    sixteenths = true;
    EXPECT_EQ (stored.toString(), "sixteenth");
    // The stored value has changed already, but the notices are still queued.
    EXPECT_EQ (eighthsListener.notices, 0);
    EXPECT_EQ (sixteenthsListener.notices, 0);

    serveQueuedMessages();
    // The option that went dark hears of the change just like the one that was lit, which is what
    // lets its button redraw.
    EXPECT_EQ (eighthsListener.notices, 1);
    EXPECT_EQ (sixteenthsListener.notices, 1);
    EXPECT_EQ (eighths.getValue(), juce::var (false));
    EXPECT_EQ (sixteenths.getValue(), juce::var (true));

    // Choosing the lit option again writes nothing, so nobody hears anything.
    sixteenths = true;
    serveQueuedMessages();
    EXPECT_EQ (eighthsListener.notices, 1);

    // The listeners are declared after the values and so are destroyed first; they must be
    // unregistered before that.
    eighths.removeListener (&eighthsListener);
    sixteenths.removeListener (&sixteenthsListener);
}

} // namespace
