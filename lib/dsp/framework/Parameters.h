#pragma once

#include <dsp/framework/Any.h>
#include <dsp/framework/CheckResult.h>
#include <dsp/framework/Parameter.h>

#include <map>
#include <string>
#include <typeinfo>

namespace ostrel
{

class AlgorithmBase;

/** Separator between a node's instance or type name and a key in scoped parameter keys. */
extern const std::string qualifiedNameSeparator;

namespace detail
{
template <class T> struct TypeIdentity
{
    using type = T;
};
template <class T> using NonDeduced = typename TypeIdentity<T>::type;

[[noreturn]] void throwMissingRequiredParameter (const AlgorithmBase* node, const std::string& key);
[[noreturn]] void throwInvalidParameterValue (const AlgorithmBase* node, const std::string& key,
                                              const std::string& reason);
} // namespace detail

/** Compares two parameter values: same type record (void when empty), then presence, then equality. */
CheckResult compareParameterValues (const any& a, const any& b);

/** Throws InvalidParameterValue raised by node when the validator rejects the value; nothing happens
    without a validator. */
template <class T>
void validateParameterValue (const AlgorithmBase* node, const std::string& key, const T& value,
                             const Validator<T>* validator)
{
    if (validator == nullptr)
        return;
    const CheckResult result = validator->validate (value);
    if (!result.isOk())
        detail::throwInvalidParameterValue (node, key, result.getMessage());
}

/** Parameter keys mapped to type-erased values, ordered byte-wise. A key may be scoped by a node's instance
    name or type name ("framer1::hopSize", "Hopping::hopSize"); nodes see the most specific entry. Putting
    values in tests nothing; checks and typed reads do. */
class Parameters : public std::map<std::string, any>
{
public:
    using Map = std::map<std::string, any>;
    using Map::find;
    using Map::Map;

    /** The entry for the descriptor's key becomes a copy of the value; no check. */
    template <class T> void set (const TypedParameterBase<T>& descriptor, const detail::NonDeduced<T>& value)
    {
        (*this)[descriptor.getKey()] = any (value);
    }

    /** The entry as the node sees it: "<instance>::key", then "<type>::key", then "key". Without a node only
        the bare key. */
    iterator find (const std::string& key, const AlgorithmBase* node);
    const_iterator find (const std::string& key, const AlgorithmBase* node) const;

    /** As find, but an entry counts only when it holds a value of the given type. */
    const_iterator findOfType (const std::string& key, const AlgorithmBase* node,
                               const std::type_info& type) const;

    template <class T> const_iterator findTyped (const std::string& key, const AlgorithmBase* node) const
    {
        return findOfType (key, node, typeid (T));
    }

    /** The typed, scoped read: the value found or the default, tested against the descriptor's validator.
        Throws MissingRequiredParameter or InvalidParameterValue raised by the node. */
    template <class T> T getValue (const TypedParameterBase<T>& descriptor, const AlgorithmBase* node) const
    {
        const auto entry = findTyped<T> (descriptor.getKey(), node);
        if (entry == end() && descriptor.getDefaultValue() == nullptr)
            detail::throwMissingRequiredParameter (node, descriptor.getKey());
        const T value = entry != end() ? any_cast<T> (entry->second) : *descriptor.getDefaultValue();
        validateParameterValue (node, descriptor.getKey(), value, descriptor.getValidator());
        return value;
    }

    /** The check of a typed read without throwing: entries of another type count as missing. */
    template <class T>
    CheckResult checkValue (const TypedParameterBase<T>& descriptor, const AlgorithmBase* node) const
    {
        const auto entry = findTyped<T> (descriptor.getKey(), node);
        const T* value = entry != end() ? any_cast<T> (&entry->second) : descriptor.getDefaultValue();
        if (value == nullptr)
            return CheckResult (false, "Missing required parameter: " + descriptor.getKey());
        if (descriptor.getValidator() != nullptr)
            return descriptor.getValidator()->validate (*value);
        return CheckResult (true);
    }

    /** Reports every key present in both sets whose values differ. */
    CheckResult checkCompatibility (const Parameters& other) const;
    /** Ok when the key is missing from either set, else the comparison of both values. */
    CheckResult compareEntry (const Parameters& other, const std::string& key) const;
    /** Adds the other's entries; shared keys must agree, else throws Error (no rollback). */
    void merge (const Parameters& other);
    static Parameters merged (const Parameters& a, const Parameters& b);

private:
    const_iterator findScoped (const std::string& key, const AlgorithmBase* node,
                               const std::type_info* requiredType) const;
};

} // namespace ostrel
