// Cube textures and arrays of them created from script, after the texture-format check.
#pragma once
#include "Managed/Engine/Texture.h"

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(Cubemap_Internal_CreateImpl,
                 "VexalEngine.Cubemap::Internal_CreateImpl(VexalEngine.Cubemap,System.Int32,VexalEngine.Experimental.Rendering.GraphicsFormat,"
                 "VexalEngine.Experimental.Rendering.TextureCreationFlags,System.IntPtr)",
                 ScriptingBool (*)(ScriptingObjectPtr, int32_t, int32_t, int32_t, void*));
VX_MANAGED_ICALL(Cubemap_get_isReadable, "VexalEngine.Cubemap::get_isReadable()", ScriptingBool (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(CubemapArray_Internal_CreateImpl,
                 "VexalEngine.CubemapArray::Internal_CreateImpl(VexalEngine.CubemapArray,System.Int32,System.Int32,"
                 "VexalEngine.Experimental.Rendering.GraphicsFormat,VexalEngine.Experimental.Rendering.TextureCreationFlags)",
                 ScriptingBool (*)(ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t));
VX_MANAGED_ICALL(CubemapArray_get_isReadable, "VexalEngine.CubemapArray::get_isReadable()", ScriptingBool (*)(ScriptingObjectPtr));
} // namespace VexalEngine::icalls

namespace VexalEngine
{
using Experimental::Rendering::GraphicsFormat;
using Experimental::Rendering::TextureCreationFlags;

#define VX_MEMBERS_Cubemap(F, S, M, X) \
    M(".ctor", static_cast<void (Cubemap::*)(int32_t, GraphicsFormat, TextureCreationFlags)>(&Cubemap::Ctor), MethodAttr::Public | MethodAttr::RTSpecialName) \
    M(".ctor", static_cast<void (Cubemap::*)(int32_t, TextureFormat, bool)>(&Cubemap::Ctor), MethodAttr::Public | MethodAttr::RTSpecialName) \
    M(".ctor", static_cast<void (Cubemap::*)(int32_t, TextureFormat, bool, void*)>(&Cubemap::Ctor), MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("Internal_Create", &Cubemap::Internal_Create, MethodAttr::Private) \
    M("get_isReadable", &Cubemap::get_isReadable, MethodAttr::Public | MethodAttr::SpecialName)
class Cubemap : public Texture
{
    VX_CLASS(Cubemap, Texture, "VexalEngine", "Cubemap", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    void Ctor(int32_t width, GraphicsFormat format, TextureCreationFlags flags);
    void Ctor(int32_t width, TextureFormat format, bool mipChain) { Ctor(width, format, mipChain, nullptr); }
    void Ctor(int32_t width, TextureFormat format, bool mipChain, void* nativeTexture);
    static void Internal_Create(Cubemap* mono, int32_t width, GraphicsFormat format, TextureCreationFlags flags, void* nativeTexture);
    bool get_isReadable() { return icalls::Cubemap_get_isReadable(this) != 0; }
};

#define VX_MEMBERS_CubemapArray(F, S, M, X) \
    M(".ctor", static_cast<void (CubemapArray::*)(int32_t, int32_t, GraphicsFormat, TextureCreationFlags)>(&CubemapArray::Ctor), \
      MethodAttr::Public | MethodAttr::RTSpecialName) \
    M(".ctor", static_cast<void (CubemapArray::*)(int32_t, int32_t, TextureFormat, bool, bool)>(&CubemapArray::Ctor), \
      MethodAttr::Public | MethodAttr::RTSpecialName) \
    M(".ctor", static_cast<void (CubemapArray::*)(int32_t, int32_t, TextureFormat, bool)>(&CubemapArray::Ctor), MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("Internal_Create", &CubemapArray::Internal_Create, MethodAttr::Private) \
    M("get_isReadable", &CubemapArray::get_isReadable, MethodAttr::Public | MethodAttr::SpecialName)
class CubemapArray : public Texture
{
    VX_CLASS(CubemapArray, Texture, "VexalEngine", "CubemapArray", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    void Ctor(int32_t faceSize, int32_t cubemapCount, GraphicsFormat format, TextureCreationFlags flags);
    void Ctor(int32_t faceSize, int32_t cubemapCount, TextureFormat format, bool mipChain, bool linear);
    void Ctor(int32_t faceSize, int32_t cubemapCount, TextureFormat format, bool mipChain) { Ctor(faceSize, cubemapCount, format, mipChain, false); }
    static void Internal_Create(CubemapArray* mono, int32_t faceSize, int32_t cubemapCount, GraphicsFormat format, TextureCreationFlags flags);
    bool get_isReadable() { return icalls::CubemapArray_get_isReadable(this) != 0; }
};

} // namespace VexalEngine
