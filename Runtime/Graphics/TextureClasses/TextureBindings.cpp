#include "Runtime/Graphics/TextureClasses/TextureBindings.h"
#include <cstring>
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/TextureClasses/ArrayTextures.h"
#include "Runtime/Graphics/TextureClasses/BuiltinTextures.h"
#include "Runtime/Graphics/TextureClasses/Cubemap.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Graphics/TextureClasses/Texture3D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
// Makes a texture of kind T for a script: `init` runs the kind's own initialisation with the
// texture format of the graphics format.
template <class T, class Init>
ScriptingBool CreateScriptTexture(ScriptingObjectPtr mono, int32_t graphicsFormat, Init&& init)
{
    T* texture = static_cast<T*>(RegisterNewObject(ProduceObjectOfClass<T>(kMemBaseObject, CreationMode::Default)));
    texture->ResetToDefaults();
    const GraphicsFormat format = GraphicsFormat(graphicsFormat);
    if (!init(*texture, GetTextureFormat(format)))
    {
        DestroyObjectHighLevel(texture);
        return 0;
    }
    texture->SetStoredColorSpace(IsSRGBFormat(format) ? 1 : 0);
    if (mono != nullptr)
        Scripting::ConnectScriptingWrapperToObject(mono, texture);
    texture->InitAfterLoad(kInitAfterLoadInstantiate);
    return 1;
}
} // namespace

namespace TextureBindings
{
void set_filterMode(ScriptingObjectPtr self, int32_t value) { RequireNativeObject<Texture>(self)->SetFilterMode(value); }
void set_wrapMode(ScriptingObjectPtr self, int32_t value) { RequireNativeObject<Texture>(self)->SetWrapMode(value); }
void set_anisoLevel(ScriptingObjectPtr self, int32_t value) { RequireNativeObject<Texture>(self)->SetAnisoLevel(value); }
int32_t GetDataWidth(ScriptingObjectPtr self) { return RequireNativeObject<Texture>(self)->GetDataWidth(); }
int32_t GetDataHeight(ScriptingObjectPtr self) { return RequireNativeObject<Texture>(self)->GetDataHeight(); }
ScriptingBool get_isReadable(ScriptingObjectPtr self) { return RequireNativeObject<Texture>(self)->IsReadable() ? 1 : 0; }
int32_t get_wrapMode(ScriptingObjectPtr self) { return RequireNativeObject<Texture>(self)->GetSettings().m_WrapU; }
int32_t get_filterMode(ScriptingObjectPtr self) { return RequireNativeObject<Texture>(self)->GetSettings().m_FilterMode; }
void get_texelSize_Injected(ScriptingObjectPtr self, Vector2f* result) { *result = RequireNativeObject<Texture>(self)->GetTexelSize(); }
} // namespace TextureBindings

namespace Texture2DBindings
{
ScriptingBool Internal_CreateImpl(ScriptingObjectPtr mono, int32_t width, int32_t height, int32_t format, int32_t flags, void* nativeTexture)
{
    return CreateScriptTexture<Texture2D>(mono, format, [&](Texture2D& t, TextureFormat f) {
        return t.InitTexture(width, height, f, uint32_t(flags), 1, -1, nativeTexture, 2);
    });
}

void ApplyImpl(ScriptingObjectPtr self, ScriptingBool updateMipmaps, ScriptingBool makeNoLongerReadable)
{
    RequireNativeObject<Texture2D>(self)->Apply(updateMipmaps != 0, makeNoLongerReadable != 0);
}

int32_t get_format(ScriptingObjectPtr self)
{
    const Texture2D* texture = RequireNativeObject<Texture2D>(self);
    const TextureImageData* data = texture->GetImageData();
    const TextureFormat format = data != nullptr ? data->format : texture->GetTextureFormat();
    return format == TextureFormat(-1) ? int32_t(kTexFormatARGB32) : int32_t(format);
}

ScriptingObjectPtr get_whiteTexture() { return Scripting::ScriptingWrapperFor(GetWhiteTexture()); }

ScriptingBool get_isReadable(ScriptingObjectPtr self) { return TextureBindings::get_isReadable(self); }

void SetPixelImpl_Injected(ScriptingObjectPtr self, int32_t image, int32_t x, int32_t y, const ColorRGBAf* color)
{
    RequireNativeObject<Texture2D>(self)->SetPixel(image, x, y, *color);
}

void GetPixelBilinearImpl_Injected(ScriptingObjectPtr self, int32_t image, float u, float v, ColorRGBAf* result)
{
    *result = RequireNativeObject<Texture2D>(self)->GetPixelBilinear(image, u, v);
}

void SetPixelsImpl(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t width, int32_t height, ScriptingArrayPtr colors, int32_t mip, int32_t element)
{
    Texture2D* texture = RequireNativeObject<Texture2D>(self);
    const uint32_t count = GetScriptingArraySizeUInt32(colors);
    const auto* pixels = count != 0 ? static_cast<const ColorRGBAf*>(ScriptingArrayElementPtr(colors, 0, sizeof(ColorRGBAf))) : nullptr;
    texture->SetPixels(x, y, width, height, pixels, count, mip, element);
}

ScriptingArrayPtr GetRawTextureData(ScriptingObjectPtr self)
{
    Texture2D* texture = RequireNativeObject<Texture2D>(self);
    const TextureImageData* data = texture->GetImageData();
    const uint32_t size = data != nullptr ? uint32_t(data->imageSize) : 0;
    ScriptingArrayPtr bytes = ScriptingArrayNew(GetCorlibClassOrLogError("System", "Byte"), 1, size);
    if (data != nullptr && data->HasBytes())
    {
        if (size != 0)
            std::memcpy(ScriptingArrayElementPtr(bytes, 0, 1), data->bytes.data(), size);
    }
    else if (!texture->IsReadable())
        ErrorStringObject("Texture needs to be marked as Read/Write to be able to GetRawTextureData in player", texture->GetInstanceID());
    return bytes;
}
} // namespace Texture2DBindings

namespace CubemapBindings
{
ScriptingBool Internal_CreateImpl(ScriptingObjectPtr mono, int32_t size, int32_t format, int32_t flags, void* nativeTexture)
{
    return CreateScriptTexture<Cubemap>(mono, format, [&](Cubemap& t, TextureFormat f) {
        return t.InitTexture(size, size, f, uint32_t(flags), 6, -1, nativeTexture, 4);
    });
}
ScriptingBool get_isReadable(ScriptingObjectPtr self) { return TextureBindings::get_isReadable(self); }
} // namespace CubemapBindings

namespace Texture3DBindings
{
ScriptingBool Internal_CreateImpl(ScriptingObjectPtr mono, int32_t width, int32_t height, int32_t depth, int32_t format, int32_t flags)
{
    return CreateScriptTexture<Texture3D>(mono, format, [&](Texture3D& t, TextureFormat f) { return t.InitTexture(width, height, depth, f, flags != 0); });
}
ScriptingBool get_isReadable(ScriptingObjectPtr self) { return TextureBindings::get_isReadable(self); }
} // namespace Texture3DBindings

namespace Texture2DArrayBindings
{
ScriptingBool Internal_CreateImpl(ScriptingObjectPtr mono, int32_t width, int32_t height, int32_t depth, int32_t format, int32_t flags)
{
    return CreateScriptTexture<Texture2DArray>(mono, format,
                                               [&](Texture2DArray& t, TextureFormat f) { return t.InitTexture(width, height, depth, f, flags != 0); });
}
ScriptingBool get_isReadable(ScriptingObjectPtr self) { return TextureBindings::get_isReadable(self); }
} // namespace Texture2DArrayBindings

namespace CubemapArrayBindings
{
ScriptingBool Internal_CreateImpl(ScriptingObjectPtr mono, int32_t faceSize, int32_t cubemapCount, int32_t format, int32_t flags)
{
    return CreateScriptTexture<CubemapArray>(mono, format,
                                             [&](CubemapArray& t, TextureFormat f) { return t.InitTexture(faceSize, cubemapCount, f, flags != 0); });
}
ScriptingBool get_isReadable(ScriptingObjectPtr self) { return TextureBindings::get_isReadable(self); }
} // namespace CubemapArrayBindings
