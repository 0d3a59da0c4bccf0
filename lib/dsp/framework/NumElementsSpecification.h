#pragma once

#include <dsp/framework/AlgorithmExceptions.h>
#include <dsp/framework/CheckResult.h>
#include <dsp/framework/Optional.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <ostream>
#include <type_traits>

template <class T> class Vector;

namespace ostrel
{

namespace detail
{
template <class T> void resizeZeroed (Vector<T>& vector, int count)
{
    vector.setSize (count, true);
}

/** Any other channel type (the complex vector) is resized by an unsigned count and always zeroed. */
template <class V> void resizeZeroed (V& vector, int count)
{
    vector.setSize (static_cast<unsigned int> (count));
}
} // namespace detail

/** The allowed element count of a vector: an optional minimum and an optional maximum. An absent minimum
    counts as INT_MIN and an absent maximum as INT_MAX wherever a number is needed. */
class NumElementsSpecification
{
public:
    static constexpr int absentMinimum = INT_MIN;
    static constexpr int absentMaximum = INT_MAX;

    /** Unbounded. */
    NumElementsSpecification() = default;
    /** Fixed to the count. */
    explicit NumElementsSpecification (int count);
    /** Fixed to the count when present, else unbounded. */
    explicit NumElementsSpecification (const optional<int>& count);
    NumElementsSpecification (const optional<int>& minimum, const optional<int>& maximum);

    const optional<int>& getMinimum() const { return minimum; }
    const optional<int>& getMaximum() const { return maximum; }

    void setFixed (int count);
    bool isFixed() const;
    bool isNotFixed() const { return !isFixed(); }
    /** Throws InvalidState when not fixed. */
    int getFixedValue() const;

    /** Fails with "actual size: <n>; specified size: [min, max]" outside the bounds. */
    CheckResult check (int count) const;
    template <class V> CheckResult check (const V& vector) const { return check (vector.getLength()); }

    /** Compatible exactly when the two ranges overlap. */
    CheckResult checkCompatibility (const NumElementsSpecification& other) const;
    /** The overlap, without a check; an empty overlap becomes fixed at its minimum. */
    NumElementsSpecification intersection (const NumElementsSpecification& other) const;
    /** Narrows to the overlap; throws InvalidArgument when the ranges do not overlap. */
    void intersectWith (const NumElementsSpecification& other);
    NumElementsSpecification intersected (const NumElementsSpecification& other) const;

    bool operator== (const NumElementsSpecification& other) const;
    bool operator!= (const NumElementsSpecification& other) const { return !(*this == other); }

    /** A new zeroed vector of the maximum count; throws InvalidState without a maximum. */
    template <class V>
    static std::unique_ptr<V> createInstance (const NumElementsSpecification& specification)
    {
        if (!specification.maximum.hasValue())
            throw AlgorithmExceptions::InvalidState (
                &specification, "cannot create an instance with an unbounded number of elements");
        return std::unique_ptr<V> (new V (std::max (specification.maximum.value(), 0)));
    }

    /** Resizes a vector to the maximum count, all zeros; throws InvalidState without a maximum. */
    template <class V> static void initialize (const NumElementsSpecification& specification, V& vector)
    {
        if (!specification.maximum.hasValue())
            throw AlgorithmExceptions::InvalidState (
                &specification, "cannot initialize an instance with an unbounded number of elements");
        detail::resizeZeroed (vector, std::max (specification.maximum.value(), 0));
    }

private:
    int minimumOrAbsent() const { return minimum.hasValue() ? minimum.value() : absentMinimum; }
    int maximumOrAbsent() const { return maximum.hasValue() ? maximum.value() : absentMaximum; }
    bool admits (int count) const;

    optional<int> minimum;
    optional<int> maximum;
};

/** "[min, max]", absent bounds as INT_MIN and INT_MAX. */
std::ostream& operator<< (std::ostream& out, const NumElementsSpecification& specification);

} // namespace ostrel
