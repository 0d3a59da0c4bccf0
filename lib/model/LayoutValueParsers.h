#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::Layout
{

class Section;

/** Token kinds of section markup, as bits so that sets of kinds can be tested with one mask. */
enum MarkupTokenKind : int
{
    word = 1,
    sectionName = 2,
    comma = 4,
    attributeName = 8,
    equals = 16,
    openBracket = 32,
    closeBracket = 64,
    openBrace = 128,
    closeBrace = 256,
    openAngle = 512,
    closeAngle = 1024,
    expression = 2048,
};

/** One token of section markup. */
struct MarkupToken
{
    MarkupTokenKind kind = word;
    std::string text;
    int line = 0; // counted from 1; within a constant's text for tokens a constant produced

    /** The named constants the token was substituted through, outermost first, joined by " > ";
        empty for a literal and for an evaluated expression. */
    std::string origin;
};

/**
    Writes one markup diagnostic, "Section markup (<line>): error: <message>" (or "warning"), to the
    debug output. Layout goes on whatever is reported.
*/
void reportMarkupProblem (std::string message, int line, bool isError);

/** Turns the value tokens of one attribute into a section setting. */
class Attribute
{
public:
    virtual ~Attribute() = default;

    /** nameToken's text is the attribute name; its line is used for messages. */
    virtual void apply (Section& section, const MarkupToken& nameToken,
                        const std::vector<MarkupToken>& values) = 0;
};

using AttributeRegistry = std::map<std::string, std::unique_ptr<Attribute>>;

/**
    The program-wide map from attribute name to handler, as it stands. The layout engine's
    getAttributeRegistry fills it with the built-in handlers on first use.
*/
AttributeRegistry& getAttributeRegistryStorage();

/** Stores a handler under a name and takes ownership; a handler already there is destroyed. */
void registerAttribute (const std::string& name, Attribute* handler);

// ---------------------------------------------------------------------------------------------------------
// Value parsers for attribute handlers. Problems are reported, never thrown; a substitute value is used.

/** The largest magnitude a markup number may have: ten times the size layout takes as unbounded. */
constexpr double kLargestMarkupNumber = 9999990.0;

/** One number from a token (T is int or float); 0 with an error when none can be read, and a warning when
    the text does not read back as written. */
template <typename T> T parseScalar (const MarkupToken& token);

/** One word, or words between "[" and "]". `line` is the attribute's line, for shape errors. */
template <typename T> std::vector<T> parseVector (const std::vector<MarkupToken>& valueTokens, int line);

/** One element gives (v, v), two give (first, second); other counts report an error and give (0, 0). */
template <typename T>
std::pair<T, T> parseValuePair (const std::vector<MarkupToken>& valueTokens, int line,
                                const std::string& attributeName);

/** Exactly one element; other counts report an error and give the first element, or 0 when there is none. */
template <typename T>
T parseSingleValue (const std::vector<MarkupToken>& valueTokens, int line, const std::string& attributeName);

inline int parseIntToken (const MarkupToken& token)
{
    return parseScalar<int> (token);
}

inline float parseFloatToken (const MarkupToken& token)
{
    return parseScalar<float> (token);
}

inline std::vector<int> parseIntVector (const std::vector<MarkupToken>& values, int line)
{
    return parseVector<int> (values, line);
}

inline std::vector<float> parseFloatVector (const std::vector<MarkupToken>& values, int line)
{
    return parseVector<float> (values, line);
}

inline std::pair<int, int> parseIntPair (const std::vector<MarkupToken>& values, int line,
                                         const std::string& name)
{
    return parseValuePair<int> (values, line, name);
}

inline std::pair<float, float> parseFloatPair (const std::vector<MarkupToken>& values, int line,
                                               const std::string& name)
{
    return parseValuePair<float> (values, line, name);
}

inline int parseInt (const std::vector<MarkupToken>& values, int line, const std::string& name)
{
    return parseSingleValue<int> (values, line, name);
}

inline float parseFloat (const std::vector<MarkupToken>& values, int line, const std::string& name)
{
    return parseSingleValue<float> (values, line, name);
}

extern template int parseScalar<int> (const MarkupToken&);
extern template float parseScalar<float> (const MarkupToken&);
extern template std::vector<int> parseVector<int> (const std::vector<MarkupToken>&, int);
extern template std::vector<float> parseVector<float> (const std::vector<MarkupToken>&, int);
extern template std::pair<int, int> parseValuePair<int> (const std::vector<MarkupToken>&, int,
                                                         const std::string&);
extern template std::pair<float, float> parseValuePair<float> (const std::vector<MarkupToken>&, int,
                                                               const std::string&);
extern template int parseSingleValue<int> (const std::vector<MarkupToken>&, int, const std::string&);
extern template float parseSingleValue<float> (const std::vector<MarkupToken>&, int, const std::string&);

} // namespace ostrel::Layout
