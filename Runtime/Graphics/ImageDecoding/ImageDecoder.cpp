// PNG over libpng and JPEG over libjpeg-turbo. Both libraries report errors by a long jump
// back into the decoder: every allocation lives in the decoder's state (freed on both paths)
// and nothing with a destructor is live between the setjmp and a jump.
#include "Runtime/Graphics/ImageDecoding/ImageDecoder.h"
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <jpeglib.h>
#include <png.h>
#include "Runtime/Graphics/Texture/MipMaps.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Memory/MemoryManager.h"

size_t MemoryReaderRead(void* user, void* destination, size_t count)
{
    MemoryReader& source = *static_cast<MemoryReader*>(user);
    const size_t n = size_t(std::min<uint64_t>(count, source.remaining));
    std::memcpy(destination, source.data, n);
    source.data += n;
    source.remaining -= n;
    return n;
}

bool ImageDecoder::Open(void* user, ImageReadFunction* read)
{
    m_User = user;
    m_Read = read;
    ReadHeader();
    return !m_Failed;
}

void ImageDecoder::MarkFailed()
{
    m_Failed = true;
    m_Width = m_Height = 0;
}

// ---- PNG ----

struct PngState
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_bytep* rows = nullptr;
};

namespace
{
void IgnorePngWarning(png_structp, png_const_charp) {}

struct PngReader
{
    static void Read(png_structp png, png_bytep data, size_t length)
    {
        auto* read = static_cast<std::pair<void*, ImageReadFunction*>*>(png_get_io_ptr(png));
        if (read->second(read->first, data, length) < length)
            png_error(png, "Read Error");
    }
};
} // namespace

PngDecoder::~PngDecoder() { Destroy(); }

void PngDecoder::Fail()
{
    MarkFailed();
    Destroy();
}

void PngDecoder::Destroy()
{
    if (m_State == nullptr)
        return;
    delete[] m_State->rows;
    png_destroy_read_struct(&m_State->png, &m_State->info, nullptr);
    delete m_State;
    m_State = nullptr;
}

void PngDecoder::ReadHeader()
{
    Destroy();
    m_State = new PngState;
    m_State->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, IgnorePngWarning);
    if (m_State->png != nullptr)
        m_State->info = png_create_info_struct(m_State->png);
    if (m_State->info == nullptr)
    {
        return Fail();
    }
    png_structp png = m_State->png;
    png_infop info = m_State->info;
    if (setjmp(png_jmpbuf(png)))
    {
        return Fail();
    }
    m_IO = {m_User, m_Read};
    png_set_read_fn(png, &m_IO, PngReader::Read);
    png_read_info(png, info);
    m_Width = int32_t(png_get_image_width(png, info));
    m_Height = int32_t(png_get_image_height(png, info));
}

void PngDecoder::Decode(uint8_t* pixels, int32_t rowBytes, bool flip, TextureFormat format)
{
    if (m_Failed || m_State == nullptr)
        return;
    png_structp png = m_State->png;
    png_infop info = m_State->info;
    if (setjmp(png_jmpbuf(png)))
    {
        return Fail();
    }
    png_uint_32 width, height;
    int bitDepth, colorType;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    const bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
    if (format == kTexFormatBGRA32)
    {
        png_set_bgr(png);
        if (!hasAlpha)
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    else if (format == kTexFormatARGB32)
    {
        if (!hasAlpha)
            png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
        png_set_swap_alpha(png);
    }
    else if (format == kTexFormatRGBA32)
    {
        if (!hasAlpha)
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    else
    {
        return Fail();
    }
    png_set_strip_16(png);
    png_set_packing(png);
    if (!m_StrictCRC)
        png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    double fileGamma;
    if (png_get_gAMA(png, info, &fileGamma))
        png_set_gamma(png, 2.0, fileGamma);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    m_State->rows = new png_bytep[height];
    for (png_uint_32 i = 0; i < height; ++i)
        m_State->rows[i] = pixels + ptrdiff_t(rowBytes) * (flip ? height - 1 - i : i);
    for (int pass = 0; pass < passes; ++pass)
        png_read_rows(png, m_State->rows, nullptr, height);
    delete[] m_State->rows;
    m_State->rows = nullptr;
    png_read_end(png, nullptr);
}

// ---- JPEG ----

namespace
{
constexpr size_t kJpegBufferSize = 65536;

struct JpegErrorManager
{
    jpeg_error_mgr library;
    jmp_buf jump;
};

struct JpegSource
{
    jpeg_source_mgr library;
    void* user;
    ImageReadFunction* read;
    // After a short refill: where the real bytes end and the inserted end marker begins.
    bool endInserted;
    size_t realBytes;
    // Two spare bytes for the end marker after a short refill.
    JOCTET buffer[kJpegBufferSize + 2];
};

// The one message of our own, raised through the library's error path like its own.
constexpr int kJpegReadErrorCode = 1000;
const char* const kJpegMessages[] = {"Read Error"};

// Data that ends before the image does: the inserted end marker only closes the stream, so
// the decoder read it (or asked for more) while the image still needed data.
bool JpegReadPastData(j_decompress_ptr info)
{
    const JpegSource* source = reinterpret_cast<const JpegSource*>(info->src);
    return source != nullptr && source->endInserted && source->library.next_input_byte > source->buffer + source->realBytes;
}

void JpegErrorExit(j_common_ptr info)
{
    // Whatever the library made of the inserted marker, the cause is the missing data.
    if (info->is_decompressor && JpegReadPastData(reinterpret_cast<j_decompress_ptr>(info)))
        info->err->msg_code = kJpegReadErrorCode;
    (*info->err->output_message)(info);
    longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
}

[[noreturn]] void JpegReadError(j_decompress_ptr info)
{
    info->err->msg_code = kJpegReadErrorCode;
    (*info->err->error_exit)(reinterpret_cast<j_common_ptr>(info));
    std::abort(); // error_exit jumps back to the decoder
}

void JpegSourceNothing(j_decompress_ptr) {}

boolean JpegFill(j_decompress_ptr info)
{
    JpegSource& source = *reinterpret_cast<JpegSource*>(info->src);
    if (source.endInserted)
        JpegReadError(info); // the inserted marker was read, and more is asked for
    size_t n = source.read(source.user, source.buffer, kJpegBufferSize);
    if (n < kJpegBufferSize)
    {
        source.endInserted = true;
        source.realBytes = n;
        source.buffer[n++] = 0xFF;
        source.buffer[n++] = JPEG_EOI;
    }
    source.library.next_input_byte = source.buffer;
    source.library.bytes_in_buffer = n;
    return TRUE;
}

void JpegSkip(j_decompress_ptr info, long count)
{
    jpeg_source_mgr& source = *info->src;
    while (count > long(source.bytes_in_buffer))
    {
        count -= long(source.bytes_in_buffer);
        JpegFill(info);
    }
    if (count > 0)
    {
        source.next_input_byte += count;
        source.bytes_in_buffer -= size_t(count);
    }
}

void SetJpegMemorySource(j_decompress_ptr info, void* user, ImageReadFunction* read)
{
    auto* source = static_cast<JpegSource*>((*info->mem->alloc_large)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(JpegSource)));
    source->user = user;
    source->read = read;
    source->endInserted = false;
    source->realBytes = 0;
    source->library.init_source = JpegSourceNothing;
    source->library.fill_input_buffer = JpegFill;
    source->library.skip_input_data = JpegSkip;
    source->library.resync_to_restart = jpeg_resync_to_restart;
    source->library.term_source = JpegSourceNothing;
    source->library.next_input_byte = nullptr;
    source->library.bytes_in_buffer = 0;
    info->src = &source->library;
}
} // namespace

struct JpegState
{
    jpeg_decompress_struct* decompress = nullptr;
    JpegErrorManager* error = nullptr;
    bool created = false;
};

JpegDecoder::~JpegDecoder() { Destroy(); }

void JpegDecoder::Fail()
{
    MarkFailed();
    Destroy();
}

void JpegDecoder::Destroy()
{
    if (m_State == nullptr)
        return;
    if (m_State->created)
        jpeg_destroy_decompress(m_State->decompress);
    std::free(m_State->decompress);
    std::free(m_State->error);
    delete m_State;
    m_State = nullptr;
}

void JpegDecoder::ReadHeader()
{
    Destroy();
    m_State = new JpegState;
    m_State->decompress = static_cast<jpeg_decompress_struct*>(std::calloc(1, sizeof(jpeg_decompress_struct)));
    m_State->error = static_cast<JpegErrorManager*>(std::calloc(1, sizeof(JpegErrorManager)));
    jpeg_decompress_struct* info = m_State->decompress;
    info->err = jpeg_std_error(&m_State->error->library);
    m_State->error->library.error_exit = JpegErrorExit;
    m_State->error->library.addon_message_table = kJpegMessages;
    m_State->error->library.first_addon_message = kJpegReadErrorCode;
    m_State->error->library.last_addon_message = kJpegReadErrorCode;
    if (setjmp(m_State->error->jump))
    {
        return Fail();
    }
    jpeg_CreateDecompress(info, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
    m_State->created = true;
    SetJpegMemorySource(info, m_User, m_Read);
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK || info->image_height == 0)
    {
        return Fail();
    }
    m_Width = int32_t(info->image_width);
    m_Height = int32_t(info->image_height);
}

void JpegDecoder::Decode(uint8_t* pixels, int32_t rowBytes, bool flip, TextureFormat format)
{
    if (m_Failed || m_State == nullptr)
        return;
    jpeg_decompress_struct* info = m_State->decompress;
    if (setjmp(m_State->error->jump))
    {
        return Fail();
    }
    switch (format)
    {
        case kTexFormatRGB24: info->out_color_space = JCS_RGB; break;
        case kTexFormatRGBA32: info->out_color_space = JCS_EXT_RGBA; break;
        case kTexFormatARGB32: info->out_color_space = JCS_EXT_ARGB; break;
        case kTexFormatBGR24: info->out_color_space = JCS_EXT_BGR; break;
        case kTexFormatBGRA32: info->out_color_space = JCS_EXT_BGRA; break;
        default:
            return Fail();
    }
    if (!jpeg_start_decompress(info))
    {
        return Fail();
    }
    while (info->output_scanline < info->output_height)
    {
        const JDIMENSION line = info->output_scanline;
        JSAMPROW row = pixels + ptrdiff_t(rowBytes) * (flip ? info->output_height - 1 - line : line);
        jpeg_read_scanlines(info, &row, 1);
    }
    jpeg_finish_decompress(info);
    if (JpegReadPastData(info))
        JpegReadError(info);
    Destroy();
}

// ---- loading into textures ----

bool PrepareTextureForImage(Texture2D& texture, TextureFormat format, int32_t width, int32_t height, bool compress, ImageReference& image,
                            dynamic_array<uint8_t>& scratch)
{
    const bool mips = (texture.GetCreationFlags() & kTextureCreateMipmaps) != 0 || texture.HasMipMap();
    const TextureImageData* data = texture.GetImageData();
    const bool reuse = data != nullptr && data->HasBytes() && data->width == width && data->height == height && data->format == format;
    if (!reuse && !texture.InitTexture(width, height, format, (mips ? uint32_t(kTextureCreateMipmaps) : 0u) | kTextureCreateNoFill, 1, -1, nullptr, 2))
        return false;
    if (!compress)
        return texture.GetWritableImageReference(image, 0, 0);

    const uint64_t w = uint32_t(width), h = uint32_t(height);
    if (w > 0xFFFFFFFBu || h > 0xFFFFFFFBu || w * h > std::numeric_limits<uint32_t>::max())
        return false;
    uint64_t bytes = w * h * 4;
    if (mips)
    {
        bytes = 0;
        for (uint64_t lw = w, lh = h;; lw = std::max<uint64_t>(1, lw / 2), lh = std::max<uint64_t>(1, lh / 2))
        {
            bytes += lw * lh * 4;
            if (lw == 1 && lh == 1)
                break;
        }
        if (bytes > std::numeric_limits<uint32_t>::max())
            return false;
    }
    scratch.resize_uninitialized(size_t(bytes));
    image = ImageReference(width, height, width * 4, kTexFormatRGBA32, scratch.data());
    return true;
}

namespace
{
template <class Decoder>
bool LoadEncodedImage(Texture2D& texture, const uint8_t* data, size_t size, bool compress, TextureFormat format, dynamic_array<uint8_t>& scratch)
{
    Decoder decoder;
    MemoryReader source{data, size};
    if (data != nullptr)
        decoder.Open(&source, MemoryReaderRead);
    else
        decoder.MarkFailed();
    ImageReference image;
    if (!PrepareTextureForImage(texture, compress ? kTexFormatDXT5 : format, decoder.GetWidth(), decoder.GetHeight(), compress, image, scratch))
        return false;
    decoder.Decode(image.GetImageData(), image.GetRowBytes(), true, image.GetFormat());
    if (decoder.Failed())
    {
        scratch.clear();
        return false;
    }
    return true;
}
} // namespace

bool LoadPNG(Texture2D& texture, const uint8_t* data, size_t size, bool compress, TextureFormat format, dynamic_array<uint8_t>& scratch)
{
    return LoadEncodedImage<PngDecoder>(texture, data, size, compress, format, scratch);
}

bool LoadJPG(Texture2D& texture, const uint8_t* data, size_t size, bool compress, TextureFormat format, dynamic_array<uint8_t>& scratch)
{
    return LoadEncodedImage<JpegDecoder>(texture, data, size, compress, format, scratch);
}
