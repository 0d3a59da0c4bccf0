#include "RobotoTypefaceLookAndFeel.h"

#include "LookAndFeelTestSupport.h"

#include <ui/testing/UiTestSupport.h>

namespace
{

using namespace ostrel::uitest;
using ostrel::RobotoTypefaceLookAndFeel;
using ostrel::lookandfeeltest::faceOf;

struct Roboto : GuiTest
{
};

TEST_F (Roboto, ConstructingItMakesItTheDesktopsDefaultWithRobotoAsSansSerif)
{
    // Each test starts after JUCE's shutdown deleted the desktop, so this construction is the one
    // that brings the desktop back.
    {
        RobotoTypefaceLookAndFeel lookAndFeel;
        EXPECT_EQ (&juce::Desktop::getInstance().getDefaultLookAndFeel(), &lookAndFeel);

        // A component without a look-and-feel of its own draws through it, default fonts included.
        juce::Label label;
        EXPECT_EQ (&label.getLookAndFeel(), &lookAndFeel);
        EXPECT_EQ (faceOf (lookAndFeel.getTypefaceForFont (juce::Font (14.0f))), "Roboto Regular");
    }
    EXPECT_EQ (
        dynamic_cast<RobotoTypefaceLookAndFeel*> (&juce::Desktop::getInstance().getDefaultLookAndFeel()),
        nullptr);
}

TEST_F (Roboto, TypefaceNameAndWholeStyleNameChooseTheEmbeddedFace)
{
    RobotoTypefaceLookAndFeel lookAndFeel;
    const auto sans = juce::Font::getDefaultSansSerifFontName();

    struct Case
    {
        juce::String typefaceName, styleName, face;
    };
    const Case cases[]{
        {"Roboto", "Thin", "Roboto Thin"},
        {"Roboto", "light", "Roboto Light"},
        {"Roboto", "Regular", "Roboto Regular"},
        {"Roboto", "MEDIUM", "Roboto Medium"},
        {"Roboto", "BOLD", "Roboto Bold"},
        {"Roboto", "Bold Italic", "Roboto Regular"}, // the whole style string counts
        {"Roboto", "Italic", "Roboto Regular"},
        {"Roboto", "Semibold", "Roboto Regular"},
        {"Roboto", "", "Roboto Regular"},
        {sans, "Medium", "Roboto Medium"},
        {sans, "Bold", "Roboto Bold"},
        {sans, "Regular", "Roboto Regular"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.typefaceName + " / " + c.styleName).toStdString());
        const juce::Font font (c.typefaceName, c.styleName, 14.0f);
        EXPECT_EQ (faceOf (lookAndFeel.getTypefaceForFont (font)), c.face);
        // The stored face is shared, not copied.
        EXPECT_EQ (lookAndFeel.getTypefaceForFont (font).get(), lookAndFeel.getTypefaceForFont (font).get());
    }

    // "roboto" is not "Roboto": names are compared exactly, and other names go to the system.
    for (const juce::String name : {"DejaVu Sans", "roboto", "Roboto Thin"})
    {
        SCOPED_TRACE (name);
        const juce::Font font (name, "Bold", 14.0f);
        const auto face = lookAndFeel.getTypefaceForFont (font);
        ASSERT_NE (face, nullptr);
        for (auto* embedded : {"Thin", "Light", "Medium"})
            EXPECT_NE (faceOf (face), juce::String ("Roboto ") + embedded);
        EXPECT_NE (face.get(), lookAndFeel.getTypefaceForFont (juce::Font ("Roboto", "Bold", 14.0f)).get());
    }
}

/** Five labels, one per weight, drawn through the look-and-feel. */
struct WeightLabels : juce::Component
{
    WeightLabels()
    {
        const char* styles[] = {"Thin", "Light", "Regular", "Medium", "Bold"};
        for (int i = 0; i < 5; ++i)
        {
            auto& label = labels[(size_t)i];
            label.setText ("Vendrall 128 bpm", juce::dontSendNotification);
            label.setFont (juce::Font ("Roboto", styles[i], 20.0f));
            label.setColour (juce::Label::textColourId, juce::Colours::black);
            label.setColour (juce::Label::backgroundColourId, juce::Colours::white);
            label.setBounds (0, i * 26, 180, 26);
            addAndMakeVisible (label);
        }
        setSize (180, 5 * 26);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white); }

    std::array<juce::Label, 5> labels;
};

double inkOf (const juce::Image& image, juce::Rectangle<int> area)
{
    double ink = 0.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ink += 1.0 - image.getPixelAt (x, y).getBrightness();
    return ink;
}

TEST_F (Roboto, LabelsInEachWeightMatchTheirReferenceAndGrowDarkerWithWeight)
{
    RobotoTypefaceLookAndFeel lookAndFeel;
    TestWindow window ({100, 100, 200, 150});
    WeightLabels labels;
    window.addAndMakeVisible (labels);
    pump();

    const auto image = render (labels);
    expectMatchesReference (image, juce::File (VENDRALL_UI_TESTDATA).getChildFile ("roboto-weights.png"));

    // Independent of the reference: each weight puts more ink on the page than the one before.
    double previous = 0.0;
    for (int i = 0; i < 5; ++i)
    {
        const double ink = inkOf (image, labels.labels[(size_t)i].getBounds());
        EXPECT_GT (ink, previous * 1.05) << "weight " << i;
        previous = ink;
    }
}

} // namespace
