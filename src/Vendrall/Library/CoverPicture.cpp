#include "CoverPicture.h"

#include <model/ReadingDoor.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace ostrel::Vendrall
{

namespace
{
// The part of the PNG signature the framework's detection looks at: whatever starts so would reach its
// loader, so it comes here even when the rest of the signature is damaged.
constexpr size_t pngMagicSize = 4;

bool isPng (const void* data, size_t size)
{
    return size >= pngMagicSize && png_sig_cmp (static_cast<png_const_bytep> (data), 0, pngMagicSize) == 0;
}

bool isJpeg (const void* data, size_t size)
{
    // Every JPEG stream starts with the start-of-image marker.
    const auto* bytes = static_cast<const unsigned char*> (data);
    return size >= 2 && bytes[0] == 0xff && bytes[1] == 0xd8;
}

juce::Image decodePng (const void* data, size_t size)
{
    // libpng's simplified reader keeps its error jumps to itself and reports failure by its result.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory (&image, data, size) == 0)
        return {};

    // In memory a framework ARGB pixel is B, G, R, A on this little-endian platform.
    image.format = PNG_FORMAT_BGRA;
    juce::Image picture (juce::Image::ARGB, (int)image.width, (int)image.height, false);
    {
        juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::writeOnly);
        if (png_image_finish_read (&image, nullptr, pixels.data, pixels.lineStride, nullptr) == 0)
        {
            png_image_free (&image);
            return {};
        }
        // The framework's ARGB images are premultiplied; PNG's are not.
        for (int y = 0; y < picture.getHeight(); ++y)
        {
            auto* line = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));
            for (int x = 0; x < picture.getWidth(); ++x)
                line[x].premultiply();
        }
    }
    return picture;
}

struct JpegErrors
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void jpegFailed (j_common_ptr info)
{
    std::longjmp (reinterpret_cast<JpegErrors*> (info->err)->jump, 1);
}

void jpegMessage (j_common_ptr) {}

// The decoder's work is bounded too: each scan of a progressive picture is decoded over the whole
// picture, and a damaged stream goes on with a warning per fault.
void jpegProgress (j_common_ptr info)
{
    const auto* decompress = reinterpret_cast<j_decompress_ptr> (info);
    if (info->is_decompressor && decompress->input_scan_number > ReadingDoor::maxPictureScans)
        jpegFailed (info);
}

void jpegWarning (j_common_ptr info, int level)
{
    if (level < 0 && ++info->err->num_warnings > ReadingDoor::maxPictureWarnings)
        jpegFailed (info);
}

void copyRow (juce::Image& picture, int y, const std::vector<JSAMPLE>& row)
{
    const juce::Image::BitmapData pixels (picture, 0, y, picture.getWidth(), 1,
                                          juce::Image::BitmapData::writeOnly);
    for (int x = 0; x < picture.getWidth(); ++x)
        reinterpret_cast<juce::PixelRGB*> (pixels.getPixelPointer (x, 0))
            ->setARGB (0xff, row[(size_t)x * 3], row[(size_t)x * 3 + 1], row[(size_t)x * 3 + 2]);
}

juce::Image decodeJpeg (const void* data, size_t size)
{
    // Everything the error jump leaves behind is made before it is set: nothing with a destructor may
    // be skipped by the jump.
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    jpeg_progress_mgr progress{};
    juce::Image picture;
    std::vector<JSAMPLE> row;
    info.err = jpeg_std_error (&errors.manager);
    errors.manager.error_exit = jpegFailed;
    errors.manager.output_message = jpegMessage;
    errors.manager.emit_message = jpegWarning;
    progress.progress_monitor = jpegProgress;

    if (setjmp (errors.jump) != 0)
    {
        jpeg_destroy_decompress (&info);
        return {};
    }

    jpeg_create_decompress (&info);
    info.progress = &progress;
    jpeg_mem_src (&info, static_cast<const unsigned char*> (data), (unsigned long)size);
    jpeg_read_header (&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress (&info);

    picture = juce::Image (juce::Image::RGB, (int)info.output_width, (int)info.output_height, false);
    row.resize ((size_t)info.output_width * 3);
    while (info.output_scanline < info.output_height)
    {
        const int y = (int)info.output_scanline;
        JSAMPROW rows[] = {row.data()};
        jpeg_read_scanlines (&info, rows, 1);
        copyRow (picture, y, row);
    }
    jpeg_finish_decompress (&info);
    jpeg_destroy_decompress (&info);
    return picture;
}
} // namespace

juce::Image decodeCoverPicture (const void* data, size_t size)
{
    // The size the header announces is bounded before anything is allocated for the pixels.
    if (data == nullptr || size == 0 || !ReadingDoor::isPictureWithinLimits (data, size))
        return {};
    if (isPng (data, size))
        return decodePng (data, size);
    if (isJpeg (data, size))
        return decodeJpeg (data, size);
    // Nothing else is decoded: the framework's GIF decoder writes past its tables on hostile data and
    // spends time without bound on a picture whose data ends early.
    return {};
}

} // namespace ostrel::Vendrall
