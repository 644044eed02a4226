#pragma once
// Native halves of the managed graphics-format utility: lookups in the engine's format tables.
// Values outside a table answer its neutral entry (no format, not sRGB, not compressed).
#include <cstdint>
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"

namespace GraphicsFormatUtilityBindings
{
// The sRGB entry of the texture format when asked and there is one, else the linear entry.
int32_t GetGraphicsFormat_Native_TextureFormat(int32_t format, ScriptingBool isSRGB);
VX_INTERNAL_CALL("VexalEngine.Experimental.Rendering.GraphicsFormatUtility::GetGraphicsFormat_Native_TextureFormat", GetGraphicsFormat_Native_TextureFormat);
ScriptingBool IsSRGBFormat(int32_t format);
VX_INTERNAL_CALL("VexalEngine.Experimental.Rendering.GraphicsFormatUtility::IsSRGBFormat", IsSRGBFormat);
int32_t GetRenderTextureFormat(int32_t format);
VX_INTERNAL_CALL("VexalEngine.Experimental.Rendering.GraphicsFormatUtility::GetRenderTextureFormat", GetRenderTextureFormat);
ScriptingBool IsCompressedTextureFormat(int32_t format);
VX_INTERNAL_CALL("VexalEngine.Experimental.Rendering.GraphicsFormatUtility::IsCompressedTextureFormat", IsCompressedTextureFormat);
} // namespace GraphicsFormatUtilityBindings
