#pragma once

namespace ostrel
{

/** A copyable, non-owning reference. Two wrappers are equal only when they refer to the same object; the
    referred objects themselves are never compared. */
template <class T> class ReferenceWrapper
{
public:
    ReferenceWrapper (T& referred) : pointer (&referred) {}
    ReferenceWrapper (T&&) = delete;

    T& get() const { return *pointer; }
    operator T&() const { return *pointer; }

    friend bool operator== (const ReferenceWrapper& a, const ReferenceWrapper& b)
    {
        return a.pointer == b.pointer;
    }
    friend bool operator!= (const ReferenceWrapper& a, const ReferenceWrapper& b)
    {
        return a.pointer != b.pointer;
    }

private:
    T* pointer;
};

} // namespace ostrel
