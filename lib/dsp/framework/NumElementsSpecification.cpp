/*
 * Keeps a range of element counts and answers whether a count lies in it, whether two ranges can
 * be combined and what their overlap is. The two optional bounds are the whole state, and an
 * absent bound means no limit on that side. Narrowing in place runs the compatibility check first
 * and stores the intersection only if that passes.
 */
#include <dsp/framework/NumElementsSpecification.h>

#include <sstream>

namespace ostrel
{

namespace
{
std::string toText (const NumElementsSpecification& specification)
{
    std::ostringstream text;
    text << specification;
    return text.str();
}
} // namespace

NumElementsSpecification::NumElementsSpecification (int count) : minimum (count), maximum (count) {}

NumElementsSpecification::NumElementsSpecification (const optional<int>& count)
{
    if (count.hasValue())
        setFixed (count.value());
}

NumElementsSpecification::NumElementsSpecification (const optional<int>& minimumCount,
                                                    const optional<int>& maximumCount)
    : minimum (minimumCount), maximum (maximumCount)
{
}

void NumElementsSpecification::setFixed (int count)
{
    minimum = count;
    maximum = count;
}

bool NumElementsSpecification::isFixed() const
{
    return minimum.hasValue() && maximum.hasValue() && minimum.value() == maximum.value();
}

int NumElementsSpecification::getFixedValue() const
{
    // Tested first so that the caller gets InvalidState with this object instead of
    // bad_optional_access from value().
    if (!isFixed())
        throw AlgorithmExceptions::InvalidState (this, "the number of elements is not set to a fixed value");
    return minimum.value();
}

bool NumElementsSpecification::admits (int count) const
{
    // A bound rejects only when present, and both ends are inclusive: [2, 4] admits 2 and 4 but
    // not 5.
    return !(minimum.hasValue() && count < minimum.value()) &&
           !(maximum.hasValue() && count > maximum.value());
}

CheckResult NumElementsSpecification::check (int count) const
{
    if (admits (count))
        return CheckResult (true);
    return CheckResult (false,
                        "actual size: " + std::to_string (count) + "; specified size: " + toText (*this));
}

bool NumElementsSpecification::operator== (const NumElementsSpecification& other) const
{
    // Presence is compared before value, so an absent minimum differs from an explicit INT_MIN
    // although both print alike.
    const auto sameBound = [] (const optional<int>& a, const optional<int>& b)
    { return a.hasValue() == b.hasValue() && (!a.hasValue() || a.value() == b.value()); };
    return sameBound (minimum, other.minimum) && sameBound (maximum, other.maximum);
}

NumElementsSpecification NumElementsSpecification::intersection (const NumElementsSpecification& other) const
{
    NumElementsSpecification result;
    // Set only if at least one side has a minimum; otherwise it stays absent instead of turning
    // into an explicit INT_MIN.
    if (minimum.hasValue() || other.minimum.hasValue())
        result.minimum = std::max (minimumOrAbsent(), other.minimumOrAbsent());
    if (maximum.hasValue() || other.maximum.hasValue())
        result.maximum = std::min (maximumOrAbsent(), other.maximumOrAbsent());
    // Disjoint ranges cross here: [1, 2] with [5, 8] gives minimum 5 and maximum 2, so the maximum
    // is raised to 5. checkCompatibility relies on this collapse.
    if (result.minimum.hasValue() && result.maximum.hasValue() &&
        result.maximum.value() < result.minimum.value())
        result.maximum = result.minimum.value();
    return result;
}

CheckResult NumElementsSpecification::checkCompatibility (const NumElementsSpecification& other) const
{
    if (*this == other)
        return CheckResult (true);
    const NumElementsSpecification overlap = intersection (other);
    // An empty overlap comes back fixed, so only a fixed one needs testing. [1, 2] and [5, 8]
    // yield 5, which the first range does not admit; [1, 5] and [5, 8] also yield 5, which both
    // admit.
    if (overlap.isFixed())
    {
        const int value = overlap.getFixedValue();
        if (!admits (value) || !other.admits (value))
            return CheckResult (false, "size: " + toText (*this) + "; other size: " + toText (other));
    }
    return CheckResult (true);
}

void NumElementsSpecification::intersectWith (const NumElementsSpecification& other)
{
    const CheckResult compatibility = checkCompatibility (other);
    // Thrown before the assignment, so this object keeps its old bounds on failure.
    if (!compatibility.isOk())
        throw AlgorithmExceptions::InvalidArgument (this, "these specifications are not compatible: " +
                                                              compatibility.getMessage());
    *this = intersection (other);
}

NumElementsSpecification NumElementsSpecification::intersected (const NumElementsSpecification& other) const
{
    NumElementsSpecification result (*this);
    result.intersectWith (other);
    return result;
}

std::ostream& operator<< (std::ostream& out, const NumElementsSpecification& specification)
{
    const auto& minimum = specification.getMinimum();
    const auto& maximum = specification.getMaximum();
    return out << "[" << (minimum.hasValue() ? minimum.value() : NumElementsSpecification::absentMinimum)
               << ", " << (maximum.hasValue() ? maximum.value() : NumElementsSpecification::absentMaximum)
               << "]";
}

} // namespace ostrel
