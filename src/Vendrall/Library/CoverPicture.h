#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ostrel::Vendrall
{

/**
    Decodes a song's cover picture from its encoded bytes; an invalid image for bytes that are no picture
    or a damaged one. PNG and JPEG are read here with the codecs' own error recovery: the framework's
    loaders return into the system codecs after a fatal error, which crashes on a damaged file. Other
    formats (GIF) are not decoded: the framework's GIF decoder is not safe on hostile data. A header
   announcing more than ReadingDoor::maxPictureSide or ReadingDoor::maxPicturePixels is refused before
   decoding. Any thread.
*/
juce::Image decodeCoverPicture (const void* data, size_t size);

} // namespace ostrel::Vendrall
