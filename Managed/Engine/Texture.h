// The managed texture base: what texture classes check before they create their native texture.
#pragma once
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/Object.h"
#include "Managed/Engine/RenderingHooks.h"

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(SystemInfo_SupportsTextureFormatNative, "VexalEngine.SystemInfo::SupportsTextureFormatNative(VexalEngine.TextureFormat)",
                 ScriptingBool (*)(int32_t));
VX_MANAGED_ICALL(SystemInfo_HasRenderTextureNative, "VexalEngine.SystemInfo::HasRenderTextureNative(VexalEngine.RenderTextureFormat)",
                 ScriptingBool (*)(int32_t));
VX_MANAGED_ICALL(SystemInfo_IsFormatSupported,
                 "VexalEngine.SystemInfo::IsFormatSupported(VexalEngine.Experimental.Rendering.GraphicsFormat,VexalEngine.Experimental.Rendering.FormatUsage)",
                 ScriptingBool (*)(int32_t, int32_t));
VX_MANAGED_ICALL(Texture_get_wrapMode, "VexalEngine.Texture::get_wrapMode()", int32_t (*)(ScriptingObjectPtr));
} // namespace VexalEngine::icalls

namespace VexalEngine
{
#define VX_VALUES_TextureWrapMode(V) V(Repeat, 0) V(Clamp, 1) V(Mirror, 2) V(MirrorOnce, 3)
VX_ENUM(TextureWrapMode, int32_t, "VexalEngine", "TextureWrapMode", "VexalEngine.CoreModule.dll")

#define VX_MEMBERS_Texture(F, S, M, X) \
    M(".ctor", &Texture::Ctor, MethodAttr::Private | MethodAttr::RTSpecialName) \
    M("ValidateFormat", static_cast<bool (Texture::*)(Experimental::Rendering::GraphicsFormat, Experimental::Rendering::FormatUsage)>(&Texture::ValidateFormat), \
      MethodAttr::Private) \
    M("ValidateFormat", static_cast<bool (Texture::*)(TextureFormat)>(&Texture::ValidateFormat), MethodAttr::Private) \
    M("ValidateFormat", static_cast<bool (Texture::*)(RenderTextureFormat)>(&Texture::ValidateFormat), MethodAttr::Private) \
    M("CreateNonReadableException", &Texture::CreateNonReadableException, MethodAttr::Private) \
    M("get_wrapMode", &Texture::get_wrapMode, MethodAttr::Public | MethodAttr::SpecialName)
class Texture : public Object
{
    VX_CLASS(Texture, Object, "VexalEngine", "Texture", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    void Ctor() {}
    // The U axis's mode.
    TextureWrapMode get_wrapMode() { return TextureWrapMode(icalls::Texture_get_wrapMode(this)); }
    // Unsupported: an error with this texture as context, and false.
    bool ValidateFormat(Experimental::Rendering::GraphicsFormat format, Experimental::Rendering::FormatUsage usage);
    // Unsupported compressed formats pass with a warning (they are decompressed); others fail.
    bool ValidateFormat(TextureFormat format);
    // Unsupported: an error with this texture as context, and false.
    bool ValidateFormat(RenderTextureFormat format);
    // A mip chain, and the Crunch flag for the crunched formats.
    static Experimental::Rendering::TextureCreationFlags CreationFlags(TextureFormat format, bool mipChain);
    // A mip chain or none: the kinds whose native creation reads any flag as a mip chain.
    static Experimental::Rendering::TextureCreationFlags MipChainFlags(bool mipChain)
    {
        return mipChain ? Experimental::Rendering::TextureCreationFlags::MipChain : Experimental::Rendering::TextureCreationFlags::None;
    }
    // What a refused creation raises, shared by most texture kinds.
    static constexpr const char* kCreationFailed = "Failed to create texture because of invalid parameters.";
    // What pixel access on a texture that keeps no pixels for scripts raises.
    static vexrt::Exception* CreateNonReadableException(Texture* texture);
};

} // namespace VexalEngine
