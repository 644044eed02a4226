#include "Managed/Engine/Texture.h"
#include "Managed/Engine/SystemInfo.h"
#include "Managed/Engine/VexalException.h"
#include "Host/ManagedRuntime/CoreLib/Format.h"
#include <string>
#include "Host/ManagedRuntime/CoreLib/Enum.h"

namespace VexalEngine
{
namespace
{
std::string EnumText(vexrt::Class* enumClass, int32_t value)
{
    if (vexrt::String* name = vexrt::Enum::GetName(enumClass, value))
    {
        char buffer[128];
        vexrt::StringToUTF8(name, buffer, sizeof buffer);
        return buffer;
    }
    return std::to_string(value);
}
vexrt::String* Text(const std::string& s) { return vexrt::NewStringUTF8(s.c_str()); }
} // namespace

bool Texture::ValidateFormat(Experimental::Rendering::GraphicsFormat format, Experimental::Rendering::FormatUsage usage)
{
    if (icalls::SystemInfo_IsFormatSupported(int32_t(format), int32_t(usage)))
        return true;
    std::string message = "Texture creation failed. '" + EnumText(vexrt::ClassOf<Experimental::Rendering::GraphicsFormat>(), int32_t(format)) +
                          "' is not supported for " + EnumText(vexrt::ClassOf<Experimental::Rendering::FormatUsage>(), int32_t(usage)) +
                          " usage on this platform.";
    Debug::LogError(Text(message), this);
    return false;
}

Experimental::Rendering::TextureCreationFlags Texture::CreationFlags(TextureFormat format, bool mipChain)
{
    const int32_t code = int32_t(format);
    const bool crunched = code == 28 || code == 29 || code == 64 || code == 65; // DXT1, DXT5, ETC and ETC2 crunched
    return Experimental::Rendering::TextureCreationFlags((mipChain ? 1 : 0) | (crunched ? 0x40 : 0));
}

vexrt::Exception* Texture::CreateNonReadableException(Texture* texture)
{
    return VexalException::Create(vexrt::String::Format(vexrt::NewStringUTF8("Texture '{0}' is not readable: its pixels are not kept for scripts."),
                                                        texture->get_name()));
}

bool Texture::ValidateFormat(RenderTextureFormat format)
{
    if (SystemInfo::SupportsRenderTextureFormat(format))
        return true;
    Debug::LogError(Text("RenderTexture creation failed. '" + EnumText(vexrt::ClassOf<RenderTextureFormat>(), int32_t(format)) +
                         "' is not supported on this platform."),
                    this);
    return false;
}

bool Texture::ValidateFormat(TextureFormat format)
{
    // The device is asked directly: the enumeration names only the formats scripts pass, so the
    // checked query would refuse the compressed formats that must fall back with a warning.
    if (icalls::SystemInfo_SupportsTextureFormatNative(int32_t(format)))
        return true;
    std::string name = EnumText(vexrt::ClassOf<TextureFormat>(), int32_t(format));
    if (Experimental::Rendering::GraphicsFormatUtility::IsCompressedTextureFormat(format))
    {
        Debug::LogWarning(Text("'" + name + "' is not supported on this platform. Decompressing texture."), this);
        return true;
    }
    Debug::LogError(Text("Texture creation failed. '" + name + "' is not supported on this platform."), this);
    return false;
}

} // namespace VexalEngine
