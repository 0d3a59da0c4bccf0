// Layout markup and its named constants as outside text: the tokenizer, the tree builder, constant
// substitution, expression evaluation and the attribute value readers must take any bytes, report
// problems and stay within bounded time and memory.

#include "FuzzInput.h"

#include <layout/Attributes.h>
#include <layout/Markup.h>

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

using namespace ostrel::Layout;

namespace
{
// Markup diagnostics go to the debug output; a fuzzer run needs none of them.
struct QuietLogger : juce::Logger
{
    void logMessage (const juce::String&) override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static QuietLogger quiet;
    juce::Logger::setCurrentLogger (&quiet);

    // Text up to the first NUL is the markup; each later NUL-separated part is "name=value", a
    // constant.
    const std::string text (reinterpret_cast<const char*> (data), size);
    const auto firstNul = text.find ('\0');
    const std::string markup = text.substr (0, firstNul);
    Constants constants;
    for (std::size_t start = firstNul; start != std::string::npos && start < text.size();)
    {
        const auto end = text.find ('\0', start + 1);
        const std::string part =
            text.substr (start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
        const auto equals = part.find ('=');
        if (equals != std::string::npos)
            constants[part.substr (0, equals)] = part.substr (equals + 1);
        start = end;
    }

    const auto tokens = buildMarkupTree (tokenizeMarkup (markup), false);
    const auto values = resolveValues (buildMarkupTree (tokenizeMarkup (markup), true), constants);
    parseBorderSize (values, 1, "margin");
    parseSpacerRange (values, 1, "spacing");
    parseIntVector (values, 1);
    parseFloatVector (values, 1);
    for (const auto& t : values)
    {
        parseIntToken (t);
        parseFloatToken (t);
    }
    return 0;
}
