// Feeds arbitrary bytes to the image loader as the PNG or JPEG a script hands a texture, then
// reads the texture's pixels back as the script would.
#include <cstdint>
#include <vector>
#include "Runtime/Graphics/ImageDecoding/ImageLoading.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Tests/Fixtures/FuzzStartup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectFuzzTargetOnce();
    Texture2D* texture = CreateObjectFromCode<Texture2D>(kInitAfterLoadInstantiate, kMemTexture);
    const bool compress = size > 0 && (data[size - 1] & 1) != 0;
    if (LoadImageData(*texture, data, size, compress, false))
    {
        const int32_t width = texture->GetDataWidth(), height = texture->GetDataHeight();
        if (width > 0 && height > 0 && int64_t(width) * height <= 1024 * 1024)
        {
            std::vector<ColorRGBA32> pixels(size_t(width) * size_t(height));
            texture->GetPixels32(0, pixels.data(), int64_t(pixels.size()));
        }
    }
    DeleteObjectInternal(texture);
    return 0;
}
