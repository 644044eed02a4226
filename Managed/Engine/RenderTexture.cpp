#include "Managed/Engine/RenderTexture.h"
#include "Managed/Engine/SystemInfo.h"

namespace VexalEngine
{
namespace
{
[[noreturn]] void RaiseInvalid(const char* message, const char* paramName)
{
    vexrt::Raise(vexrt::CreateArgumentException(vexrt::ClassOf<vexrt::ArgumentException>(), message, paramName));
}
} // namespace

void RenderTextureDescriptor::Ctor(int32_t width, int32_t height, RenderTextureFormat colorFormat, int32_t depthBufferBits)
{
    *this = RenderTextureDescriptor{};
    _width = width;
    _height = height;
    _msaaSamples = 1;
    _volumeDepth = 1;
    _colorFormat = int32_t(colorFormat);
    set_depthBufferBits(depthBufferBits);
    _dimension = 2;
    _shadowSamplingMode = 2;
    _flags = kDefaultFlags;
}

int32_t RenderTextureDescriptor::get_depthBufferBits() const
{
    if (_depthBufferBits < 0 || _depthBufferBits > 2)
        vexrt::RaiseIndexOutOfRange();
    return kDepthBits[_depthBufferBits];
}

void RenderTextureDescriptor::Validate() const
{
    if (_width <= 0)
        RaiseInvalid("RenderTextureDesc width must be greater than zero.", "desc.width");
    if (_height <= 0)
        RaiseInvalid("RenderTextureDesc height must be greater than zero.", "desc.height");
    if (_volumeDepth <= 0)
        RaiseInvalid("RenderTextureDesc volumeDepth must be greater than zero.", "desc.volumeDepth");
    if (_msaaSamples != 1 && _msaaSamples != 2 && _msaaSamples != 4 && _msaaSamples != 8)
        RaiseInvalid("RenderTextureDesc msaaSamples must be 1, 2, 4, or 8.", "desc.msaaSamples");
    const int32_t bits = get_depthBufferBits();
    if (bits != 0 && bits != 16 && bits != 24)
        RaiseInvalid("RenderTextureDesc depthBufferBits must be 0, 16, or 24.", "desc.depthBufferBits");
}

void RenderTexture::Ctor(RenderTextureDescriptor descriptor)
{
    Texture::Ctor();
    descriptor.Validate();
    icalls::RenderTexture_Internal_Create(this);
    icalls::RenderTexture_SetRenderTextureDescriptor_Injected(this, descriptor.Native());
}

void RenderTexture::Ctor(RenderTexture* source)
{
    Texture::Ctor();
    if (Object::op_Equality(source, nullptr))
        vexrt::RaiseArgumentNull("textureToCopy");
    source->get_descriptor().Validate();
    icalls::RenderTexture_Internal_Create(this);
    RenderTextureDescriptor descriptor = source->get_descriptor();
    icalls::RenderTexture_SetRenderTextureDescriptor_Injected(this, descriptor.Native());
}

void RenderTexture::Ctor(int32_t width, int32_t height, int32_t depth, Experimental::Rendering::GraphicsFormat format)
{
    Texture::Ctor();
    if (!ValidateFormat(format, Experimental::Rendering::FormatUsage::Render))
        return;
    icalls::RenderTexture_Internal_Create(this);
    set_width(width);
    set_height(height);
    set_depth(depth);
    set_format(RenderTextureFormat(icalls::GraphicsFormatUtility_GetRenderTextureFormat(int32_t(format))));
    icalls::RenderTexture_SetSRGBReadWrite(this, icalls::GraphicsFormatUtility_IsSRGBFormat(int32_t(format)));
}

void RenderTexture::Ctor(int32_t width, int32_t height, int32_t depth, RenderTextureFormat format, RenderTextureReadWrite readWrite)
{
    Texture::Ctor();
    if (!ValidateFormat(format))
        return;
    icalls::RenderTexture_Internal_Create(this);
    set_width(width);
    set_height(height);
    set_depth(depth);
    set_format(format);
    icalls::RenderTexture_SetSRGBReadWrite(this, ConstructorSRGB(readWrite) ? 1 : 0);
}

RenderTexture* RenderTexture::GetTemporary(RenderTextureDescriptor descriptor)
{
    descriptor.Validate();
    descriptor.SetOrClearRenderTextureCreationFlag(true, RenderTextureDescriptor::kFlagCreatedFromScript);
    return static_cast<RenderTexture*>(FromScripting(icalls::RenderTexture_GetTemporary_Internal_Injected(descriptor.Native())));
}

RenderTextureDescriptor RenderTexture::TemporaryDescriptor(int32_t width, int32_t height, int32_t depthBuffer, RenderTextureFormat format,
                                                           RenderTextureReadWrite readWrite, int32_t antiAliasing, int32_t memoryless, int32_t vrUsage,
                                                           bool useDynamicScale)
{
    RenderTextureDescriptor descriptor = RenderTextureDescriptor::Make(width, height, format, depthBuffer);
    descriptor._msaaSamples = antiAliasing;
    descriptor._vrUsage = vrUsage;
    descriptor._memoryless = memoryless;
    descriptor._flags = readWrite == RenderTextureReadWrite::Linear ? RenderTextureDescriptor::kDefaultFlags
                                                                    : RenderTextureDescriptor::kDefaultFlags | RenderTextureDescriptor::kFlagSRGB;
    if (useDynamicScale)
        descriptor._flags |= RenderTextureDescriptor::kFlagDynamicallyScaled;
    return descriptor;
}
} // namespace VexalEngine
