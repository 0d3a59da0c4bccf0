#pragma once

#include <exception>
#include <new>

namespace ostrel
{

/** Thrown by Optional::value() when the optional is empty. Carries no message of its own. */
class BadOptionalAccess : public std::exception
{
};

/**
    A value that may be absent: storage for one T followed by a has-value flag, without heap
    allocation of its own.

    Assignment never uses T's assignment operator: the held value is destroyed first and the new
    one constructed in its place, so T only needs to be copy-constructible.
*/
template <typename T> class Optional
{
public:
    Optional() noexcept {}

    Optional (const T& v) { construct (v); }

    Optional (const Optional& other)
    {
        if (other.hasValue())
            construct (other.get());
    }

    ~Optional() { reset(); }

    Optional& operator= (const Optional& other)
    {
        if (this == &other)
            return *this;

        reset();

        if (other.hasValue())
            construct (other.get());

        return *this;
    }

    Optional& operator= (const T& v)
    {
        // Assigning the held value to itself keeps it: destroying it first would leave nothing
        // to copy from.
        if (hasValue() && &v == &get())
            return *this;

        reset();
        construct (v);
        return *this;
    }

    void reset() noexcept
    {
        if (!flag)
            return;

        get().~T();
        flag = false;
    }

    bool hasValue() const noexcept { return flag; }

    T& value()
    {
        if (!flag)
            throw BadOptionalAccess();

        return get();
    }

    const T& value() const
    {
        if (!flag)
            throw BadOptionalAccess();

        return get();
    }

private:
    void construct (const T& v)
    {
        new (storage) T (v);
        flag = true;
    }

    T& get() noexcept { return *std::launder (reinterpret_cast<T*> (storage)); }
    const T& get() const noexcept { return *std::launder (reinterpret_cast<const T*> (storage)); }

    alignas (T) unsigned char storage[sizeof (T)];
    bool flag = false;
};

/** Both empty: equal; exactly one empty: different; both full: T's own equality decides. */
template <typename T> bool operator== (const Optional<T>& a, const Optional<T>& b)
{
    if (a.hasValue() != b.hasValue())
        return false;

    return !a.hasValue() || a.value() == b.value();
}

template <typename T> bool operator!= (const Optional<T>& a, const Optional<T>& b)
{
    return !(a == b);
}

} // namespace ostrel
