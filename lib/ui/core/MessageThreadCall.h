#pragma once

#include <functional>

namespace ostrel
{

/**
    Runs the work on the message thread and returns when it has run; what it wrote is visible to the
    caller afterwards, so it may capture the caller's locals by reference.

    On the message thread the work runs inline (an empty function throws std::bad_function_call, and
    what the work throws reaches the caller). From any other thread the call is posted and the caller
    blocks until it has run; what the work throws there is caught and logged on the message thread, and
    the caller is released all the same.

    Returns false, without waiting, when the message loop refuses the call (a quit was requested) or
    drops it unrun at shutdown: the work did not run and wrote nothing. True otherwise.
*/
bool callOnMessageThreadAndWait (const std::function<void()>& work);

} // namespace ostrel
