/*
 * Turns version text into numbers, a tag and build identifiers, and back into text. Parsing cuts
 * the text at the first "-" and at the first "+" after it; the core and the pre-release numbers go
 * through the same number reader, and the rest is split at dots. Printing leaves out empty parts.
 * The comparison helpers at the end look at the core alone, and the operators in the header
 * combine them with the pre-release order.
 */
#include "SemanticVersion.h"

#include <sstream>
#include <tuple>

namespace ostrel
{
namespace
{
// The position is the stored tag value and must match the constants noTag, rc, beta and alpha. It
// is also the rank, as operator< sorts a higher index lower, so reordering the table changes which
// version counts as newer.
constexpr const char* tagTable[] = {"", "rc", "beta", "alpha"};
constexpr int tagCount = static_cast<int> (sizeof (tagTable) / sizeof (tagTable[0]));

/**
    Reads "n<sep>n<sep>n" as a formatted stream of unsigned 16-bit numbers, any single character
    separating them. The first read that fails ends the reading; it and the later numbers stay 0.
*/
std::array<std::uint16_t, 3> readThreeNumbers (const std::string& text)
{
    std::array<std::uint16_t, 3> numbers{};
    std::istringstream in (text);
    for (std::size_t i = 0; i < numbers.size(); ++i)
    {
        if (i > 0)
        {
            char separator = 0;
            if (!(in >> separator))
                break;
        }
        std::uint16_t value = 0;
        // A number too large for 16 bits fails the read as well, and leaving before the store
        // keeps its zero: "1.70000.2" gives 1, 0, 0.
        if (!(in >> value))
            break;
        numbers[i] = value;
    }
    return numbers;
}

// Changes A to Z alone and so does not depend on the locale; "RC" and "rc" become the same tag.
std::string asciiLower (std::string text)
{
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char> (c - 'A' + 'a');
    return text;
}
} // namespace

std::string SemanticVersion::PreRelease::tagText (std::int32_t tagIndex)
{
    return tagIndex >= 0 && tagIndex < tagCount ? tagTable[tagIndex] : "";
}

SemanticVersion::PreRelease SemanticVersion::PreRelease::fromString (const std::string& text)
{
    PreRelease result;
    const auto dot = text.find ('.');
    const auto tagPart = asciiLower (text.substr (0, dot));
    for (int i = 0; i < tagCount; ++i)
        if (tagPart == tagTable[i])
            result.tag = i;

    // Numbers are read only when there is a dot, so an unknown tag such as "rc1" yields an empty
    // pre-release.
    if (dot == std::string::npos)
        return result;

    // After a known tag the numbers start behind the dot: "beta.7" reads "7". Otherwise the first
    // piece may itself be a number, so "1.2" is read whole and gives 1 and 2.
    result.numbers = readThreeNumbers (result.tag != noTag ? text.substr (dot + 1) : text);
    return result;
}

std::string SemanticVersion::PreRelease::toString() const
{
    auto text = tagText (tag);
    if (numbers[0] == 0 && numbers[1] == 0 && numbers[2] == 0)
        return text;

    auto numbersText = std::to_string (numbers[0]);
    // A zero is printed when a later number is not zero, as it holds the place: 0, 0, 3 becomes
    // "0.0.3", while 2, 0, 0 becomes "2".
    if (numbers[1] != 0 || numbers[2] != 0)
        numbersText += "." + std::to_string (numbers[1]);
    if (numbers[2] != 0)
        numbersText += "." + std::to_string (numbers[2]);

    return tag != noTag ? text + "." + numbersText : numbersText;
}

bool operator<(const SemanticVersion::PreRelease& a, const SemanticVersion::PreRelease& b)
{
    // Testing a first makes two empty values compare as not less, which a strict order needs.
    if (a.isEmpty())
        return false;
    if (b.isEmpty())
        return true;
    if (a.tag != b.tag)
        return a.tag > b.tag;
    // Compared as numbers from the left, so rc.2 comes before rc.10, and a bare "rc" with its
    // zeros before rc.1.
    return a.numbers < b.numbers;
}

std::string SemanticVersion::BuildIdentifiers::get (int index) const
{
    return index >= 0 && index < size() ? identifiers[static_cast<std::size_t> (index)] : std::string();
}

std::string SemanticVersion::BuildIdentifiers::join() const
{
    std::string text;
    for (std::size_t i = 0; i < identifiers.size(); ++i)
        text += (i > 0 ? "." : "") + identifiers[i];
    return text;
}

SemanticVersion::BuildIdentifiers SemanticVersion::BuildIdentifiers::split (const std::string& text)
{
    BuildIdentifiers result;
    std::string::size_type start = 0;
    for (;;)
    {
        const auto dot = text.find ('.', start);
        // Runs at least once, so the result is not empty even for empty text. After a trailing dot
        // start equals the text's length, which substr accepts and answers with an empty piece.
        result.add (text.substr (start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos)
            return result;
        start = dot + 1;
    }
}

SemanticVersion SemanticVersion::fromString (const std::string& text)
{
    SemanticVersion version;
    const auto dash = text.find ('-');
    const auto core = readThreeNumbers (text.substr (0, dash));
    version.major = core[0];
    version.minor = core[1];
    version.patch = core[2];

    if (dash == std::string::npos)
        return version;

    // Searched behind the dash. In "3.2.10-+4b88184" the plus follows at once, so the pre-release
    // text has length 0 and "4b88184" becomes the one build identifier.
    const auto plus = text.find ('+', dash + 1);
    version.preRelease = PreRelease::fromString (
        text.substr (dash + 1, plus == std::string::npos ? std::string::npos : plus - dash - 1));

    if (plus != std::string::npos)
        version.buildIdentifiers = BuildIdentifiers::split (text.substr (plus + 1));

    return version;
}

std::string SemanticVersion::toString() const
{
    auto text = std::to_string (major) + "." + std::to_string (minor) + "." + std::to_string (patch);
    if (!preRelease.isEmpty())
        text += "-" + preRelease.toString();
    if (!buildIdentifiers.isEmpty())
        text += "+" + buildIdentifiers.join();
    return text;
}

bool SemanticVersion::coreLess (const SemanticVersion& a, const SemanticVersion& b)
{
    // The tie compares major, then minor, then patch, so 0.10.0 is above 0.9.65535.
    return std::tie (a.major, a.minor, a.patch) < std::tie (b.major, b.minor, b.patch);
}

bool SemanticVersion::coreEqual (const SemanticVersion& a, const SemanticVersion& b)
{
    return std::tie (a.major, a.minor, a.patch) == std::tie (b.major, b.minor, b.patch);
}

} // namespace ostrel
