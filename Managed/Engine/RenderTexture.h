// Render textures as scripts make and borrow them: the description they are made from, with the
// checks it must pass, the constructors that fill it, and the engine's pool of temporary ones.
#pragma once
#include "Managed/Engine/QualitySettings.h"
#include "Managed/Engine/RenderingHooks.h"
#include "Managed/Engine/Texture.h"
#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include "Runtime/Graphics/TextureClasses/RenderTextureDescriptor.h"

namespace VexalEngine
{
#define VX_VALUES_RenderTextureReadWrite(V) V(Default, 0) V(Linear, 1) V(sRGB, 2)
VX_ENUM(RenderTextureReadWrite, int32_t, "VexalEngine", "RenderTextureReadWrite", "VexalEngine.CoreModule.dll")

// What a render texture is made of; crosses to the engine byte for byte.
#define VX_MEMBERS_RenderTextureDescriptor(F, S, M, X) \
    F(int32_t, _width, FieldAttr::Private) \
    F(int32_t, _height, FieldAttr::Private) \
    F(int32_t, _msaaSamples, FieldAttr::Private) \
    F(int32_t, _volumeDepth, FieldAttr::Private) \
    F(int32_t, _colorFormat, FieldAttr::Private) \
    F(int32_t, _depthBufferBits, FieldAttr::Private) \
    F(int32_t, _dimension, FieldAttr::Private) \
    F(int32_t, _shadowSamplingMode, FieldAttr::Private) \
    F(int32_t, _vrUsage, FieldAttr::Private) \
    F(int32_t, _flags, FieldAttr::Private) \
    F(int32_t, _memoryless, FieldAttr::Private) \
    M(".ctor", &RenderTextureDescriptor::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("get_width", &RenderTextureDescriptor::get_width, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_height", &RenderTextureDescriptor::get_height, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_msaaSamples", &RenderTextureDescriptor::get_msaaSamples, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_msaaSamples", &RenderTextureDescriptor::set_msaaSamples, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_volumeDepth", &RenderTextureDescriptor::get_volumeDepth, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_colorFormat", &RenderTextureDescriptor::get_colorFormat, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_depthBufferBits", &RenderTextureDescriptor::get_depthBufferBits, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_depthBufferBits", &RenderTextureDescriptor::set_depthBufferBits, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_flags", &RenderTextureDescriptor::get_flags, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_sRGB", &RenderTextureDescriptor::get_sRGB, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_sRGB", &RenderTextureDescriptor::set_sRGB, MethodAttr::Public | MethodAttr::SpecialName) \
    M("SetOrClearRenderTextureCreationFlag", &RenderTextureDescriptor::SetOrClearRenderTextureCreationFlag, MethodAttr::Private)
struct RenderTextureDescriptor
{
    VX_STRUCT(RenderTextureDescriptor, "VexalEngine", "RenderTextureDescriptor", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    static constexpr int32_t kDepthBits[3] = {0, 16, 24};
    static constexpr int32_t kDefaultFlags = 0x82;
    static constexpr int32_t kFlagSRGB = 0x4, kFlagCreatedFromScript = 0x20, kFlagDynamicallyScaled = 0x400;

    void Ctor(int32_t width, int32_t height, RenderTextureFormat colorFormat, int32_t depthBufferBits);
    static RenderTextureDescriptor Make(int32_t width, int32_t height, RenderTextureFormat colorFormat, int32_t depthBufferBits)
    {
        RenderTextureDescriptor d{};
        d.Ctor(width, height, colorFormat, depthBufferBits);
        return d;
    }
    int32_t get_width() const { return _width; }
    int32_t get_height() const { return _height; }
    int32_t get_msaaSamples() const { return _msaaSamples; }
    void set_msaaSamples(int32_t value) { _msaaSamples = value; }
    int32_t get_volumeDepth() const { return _volumeDepth; }
    RenderTextureFormat get_colorFormat() const { return RenderTextureFormat(_colorFormat); }
    // The bits the depth-buffer index stands for; an index outside the table raises.
    int32_t get_depthBufferBits() const;
    // 0 or less asks for no depth buffer, up to 16 for 16 bits, more for 24.
    void set_depthBufferBits(int32_t bits) { _depthBufferBits = bits <= 0 ? 0 : bits <= 16 ? 1
                                                                                           : 2; }
    int32_t get_flags() const { return _flags; }
    bool get_sRGB() const { return (_flags & kFlagSRGB) != 0; }
    void set_sRGB(bool value) { SetOrClearRenderTextureCreationFlag(value, kFlagSRGB); }
    void SetOrClearRenderTextureCreationFlag(bool value, int32_t flag) { _flags = value ? (_flags | flag) : (_flags & ~flag); }
    // ArgumentException naming the field for a size, depth, sample count or depth format the
    // engine cannot make.
    void Validate() const;

    ::RenderTextureDescriptor* Native() { return reinterpret_cast<::RenderTextureDescriptor*>(this); }
};
static_assert(sizeof(RenderTextureDescriptor) == 44 && sizeof(RenderTextureDescriptor) == sizeof(::RenderTextureDescriptor),
              "the engine's descriptor, word for word");

// A colour or depth surface of a render texture: its instance id and the native surface.
#define VX_MEMBERS_RenderBuffer(F, S, M, X) \
    F(int32_t, m_RenderTextureInstanceID, FieldAttr::Assembly) \
    F(void*, m_BufferPtr, FieldAttr::Assembly)
struct RenderBuffer
{
    VX_STRUCT(RenderBuffer, "VexalEngine", "RenderBuffer", "VexalEngine.CoreModule.dll", TypeAttr::Public)
};
static_assert(sizeof(RenderBuffer) == 16 && sizeof(RenderBuffer) == sizeof(::RenderBuffer), "the engine's buffer record");
} // namespace VexalEngine

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(RenderTexture_Internal_Create, "VexalEngine.RenderTexture::Internal_Create(VexalEngine.RenderTexture)", void (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(RenderTexture_get_width, "VexalEngine.RenderTexture::get_width()", int32_t (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(RenderTexture_set_width, "VexalEngine.RenderTexture::set_width(System.Int32)", void (*)(ScriptingObjectPtr, int32_t));
VX_MANAGED_ICALL(RenderTexture_get_height, "VexalEngine.RenderTexture::get_height()", int32_t (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(RenderTexture_set_height, "VexalEngine.RenderTexture::set_height(System.Int32)", void (*)(ScriptingObjectPtr, int32_t));
VX_MANAGED_ICALL(RenderTexture_get_format, "VexalEngine.RenderTexture::get_format()", int32_t (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(RenderTexture_set_format, "VexalEngine.RenderTexture::set_format(VexalEngine.RenderTextureFormat)", void (*)(ScriptingObjectPtr, int32_t));
VX_MANAGED_ICALL(RenderTexture_get_sRGB, "VexalEngine.RenderTexture::get_sRGB()", ScriptingBool (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(RenderTexture_SetSRGBReadWrite, "VexalEngine.RenderTexture::SetSRGBReadWrite(System.Boolean)", void (*)(ScriptingObjectPtr, ScriptingBool));
VX_MANAGED_ICALL(RenderTexture_get_depth, "VexalEngine.RenderTexture::get_depth()", int32_t (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(RenderTexture_set_depth, "VexalEngine.RenderTexture::set_depth(System.Int32)", void (*)(ScriptingObjectPtr, int32_t));
VX_MANAGED_ICALL(RenderTexture_Create, "VexalEngine.RenderTexture::Create()", ScriptingBool (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(RenderTexture_Release, "VexalEngine.RenderTexture::Release()", void (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(RenderTexture_IsCreated, "VexalEngine.RenderTexture::IsCreated()", ScriptingBool (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(RenderTexture_GetDescriptor_Injected, "VexalEngine.RenderTexture::GetDescriptor_Injected(VexalEngine.RenderTextureDescriptor&)",
                 void (*)(ScriptingObjectPtr, ::RenderTextureDescriptor*));
VX_MANAGED_ICALL(RenderTexture_SetRenderTextureDescriptor_Injected,
                 "VexalEngine.RenderTexture::SetRenderTextureDescriptor_Injected(VexalEngine.RenderTextureDescriptor&)",
                 void (*)(ScriptingObjectPtr, ::RenderTextureDescriptor*));
VX_MANAGED_ICALL(RenderTexture_GetColorBuffer_Injected, "VexalEngine.RenderTexture::GetColorBuffer_Injected(VexalEngine.RenderBuffer&)",
                 void (*)(ScriptingObjectPtr, ::RenderBuffer*));
VX_MANAGED_ICALL(RenderTexture_GetDepthBuffer_Injected, "VexalEngine.RenderTexture::GetDepthBuffer_Injected(VexalEngine.RenderBuffer&)",
                 void (*)(ScriptingObjectPtr, ::RenderBuffer*));
VX_MANAGED_ICALL(RenderTexture_GetActive, "VexalEngine.RenderTexture::GetActive()", ScriptingObjectPtr (*)());
VX_MANAGED_ICALL(RenderTexture_SetActive, "VexalEngine.RenderTexture::SetActive(VexalEngine.RenderTexture)", void (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(RenderTexture_GetTemporary_Internal_Injected,
                 "VexalEngine.RenderTexture::GetTemporary_Internal_Injected(VexalEngine.RenderTextureDescriptor&)",
                 ScriptingObjectPtr (*)(::RenderTextureDescriptor*));
VX_MANAGED_ICALL(RenderTexture_ReleaseTemporary, "VexalEngine.RenderTexture::ReleaseTemporary(VexalEngine.RenderTexture)", void (*)(ScriptingObjectPtr));
} // namespace VexalEngine::icalls

namespace VexalEngine
{
#define VX_MEMBERS_RenderTexture(F, S, M, X) \
    M(".ctor", static_cast<void (RenderTexture::*)(RenderTextureDescriptor)>(&RenderTexture::Ctor), MethodAttr::Public | MethodAttr::RTSpecialName) \
    M(".ctor", static_cast<void (RenderTexture::*)(RenderTexture*)>(&RenderTexture::Ctor), MethodAttr::Public | MethodAttr::RTSpecialName) \
    M(".ctor", static_cast<void (RenderTexture::*)(int32_t, int32_t, int32_t, Experimental::Rendering::GraphicsFormat)>(&RenderTexture::Ctor), \
      MethodAttr::Public | MethodAttr::RTSpecialName) \
    M(".ctor", static_cast<void (RenderTexture::*)(int32_t, int32_t, int32_t, RenderTextureFormat, RenderTextureReadWrite)>(&RenderTexture::Ctor), \
      MethodAttr::Public | MethodAttr::RTSpecialName) \
    M(".ctor", static_cast<void (RenderTexture::*)(int32_t, int32_t, int32_t, RenderTextureFormat)>(&RenderTexture::Ctor), \
      MethodAttr::Public | MethodAttr::RTSpecialName) \
    M(".ctor", static_cast<void (RenderTexture::*)(int32_t, int32_t, int32_t)>(&RenderTexture::Ctor), MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("get_width", &RenderTexture::get_width, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_width", &RenderTexture::set_width, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_height", &RenderTexture::get_height, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_height", &RenderTexture::set_height, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_depth", &RenderTexture::get_depth, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_depth", &RenderTexture::set_depth, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_format", &RenderTexture::get_format, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_format", &RenderTexture::set_format, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_sRGB", &RenderTexture::get_sRGB, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_active", &RenderTexture::get_active, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_active", &RenderTexture::set_active, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_colorBuffer", &RenderTexture::get_colorBuffer, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_depthBuffer", &RenderTexture::get_depthBuffer, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_descriptor", &RenderTexture::get_descriptor, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Create", &RenderTexture::Create, MethodAttr::Public) \
    M("Release", &RenderTexture::Release, MethodAttr::Public) \
    M("IsCreated", &RenderTexture::IsCreated, MethodAttr::Public) \
    M("GetTemporary", static_cast<RenderTexture* (*)(RenderTextureDescriptor)>(&RenderTexture::GetTemporary), MethodAttr::Public) \
    M("GetTemporary", static_cast<RenderTexture* (*)(int32_t, int32_t, int32_t, RenderTextureFormat, RenderTextureReadWrite)>(&RenderTexture::GetTemporary), \
      MethodAttr::Public) \
    M("GetTemporary", static_cast<RenderTexture* (*)(int32_t, int32_t, int32_t, RenderTextureFormat)>(&RenderTexture::GetTemporary), MethodAttr::Public) \
    M("GetTemporaryImpl", &RenderTexture::GetTemporaryImpl, MethodAttr::Private) \
    M("ReleaseTemporary", &RenderTexture::ReleaseTemporary, MethodAttr::Public)
class RenderTexture : public Texture
{
    VX_CLASS(RenderTexture, Texture, "VexalEngine", "RenderTexture", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    void Ctor(RenderTextureDescriptor descriptor);
    void Ctor(RenderTexture* source);
    void Ctor(int32_t width, int32_t height, int32_t depth, Experimental::Rendering::GraphicsFormat format);
    void Ctor(int32_t width, int32_t height, int32_t depth, RenderTextureFormat format, RenderTextureReadWrite readWrite);
    void Ctor(int32_t width, int32_t height, int32_t depth, RenderTextureFormat format) { Ctor(width, height, depth, format, RenderTextureReadWrite::Default); }
    void Ctor(int32_t width, int32_t height, int32_t depth) { Ctor(width, height, depth, RenderTextureFormat(7)); }
    template <class... A>
    static RenderTexture* Make(A... arguments)
    {
        auto* texture = vexrt::New<RenderTexture>();
        texture->Ctor(arguments...);
        return texture;
    }

    int32_t get_width() { return icalls::RenderTexture_get_width(this); }
    void set_width(int32_t value) { icalls::RenderTexture_set_width(this, value); }
    int32_t get_height() { return icalls::RenderTexture_get_height(this); }
    void set_height(int32_t value) { icalls::RenderTexture_set_height(this, value); }
    int32_t get_depth() { return icalls::RenderTexture_get_depth(this); }
    void set_depth(int32_t value) { icalls::RenderTexture_set_depth(this, value); }
    RenderTextureFormat get_format() { return RenderTextureFormat(icalls::RenderTexture_get_format(this)); }
    void set_format(RenderTextureFormat value) { icalls::RenderTexture_set_format(this, int32_t(value)); }
    bool get_sRGB() { return icalls::RenderTexture_get_sRGB(this) != 0; }
    static RenderTexture* get_active() { return static_cast<RenderTexture*>(FromScripting(icalls::RenderTexture_GetActive())); }
    static void set_active(RenderTexture* texture) { icalls::RenderTexture_SetActive(ToScripting(texture)); }
    RenderBuffer get_colorBuffer()
    {
        RenderBuffer buffer{};
        icalls::RenderTexture_GetColorBuffer_Injected(this, reinterpret_cast<::RenderBuffer*>(&buffer));
        return buffer;
    }
    RenderBuffer get_depthBuffer()
    {
        RenderBuffer buffer{};
        icalls::RenderTexture_GetDepthBuffer_Injected(this, reinterpret_cast<::RenderBuffer*>(&buffer));
        return buffer;
    }
    RenderTextureDescriptor get_descriptor()
    {
        RenderTextureDescriptor descriptor{};
        icalls::RenderTexture_GetDescriptor_Injected(this, descriptor.Native());
        return descriptor;
    }
    bool Create() { return icalls::RenderTexture_Create(this) != 0; }
    void Release() { icalls::RenderTexture_Release(this); }
    bool IsCreated() { return icalls::RenderTexture_IsCreated(this) != 0; }

    static RenderTexture* GetTemporary(RenderTextureDescriptor descriptor);
    static RenderTexture* GetTemporary(int32_t width, int32_t height, int32_t depthBuffer, RenderTextureFormat format, RenderTextureReadWrite readWrite)
    {
        return GetTemporaryImpl(width, height, depthBuffer, format, readWrite, 1, 0, 0, false);
    }
    static RenderTexture* GetTemporary(int32_t width, int32_t height, int32_t depthBuffer, RenderTextureFormat format)
    {
        return GetTemporary(width, height, depthBuffer, format, RenderTextureReadWrite::Default);
    }
    // The description a temporary texture is asked for: sRGB unless read/write is linear,
    // whatever the colour space.
    static RenderTextureDescriptor TemporaryDescriptor(int32_t width, int32_t height, int32_t depthBuffer, RenderTextureFormat format,
                                                       RenderTextureReadWrite readWrite, int32_t antiAliasing, int32_t memoryless, int32_t vrUsage,
                                                       bool useDynamicScale);
    static RenderTexture* GetTemporaryImpl(int32_t width, int32_t height, int32_t depthBuffer, RenderTextureFormat format, RenderTextureReadWrite readWrite,
                                           int32_t antiAliasing, int32_t memoryless, int32_t vrUsage, bool useDynamicScale)
    {
        return GetTemporary(TemporaryDescriptor(width, height, depthBuffer, format, readWrite, antiAliasing, memoryless, vrUsage, useDynamicScale));
    }
    static void ReleaseTemporary(RenderTexture* texture) { icalls::RenderTexture_ReleaseTemporary(ToScripting(texture)); }
    // Whether the (width, height, depth, format, read/write) constructor makes an sRGB texture.
    static bool ConstructorSRGB(RenderTextureReadWrite readWrite)
    {
        return readWrite == RenderTextureReadWrite::Default ? QualitySettings::get_activeColorSpace() == ColorSpace::Linear
                                                            : readWrite == RenderTextureReadWrite::sRGB;
    }
};
} // namespace VexalEngine
