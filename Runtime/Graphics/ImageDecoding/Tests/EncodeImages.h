#pragma once
// PNG and JPEG files written with the libraries themselves, for the decoder tests and
// benchmarks, and the libraries' own decoding of them to compare against.
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <vector>
#include <jpeglib.h>
#include <png.h>

namespace encode_images
{
struct PngLayout
{
    int width = 1, height = 1;
    int colorType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<png_color> palette;
    std::vector<uint8_t> transparency; // tRNS alphas of palette entries
    int transparentGrey = -1;          // a tRNS grey key of a grey image when not negative
    double gamma = 0;                  // a gAMA chunk when positive
    const char* comment = nullptr;     // a tEXt chunk before the pixels
    std::vector<uint8_t> pixels;       // rows packed as the colour type and depth lay them, no padding
};

inline void AppendBytes(png_structp png, png_bytep data, size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

inline std::vector<uint8_t> WritePng(const PngLayout& layout)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, AppendBytes, nullptr);
    png_set_IHDR(png, info, png_uint_32(layout.width), png_uint_32(layout.height), layout.bitDepth, layout.colorType,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!layout.palette.empty())
        png_set_PLTE(png, info, layout.palette.data(), int(layout.palette.size()));
    if (!layout.transparency.empty())
        png_set_tRNS(png, info, layout.transparency.data(), int(layout.transparency.size()), nullptr);
    if (layout.transparentGrey >= 0)
    {
        png_color_16 key = {};
        key.gray = png_uint_16(layout.transparentGrey);
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    if (layout.gamma > 0)
        png_set_gAMA(png, info, layout.gamma);
    png_text text = {};
    if (layout.comment != nullptr)
    {
        text.compression = PNG_TEXT_COMPRESSION_NONE;
        text.key = const_cast<char*>("Comment");
        text.text = const_cast<char*>(layout.comment);
        png_set_text(png, info, &text, 1);
    }
    png_write_info(png, info);
    if (layout.bitDepth == 16)
        png_set_swap(png); // the pixels are laid little-endian
    const size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<png_bytep> rows(size_t(layout.height));
    for (int y = 0; y < layout.height; ++y)
        rows[size_t(y)] = const_cast<png_bytep>(layout.pixels.data()) + rowBytes * size_t(y);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The simplified reader's ARGB pixels of a PNG, bottom row first.
inline std::vector<uint8_t> SimplifiedPngArgb(const std::vector<uint8_t>& file, int& width, int& height)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
        return {};
    image.format = PNG_FORMAT_ARGB;
    width = int(image.width);
    height = int(image.height);
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    const png_int_32 stride = -png_int_32(PNG_IMAGE_ROW_STRIDE(image)); // negative: bottom row first
    if (!png_image_finish_read(&image, nullptr, pixels.data(), stride, nullptr))
        return {};
    return pixels;
}

// A JPEG of RGB (components 3) or grey (1) pixels, top row first.
inline std::vector<uint8_t> WriteJpeg(int width, int height, int components, const std::vector<uint8_t>& pixels, int quality = 90)
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height)
    {
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data()) + size_t(info.next_scanline) * size_t(width * components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

// The library's plain scanline decoding into the given colour space, bottom row first, into
// a buffer of rows rowBytes apart.
inline bool PlainJpegDecode(const std::vector<uint8_t>& file, J_COLOR_SPACE space, uint8_t* pixels, size_t rowBytes)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), (unsigned long)file.size());
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = space;
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW row = pixels + rowBytes * (info.output_height - 1 - info.output_scanline);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// A smooth, varied test picture: three bytes per pixel.
inline std::vector<uint8_t> Gradient(int width, int height)
{
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 3];
            p[0] = uint8_t(x * 255 / std::max(1, width - 1));
            p[1] = uint8_t(y * 255 / std::max(1, height - 1));
            p[2] = uint8_t((x ^ y) & 0xFF);
        }
    return pixels;
}
} // namespace encode_images
