#include "Runtime/Graphics/TextureClasses/TextureBindings.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"

namespace TextureBindings
{
void set_filterMode(ScriptingObjectPtr self, int32_t value) { RequireNativeObject<Texture>(self)->SetFilterMode(value); }
void set_wrapMode(ScriptingObjectPtr self, int32_t value) { RequireNativeObject<Texture>(self)->SetWrapMode(value); }
void set_anisoLevel(ScriptingObjectPtr self, int32_t value) { RequireNativeObject<Texture>(self)->SetAnisoLevel(value); }
} // namespace TextureBindings

namespace Texture2DBindings
{
void ApplyImpl(ScriptingObjectPtr self, ScriptingBool updateMipmaps, ScriptingBool makeNoLongerReadable)
{
    RequireNativeObject<Texture2D>(self)->Apply(updateMipmaps != 0, makeNoLongerReadable != 0);
}
} // namespace Texture2DBindings
