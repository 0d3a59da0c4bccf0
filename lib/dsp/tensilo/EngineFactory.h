#pragma once

// The engine's factories all build an object, initialise it, and hand it out only when both
// worked. Construction and init are passed in as one lambda: written inside the class's own
// static factory it keeps that class's access, so private constructors and init() stay private.

#include <new>

// Clears `out`, then calls `build (p)`, which must store a new object in `p` and return its
// init() status. When that status is `okStatus`, `out` receives the object and `okStatus` is
// returned. When it differs, or anything in `build` runs out of memory, the half-built object
// is deleted, `out` stays null and `failStatus` is returned.
template <typename T, typename Build>
int createInitialised (T*& out, int okStatus, int failStatus, Build&& build)
{
    out = nullptr;
    T* p = nullptr;
    try
    {
        if (build (p) != okStatus)
        {
            delete p;
            return failStatus;
        }
    }
    catch (const std::bad_alloc&)
    {
        delete p;
        return failStatus;
    }
    out = p;
    return okStatus;
}
