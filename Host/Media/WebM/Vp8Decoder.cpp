#include "Host/Media/WebM/Vp8Decoder.h"
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

namespace host::webm
{
struct Vp8Decoder::Context
{
    vpx_codec_ctx_t codec;
    vpx_image_t image;
    bool hasImage = false;
};

Vp8Decoder::Vp8Decoder() : m_Context(new Context()) {}

Vp8Decoder::~Vp8Decoder()
{
    Destroy();
    delete m_Context;
}

bool Vp8Decoder::Init(uint32_t threads, uint32_t width, uint32_t height)
{
    Destroy();
    vpx_codec_dec_cfg_t config = {threads, width, height};
    m_Initialized = vpx_codec_dec_init(&m_Context->codec, vpx_codec_vp8_dx(), &config, 0) == VPX_CODEC_OK;
    return m_Initialized;
}

void Vp8Decoder::Destroy()
{
    if (m_Initialized)
        vpx_codec_destroy(&m_Context->codec);
    m_Initialized = false;
    m_Context->hasImage = false;
}

bool Vp8Decoder::Decode(const uint8_t* data, size_t size)
{
    m_Context->hasImage = false;
    if (!m_Initialized || vpx_codec_decode(&m_Context->codec, data, unsigned(size), nullptr, 0) != VPX_CODEC_OK)
        return false;
    vpx_codec_iter_t iterator = nullptr;
    vpx_image_t* image = vpx_codec_get_frame(&m_Context->codec, &iterator);
    if (!image)
        return false;
    m_Context->image = *image;
    m_Context->hasImage = true;
    return true;
}

Planes Vp8Decoder::GetPlanes(bool flipped) const
{
    Planes planes = {};
    if (!m_Context->hasImage)
        return planes;
    vpx_image_t image = m_Context->image;
    if (flipped)
        vpx_img_flip(&image);
    for (int i = 0; i < 4; ++i)
    {
        planes.plane[i] = image.planes[i];
        planes.stride[i] = image.stride[i];
    }
    planes.width = image.d_w;
    planes.height = image.d_h;
    planes.xChromaShift = image.x_chroma_shift;
    planes.yChromaShift = image.y_chroma_shift;
    return planes;
}
} // namespace host::webm
