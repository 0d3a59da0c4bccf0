#pragma once

// The folder of the views' reference pictures, which only the views' tests are told of.

#include <juce_core/juce_core.h>

namespace ostrel::Vendrall::testing
{

inline const juce::File testData (VENDRALL_VIEWS_TESTDATA);

} // namespace ostrel::Vendrall::testing
