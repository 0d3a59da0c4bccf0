// The cover decoder's work on pictures within the door's bounds: a picture larger than a cover is shown
// is decoded smaller, and the scans of a progressive JPEG are bounded by the pixels they go over.

#include <Vendrall/Library/CoverPicture.h>

#include <gtest/gtest.h>

#include <jpeglib.h>
#include <png.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using ostrel::Vendrall::decodeCoverPicture;

const juce::Colour coverColour (0xffd02020);

/** A plain picture of the cover colour as PNG: eight or sixteen bits a sample, interlaced or not. */
juce::MemoryBlock pngPicture (int width, int height, int bitDepth, bool interlaced)
{
    juce::MemoryOutputStream out;
    auto* png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    auto* info = png_create_info_struct (png);
    png_set_write_fn (
        png, &out,
        [] (png_structp p, png_bytep data, png_size_t length)
        { static_cast<juce::MemoryOutputStream*> (png_get_io_ptr (p))->write (data, length); },
        nullptr);
    png_set_IHDR (png, info, static_cast<png_uint_32> (width), static_cast<png_uint_32> (height), bitDepth,
                  PNG_COLOR_TYPE_RGB_ALPHA, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                  PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info (png, info);
    png_set_swap (png); // rows given in the machine's byte order
    const int bytesPerSample = bitDepth / 8;
    std::vector<png_byte> row (static_cast<size_t> (width) * 4 * static_cast<size_t> (bytesPerSample));
    const juce::uint8 rgba[] = {coverColour.getRed(), coverColour.getGreen(), coverColour.getBlue(), 0xff};
    for (size_t i = 0; i < row.size(); i += static_cast<size_t> (bytesPerSample))
    {
        const auto value = rgba[(i / static_cast<size_t> (bytesPerSample)) % 4];
        for (int b = 0; b < bytesPerSample; ++b)
            row[i + static_cast<size_t> (b)] = value; // 16 bits: the same byte twice is the same level
    }
    const int passes = png_set_interlace_handling (png);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height; ++y)
            png_write_row (png, row.data());
    png_write_end (png, info);
    png_destroy_write_struct (&png, &info);
    return out.getMemoryBlock();
}

/** A plain picture of the cover colour as JPEG, baseline or progressive with the given number of scans
    (at most 190). */
juce::MemoryBlock jpegPicture (int width, int height, int progressiveScans = 0)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error (&errors);
    jpeg_create_compress (&info);
    unsigned char* encoded = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest (&info, &encoded, &size);
    info.image_width = static_cast<JDIMENSION> (width);
    info.image_height = static_cast<JDIMENSION> (height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults (&info);
    // The DC coefficients of all components, then one AC coefficient of one component a scan.
    std::vector<jpeg_scan_info> scans{{3, {0, 1, 2}, 0, 0, 0, 0}};
    for (int i = 0; static_cast<int> (scans.size()) < progressiveScans; ++i)
        scans.push_back ({1, {i % 3}, i / 3 + 1, i / 3 + 1, 0, 0});
    if (progressiveScans > 0)
    {
        info.scan_info = scans.data();
        info.num_scans = progressiveScans;
    }
    jpeg_start_compress (&info, TRUE);
    std::vector<JSAMPLE> row;
    for (int x = 0; x < width; ++x)
        row.insert (row.end(), {coverColour.getRed(), coverColour.getGreen(), coverColour.getBlue()});
    while (info.next_scanline < info.image_height)
    {
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines (&info, rows, 1);
    }
    jpeg_finish_compress (&info);
    jpeg_destroy_compress (&info);
    juce::MemoryBlock block (encoded, size);
    std::free (encoded);
    return block;
}

int channelDistance (juce::Colour a, juce::Colour b)
{
    return std::max ({std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                      std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha())});
}

// Found by timing the covers within the door's bounds: a picture at the bound on pixels, or of 99
// progressive scans, or a 16-bit interlaced PNG, took 2.7 to 4 s and 300 MB to decode. A cover is shown
// at a few hundred pixels: a picture of more pixels than a square of 1024 is decoded at a half, a
// quarter ... of its size (a PNG a row at a time), and a progressive JPEG's scans go over at most ten
// pictures at the bound on pixels.
TEST (CoverPicture, APictureLargerThanACoverIsShownIsDecodedSmaller)
{
    struct Case
    {
        std::string name;
        juce::MemoryBlock bytes;
        int width, height; // 0: refused
        int tolerance;     // JPEG is lossy: a plain colour comes back within a few steps
    };
    const Case cases[] = {
        {"a PNG as large as a cover is shown", pngPicture (1024, 1024, 8, false), 1024, 1024, 0},
        {"a PNG a little larger", pngPicture (1030, 1030, 8, false), 515, 515, 0},
        {"an interlaced 16-bit PNG", pngPicture (3000, 1001, 16, true), 750, 250, 0},
        {"a long interlaced PNG of few pixels", pngPicture (2500, 3, 8, true), 2500, 3, 0},
        {"a JPEG as large as a cover is shown", jpegPicture (1024, 1024), 1024, 1024, 6},
        {"a JPEG larger", jpegPicture (3000, 1000), 750, 250, 6},
        {"a progressive JPEG larger", jpegPicture (3000, 1000, 10), 750, 250, 6},
        // 50 scans over 3 million pixels: 150 million pixels decoded, within ten pictures at the bound.
        {"a progressive JPEG of many scans", jpegPicture (3000, 1000, 50), 750, 250, 6},
        // 99 scans over 8 million: 800 million, more than ten pictures at the bound.
        {"a progressive JPEG of many scans over many pixels", jpegPicture (4000, 2000, 99), 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto picture = decodeCoverPicture (c.bytes.getData(), c.bytes.getSize());
        ASSERT_EQ (picture.isValid(), c.width > 0);
        if (!picture.isValid())
            continue;
        EXPECT_EQ (picture.getWidth(), c.width);
        EXPECT_EQ (picture.getHeight(), c.height);
        for (const auto& at : {juce::Point<int> (0, 0), picture.getBounds().getCentre(),
                               juce::Point<int> (c.width - 1, c.height - 1)})
            EXPECT_LE (channelDistance (picture.getPixelAt (at.x, at.y), coverColour), c.tolerance);
    }
}

} // namespace
