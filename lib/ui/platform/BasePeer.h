#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel
{

/**
    A marker for the root component of a host's own window, by which the toolkit's panels find
    the window the user is working in. The context pointer is the host's; the peer never reads it.
*/
class BasePeer : public juce::Component
{
public:
    explicit BasePeer (void* context = nullptr);
    ~BasePeer() override;

    void* getContext() const noexcept { return context; }

    /** Called on the active peer just before the system information is copied; the result is not used. */
    virtual int onCopySystemInformation() { return 0; }

    /**
        The first desktop window whose content component is a base peer (wherever the pointer is),
        or else, per window in desktop order, the first base peer inside it (depth first) when the
        pointer lies within its screen bounds (right and bottom edges excluded). Null when none.
    */
    static BasePeer* findActivePeer();

private:
    void* context;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BasePeer)
};

} // namespace ostrel
