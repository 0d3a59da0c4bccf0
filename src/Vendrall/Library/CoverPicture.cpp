#include "CoverPicture.h"

#include <model/ReadingDoor.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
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

// A cover is shown at a few hundred pixels: a picture of more pixels than a square of this side is
// decoded smaller, until its longer side is at most this: a JPEG at a half, a quarter or an eighth of its
// size, which the decoder does at a fraction of the work and memory; a PNG a row at a time, of which
// every second, fourth ... row and column is kept. (Such a picture is at least 64 pixels on each side
// within the door's bound on a side.)
constexpr int coverDecodingSide = 1024;

bool isLargerThanACoverIsShown (juce::int64 width, juce::int64 height)
{
    return width * height > static_cast<juce::int64> (coverDecodingSide) * coverDecodingSide;
}
// The decoder's work is its picture's pixels once per scan: a picture at the door's bound on pixels may
// have the ten scans of an ordinary progressive JPEG, a smaller one more, up to the bound on scans.
constexpr juce::int64 maxDecodedPixels = ReadingDoor::maxPicturePixels * 10;
// What the JPEG decoder may allocate: a progressive picture keeps every coefficient of the whole picture
// (two bytes each), 100 MB at the bound on pixels; beyond this it refuses.
constexpr long maxJpegDecoderMemory = 64L * 1024 * 1024;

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

struct PngSource
{
    const unsigned char* bytes;
    size_t size;
    size_t position;
};

void readPngBytes (png_structp png, png_bytep out, png_size_t count)
{
    auto* source = static_cast<PngSource*> (png_get_io_ptr (png));
    if (count > source->size - source->position)
        png_error (png, "cut off");
    std::memcpy (out, source->bytes + source->position, count);
    source->position += count;
}

[[noreturn]] void pngFailed (png_structp png, png_const_charp)
{
    png_longjmp (png, 1);
}

void pngWarning (png_structp, png_const_charp) {}

/**
    A PNG larger than a cover is shown, read a row at a time, of which every step-th row and column is
    kept (step even): the picture's whole is never held, whatever its size and depth. Of an interlaced
    picture only the rows of its last pass are whole, and they are the odd ones, which the rows kept are.
*/
juce::Image decodeLargePng (const void* data, size_t size, int width, int height, int step)
{
    // Everything the error jump leaves behind is made before it is set: nothing with a destructor may
    // be skipped by the jump.
    PngSource source{static_cast<const unsigned char*> (data), size, 0};
    juce::Image picture (juce::Image::ARGB, juce::jmax (1, width / step), juce::jmax (1, height / step),
                         true);
    std::vector<png_byte> row (static_cast<size_t> (width) * 4);
    const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::writeOnly);
    auto* png = png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, pngFailed, pngWarning);
    if (png == nullptr)
        return {};
    auto* info = png_create_info_struct (png);
    if (info == nullptr || setjmp (png_jmpbuf (png)) != 0)
    {
        png_destroy_read_struct (&png, &info, nullptr);
        return {};
    }

    png_set_read_fn (png, &source, readPngBytes);
    png_read_info (png, info);
    if (png_get_image_width (png, info) != static_cast<png_uint_32> (width) ||
        png_get_image_height (png, info) != static_cast<png_uint_32> (height))
        png_error (png, "not the size of the header");
    // Eight-bit B, G, R, A whatever the picture holds: a framework ARGB pixel on this platform.
    png_set_expand (png);
    png_set_strip_16 (png);
    png_set_gray_to_rgb (png);
    png_set_add_alpha (png, 0xff, PNG_FILLER_AFTER);
    png_set_bgr (png);
    png_read_update_info (png, info);
    if (png_get_rowbytes (png, info) != row.size())
        png_error (png, "not four bytes a pixel");

    const bool interlaced = png_get_interlace_type (png, info) == PNG_INTERLACE_ADAM7;
    const int lastPass = interlaced ? 6 : 0;
    const auto w = static_cast<png_uint_32> (width), h = static_cast<png_uint_32> (height);
    for (int pass = 0; pass <= lastPass; ++pass)
    {
        const auto rows = interlaced ? PNG_PASS_ROWS (h, pass) : h;
        if (rows == 0 || (interlaced && PNG_PASS_COLS (w, pass) == 0))
            continue; // the decoder skips an empty pass
        for (png_uint_32 r = 0; r < rows; ++r)
        {
            png_read_row (png, row.data(), nullptr);
            const auto y = interlaced ? PNG_ROW_FROM_PASS_ROW (r, pass) : r;
            if (pass != lastPass ||
                y % static_cast<png_uint_32> (step) != static_cast<png_uint_32> (step - 1))
                continue;
            const auto line = static_cast<int> (y / static_cast<png_uint_32> (step));
            if (line >= picture.getHeight())
                continue;
            auto* out = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (line));
            for (int x = 0; x < picture.getWidth(); ++x)
            {
                // The framework's ARGB images are premultiplied; PNG's are not.
                std::memcpy (&out[x], row.data() + static_cast<size_t> (x) * static_cast<size_t> (step) * 4,
                             4);
                out[x].premultiply();
            }
        }
    }
    png_destroy_read_struct (&png, &info, nullptr);
    return picture;
}

juce::Image decodePng (const void* data, size_t size)
{
    if (const auto dimensions = ReadingDoor::readPictureSize (data, size);
        dimensions.has_value() && isLargerThanACoverIsShown (dimensions->width, dimensions->height))
    {
        int step = 2;
        while (std::max (dimensions->width, dimensions->height) / step > coverDecodingSide)
            step += 2;
        return decodeLargePng (data, size, dimensions->width, dimensions->height, step);
    }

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
    if (!info->is_decompressor)
        return;
    const auto pixels = static_cast<juce::int64> (decompress->image_width) * decompress->image_height;
    if (decompress->input_scan_number > ReadingDoor::maxPictureScans ||
        decompress->input_scan_number * pixels > maxDecodedPixels)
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
    info.mem->max_memory_to_use = maxJpegDecoderMemory;
    jpeg_mem_src (&info, static_cast<const unsigned char*> (data), (unsigned long)size);
    jpeg_read_header (&info, TRUE);
    info.out_color_space = JCS_RGB;
    info.scale_num = 1;
    info.scale_denom = 1;
    if (isLargerThanACoverIsShown (info.image_width, info.image_height))
        while (info.scale_denom < 8 && std::max (info.image_width, info.image_height) / info.scale_denom >
                                           static_cast<unsigned> (coverDecodingSide))
            info.scale_denom *= 2;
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
