#include "Runtime/Shaders/Base/TextureQueries.h"

Slot<ITextureQueries> gTextureQueries("ITextureQueries", SlotUse::kOptional);
Slot<Vector4f(int32_t encoding, int32_t secondEncoding)> gGetTextureDecodeValues("GetTextureDecodeValues", SlotUse::kOptional);

Vector4f GetTextureDecodeValues(int32_t encoding, int32_t secondEncoding)
{
    auto decode = gGetTextureDecodeValues.Get();
    return decode != nullptr ? decode(encoding, secondEncoding) : Vector4f();
}
