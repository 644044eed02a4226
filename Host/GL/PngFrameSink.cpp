#include "Host/GL/PngFrameSink.h"
#include <png.h>
#include <cstdio>
#include <memory>

namespace host::gl
{
namespace
{
void AppendBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
void NoFlush(png_structp) {}
} // namespace

std::vector<uint8_t> EncodePng(const Frame& frame)
{
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.rgba.size() != static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height) * 4)
        return {};
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return {};
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return {};
    }
    png_set_write_fn(png, &out, AppendBytes, NoFlush);
    png_set_compression_level(png, kPngCompressionLevel);
    png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width), static_cast<png_uint_32>(frame.height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const size_t rowBytes = static_cast<size_t>(frame.width) * 4;
    for (int y = 0; y < frame.height; ++y)
        png_write_row(png, const_cast<png_bytep>(frame.rgba.data() + y * rowBytes));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

bool WritePng(const std::string& path, const Frame& frame, std::string* error)
{
    const std::vector<uint8_t> bytes = EncodePng(frame);
    if (bytes.empty())
    {
        if (error)
            *error = "The frame has no pixels or its pixels do not match its size.";
        return false;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    bool written = file && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    if (file)
        written = std::fclose(file.release()) == 0 && written;
    if (!written && error)
        *error = "Cannot write the PNG file \"" + path + "\".";
    return written;
}

FrameSink MakePngFileSink(const std::string& folder)
{
    auto next = std::make_shared<uint64_t>(0);
    return MakePngFileSink(folder, PngFileSinkOptions{[next] { return (*next)++; }, 5, nullptr, nullptr, nullptr});
}

FrameSink MakePngFileSink(const std::string& folder, PngFileSinkOptions options)
{
    return [folder, options = std::move(options)](const Frame& frame) {
        auto write = [&](const std::string& path) {
            std::string error;
            if (!WritePng(path, frame, &error) && options.failed)
                options.failed(path, error);
        };
        if (options.names)
            for (const std::string& name : options.names())
                write(folder + "/" + name + ".png");
        const uint64_t number = options.frameNumber ? options.frameNumber() : 0;
        if (options.keep && !options.keep(number))
            return;
        char name[48];
        std::snprintf(name, sizeof(name), "/frame-%0*llu.png", options.digits, static_cast<unsigned long long>(number));
        write(folder + name);
    };
}
} // namespace host::gl
