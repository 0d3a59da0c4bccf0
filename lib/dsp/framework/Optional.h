#pragma once

#include <exception>
#include <utility>

namespace ostrel
{

/** Thrown when an empty optional is read. Carries no message. */
class bad_optional_access : public std::exception
{
public:
    const char* what() const noexcept override;
};

/** The framework's small optional value: a T stored inline and a has-value flag. T must be default
    constructible; an empty optional holds a default T. */
template <class T> class optional
{
public:
    optional() = default;
    optional (const T& initial) : held (initial), present (true) {}

    optional& operator= (const T& replacement)
    {
        held = replacement;
        present = true;
        return *this;
    }

    void reset()
    {
        held = T();
        present = false;
    }

    bool hasValue() const { return present; }

    T& value()
    {
        if (!present)
            throw bad_optional_access();
        return held;
    }

    const T& value() const
    {
        if (!present)
            throw bad_optional_access();
        return held;
    }

private:
    T held{};
    bool present = false;
};

} // namespace ostrel
