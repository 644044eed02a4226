#pragma once
// Native halves of the internal calls of the managed texture classes: the sampling setters and
// the upload of a script's pixels.
#include <cstdint>
#include "Runtime/Export/BindingHelpers.h"
#include "Runtime/Export/InternalCallRegistration.h"

namespace TextureBindings
{
void set_filterMode(ScriptingObjectPtr self, int32_t value);
VX_INTERNAL_CALL("VexalEngine.Texture::set_filterMode", set_filterMode);
void set_wrapMode(ScriptingObjectPtr self, int32_t value);
VX_INTERNAL_CALL("VexalEngine.Texture::set_wrapMode", set_wrapMode);
void set_anisoLevel(ScriptingObjectPtr self, int32_t value);
VX_INTERNAL_CALL("VexalEngine.Texture::set_anisoLevel", set_anisoLevel);
} // namespace TextureBindings

namespace Texture2DBindings
{
void ApplyImpl(ScriptingObjectPtr self, ScriptingBool updateMipmaps, ScriptingBool makeNoLongerReadable);
VX_INTERNAL_CALL("VexalEngine.Texture2D::ApplyImpl", ApplyImpl);
} // namespace Texture2DBindings
