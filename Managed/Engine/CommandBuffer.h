// Command buffers as scripts record them: the handle of a native list of rendering commands that
// cameras replay, with argument defaults and checks in front of the recorder, and the value that
// names a render target (a built-in target, a shader property's temporary or a texture).
#pragma once
#include "Managed/Engine/Material.h"
#include "Managed/Engine/Mesh.h"
#include "Managed/Engine/RenderTexture.h"
#include "Runtime/Export/ScriptingRenderTargetIdentifier.h"

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(CommandBuffer_InitBuffer, "VexalEngine.Rendering.CommandBuffer::InitBuffer()", void* (*)());
VX_MANAGED_ICALL(CommandBuffer_ReleaseBuffer, "VexalEngine.Rendering.CommandBuffer::ReleaseBuffer()", void (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(CommandBuffer_set_name, "VexalEngine.Rendering.CommandBuffer::set_name(System.String)", void (*)(ScriptingObjectPtr, ScriptingStringPtr));
VX_MANAGED_ICALL(CommandBuffer_Clear, "VexalEngine.Rendering.CommandBuffer::Clear()", void (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(CommandBuffer_Internal_DrawMesh_Injected,
                 "VexalEngine.Rendering.CommandBuffer::Internal_DrawMesh_Injected(VexalEngine.Mesh,VexalEngine.Matrix4x4&,VexalEngine.Material,System.Int32,System.Int32,"
                 "VexalEngine.MaterialPropertyBlock)",
                 void (*)(ScriptingObjectPtr, ScriptingObjectPtr, const Matrix4x4f*, ScriptingObjectPtr, int32_t, int32_t, ScriptingObjectPtr));
VX_MANAGED_ICALL(CommandBuffer_Blit_Texture_Injected,
                 "VexalEngine.Rendering.CommandBuffer::Blit_Texture_Injected(VexalEngine.Texture,VexalEngine.Rendering.RenderTargetIdentifier&,VexalEngine.Material,"
                 "System.Int32,VexalEngine.Vector2&,VexalEngine.Vector2&)",
                 void (*)(ScriptingObjectPtr, ScriptingObjectPtr, const ScriptingRenderTargetIdentifier*, ScriptingObjectPtr, int32_t, const Vector2f*, const Vector2f*));
VX_MANAGED_ICALL(CommandBuffer_Blit_Identifier_Injected,
                 "VexalEngine.Rendering.CommandBuffer::Blit_Identifier_Injected(VexalEngine.Rendering.RenderTargetIdentifier&,"
                 "VexalEngine.Rendering.RenderTargetIdentifier&,VexalEngine.Material,System.Int32,VexalEngine.Vector2&,VexalEngine.Vector2&)",
                 void (*)(ScriptingObjectPtr, const ScriptingRenderTargetIdentifier*, const ScriptingRenderTargetIdentifier*, ScriptingObjectPtr, int32_t, const Vector2f*,
                          const Vector2f*));
VX_MANAGED_ICALL(CommandBuffer_GetTemporaryRT,
                 "VexalEngine.Rendering.CommandBuffer::GetTemporaryRT(System.Int32,System.Int32,System.Int32,System.Int32,VexalEngine.FilterMode,"
                 "VexalEngine.RenderTextureFormat,VexalEngine.RenderTextureReadWrite,System.Int32,System.Boolean,VexalEngine.RenderTextureMemoryless,System.Boolean)",
                 void (*)(ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, ScriptingBool, int32_t, ScriptingBool));
VX_MANAGED_ICALL(CommandBuffer_ReleaseTemporaryRT, "VexalEngine.Rendering.CommandBuffer::ReleaseTemporaryRT(System.Int32)", void (*)(ScriptingObjectPtr, int32_t));
VX_MANAGED_ICALL(CommandBuffer_SetGlobalFloat, "VexalEngine.Rendering.CommandBuffer::SetGlobalFloat(System.Int32,System.Single)",
                 void (*)(ScriptingObjectPtr, int32_t, float));
VX_MANAGED_ICALL(CommandBuffer_SetGlobalVector_Injected, "VexalEngine.Rendering.CommandBuffer::SetGlobalVector_Injected(System.Int32,VexalEngine.Vector4&)",
                 void (*)(ScriptingObjectPtr, int32_t, const Vector4f*));
VX_MANAGED_ICALL(CommandBuffer_SetGlobalTexture_Impl,
                 "VexalEngine.Rendering.CommandBuffer::SetGlobalTexture_Impl(System.Int32,VexalEngine.Rendering.RenderTargetIdentifier&)",
                 void (*)(ScriptingObjectPtr, int32_t, const ScriptingRenderTargetIdentifier*));
VX_MANAGED_ICALL(CommandBuffer_SetRenderTargetMulti_Internal_Injected,
                 "VexalEngine.Rendering.CommandBuffer::SetRenderTargetMulti_Internal_Injected(VexalEngine.Rendering.RenderTargetIdentifier[],"
                 "VexalEngine.Rendering.RenderTargetIdentifier&,VexalEngine.Rendering.RenderBufferLoadAction[],VexalEngine.Rendering.RenderBufferStoreAction[],"
                 "VexalEngine.Rendering.RenderBufferLoadAction,VexalEngine.Rendering.RenderBufferStoreAction)",
                 void (*)(ScriptingObjectPtr, ScriptingArrayPtr, const ScriptingRenderTargetIdentifier*, ScriptingArrayPtr, ScriptingArrayPtr, int32_t, int32_t));
} // namespace VexalEngine::icalls

namespace VexalEngine
{
#define VX_VALUES_FilterMode(V) V(Point, 0) V(Bilinear, 1) V(Trilinear, 2)
VX_ENUM(FilterMode, int32_t, "VexalEngine", "FilterMode", "VexalEngine.CoreModule.dll")
#define VX_VALUES_RenderTextureMemoryless(V) V(None, 0) V(Color, 1) V(Depth, 2) V(MSAA, 4)
VX_ENUM(RenderTextureMemoryless, int32_t, "VexalEngine", "RenderTextureMemoryless", "VexalEngine.CoreModule.dll")
} // namespace VexalEngine

namespace VexalEngine::Rendering
{
// What a target identifier names: the negative kinds, none, or a built-in target of the engine.
#define VX_VALUES_BuiltinRenderTextureType(V) V(PropertyName, -4) V(RenderTexture, -2) V(BindableTexture, -1) V(None, 0) V(CurrentActive, 1) V(CameraTarget, 2)
VX_ENUM(BuiltinRenderTextureType, int32_t, "VexalEngine.Rendering", "BuiltinRenderTextureType", "VexalEngine.CoreModule.dll")
#define VX_VALUES_RenderBufferLoadAction(V) V(Load, 0) V(DontCare, 2)
VX_ENUM(RenderBufferLoadAction, int32_t, "VexalEngine.Rendering", "RenderBufferLoadAction", "VexalEngine.CoreModule.dll")
#define VX_VALUES_RenderBufferStoreAction(V) V(Store, 0) V(DontCare, 1)
VX_ENUM(RenderBufferStoreAction, int32_t, "VexalEngine.Rendering", "RenderBufferStoreAction", "VexalEngine.CoreModule.dll")

#define VX_MEMBERS_RenderTargetIdentifier(F, S, M, X) \
    F(BuiltinRenderTextureType, m_Type, FieldAttr::Private) \
    F(int32_t, m_NameID, FieldAttr::Private) \
    F(int32_t, m_InstanceID, FieldAttr::Private) \
    F(void*, m_BufferPointer, FieldAttr::Private) \
    F(int32_t, m_MipLevel, FieldAttr::Private) \
    F(int32_t, m_CubeFace, FieldAttr::Private) \
    F(int32_t, m_DepthSlice, FieldAttr::Private) \
    M(".ctor", static_cast<void (RenderTargetIdentifier::*)(BuiltinRenderTextureType)>(&RenderTargetIdentifier::Ctor), MethodAttr::Public | MethodAttr::RTSpecialName) \
    M(".ctor", static_cast<void (RenderTargetIdentifier::*)(int32_t)>(&RenderTargetIdentifier::Ctor), MethodAttr::Public | MethodAttr::RTSpecialName) \
    M(".ctor", static_cast<void (RenderTargetIdentifier::*)(Texture*)>(&RenderTargetIdentifier::Ctor), MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("op_Implicit", static_cast<RenderTargetIdentifier (*)(BuiltinRenderTextureType)>(&RenderTargetIdentifier::op_Implicit), \
      MethodAttr::Public | MethodAttr::SpecialName) \
    M("op_Implicit", static_cast<RenderTargetIdentifier (*)(int32_t)>(&RenderTargetIdentifier::op_Implicit), MethodAttr::Public | MethodAttr::SpecialName) \
    M("op_Implicit", static_cast<RenderTargetIdentifier (*)(Texture*)>(&RenderTargetIdentifier::op_Implicit), MethodAttr::Public | MethodAttr::SpecialName) \
    M("ToString", &RenderTargetIdentifier::ToString, MethodAttr::Public | MethodAttr::Virtual) \
    M("GetHashCode", &RenderTargetIdentifier::GetHashCode, MethodAttr::Public | MethodAttr::Virtual) \
    M("Equals", static_cast<bool (RenderTargetIdentifier::*)(RenderTargetIdentifier) const>(&RenderTargetIdentifier::Equals), \
      MethodAttr::Public | MethodAttr::Final | MethodAttr::Virtual) \
    M("Equals", static_cast<bool (RenderTargetIdentifier::*)(vexrt::Object*) const>(&RenderTargetIdentifier::Equals), MethodAttr::Public | MethodAttr::Virtual)
struct RenderTargetIdentifier
{
    VX_STRUCT(RenderTargetIdentifier, "VexalEngine.Rendering", "RenderTargetIdentifier", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    void Ctor(BuiltinRenderTextureType type) { *this = Make(type, -1, 0); }
    void Ctor(int32_t nameID) { *this = Make(BuiltinRenderTextureType::PropertyName, nameID, 0); }
    // None for a missing texture, else a render texture or any other bindable texture.
    void Ctor(Texture* texture);
    template <class A>
    static RenderTargetIdentifier op_Implicit(A value)
    {
        RenderTargetIdentifier id{};
        id.Ctor(value);
        return id;
    }
    static RenderTargetIdentifier op_Implicit(BuiltinRenderTextureType type) { return op_Implicit<BuiltinRenderTextureType>(type); }
    static RenderTargetIdentifier op_Implicit(int32_t nameID) { return op_Implicit<int32_t>(nameID); }
    static RenderTargetIdentifier op_Implicit(Texture* texture) { return op_Implicit<Texture*>(texture); }

    vexrt::String* ToString() const;
    int32_t GetHashCode() const { return int32_t((uint32_t(m_Type) * 23u + uint32_t(m_NameID)) * 23u + uint32_t(m_InstanceID)); }
    bool Equals(RenderTargetIdentifier o) const
    {
        return m_Type == o.m_Type && m_NameID == o.m_NameID && m_InstanceID == o.m_InstanceID && m_BufferPointer == o.m_BufferPointer &&
               m_MipLevel == o.m_MipLevel && m_CubeFace == o.m_CubeFace && m_DepthSlice == o.m_DepthSlice;
    }
    // Only a boxed identifier compares.
    bool Equals(vexrt::Object* other) const;

    const ScriptingRenderTargetIdentifier* Native() const { return reinterpret_cast<const ScriptingRenderTargetIdentifier*>(this); }

private:
    static RenderTargetIdentifier Make(BuiltinRenderTextureType type, int32_t nameID, int32_t instanceID)
    {
        RenderTargetIdentifier id{};
        id.m_Type = type;
        id.m_NameID = nameID;
        id.m_InstanceID = instanceID;
        id.m_CubeFace = -1;
        return id;
    }
};
static_assert(sizeof(RenderTargetIdentifier) == sizeof(ScriptingRenderTargetIdentifier), "crosses by address as the engine's mirror");

using RenderTargetIdentifierArray = vexrt::ArrayOf<RenderTargetIdentifier>;

// Owns its native buffer from construction until it is disposed or finalised.
#define VX_MEMBERS_CommandBuffer(F, S, M, X) \
    F(void*, m_Ptr, FieldAttr::Assembly) \
    M(".ctor", &CommandBuffer::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("Dispose", static_cast<void (CommandBuffer::*)()>(&CommandBuffer::Dispose), MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    M("Dispose", static_cast<void (CommandBuffer::*)(bool)>(&CommandBuffer::Dispose), MethodAttr::Private | MethodAttr::Virtual) \
    M("set_name", &CommandBuffer::set_name, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Clear", &CommandBuffer::Clear, MethodAttr::Public) \
    M("DrawMesh", static_cast<void (CommandBuffer::*)(Mesh*, Matrix4x4, Material*, int32_t, int32_t)>(&CommandBuffer::DrawMesh), MethodAttr::Public) \
    M("DrawMesh", static_cast<void (CommandBuffer::*)(Mesh*, Matrix4x4, Material*, int32_t, int32_t, MaterialPropertyBlock*)>(&CommandBuffer::DrawMesh), \
      MethodAttr::Public) \
    M("Blit", static_cast<void (CommandBuffer::*)(Texture*, RenderTargetIdentifier, Material*, int32_t)>(&CommandBuffer::Blit), MethodAttr::Public) \
    M("Blit", static_cast<void (CommandBuffer::*)(RenderTargetIdentifier, RenderTargetIdentifier)>(&CommandBuffer::Blit), MethodAttr::Public) \
    M("Blit", static_cast<void (CommandBuffer::*)(RenderTargetIdentifier, RenderTargetIdentifier, Material*, int32_t)>(&CommandBuffer::Blit), MethodAttr::Public) \
    M("GetTemporaryRT", static_cast<void (CommandBuffer::*)(int32_t, int32_t, int32_t, int32_t, FilterMode)>(&CommandBuffer::GetTemporaryRT), MethodAttr::Public) \
    M("GetTemporaryRT", static_cast<void (CommandBuffer::*)(int32_t, int32_t, int32_t, int32_t, FilterMode, RenderTextureFormat)>(&CommandBuffer::GetTemporaryRT), \
      MethodAttr::Public) \
    M("GetTemporaryRT", \
      static_cast<void (CommandBuffer::*)(int32_t, int32_t, int32_t, int32_t, FilterMode, RenderTextureFormat, RenderTextureReadWrite)>(&CommandBuffer::GetTemporaryRT), \
      MethodAttr::Public) \
    M("GetTemporaryRT", \
      static_cast<void (CommandBuffer::*)(int32_t, int32_t, int32_t, int32_t, FilterMode, RenderTextureFormat, RenderTextureReadWrite, int32_t)>( \
          &CommandBuffer::GetTemporaryRT), \
      MethodAttr::Public) \
    M("GetTemporaryRT", \
      static_cast<void (CommandBuffer::*)(int32_t, int32_t, int32_t, int32_t, FilterMode, RenderTextureFormat, RenderTextureReadWrite, int32_t, bool)>( \
          &CommandBuffer::GetTemporaryRT), \
      MethodAttr::Public) \
    M("GetTemporaryRT", \
      static_cast<void (CommandBuffer::*)(int32_t, int32_t, int32_t, int32_t, FilterMode, RenderTextureFormat, RenderTextureReadWrite, int32_t, bool, \
                                          RenderTextureMemoryless)>(&CommandBuffer::GetTemporaryRT), \
      MethodAttr::Public) \
    M("GetTemporaryRT", \
      static_cast<void (CommandBuffer::*)(int32_t, int32_t, int32_t, int32_t, FilterMode, RenderTextureFormat, RenderTextureReadWrite, int32_t, bool, \
                                          RenderTextureMemoryless, bool)>(&CommandBuffer::GetTemporaryRT), \
      MethodAttr::Public) \
    M("ReleaseTemporaryRT", &CommandBuffer::ReleaseTemporaryRT, MethodAttr::Public) \
    M("SetGlobalFloat", &CommandBuffer::SetGlobalFloat, MethodAttr::Public) \
    M("SetGlobalVector", &CommandBuffer::SetGlobalVector, MethodAttr::Public) \
    M("SetGlobalTexture", &CommandBuffer::SetGlobalTexture, MethodAttr::Public) \
    M("SetRenderTarget", &CommandBuffer::SetRenderTarget, MethodAttr::Public) \
    X(vexrt::Implements<vexrt::IDisposable>)
class CommandBuffer : public vexrt::Object
{
    VX_CLASS(CommandBuffer, vexrt::Object, "VexalEngine.Rendering", "CommandBuffer", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    void Ctor() { m_Ptr = icalls::CommandBuffer_InitBuffer(); }
    static CommandBuffer* Make()
    {
        auto* buffer = vexrt::New<CommandBuffer>();
        buffer->Ctor();
        return buffer;
    }
    void Finalize() override;
    void Dispose();
    // Releases the native buffer whatever the flag; a released buffer raises on any call.
    void Dispose(bool disposing);

    void set_name(vexrt::String* value) { icalls::CommandBuffer_set_name(this, ToScripting(value)); }
    void Clear() { icalls::CommandBuffer_Clear(this); }

    void DrawMesh(Mesh* mesh, Matrix4x4 matrix, Material* material, int32_t submeshIndex, int32_t shaderPass)
    {
        DrawMesh(mesh, matrix, material, submeshIndex, shaderPass, nullptr);
    }
    // A submesh out of range is clamped into the mesh's with a warning; a mesh without any draws nothing.
    void DrawMesh(Mesh* mesh, Matrix4x4 matrix, Material* material, int32_t submeshIndex, int32_t shaderPass, MaterialPropertyBlock* properties);

    void Blit(Texture* source, RenderTargetIdentifier dest, Material* mat, int32_t pass)
    {
        const Vector2 scale{1, 1}, offset{0, 0};
        icalls::CommandBuffer_Blit_Texture_Injected(this, ToScripting(source), dest.Native(), ToScripting(mat), pass, Native(scale), Native(offset));
    }
    void Blit(RenderTargetIdentifier source, RenderTargetIdentifier dest) { Blit(source, dest, nullptr, -1); }
    void Blit(RenderTargetIdentifier source, RenderTargetIdentifier dest, Material* mat, int32_t pass)
    {
        const Vector2 scale{1, 1}, offset{0, 0};
        icalls::CommandBuffer_Blit_Identifier_Injected(this, source.Native(), dest.Native(), ToScripting(mat), pass, Native(scale), Native(offset));
    }

    // The shorter forms fill in from the right: default format, default read/write, no
    // anti-aliasing, no random write, not memoryless, no dynamic scale.
    void GetTemporaryRT(int32_t nameID, int32_t width, int32_t height, int32_t depthBuffer, FilterMode filter)
    {
        GetTemporaryRT(nameID, width, height, depthBuffer, filter, RenderTextureFormat(7));
    }
    void GetTemporaryRT(int32_t nameID, int32_t width, int32_t height, int32_t depthBuffer, FilterMode filter, RenderTextureFormat format)
    {
        GetTemporaryRT(nameID, width, height, depthBuffer, filter, format, RenderTextureReadWrite::Default);
    }
    void GetTemporaryRT(int32_t nameID, int32_t width, int32_t height, int32_t depthBuffer, FilterMode filter, RenderTextureFormat format,
                        RenderTextureReadWrite readWrite)
    {
        GetTemporaryRT(nameID, width, height, depthBuffer, filter, format, readWrite, 1);
    }
    void GetTemporaryRT(int32_t nameID, int32_t width, int32_t height, int32_t depthBuffer, FilterMode filter, RenderTextureFormat format,
                        RenderTextureReadWrite readWrite, int32_t antiAliasing)
    {
        GetTemporaryRT(nameID, width, height, depthBuffer, filter, format, readWrite, antiAliasing, false);
    }
    void GetTemporaryRT(int32_t nameID, int32_t width, int32_t height, int32_t depthBuffer, FilterMode filter, RenderTextureFormat format,
                        RenderTextureReadWrite readWrite, int32_t antiAliasing, bool enableRandomWrite)
    {
        GetTemporaryRT(nameID, width, height, depthBuffer, filter, format, readWrite, antiAliasing, enableRandomWrite, RenderTextureMemoryless::None);
    }
    void GetTemporaryRT(int32_t nameID, int32_t width, int32_t height, int32_t depthBuffer, FilterMode filter, RenderTextureFormat format,
                        RenderTextureReadWrite readWrite, int32_t antiAliasing, bool enableRandomWrite, RenderTextureMemoryless memorylessMode)
    {
        GetTemporaryRT(nameID, width, height, depthBuffer, filter, format, readWrite, antiAliasing, enableRandomWrite, memorylessMode, false);
    }
    void GetTemporaryRT(int32_t nameID, int32_t width, int32_t height, int32_t depthBuffer, FilterMode filter, RenderTextureFormat format,
                        RenderTextureReadWrite readWrite, int32_t antiAliasing, bool enableRandomWrite, RenderTextureMemoryless memorylessMode, bool useDynamicScale)
    {
        icalls::CommandBuffer_GetTemporaryRT(this, nameID, width, height, depthBuffer, int32_t(filter), int32_t(format), int32_t(readWrite), antiAliasing,
                                             enableRandomWrite ? 1 : 0, int32_t(memorylessMode), useDynamicScale ? 1 : 0);
    }
    void ReleaseTemporaryRT(int32_t nameID) { icalls::CommandBuffer_ReleaseTemporaryRT(this, nameID); }

    void SetGlobalFloat(int32_t nameID, float value) { icalls::CommandBuffer_SetGlobalFloat(this, nameID, value); }
    void SetGlobalVector(int32_t nameID, Vector4 value) { icalls::CommandBuffer_SetGlobalVector_Injected(this, nameID, reinterpret_cast<const Vector4f*>(&value)); }
    void SetGlobalTexture(int32_t nameID, RenderTargetIdentifier value) { icalls::CommandBuffer_SetGlobalTexture_Impl(this, nameID, value.Native()); }
    // One to the device's number of colour targets, with one depth target.
    void SetRenderTarget(RenderTargetIdentifierArray* colors, RenderTargetIdentifier depth);

private:
    static const Vector2f* Native(const Vector2& v) { return reinterpret_cast<const Vector2f*>(&v); }
};

#define VX_MEMBERS_CameraEventUtils(F, S, M, X) M("IsValid", &CameraEventUtils::IsValid, MethodAttr::Public)
class CameraEventUtils : public vexrt::Object
{
    VX_CLASS(CameraEventUtils, vexrt::Object, "VexalEngine.Rendering", "CameraEventUtils", "VexalEngine.CoreModule.dll",
             TypeAttr::NotPublic | TypeAttr::Sealed | TypeAttr::Abstract)
    // The camera's 25 events.
    static bool IsValid(int32_t value) { return uint32_t(value) < 25u; }
};
} // namespace VexalEngine::Rendering
