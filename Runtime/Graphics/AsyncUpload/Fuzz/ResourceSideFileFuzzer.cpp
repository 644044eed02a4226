// Feeds arbitrary bytes to the streamed read of a resource side file: a texture record whose
// class, sides, format, chain, image count and stream offset and size come from the input's
// first 24 bytes, and whose pixels are read from the rest, written as its ".resS" file. The read
// thread reads the range, the jobs convert it and the device takes it, as a texture loaded from
// a scene's shared assets does. Every class that streams from a side file is fed: a 2D texture,
// a cube map, a volume (the image count is its depth), a 2D array (its slice count) and a cube
// map array (its cube count).
#include <cstdint>
#include <cstring>
#include <string>
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Graphics/TextureClasses/ArrayTextures.h"
#include "Runtime/Graphics/TextureClasses/Cubemap.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Graphics/TextureClasses/Texture3D.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Tests/Fixtures/FuzzStartup.h"
#include "Tests/Fixtures/HandLaidBytes.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"

namespace
{
struct Header
{
    uint16_t width, height;
    uint32_t imageSize;
    uint8_t format, mips, readable, imageCount, dimension, colorSpace, kind, pad;
    uint32_t offset, streamSize;
};
static_assert(sizeof(Header) == 24);

RecordingGfxDevice& StartOnce()
{
    static RecordingGfxDevice* device = [] {
        StartFileFuzzTargetOnce();
        ExecuteRuntimeInitializations();
        if (GetAsyncReadManager() == nullptr)
            AsyncReadManager::Create();
        auto* made = new RecordingGfxDevice;
        SetGfxDevice(made);
        return made;
    }();
    return *device;
}

// Reads the record as the loading thread does, then integrates it as the main thread does.
template <class T>
void ReadAndLoad(HandLaidBytes& record)
{
    T* texture = CreateObjectFromCode<T>(kInitAfterLoadInstantiate, kMemTexture);
    DirectBinaryRead reader;
    reader.GetCursor().Init(record.data.data(), record.data.size());
    reader.Transfer(*texture, "Base");
    texture->InitAfterLoadOnLoadingThread();
    texture->InitAfterLoad(0);
    DeleteObjectInternal(texture);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RecordingGfxDevice& device = StartOnce();
    if (size < sizeof(Header))
        return 0;
    Header h;
    std::memcpy(&h, data, sizeof(Header));
    const std::string path = WriteFuzzFile(data + sizeof(Header), size - sizeof(Header), ".resS");
    HandLaidBytes b;
    b.Text("streamed").U32(4).U8(0).Align();
    switch (h.kind % 5)
    {
        case 0:
        case 1:
            b.U32(h.width).U32(h.height).U32(h.imageSize).U32(h.format).U32(h.mips);
            b.U8(h.readable & 1).U8(0).Align().U32(0).Align();
            b.U32(h.imageCount).U32(h.dimension);
            b.U32(1).U32(1).U32(0).U32(0).U32(0).U32(0); // filter, aniso, bias and wraps
            b.U32(0).U32(h.colorSpace & 1);
            b.U32(0); // no pixels in the record itself
            b.U32(h.offset).U32(h.streamSize).Text(path.c_str());
            if (h.kind % 5 == 1)
            {
                b.U32(0).Align(); // no source textures
                ReadAndLoad<Cubemap>(b);
            }
            else
                ReadAndLoad<Texture2D>(b);
            break;
        case 2:
            b.U32(h.width).U32(h.height).U32(h.imageCount).U32(h.format).U32(h.mips).Align().U32(h.imageSize);
            b.U32(1).U32(1).U32(0).U32(0).U32(0).U32(0);
            b.U8(h.readable & 1).Align().U32(0);
            b.U32(h.offset).U32(h.streamSize).Text(path.c_str());
            ReadAndLoad<Texture3D>(b);
            break;
        default:
            if (h.kind % 5 == 3)
                b.U32(h.width).U32(h.height).U32(h.imageCount);
            else
                b.U32(h.width).U32(h.imageCount);
            b.U32(h.format).U32(h.mips).U32(h.imageSize);
            b.U32(1).U32(1).U32(0).U32(0).U32(0).U32(0);
            b.U32(h.colorSpace & 1).U8(h.readable & 1).Align().U32(0);
            b.U32(h.offset).U32(h.streamSize).Text(path.c_str());
            if (h.kind % 5 == 3)
                ReadAndLoad<Texture2DArray>(b);
            else
                ReadAndLoad<CubemapArray>(b);
            break;
    }
    // The next input rewrites the file: the read thread lets go of the one it has open.
    GetAsyncReadManager()->CloseCachedFile(path.c_str());
    device.ClearLog();
    return 0;
}
