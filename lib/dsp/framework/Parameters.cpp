/*
 * Stores parameter values by key, looks them up with optional scoping to a node, and merges two
 * sets. A lookup goes from the most specific key to the plain one. Merging and the compatibility
 * checks ignore scoping and compare entries whose full keys are identical, with
 * compareParameterValues deciding whether two values agree.
 */
#include <dsp/framework/Parameters.h>

#include <dsp/framework/AlgorithmBase.h>
#include <dsp/framework/AlgorithmExceptions.h>

namespace ostrel
{

const std::string qualifiedNameSeparator = "::";

namespace detail
{
void throwMissingRequiredParameter (const AlgorithmBase* node, const std::string& key)
{
    throw AlgorithmExceptions::MissingRequiredParameter (node, key);
}

void throwInvalidParameterValue (const AlgorithmBase* node, const std::string& key, const std::string& reason)
{
    throw AlgorithmExceptions::InvalidParameterValue (node, key, reason);
}
} // namespace detail

CheckResult compareParameterValues (const any& a, const any& b)
{
    // Types come first, so values of different types never reach the comparison below. Two empty
    // values of equal type count as equal.
    if (a.type() != b.type())
        return CheckResult (false, "types don't match");
    if (a.hasValue() || b.hasValue())
    {
        if (a.hasValue() != b.hasValue())
            return CheckResult (false, "one of the parameters doesn't have a value");
        if (a != b)
            return CheckResult (false, "values are not equal");
    }
    return CheckResult (true);
}

// For key "size" and a node named "a1" of type name "Fft", the order is "a1::size", "Fft::size",
// "size". The first hit wins, and a null node leaves only the plain key.
Parameters::const_iterator Parameters::findScoped (const std::string& key, const AlgorithmBase* node,
                                                   const std::type_info* requiredType) const
{
    const auto lookUp = [&] (const std::string& candidate)
    {
        const auto entry = Map::find (candidate);
        // An entry of the wrong type counts as a miss, so the search goes on to the next, less
        // specific key instead of stopping.
        if (entry != end() && requiredType != nullptr && entry->second.type() != *requiredType)
            return end();
        return entry;
    };

    if (node != nullptr)
    {
        if (auto entry = lookUp (node->getName() + qualifiedNameSeparator + key); entry != end())
            return entry;
        if (auto entry = lookUp (node->getTypeName() + qualifiedNameSeparator + key); entry != end())
            return entry;
    }
    return lookUp (key);
}

Parameters::const_iterator Parameters::find (const std::string& key, const AlgorithmBase* node) const
{
    return findScoped (key, node, nullptr);
}

Parameters::iterator Parameters::find (const std::string& key, const AlgorithmBase* node)
{
    const auto found = findScoped (key, node, nullptr);
    // The scoped search gives a const_iterator; looking up the key it found, including any scope
    // prefix, yields the mutable one.
    return found == cend() ? end() : Map::find (found->first);
}

Parameters::const_iterator Parameters::findOfType (const std::string& key, const AlgorithmBase* node,
                                                   const std::type_info& type) const
{
    return findScoped (key, node, &type);
}

CheckResult Parameters::checkCompatibility (const Parameters& other) const
{
    CheckResult result (true);
    for (const auto& [key, value] : other)
    {
        const auto own = Map::find (key);
        if (own == end())
            continue;
        const CheckResult comparison = compareParameterValues (own->second, value);
        // Conflicts are collected rather than returned at once, so the result names each
        // conflicting key.
        if (!comparison.isOk())
            result.addError ("cannot merge parameter \"" + key + "\": " + comparison.getMessage());
    }
    return result;
}

CheckResult Parameters::compareEntry (const Parameters& other, const std::string& key) const
{
    const auto own = Map::find (key);
    const auto theirs = other.Map::find (key);
    // A key missing on either side is no conflict, which matches merge, where such an entry is
    // simply added or kept.
    if (own == end() || theirs == other.end())
        return CheckResult (true);
    return compareParameterValues (own->second, theirs->second);
}

void Parameters::merge (const Parameters& other)
{
    for (const auto& [key, value] : other)
    {
        const auto own = Map::find (key);
        if (own == end())
        {
            emplace (key, value);
            continue;
        }
        // An equal entry is left as it is. The first conflict throws, and entries added earlier in
        // the loop stay in this set.
        if (!compareParameterValues (own->second, value).isOk())
            throw AlgorithmExceptions::Error (this, "Cannot merge parameters",
                                              "Found non-compatible entries.");
    }
}

Parameters Parameters::merged (const Parameters& a, const Parameters& b)
{
    // Merges into a copy, so neither argument changes, even when merge throws.
    Parameters result (a);
    result.merge (b);
    return result;
}

} // namespace ostrel
