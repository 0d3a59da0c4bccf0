#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ostrel
{

/**
    A version value major.minor.patch with an optional pre-release part ("-rc.1", "-beta", "-alpha.2")
    and optional build identifiers ("+abc.def"). Parsing never fails: text that does not fit gives zeros.

    Equality looks at the build identifiers and the order does not, so two versions that differ only
    there are each greater than the other. Callers (the stored-file upgrade checks and the new-version
    check) rely on that.
*/
struct SemanticVersion
{
    /** The tag ("rc", "beta", "alpha" or none) and up to three numbers after a "-". */
    struct PreRelease
    {
        /** Index into the tag table: 0 no tag, 1 "rc", 2 "beta", 3 "alpha". */
        static constexpr std::int32_t noTag = 0, rc = 1, beta = 2, alpha = 3;

        std::int32_t tag = noTag;
        std::array<std::uint16_t, 3> numbers{};

        PreRelease() = default;
        explicit PreRelease (std::int32_t tagIndex) : tag (tagIndex) {}
        PreRelease (std::int32_t tagIndex, std::uint16_t n1, std::uint16_t n2, std::uint16_t n3)
            : tag (tagIndex), numbers{n1, n2, n3}
        {
        }

        /** No tag and no numbers: the version is a release. */
        bool isEmpty() const { return tag == noTag && numbers == std::array<std::uint16_t, 3>{}; }

        static PreRelease fromString (const std::string& text);
        std::string toString() const;

        /** The tag's text; empty for no tag and for an index outside the table. */
        static std::string tagText (std::int32_t tagIndex);

        friend bool operator== (const PreRelease& a, const PreRelease& b)
        {
            return a.tag == b.tag && a.numbers == b.numbers;
        }
        friend bool operator!= (const PreRelease& a, const PreRelease& b) { return !(a == b); }
        /** Any pre-release ranks below a release; "alpha" < "beta" < "rc" < numbers without a tag. */
        friend bool operator<(const PreRelease& a, const PreRelease& b);
        friend bool operator<= (const PreRelease& a, const PreRelease& b) { return a == b || a < b; }
        friend bool operator> (const PreRelease& a, const PreRelease& b) { return b < a; }
        friend bool operator>= (const PreRelease& a, const PreRelease& b) { return !(a < b); }
    };

    /** The texts after "+", in order; empty pieces are kept. */
    class BuildIdentifiers
    {
    public:
        void add (std::string identifier) { identifiers.push_back (std::move (identifier)); }
        int size() const { return static_cast<int> (identifiers.size()); }
        bool isEmpty() const { return identifiers.empty(); }
        /** The text at the index, or an empty text when the index is outside the list. */
        std::string get (int index) const;

        std::string join() const;
        /** Splits at every "."; "a..b" gives "a", "" and "b", an empty text one empty identifier. */
        static BuildIdentifiers split (const std::string& text);

        friend bool operator== (const BuildIdentifiers& a, const BuildIdentifiers& b)
        {
            return a.identifiers == b.identifiers;
        }

    private:
        std::vector<std::string> identifiers;
    };

    std::uint16_t major = 0, minor = 0, patch = 0;
    PreRelease preRelease;
    BuildIdentifiers buildIdentifiers;

    SemanticVersion() = default;
    SemanticVersion (std::uint16_t maj, std::uint16_t min, std::uint16_t pat)
        : major{maj}, minor{min}, patch{pat}
    {
    }
    SemanticVersion (std::uint16_t maj, std::uint16_t min, std::uint16_t pat, PreRelease pre)
        : major{maj}, minor{min}, patch{pat}, preRelease{pre}
    {
    }

    /** Without a "-", anything after the core (also a "+" part) is ignored. */
    static SemanticVersion fromString (const std::string& text);
    std::string toString() const;

    /** The core alone, compared as unsigned numbers. */
    static bool coreLess (const SemanticVersion& a, const SemanticVersion& b);
    static bool coreEqual (const SemanticVersion& a, const SemanticVersion& b);

    friend bool operator== (const SemanticVersion& a, const SemanticVersion& b)
    {
        return coreEqual (a, b) && a.preRelease == b.preRelease && a.buildIdentifiers == b.buildIdentifiers;
    }
    friend bool operator!= (const SemanticVersion& a, const SemanticVersion& b) { return !(a == b); }
    friend bool operator<(const SemanticVersion& a, const SemanticVersion& b)
    {
        if (!coreEqual (a, b))
            return coreLess (a, b);
        return a.preRelease < b.preRelease;
    }
    friend bool operator<= (const SemanticVersion& a, const SemanticVersion& b) { return a == b || a < b; }
    friend bool operator>= (const SemanticVersion& a, const SemanticVersion& b) { return !(a < b); }
    friend bool operator> (const SemanticVersion& a, const SemanticVersion& b)
    {
        return !(a == b) && !(a < b);
    }
};

} // namespace ostrel
