#include "Function.h"

namespace ostrel
{

// Out of line so that the exception's type information has one home, shared by every thrower.
BadFunctionCall::~BadFunctionCall() = default;

} // namespace ostrel
