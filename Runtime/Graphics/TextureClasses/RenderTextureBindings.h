#pragma once
// Native halves of the internal calls of the managed render texture and of
// Graphics.SetRenderTarget with render buffers.
#include <cstdint>
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"
#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include "Runtime/Graphics/TextureClasses/RenderTextureDescriptor.h"

namespace RenderTextureBindings
{
void Internal_Create(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.RenderTexture::Internal_Create", Internal_Create);
int32_t get_width(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.RenderTexture::get_width", get_width);
void set_width(ScriptingObjectPtr self, int32_t value);
VX_INTERNAL_CALL("VexalEngine.RenderTexture::set_width", set_width);
int32_t get_height(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.RenderTexture::get_height", get_height);
void set_height(ScriptingObjectPtr self, int32_t value);
VX_INTERNAL_CALL("VexalEngine.RenderTexture::set_height", set_height);
int32_t get_format(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.RenderTexture::get_format", get_format);
void set_format(ScriptingObjectPtr self, int32_t value);
VX_INTERNAL_CALL("VexalEngine.RenderTexture::set_format", set_format);
ScriptingBool get_sRGB(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.RenderTexture::get_sRGB", get_sRGB);
void SetSRGBReadWrite(ScriptingObjectPtr self, ScriptingBool value);
VX_INTERNAL_CALL("VexalEngine.RenderTexture::SetSRGBReadWrite", SetSRGBReadWrite);
int32_t get_depth(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.RenderTexture::get_depth", get_depth);
void set_depth(ScriptingObjectPtr self, int32_t value);
VX_INTERNAL_CALL("VexalEngine.RenderTexture::set_depth", set_depth);
ScriptingBool Create(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.RenderTexture::Create", Create);
void Release(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.RenderTexture::Release", Release);
ScriptingBool IsCreated(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.RenderTexture::IsCreated", IsCreated);
void GetDescriptor_Injected(ScriptingObjectPtr self, RenderTextureDescriptor* ret);
VX_INTERNAL_CALL("VexalEngine.RenderTexture::GetDescriptor_Injected", GetDescriptor_Injected);
void SetRenderTextureDescriptor_Injected(ScriptingObjectPtr self, RenderTextureDescriptor* desc);
VX_INTERNAL_CALL("VexalEngine.RenderTexture::SetRenderTextureDescriptor_Injected", SetRenderTextureDescriptor_Injected);
void GetColorBuffer_Injected(ScriptingObjectPtr self, RenderBuffer* ret);
VX_INTERNAL_CALL("VexalEngine.RenderTexture::GetColorBuffer_Injected", GetColorBuffer_Injected);
void GetDepthBuffer_Injected(ScriptingObjectPtr self, RenderBuffer* ret);
VX_INTERNAL_CALL("VexalEngine.RenderTexture::GetDepthBuffer_Injected", GetDepthBuffer_Injected);
ScriptingObjectPtr GetActive();
VX_INTERNAL_CALL("VexalEngine.RenderTexture::GetActive", GetActive);
void SetActive(ScriptingObjectPtr texture);
VX_INTERNAL_CALL("VexalEngine.RenderTexture::SetActive", SetActive);
ScriptingObjectPtr GetTemporary_Internal_Injected(RenderTextureDescriptor* desc);
VX_INTERNAL_CALL("VexalEngine.RenderTexture::GetTemporary_Internal_Injected", GetTemporary_Internal_Injected);
void ReleaseTemporary(ScriptingObjectPtr texture);
VX_INTERNAL_CALL("VexalEngine.RenderTexture::ReleaseTemporary", ReleaseTemporary);
} // namespace RenderTextureBindings

namespace GraphicsRenderTargetBindings
{
// A null array raises ArgumentNullException "color"; a set the targets refuse, ArgumentException.
void Internal_SetMRTSimple_Injected(ScriptingArrayPtr colors, RenderBuffer* depth, int32_t mip, int32_t face, int32_t slice);
VX_INTERNAL_CALL("VexalEngine.Graphics::Internal_SetMRTSimple_Injected", Internal_SetMRTSimple_Injected);
} // namespace GraphicsRenderTargetBindings
