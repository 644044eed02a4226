#include "Runtime/Shaders/Base/TextureQueries.h"
#include "Runtime/Graphics/Texture/HDRDecodeValues.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

Slot<ITextureQueries> gTextureQueries("ITextureQueries", SlotUse::kOptional);
Slot<Vector4f(int32_t encoding, int32_t secondEncoding)> gGetTextureDecodeValues("GetTextureDecodeValues", SlotUse::kOptional);

Vector4f GetTextureDecodeValues(int32_t encoding, int32_t secondEncoding)
{
    auto decode = gGetTextureDecodeValues.Get();
    return decode != nullptr ? decode(encoding, secondEncoding) : Vector4f();
}

namespace
{
void InstallDecodeValues(void*) { gGetTextureDecodeValues.Install(&ComputeTextureDecodeValues); }
void UninstallDecodeValues(void*) { gGetTextureDecodeValues.Uninstall(&ComputeTextureDecodeValues); }
RuntimeInitCleanupNode s_DecodeValuesNode;
} // namespace
REGISTER_RUNTIME_INIT_CLEANUP(s_DecodeValuesNode, InstallDecodeValues, UninstallDecodeValues, 0, nullptr);
