#include "Runtime/Graphics/CommandBuffer/CommandBufferBindings.h"
#include "Runtime/Camera/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Utilities/Word.h"

namespace CommandBufferBindings
{
namespace
{
constexpr int32_t kMaxColorTargets = 8;

RenderingCommandBuffer& Buffer(ScriptingObjectPtr self) { return *RequireNativeHandle<RenderingCommandBuffer>(self); }

// The recorder keeps what names a target: its kind, property name and texture.
RenderTargetIdentifier FromScripting(const ScriptingRenderTargetIdentifier& id)
{
    RenderTargetIdentifier out;
    out.type = id.type;
    out.nameID = id.nameID;
    out.instanceID = id.instanceID;
    return out;
}

int32_t InstanceIDOrZero(ScriptingObjectPtr object)
{
    Object* native = GetNativeObjectOrNull(object);
    return native != nullptr ? native->GetInstanceID() : 0;
}

const ShaderPropertySheet* SheetOf(ScriptingObjectPtr block)
{
    return block != nullptr ? static_cast<const ShaderPropertySheet*>(GetCachedPtrFromScriptingWrapper(block)) : nullptr;
}
} // namespace

void* InitBuffer() { return VX_NEW(RenderingCommandBuffer, kMemRenderer, kMemRenderer); }

void ReleaseBuffer(ScriptingObjectPtr self) { Buffer(self).Release(); }

void set_name(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    RenderingCommandBuffer& buffer = Buffer(self);
    ICallStringUTF8 text(name);
    buffer.SetName(text.c_str());
}

void Clear(ScriptingObjectPtr self) { Buffer(self).Clear(); }

void Internal_DrawMesh_Injected(ScriptingObjectPtr self, ScriptingObjectPtr mesh, const Matrix4x4f* matrix, ScriptingObjectPtr material, int32_t submesh,
                                int32_t pass, ScriptingObjectPtr properties)
{
    RenderingCommandBuffer& buffer = Buffer(self);
    const int32_t meshID = RequireNativeArgument(mesh, "mesh")->GetInstanceID();
    buffer.DrawMesh(*matrix, meshID, InstanceIDOrZero(material), submesh, pass, SheetOf(properties));
}

void Blit_Texture_Injected(ScriptingObjectPtr self, ScriptingObjectPtr source, const ScriptingRenderTargetIdentifier* destination, ScriptingObjectPtr material,
                           int32_t pass, const Vector2f* scale, const Vector2f* offset)
{
    RenderTargetIdentifier from;
    from.type = kRTTypeObject;
    from.instanceID = InstanceIDOrZero(source);
    Buffer(self).Blit(from, FromScripting(*destination), InstanceIDOrZero(material), pass, *scale, *offset);
}

void Blit_Identifier_Injected(ScriptingObjectPtr self, const ScriptingRenderTargetIdentifier* source, const ScriptingRenderTargetIdentifier* destination,
                              ScriptingObjectPtr material, int32_t pass, const Vector2f* scale, const Vector2f* offset)
{
    Buffer(self).Blit(FromScripting(*source), FromScripting(*destination), InstanceIDOrZero(material), pass, *scale, *offset);
}

void GetTemporaryRT(ScriptingObjectPtr self, int32_t nameID, int32_t width, int32_t height, int32_t depthBuffer, int32_t filter, int32_t format,
                    int32_t readWrite, int32_t antiAliasing, ScriptingBool enableRandomWrite, int32_t memorylessMode, ScriptingBool useDynamicScale)
{
    Buffer(self).GetTemporaryRT(nameID, width, height, depthBuffer, filter, format, readWrite, antiAliasing, ScriptingBoolToBool(enableRandomWrite),
                                uint32_t(memorylessMode), ScriptingBoolToBool(useDynamicScale));
}

void ReleaseTemporaryRT(ScriptingObjectPtr self, int32_t nameID) { Buffer(self).ReleaseTemporaryRT(nameID); }

void SetGlobalFloat(ScriptingObjectPtr self, int32_t nameID, float value) { Buffer(self).SetGlobalFloat(nameID, value); }

void SetGlobalVector_Injected(ScriptingObjectPtr self, int32_t nameID, const Vector4f* value) { Buffer(self).SetGlobalVector(nameID, *value); }

void SetGlobalTexture_Impl(ScriptingObjectPtr self, int32_t nameID, const ScriptingRenderTargetIdentifier* value)
{
    Buffer(self).SetGlobalTexture(nameID, FromScripting(*value));
}

void SetRenderTargetMulti_Internal_Injected(ScriptingObjectPtr self, ScriptingArrayPtr colors, const ScriptingRenderTargetIdentifier* depth,
                                            ScriptingArrayPtr loadActions, ScriptingArrayPtr storeActions, int32_t depthLoadAction, int32_t depthStoreAction)
{
    RenderingCommandBuffer& buffer = Buffer(self);
    const int32_t count = GetScriptingArraySize(colors);
    // The recorder's table holds eight, and reads one action of each array per colour.
    if (count > kMaxColorTargets)
        Scripting::RaiseArgumentException("SetRenderTarget: %d colour targets are more than the %d supported", count, kMaxColorTargets);
    if ((loadActions != nullptr && GetScriptingArraySize(loadActions) < count) || (storeActions != nullptr && GetScriptingArraySize(storeActions) < count))
        Scripting::RaiseArgumentException("SetRenderTarget: fewer load or store actions than the %d colour targets", count);
    RenderTargetIdentifier targets[kMaxColorTargets];
    for (int32_t i = 0; i < count; ++i)
        targets[i] = FromScripting(*static_cast<const ScriptingRenderTargetIdentifier*>(ScriptingArrayElementPtr(colors, size_t(i), sizeof(ScriptingRenderTargetIdentifier))));
    auto actions = [](ScriptingArrayPtr array) { return array != nullptr ? static_cast<const int32_t*>(ScriptingArrayElementPtr(array, 0, sizeof(int32_t))) : nullptr; };
    buffer.SetRenderTargetMulti(count, targets, count > 0 ? actions(loadActions) : nullptr, count > 0 ? actions(storeActions) : nullptr, FromScripting(*depth),
                                depthLoadAction, depthStoreAction, depth->mipLevel, depth->cubeFace, depth->depthSlice);
}
} // namespace CommandBufferBindings
