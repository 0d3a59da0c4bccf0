/*
 * Turns the value tokens of a markup attribute into numbers and holds the map of attribute
 * handlers. Pairs and single values go through parseVector, which checks the bracket shape and
 * passes each element to parseScalar. Errors go to the debug output and a substitute value or an
 * empty vector is returned, so parsing goes on, and one malformed value can cause several
 * messages, the last of them about the element count.
 */
#include <model/LayoutValueParsers.h>

#include <juce_core/juce_core.h>

#include <cmath>
#include <locale>
#include <sstream>

namespace ostrel::Layout
{

void reportMarkupProblem (std::string message, int line, bool isError)
{
    // The debug output ends the line itself.
    juce::Logger::outputDebugString (juce::String ("Section markup (") + juce::String (line) +
                                     "): " + (isError ? "error" : "warning") + ": " + juce::String (message));
}

AttributeRegistry& getAttributeRegistryStorage()
{
    static AttributeRegistry registry;
    return registry;
}

void registerAttribute (const std::string& name, Attribute* handler)
{
    getAttributeRegistryStorage()[name].reset (handler);
}

namespace
{

// Left without a body, so a number type with no specialisation fails to link instead of printing a
// wrong name.
template <typename T> const char* typeName();

template <> const char* typeName<int>()
{
    return "int";
}

template <> const char* typeName<float>()
{
    return "float";
}

std::string originText (const MarkupToken& token)
{
    return token.origin.empty() ? std::string() : " (constant '" + token.origin + "')";
}

} // namespace

template <typename T> T parseScalar (const MarkupToken& token)
{
    std::istringstream in (token.text);
    in.imbue (std::locale::classic());

    // Extraction stops at the first character that does not fit: as int, "12px" gives 12 and "1.5"
    // gives 1 without failing, and the comparison further down warns. Text with no leading number
    // fails, as does an integer too large for int.
    T value = 0;
    in >> value;

    if (in.fail())
    {
        reportMarkupProblem ("value '" + token.text + "'" + originText (token) + " could not be parsed as " +
                                 typeName<T>(),
                             token.line, true);
        return 0;
    }

    // Layout sums margins, paddings and sizes of many sections in int: values far beyond any screen
    // are refused here rather than overflowing there.
    if (!(std::fabs (static_cast<double> (value)) <= kLargestMarkupNumber))
    {
        // The negated comparison also brings a NaN here, since <= with a NaN is false.
        reportMarkupProblem ("value '" + token.text + "'" + originText (token) +
                                 " is out of range (at most " +
                                 std::to_string (static_cast<int> (kLargestMarkupNumber)) + " either way)",
                             token.line, true);
        return 0;
    }

    // Whatever does not read back exactly as written (units, extra digits, a sign) may not mean what the
    // author thought.
    std::ostringstream out;
    out.imbue (std::locale::classic());
    // A stream prints six significant digits by default, so a float written 0.1234567 comes out as
    // 0.123457 and draws the warning; the returned value is not rounded to that text.
    out << value;

    if (out.str() != token.text)
        reportMarkupProblem ("value '" + token.text + "'" + originText (token) +
                                 " may be parsed incorrectly to (" + typeName<T>() + ")" + out.str(),
                             token.line, false);

    return value;
}

template <typename T> std::vector<T> parseVector (const std::vector<MarkupToken>& valueTokens, int line)
{
    if (valueTokens.empty())
    {
        reportMarkupProblem ("no value tokens for vector", 0, true);
        return {};
    }

    if (valueTokens.size() == 1)
    {
        // A lone token that is not a word is reported but still parsed, so "[" adds a second error
        // and yields one element, 0.
        if (valueTokens.front().kind != word)
            reportMarkupProblem ("expected scalar", line, true);

        return {parseScalar<T> (valueTokens.front())};
    }

    if (valueTokens.front().kind != openBracket || valueTokens.back().kind != closeBracket)
    {
        reportMarkupProblem ("expected square brackets", line, true);
        return {};
    }

    // The brackets at both ends are skipped: "[ 4 x 8 ]" gives 4, 0, 8, the unreadable element
    // keeping its place, and "[ ]" gives an empty vector.
    std::vector<T> values;
    for (auto it = valueTokens.begin() + 1; it != valueTokens.end() - 1; ++it)
        values.push_back (parseScalar<T> (*it));

    return values;
}

template <typename T>
std::pair<T, T> parseValuePair (const std::vector<MarkupToken>& valueTokens, int line,
                                const std::string& attributeName)
{
    const auto values = parseVector<T> (valueTokens, line);

    if (values.size() == 1)
        return {values[0], values[0]};

    if (values.size() == 2)
        return {values[0], values[1]};

    reportMarkupProblem ("invalid element count for '" + attributeName + "'", line, true);
    return {T (0), T (0)};
}

template <typename T>
T parseSingleValue (const std::vector<MarkupToken>& valueTokens, int line, const std::string& attributeName)
{
    const auto values = parseVector<T> (valueTokens, line);

    if (values.size() != 1)
        reportMarkupProblem ("invalid element count for '" + attributeName + "'", line, true);

    return values.empty() ? T (0) : values.front();
}

// The template bodies are in this source file, so each number type needs its instantiations here,
// matching the extern declarations in the header, and a typeName.
template int parseScalar<int> (const MarkupToken&);
template float parseScalar<float> (const MarkupToken&);
template std::vector<int> parseVector<int> (const std::vector<MarkupToken>&, int);
template std::vector<float> parseVector<float> (const std::vector<MarkupToken>&, int);
template std::pair<int, int> parseValuePair<int> (const std::vector<MarkupToken>&, int, const std::string&);
template std::pair<float, float> parseValuePair<float> (const std::vector<MarkupToken>&, int,
                                                        const std::string&);
template int parseSingleValue<int> (const std::vector<MarkupToken>&, int, const std::string&);
template float parseSingleValue<float> (const std::vector<MarkupToken>&, int, const std::string&);

} // namespace ostrel::Layout
