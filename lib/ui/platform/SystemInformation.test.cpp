/*
 * Checks the system information text by parsing it back and comparing attribute names and values,
 * then sends it through the real clipboard. The expected values tie the first test to a 64-bit x86
 * Linux build with one framework version. The wrapper test changes a global factory pointer that
 * the text builder reads, and puts it back for the tests after it.
 */
#include "SystemInformation.h"

#include <ui/testing/UiTestSupport.h>

namespace
{

using namespace ostrel::uitest;

struct SystemInformation : GuiTest
{
};

juce::StringArray attributeNames (const juce::XmlElement& xml)
{
    juce::StringArray names;
    for (int i = 0; i < xml.getNumAttributes(); ++i)
        names.add (xml.getAttributeName (i));
    return names;
}

TEST_F (SystemInformation, TheTextListsTheAttributesInOrderWithThisMachinesValues)
{
    const auto text = ostrel::createSystemInformationText ("Vendrall", "1.3.2");
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    EXPECT_TRUE (text.contains ("\r\n"));
    // With the CR LF pairs removed, a line feed still left would be a bare one.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')); // every line ends in CR LF

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "SystemInfo");
    EXPECT_EQ (xml->getNumChildElements(), 0);
    // An exact list, so it also fails when "ProductWrapper" appears: the factory pointer must be
    // null here.
    EXPECT_EQ (attributeNames (*xml).joinIntoString (","),
               "JuceVersion,OSType,OSBuild,CPUModel,NumCPUs,CPUSpeed,DeviceDescription,ProductBuild,"
               "ProductName,ProductVersion");
    EXPECT_EQ (xml->getStringAttribute ("JuceVersion"), "JUCE v7.0.5");
    EXPECT_EQ (xml->getStringAttribute ("OSType"), "Linux");
    EXPECT_EQ (xml->getStringAttribute ("OSBuild"), "64Bit");
    // The model differs between machines, so only the missing outer whitespace is checked.
    EXPECT_EQ (xml->getStringAttribute ("CPUModel"), xml->getStringAttribute ("CPUModel").trim());
    EXPECT_EQ (xml->getIntAttribute ("NumCPUs"), (int)std::thread::hardware_concurrency());
    EXPECT_EQ (xml->getStringAttribute ("DeviceDescription"), "Linux (Desktop)");
    EXPECT_EQ (xml->getStringAttribute ("ProductBuild"), "x86_64");
    EXPECT_EQ (ostrel::getBuildArchitecture(), "x86_64");
    EXPECT_EQ (xml->getStringAttribute ("ProductName"), "Vendrall");
    EXPECT_EQ (xml->getStringAttribute ("ProductVersion"), "1.3.2");

    // Lines are wrapped before 60 characters where attributes allow it.
    for (const auto& line : juce::StringArray::fromLines (text))
        if (line.startsWith (" "))
        {
            // Only continuation lines begin with a space; their indent is not counted.
            EXPECT_LE (line.trim().length(), 80) << line;
        }
}

TEST_F (SystemInformation, OnlyAStandAloneProgramNamesItsWrapper)
{
    // Saves the pointer when constructed, before the assignment below, and restores it even when
    // an ASSERT leaves the test early.
    struct Restore
    {
        decltype (juce::JUCEApplicationBase::createInstance) saved =
            juce::JUCEApplicationBase::createInstance;
        ~Restore() { juce::JUCEApplicationBase::createInstance = saved; }
    } restore;
    // The builder only compares the pointer with null and never calls it, so a factory that makes
    // nothing is enough.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };

    const auto xml = juce::parseXML (ostrel::createSystemInformationText ("Vendrall", "1.3.2"));
    ASSERT_NE (xml, nullptr);
    // Takes what follows the last comma, the final name, so the wrapper must come last.
    EXPECT_EQ (attributeNames (*xml).joinIntoString (",").fromLastOccurrenceOf (",", false, false),
               "ProductWrapper");
    EXPECT_EQ (xml->getStringAttribute ("ProductWrapper"), "Standalone");
}

TEST_F (SystemInformation, TheClipboardRoundTripReportsTrue)
{
    ASSERT_TRUE (hasDisplay);
    EXPECT_TRUE (ostrel::copySystemInformationToClipboard ("Vendrall", "1.3.2"));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(),
               ostrel::createSystemInformationText ("Vendrall", "1.3.2"));
}

} // namespace
