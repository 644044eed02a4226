// Feeds arbitrary bytes to the Texture2D reader as the stored form of one texture, then runs
// what a script or the renderer reads of its pixels: the decode into a readable image at its own
// size and at a smaller one, the 32-bit pixel read of level 0 and a bilinear sample.
#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/Texture/Image.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Tests/Fixtures/FuzzStartup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectFuzzTargetOnce();
    Texture2D* texture = CreateObjectFromCode<Texture2D>(kInitAfterLoadInstantiate, kMemTexture);
    DirectBinaryRead reader(kReadWriteFromSerializedFile);
    reader.GetCursor().Init(data, size);
    reader.Transfer(*texture, "Base");
    // The reads below size their buffers from the stored width and height; keep them small.
    const int32_t width = texture->GetDataWidth(), height = texture->GetDataHeight();
    if (width > 0 && height > 0 && width <= 256 && height <= 256)
    {
        std::vector<ColorRGBA32> pixels(size_t(width) * size_t(height));
        for (int32_t blitMode = 0; blitMode < 2; ++blitMode)
        {
            ImageReference full(width, height, width * 4, kTexFormatRGBA32, pixels.data());
            texture->ExtractImage(full, blitMode, false, 0);
        }
        ImageReference half(width / 2 + 1, height / 2 + 1, (width / 2 + 1) * 4, kTexFormatRGBA32, pixels.data());
        texture->ExtractImage(half, 1, true, 0);
        texture->GetPixels32(0, pixels.data(), int64_t(pixels.size()));
        texture->GetPixelBilinear(0, 0.5f, 0.5f);
    }
    DeleteObjectInternal(texture);
    return 0;
}
