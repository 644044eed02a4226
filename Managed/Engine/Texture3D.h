// Volume textures and two-dimensional texture arrays created from script: both paths to the
// native texture pass the format check first, and each kind answers its own readability.
#pragma once
#include "Managed/Engine/Texture.h"

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(Texture3D_Internal_CreateImpl,
                 "VexalEngine.Texture3D::Internal_CreateImpl(VexalEngine.Texture3D,System.Int32,System.Int32,System.Int32,"
                 "VexalEngine.Experimental.Rendering.GraphicsFormat,VexalEngine.Experimental.Rendering.TextureCreationFlags)",
                 ScriptingBool (*)(ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t, int32_t));
VX_MANAGED_ICALL(Texture3D_get_isReadable, "VexalEngine.Texture3D::get_isReadable()", ScriptingBool (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(Texture2DArray_Internal_CreateImpl,
                 "VexalEngine.Texture2DArray::Internal_CreateImpl(VexalEngine.Texture2DArray,System.Int32,System.Int32,System.Int32,"
                 "VexalEngine.Experimental.Rendering.GraphicsFormat,VexalEngine.Experimental.Rendering.TextureCreationFlags)",
                 ScriptingBool (*)(ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t, int32_t));
VX_MANAGED_ICALL(Texture2DArray_get_isReadable, "VexalEngine.Texture2DArray::get_isReadable()", ScriptingBool (*)(ScriptingObjectPtr));
} // namespace VexalEngine::icalls

namespace VexalEngine
{
using Experimental::Rendering::GraphicsFormat;
using Experimental::Rendering::TextureCreationFlags;

#define VX_MEMBERS_Texture3D(F, S, M, X) \
    M(".ctor", static_cast<void (Texture3D::*)(int32_t, int32_t, int32_t, GraphicsFormat, TextureCreationFlags)>(&Texture3D::Ctor), \
      MethodAttr::Public | MethodAttr::RTSpecialName) \
    M(".ctor", static_cast<void (Texture3D::*)(int32_t, int32_t, int32_t, TextureFormat, bool)>(&Texture3D::Ctor), \
      MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("Internal_Create", &Texture3D::Internal_Create, MethodAttr::Private) \
    M("get_isReadable", &Texture3D::get_isReadable, MethodAttr::Public | MethodAttr::SpecialName)
class Texture3D : public Texture
{
    VX_CLASS(Texture3D, Texture, "VexalEngine", "Texture3D", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    void Ctor(int32_t width, int32_t height, int32_t depth, GraphicsFormat format, TextureCreationFlags flags);
    // Volume textures are never sRGB.
    void Ctor(int32_t width, int32_t height, int32_t depth, TextureFormat format, bool mipChain);
    static void Internal_Create(Texture3D* mono, int32_t width, int32_t height, int32_t depth, GraphicsFormat format, TextureCreationFlags flags);
    bool get_isReadable() { return icalls::Texture3D_get_isReadable(this) != 0; }
};

#define VX_MEMBERS_Texture2DArray(F, S, M, X) \
    M(".ctor", static_cast<void (Texture2DArray::*)(int32_t, int32_t, int32_t, GraphicsFormat, TextureCreationFlags)>(&Texture2DArray::Ctor), \
      MethodAttr::Public | MethodAttr::RTSpecialName) \
    M(".ctor", static_cast<void (Texture2DArray::*)(int32_t, int32_t, int32_t, TextureFormat, bool, bool)>(&Texture2DArray::Ctor), \
      MethodAttr::Public | MethodAttr::RTSpecialName) \
    M(".ctor", static_cast<void (Texture2DArray::*)(int32_t, int32_t, int32_t, TextureFormat, bool)>(&Texture2DArray::Ctor), \
      MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("Internal_Create", &Texture2DArray::Internal_Create, MethodAttr::Private) \
    M("get_isReadable", &Texture2DArray::get_isReadable, MethodAttr::Public | MethodAttr::SpecialName)
class Texture2DArray : public Texture
{
    VX_CLASS(Texture2DArray, Texture, "VexalEngine", "Texture2DArray", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    void Ctor(int32_t width, int32_t height, int32_t depth, GraphicsFormat format, TextureCreationFlags flags);
    void Ctor(int32_t width, int32_t height, int32_t depth, TextureFormat format, bool mipChain, bool linear);
    void Ctor(int32_t width, int32_t height, int32_t depth, TextureFormat format, bool mipChain) { Ctor(width, height, depth, format, mipChain, false); }
    static void Internal_Create(Texture2DArray* mono, int32_t width, int32_t height, int32_t depth, GraphicsFormat format, TextureCreationFlags flags);
    bool get_isReadable() { return icalls::Texture2DArray_get_isReadable(this) != 0; }
};
} // namespace VexalEngine
