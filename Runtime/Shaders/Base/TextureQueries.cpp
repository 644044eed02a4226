#include "Runtime/Shaders/Base/TextureQueries.h"
#include "Runtime/Graphics/Texture/HDRDecodeValues.h"

Slot<ITextureQueries> gTextureQueries("ITextureQueries", SlotUse::kOptional);
TestHook<Vector4f(int32_t encoding, int32_t secondEncoding)> gTextureDecodeValuesHook;

Vector4f GetTextureDecodeValues(int32_t encoding, int32_t secondEncoding)
{
    auto decode = gTextureDecodeValuesHook.Resolve(&ComputeTextureDecodeValues);
    return decode != nullptr ? decode(encoding, secondEncoding) : Vector4f();
}
