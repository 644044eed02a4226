// Two-dimensional textures created from script: the texture-format and graphics-format paths to
// the native texture, and the readability guard in front of every pixel access.
#pragma once
#include "Managed/Engine/Texture.h"
#include "Managed/Engine/UnboundInternalCalls.h"
#include "Managed/Engine/ValueTypes.h"

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(Texture2D_Internal_CreateImpl,
                 "VexalEngine.Texture2D::Internal_CreateImpl(VexalEngine.Texture2D,System.Int32,System.Int32,VexalEngine.Experimental.Rendering.GraphicsFormat,"
                 "VexalEngine.Experimental.Rendering.TextureCreationFlags,System.IntPtr)",
                 ScriptingBool (*)(ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t, void*));
VX_MANAGED_ICALL(Texture2D_ApplyImpl, "VexalEngine.Texture2D::ApplyImpl(System.Boolean,System.Boolean)", void (*)(ScriptingObjectPtr, ScriptingBool, ScriptingBool));
VX_MANAGED_ICALL(Texture2D_SetPixelsImpl,
                 "VexalEngine.Texture2D::SetPixelsImpl(System.Int32,System.Int32,System.Int32,System.Int32,VexalEngine.Color[],System.Int32,System.Int32)",
                 void (*)(ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t, ScriptingArrayPtr, int32_t, int32_t));
VX_MANAGED_ICALL(Texture2D_GetRawTextureData, "VexalEngine.Texture2D::GetRawTextureData()", ScriptingArrayPtr (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(Texture2D_get_whiteTexture, "VexalEngine.Texture2D::get_whiteTexture()", ScriptingObjectPtr (*)());
VX_MANAGED_ICALL(Texture2D_get_format, "VexalEngine.Texture2D::get_format()", int32_t (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(Texture2D_get_isReadable, "VexalEngine.Texture2D::get_isReadable()", ScriptingBool (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(Texture_GetDataWidth, "VexalEngine.Texture::GetDataWidth()", int32_t (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(Texture_GetDataHeight, "VexalEngine.Texture::GetDataHeight()", int32_t (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(Texture2D_SetPixelImpl_Injected, "VexalEngine.Texture2D::SetPixelImpl_Injected(System.Int32,System.Int32,System.Int32,VexalEngine.Color&)",
                 void (*)(ScriptingObjectPtr, int32_t, int32_t, int32_t, const ColorRGBAf*));
VX_MANAGED_ICALL(Texture2D_GetPixelBilinearImpl_Injected,
                 "VexalEngine.Texture2D::GetPixelBilinearImpl_Injected(System.Int32,System.Single,System.Single,VexalEngine.Color&)",
                 void (*)(ScriptingObjectPtr, int32_t, float, float, ColorRGBAf*));
} // namespace VexalEngine::icalls

namespace VexalEngine
{
using ColorArray = vexrt::ArrayOf<Color>;
using ByteArray = vexrt::ArrayOf<uint8_t>;

#define VX_MEMBERS_Texture2D(F, S, M, X) \
    M(".ctor", static_cast<void (Texture2D::*)(int32_t, int32_t)>(&Texture2D::Ctor), MethodAttr::Public | MethodAttr::RTSpecialName) \
    M(".ctor", static_cast<void (Texture2D::*)(int32_t, int32_t, TextureFormat, bool)>(&Texture2D::Ctor), MethodAttr::Public | MethodAttr::RTSpecialName) \
    M(".ctor", static_cast<void (Texture2D::*)(int32_t, int32_t, TextureFormat, bool, bool)>(&Texture2D::Ctor), MethodAttr::Public | MethodAttr::RTSpecialName) \
    M(".ctor", static_cast<void (Texture2D::*)(int32_t, int32_t, TextureFormat, bool, bool, void*)>(&Texture2D::Ctor), \
      MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("get_whiteTexture", &Texture2D::get_whiteTexture, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_format", &Texture2D::get_format, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_isReadable", &Texture2D::get_isReadable, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_width", &Texture2D::get_width, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_height", &Texture2D::get_height, MethodAttr::Public | MethodAttr::SpecialName) \
    M("GetRawTextureData", &Texture2D::GetRawTextureData, MethodAttr::Public) \
    M("SetPixel", &Texture2D::SetPixel, MethodAttr::Public) \
    M("SetPixels", static_cast<void (Texture2D::*)(int32_t, int32_t, int32_t, int32_t, ColorArray*, int32_t)>(&Texture2D::SetPixels), MethodAttr::Public) \
    M("SetPixels", static_cast<void (Texture2D::*)(ColorArray*)>(&Texture2D::SetPixels), MethodAttr::Public) \
    M("GetPixelBilinear", &Texture2D::GetPixelBilinear, MethodAttr::Public) \
    M("Apply", static_cast<void (Texture2D::*)(bool, bool)>(&Texture2D::Apply), MethodAttr::Public) \
    M("Apply", static_cast<void (Texture2D::*)()>(&Texture2D::Apply), MethodAttr::Public)
class Texture2D : public Texture
{
    VX_CLASS(Texture2D, Texture, "VexalEngine", "Texture2D", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    // RGBA32 with a mip chain, in sRGB.
    void Ctor(int32_t width, int32_t height) { Ctor(width, height, TextureFormat::RGBA32, true, false, nullptr); }
    void Ctor(int32_t width, int32_t height, TextureFormat format, bool mipChain) { Ctor(width, height, format, mipChain, false, nullptr); }
    void Ctor(int32_t width, int32_t height, TextureFormat format, bool mipChain, bool linear) { Ctor(width, height, format, mipChain, linear, nullptr); }
    void Ctor(int32_t width, int32_t height, TextureFormat format, bool mipChain, bool linear, void* nativeTexture);
    template <class... A>
    static Texture2D* Make(A... arguments)
    {
        auto* texture = vexrt::New<Texture2D>();
        texture->Ctor(arguments...);
        return texture;
    }

    static Texture2D* get_whiteTexture() { return static_cast<Texture2D*>(FromScripting(icalls::Texture2D_get_whiteTexture())); }
    TextureFormat get_format() { return TextureFormat(icalls::Texture2D_get_format(this)); }
    bool get_isReadable() { return icalls::Texture2D_get_isReadable(this) != 0; }
    int32_t get_width() { return icalls::Texture_GetDataWidth(this); }
    int32_t get_height() { return icalls::Texture_GetDataHeight(this); }
    ByteArray* GetRawTextureData() { return reinterpret_cast<ByteArray*>(icalls::Texture2D_GetRawTextureData(this)); }

    // Every pixel access raises for a texture that is not readable, before any native work.
    void SetPixel(int32_t x, int32_t y, Color color)
    {
        RequireReadable();
        icalls::Texture2D_SetPixelImpl_Injected(this, 0, x, y, reinterpret_cast<const ColorRGBAf*>(&color));
    }
    void SetPixels(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, ColorArray* colors, int32_t miplevel)
    {
        RequireReadable();
        icalls::Texture2D_SetPixelsImpl(this, x, y, blockWidth, blockHeight, reinterpret_cast<ScriptingArrayPtr>(colors), miplevel, 0);
    }
    void SetPixels(ColorArray* colors) { SetPixels(0, 0, get_width(), get_height(), colors, 0); }
    Color GetPixelBilinear(float u, float v)
    {
        RequireReadable();
        Color color{};
        icalls::Texture2D_GetPixelBilinearImpl_Injected(this, 0, u, v, reinterpret_cast<ColorRGBAf*>(&color));
        return color;
    }
    void Apply(bool updateMipmaps, bool makeNoLongerReadable)
    {
        RequireReadable();
        icalls::Texture2D_ApplyImpl(this, updateMipmaps ? 1 : 0, makeNoLongerReadable ? 1 : 0);
    }
    void Apply() { Apply(true, false); }

private:
    void RequireReadable();
};
} // namespace VexalEngine
