#pragma once
// Native halves of the internal calls of the managed texture classes: the sampling setters,
// scripts' creation of each texture kind, readability, and a script's pixels in and out.
#include <cstdint>
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"

namespace TextureBindings
{
void set_filterMode(ScriptingObjectPtr self, int32_t value);
VX_INTERNAL_CALL("VexalEngine.Texture::set_filterMode", set_filterMode);
void set_wrapMode(ScriptingObjectPtr self, int32_t value);
VX_INTERNAL_CALL("VexalEngine.Texture::set_wrapMode", set_wrapMode);
void set_anisoLevel(ScriptingObjectPtr self, int32_t value);
VX_INTERNAL_CALL("VexalEngine.Texture::set_anisoLevel", set_anisoLevel);
int32_t GetDataWidth(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Texture::GetDataWidth", GetDataWidth);
int32_t GetDataHeight(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Texture::GetDataHeight", GetDataHeight);
// Every texture kind registers its own readability call; all answer this.
ScriptingBool get_isReadable(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Texture::get_isReadable", get_isReadable);
// The U axis's mode.
int32_t get_wrapMode(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Texture::get_wrapMode", get_wrapMode);
int32_t get_filterMode(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Texture::get_filterMode", get_filterMode);
void get_texelSize_Injected(ScriptingObjectPtr self, Vector2f* result);
VX_INTERNAL_CALL("VexalEngine.Texture::get_texelSize_Injected", get_texelSize_Injected);
} // namespace TextureBindings

// Each creation makes the texture, binds it to the new managed object and answers true; a
// size or format its initialisation refuses answers false and leaves no texture behind.
namespace Texture2DBindings
{
ScriptingBool Internal_CreateImpl(ScriptingObjectPtr mono, int32_t width, int32_t height, int32_t format, int32_t flags, void* nativeTexture);
VX_INTERNAL_CALL("VexalEngine.Texture2D::Internal_CreateImpl", Internal_CreateImpl);
void ApplyImpl(ScriptingObjectPtr self, ScriptingBool updateMipmaps, ScriptingBool makeNoLongerReadable);
VX_INTERNAL_CALL("VexalEngine.Texture2D::ApplyImpl", ApplyImpl);
void SetPixelsImpl(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t width, int32_t height, ScriptingArrayPtr colors, int32_t mip, int32_t element);
VX_INTERNAL_CALL("VexalEngine.Texture2D::SetPixelsImpl", SetPixelsImpl);
// The CPU image's format when there is one, else the stored one; unset reads as ARGB32 (5).
int32_t get_format(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Texture2D::get_format", get_format);
ScriptingObjectPtr get_whiteTexture();
VX_INTERNAL_CALL("VexalEngine.Texture2D::get_whiteTexture", get_whiteTexture);
ScriptingBool get_isReadable(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Texture2D::get_isReadable", get_isReadable);
void SetPixelImpl_Injected(ScriptingObjectPtr self, int32_t image, int32_t x, int32_t y, const ColorRGBAf* color);
VX_INTERNAL_CALL("VexalEngine.Texture2D::SetPixelImpl_Injected", SetPixelImpl_Injected);
// Opaque white when the texture cannot be read.
void GetPixelBilinearImpl_Injected(ScriptingObjectPtr self, int32_t image, float u, float v, ColorRGBAf* result);
VX_INTERNAL_CALL("VexalEngine.Texture2D::GetPixelBilinearImpl_Injected", GetPixelBilinearImpl_Injected);
// The bytes of one image with all its mips; zeros when the texture keeps no CPU copy.
ScriptingArrayPtr GetRawTextureData(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Texture2D::GetRawTextureData", GetRawTextureData);
} // namespace Texture2DBindings

namespace CubemapBindings
{
ScriptingBool Internal_CreateImpl(ScriptingObjectPtr mono, int32_t size, int32_t format, int32_t flags, void* nativeTexture);
VX_INTERNAL_CALL("VexalEngine.Cubemap::Internal_CreateImpl", Internal_CreateImpl);
ScriptingBool get_isReadable(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Cubemap::get_isReadable", get_isReadable);
} // namespace CubemapBindings

namespace Texture3DBindings
{
ScriptingBool Internal_CreateImpl(ScriptingObjectPtr mono, int32_t width, int32_t height, int32_t depth, int32_t format, int32_t flags);
VX_INTERNAL_CALL("VexalEngine.Texture3D::Internal_CreateImpl", Internal_CreateImpl);
ScriptingBool get_isReadable(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Texture3D::get_isReadable", get_isReadable);
} // namespace Texture3DBindings

namespace Texture2DArrayBindings
{
ScriptingBool Internal_CreateImpl(ScriptingObjectPtr mono, int32_t width, int32_t height, int32_t depth, int32_t format, int32_t flags);
VX_INTERNAL_CALL("VexalEngine.Texture2DArray::Internal_CreateImpl", Internal_CreateImpl);
ScriptingBool get_isReadable(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Texture2DArray::get_isReadable", get_isReadable);
} // namespace Texture2DArrayBindings

namespace CubemapArrayBindings
{
ScriptingBool Internal_CreateImpl(ScriptingObjectPtr mono, int32_t faceSize, int32_t cubemapCount, int32_t format, int32_t flags);
VX_INTERNAL_CALL("VexalEngine.CubemapArray::Internal_CreateImpl", Internal_CreateImpl);
ScriptingBool get_isReadable(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.CubemapArray::get_isReadable", get_isReadable);
} // namespace CubemapArrayBindings
