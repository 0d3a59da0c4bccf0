/*
 * Collects facts about the machine and the product as name and value pairs, then writes them as
 * attributes of one XML element. The clipboard function gets its text from the same builder.
 * Nothing is cached here, so each call builds the text anew.
 */
#include "SystemInformation.h"

namespace ostrel
{

// The preprocessor picks the branch, so this tells what the binary was compiled for: an x86 build
// answers "x86" on a 64-bit processor too.
juce::String getBuildArchitecture()
{
#if defined(__x86_64__) || defined(_M_X64)
    return "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    return "arm64";
#elif defined(__i386__) || defined(_M_IX86)
    return "x86";
#else
    return "unknown";
#endif
}

juce::String createSystemInformationText (const juce::String& productName, const juce::String& productVersion)
{
    using juce::SystemStats;
    // The set keeps insertion order and the loop below passes it on, so moving a set call reorders
    // the XML.
    juce::NamedValueSet info;
    info.set ("JuceVersion", SystemStats::getJUCEVersion());
    info.set ("OSType", SystemStats::getOperatingSystemName());
    info.set ("OSBuild", SystemStats::isOperatingSystem64Bit() ? "64Bit" : "32Bit");
    info.set ("CPUModel", SystemStats::getCpuModel().trim());
    info.set ("NumCPUs", SystemStats::getNumCpus());
    info.set ("CPUSpeed", SystemStats::getCpuSpeedInMegahertz());
    info.set ("DeviceDescription", SystemStats::getOperatingSystemName() + " (Desktop)");
    info.set ("ProductBuild", getBuildArchitecture());
    info.set ("ProductName", productName);
    info.set ("ProductVersion", productVersion);
    // Only a stand-alone program has the application factory; a plug-in's host does not.
    if (juce::JUCEApplicationBase::createInstance != nullptr)
        info.set ("ProductWrapper", "Standalone");

    juce::XmlElement element ("SystemInfo");
    for (const auto& entry : info)
        element.setAttribute (entry.name, entry.value.toString());
    return element.toString();
}

bool copySystemInformationToClipboard (const juce::String& productName, const juce::String& productVersion)
{
    const auto text = createSystemInformationText (productName, productVersion);
    juce::SystemClipboard::copyTextToClipboard (text);
    // The copy call returns nothing; reading back shows whether it worked.
    return juce::SystemClipboard::getTextFromClipboard() == text;
}

} // namespace ostrel
