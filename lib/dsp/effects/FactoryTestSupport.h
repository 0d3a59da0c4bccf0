#pragma once

// The factory contract both effects share, checked from a table of arguments.

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

namespace effectstest
{
struct FactoryCase
{
    float sampleRate;
    int channels;
    int status; // what createInstance returns: 0, or 2 for a refused argument
};

/** For each case: createInstance returns the status and leaves a non-null pointer exactly when it
    succeeds (clearing one that held garbage), `checkNew` sees the new instance, and destroyInstance
    succeeds and clears the pointer. Last, destroying null is refused with 2. */
template <class Interface>
void expectFactoryContract (std::initializer_list<FactoryCase> cases,
                            const std::function<void (Interface&)>& checkNew = {})
{
    int notAnInstance = 0;
    for (const FactoryCase& c : cases)
    {
        Interface* instance = reinterpret_cast<Interface*> (&notAnInstance); // must be cleared
        EXPECT_EQ (Interface::createInstance (instance, c.sampleRate, c.channels), c.status)
            << c.sampleRate << " Hz, " << c.channels << " channels";
        EXPECT_EQ (instance != nullptr, c.status == 0)
            << c.sampleRate << " Hz, " << c.channels << " channels";
        if (instance != nullptr)
        {
            if (checkNew)
                checkNew (*instance);
            EXPECT_EQ (Interface::destroyInstance (instance), 0);
            EXPECT_EQ (instance, nullptr);
        }
    }
    Interface* none = nullptr;
    EXPECT_EQ (Interface::destroyInstance (none), 2);
}
} // namespace effectstest
