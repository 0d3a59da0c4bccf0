/*
 * Gives each look-and-feel its own copy of the drawing helpers.
 */
#include "DrawHelperLookAndFeel.h"

namespace ostrel
{

DrawHelperLookAndFeel::DrawHelperLookAndFeel (const DrawHelpers& helpers) : drawHelpers (helpers) {}

DrawHelperLookAndFeel::~DrawHelperLookAndFeel() = default;

} // namespace ostrel
