#pragma once

#include "DrawHelpers.h"
#include "OstLookAndFeel.h"

namespace ostrel
{

/** The toolkit's base look-and-feel with a stack of drawing configurations, the base of every
    widget look-and-feel of the toolkit. */
class DrawHelperLookAndFeel : public ostLookAndFeel
{
public:
    explicit DrawHelperLookAndFeel (const DrawHelpers& helpers = DrawHelpers());
    ~DrawHelperLookAndFeel() override;

    DrawHelpers& getDrawHelpers() noexcept { return drawHelpers; }

protected:
    DrawHelpers drawHelpers;
};

} // namespace ostrel
