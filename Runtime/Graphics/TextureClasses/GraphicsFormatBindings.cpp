#include "Runtime/Graphics/TextureClasses/GraphicsFormatBindings.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"

namespace GraphicsFormatUtilityBindings
{
int32_t GetGraphicsFormat_Native_TextureFormat(int32_t format, ScriptingBool isSRGB) { return GetGraphicsFormat(TextureFormat(format), isSRGB != 0); }
ScriptingBool IsSRGBFormat(int32_t format) { return ::IsSRGBFormat(GraphicsFormat(format)) ? 1 : 0; }
int32_t GetRenderTextureFormat(int32_t format) { return GetRenderTextureFormatFromGraphicsFormat(GraphicsFormat(format)); }
ScriptingBool IsCompressedTextureFormat(int32_t format) { return ::IsCompressedTextureFormat(TextureFormat(format)) ? 1 : 0; }
} // namespace GraphicsFormatUtilityBindings
