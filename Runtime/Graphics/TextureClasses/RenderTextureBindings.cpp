#include "Runtime/Graphics/TextureClasses/RenderTextureBindings.h"
#include "Runtime/Graphics/TextureClasses/RenderBufferManager.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"

namespace RenderTextureBindings
{
namespace
{
RenderTexture& Self(ScriptingObjectPtr self) { return *RequireNativeObject<RenderTexture>(self); }
} // namespace

void Internal_Create(ScriptingObjectPtr self)
{
    auto* t = static_cast<RenderTexture*>(ProduceObjectOfClass<RenderTexture>(kMemBaseObject, CreationMode::Default));
    RegisterNewObject(t);
    t->SetFlagBits(kRTFlagCreatedFromScript, true);
    t->ResetToDefaults();
    Scripting::ConnectScriptingWrapperToObject(self, t);
    t->InitAfterLoad(kInitAfterLoadInstantiate);
}

int32_t get_width(ScriptingObjectPtr self) { return Self(self).GetDescriptor().width; }
void set_width(ScriptingObjectPtr self, int32_t value) { Self(self).SetWidth(value); }
int32_t get_height(ScriptingObjectPtr self) { return Self(self).GetDescriptor().height; }
void set_height(ScriptingObjectPtr self, int32_t value) { Self(self).SetHeight(value); }
int32_t get_format(ScriptingObjectPtr self) { return Self(self).GetResolvedColorFormat(); }
void set_format(ScriptingObjectPtr self, int32_t value) { Self(self).SetColorFormat(value); }
ScriptingBool get_sRGB(ScriptingObjectPtr self) { return (Self(self).GetDescriptor().flags & kRTFlagSRGB) != 0; }
void SetSRGBReadWrite(ScriptingObjectPtr self, ScriptingBool value) { Self(self).SetSRGB(ScriptingBoolToBool(value)); }

int32_t get_depth(ScriptingObjectPtr self) { return Self(self).GetDepthBits(); }
void set_depth(ScriptingObjectPtr self, int32_t value) { Self(self).SetDepthBits(value); }
ScriptingBool Create(ScriptingObjectPtr self) { return Self(self).Create(false); }
void Release(ScriptingObjectPtr self) { Self(self).Release(); }
ScriptingBool IsCreated(ScriptingObjectPtr self) { return Self(self).IsCreated(); }
void GetDescriptor_Injected(ScriptingObjectPtr self, RenderTextureDescriptor* ret) { *ret = Self(self).GetDescriptor(); }

void SetRenderTextureDescriptor_Injected(ScriptingObjectPtr self, RenderTextureDescriptor* desc)
{
    RenderTexture& t = Self(self);
    t.SetDescriptor(*desc);
    t.SetFlagBits(kRTFlagCreatedFromScript, true);
}

void GetColorBuffer_Injected(ScriptingObjectPtr self, RenderBuffer* ret) { *ret = GetColorBuffer(&Self(self)); }
void GetDepthBuffer_Injected(ScriptingObjectPtr self, RenderBuffer* ret) { *ret = GetDepthBuffer(&Self(self)); }
ScriptingObjectPtr GetActive() { return Scripting::ScriptingWrapperFor(GetActiveRenderTexture(0)); }
void SetActive(ScriptingObjectPtr texture) { SetActiveRenderTexture(GetNativeObjectOrNull<RenderTexture>(texture), 0, -1, 0, 0); }

ScriptingObjectPtr GetTemporary_Internal_Injected(RenderTextureDescriptor* desc)
{
    RenderBufferManager* pool = GetRenderBufferManager();
    RenderTexture* t = pool != nullptr ? pool->GetTextures().GetTempBuffer(*desc) : nullptr;
    return t != nullptr ? Scripting::ScriptingWrapperFor(t) : nullptr;
}

void ReleaseTemporary(ScriptingObjectPtr texture)
{
    if (RenderBufferManager* pool = GetRenderBufferManager())
        pool->GetTextures().ReleaseTempBuffer(GetNativeObjectOrNull<RenderTexture>(texture));
}
} // namespace RenderTextureBindings

namespace GraphicsRenderTargetBindings
{
void Internal_SetMRTSimple_Injected(ScriptingArrayPtr colors, RenderBuffer* depth, int32_t mip, int32_t face, int32_t slice)
{
    if (colors == nullptr)
        RaiseArgumentNullExceptionForBinding("color");
    core::string message;
    {
        ScriptingArrayView<RenderBuffer> buffers(colors);
        message = SetRenderTargetBuffers(buffers.data(), int32_t(buffers.size()), *depth, mip, face, slice);
    }
    if (!message.empty())
        Scripting::RaiseArgumentException("%s", message.c_str());
}
} // namespace GraphicsRenderTargetBindings
