#include "Host/TextureCodecs/ASTCCodec.h"
#include <astcenc.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace texcodecs
{
namespace
{
constexpr int kEdges[6] = {4, 5, 6, 8, 10, 12};

int EdgeIndex(int width, int height)
{
    if (width != height)
        return -1;
    for (int i = 0; i < 6; ++i)
        if (kEdges[i] == width)
            return i;
    return -1;
}

// astcenc runs one image at a time per context, so each decoding thread leases its own
// single-thread context per block size and hands it back when the thread ends.
struct DecoderPool
{
    std::mutex mutex;
    bool configured = false;
    astcenc_config configs[6];
    std::vector<astcenc_context*> idle[6];

    ~DecoderPool()
    {
        for (auto& list : idle)
            for (astcenc_context* c : list)
                astcenc_context_free(c);
    }

    void Configure()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (configured)
            return;
        for (int i = 0; i < 6; ++i)
            astcenc_config_init(ASTCENC_PRF_LDR, unsigned(kEdges[i]), unsigned(kEdges[i]), 1, ASTCENC_PRE_FASTEST,
                                ASTCENC_FLG_DECOMPRESS_ONLY, &configs[i]);
        configured = true;
    }

    astcenc_context* Create(int i)
    {
        astcenc_context* context = nullptr;
        if (astcenc_context_alloc(&configs[i], 1, &context) != ASTCENC_SUCCESS)
            return nullptr;
        return context;
    }

    astcenc_context* Take(int i)
    {
        Configure();
        std::lock_guard<std::mutex> lock(mutex);
        if (idle[i].empty())
            return Create(i);
        astcenc_context* c = idle[i].back();
        idle[i].pop_back();
        return c;
    }

    void Give(int i, astcenc_context* c)
    {
        std::lock_guard<std::mutex> lock(mutex);
        idle[i].push_back(c);
    }

    void Prepare()
    {
        Configure();
        std::lock_guard<std::mutex> lock(mutex);
        for (int i = 0; i < 6; ++i)
            if (idle[i].empty())
                if (astcenc_context* c = Create(i))
                    idle[i].push_back(c);
    }
};

DecoderPool& Pool()
{
    static DecoderPool pool;
    return pool;
}

struct ThreadDecoders
{
    astcenc_context* leased[6] = {};
    ~ThreadDecoders()
    {
        for (int i = 0; i < 6; ++i)
            if (leased[i] != nullptr)
                Pool().Give(i, leased[i]);
    }
    astcenc_context* Get(int i)
    {
        if (leased[i] == nullptr)
            leased[i] = Pool().Take(i);
        return leased[i];
    }
};

ThreadDecoders& CurrentThreadDecoders()
{
    // The pool outlives every thread's lease.
    Pool();
    thread_local ThreadDecoders decoders;
    return decoders;
}
} // namespace

void ASTCInitConfigurations() { Pool().Configure(); }

void ASTCInitDecoders() { Pool().Prepare(); }

ASTCImage* ASTCAllocImage(int width, int height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    ASTCImage* image = new ASTCImage;
    image->width = width;
    image->height = height;
    // calloc: large blocks come zeroed from the system without a pass over them.
    image->pixels = static_cast<uint8_t*>(std::calloc(size_t(width) * size_t(height), 4));
    if (image->pixels == nullptr)
    {
        delete image;
        return nullptr;
    }
    return image;
}

void ASTCFreeImage(ASTCImage* image)
{
    if (image == nullptr)
        return;
    std::free(image->pixels);
    delete image;
}

void ASTCPhysicalToSymbolic(uint64_t low, uint64_t high, int blockWidth, int blockHeight, ASTCSymbolicBlock& block)
{
    std::memcpy(block.bytes, &low, 8);
    std::memcpy(block.bytes + 8, &high, 8);
    block.blockWidth = blockWidth;
    block.blockHeight = blockHeight;
}

bool ASTCDecompressSymbolicBlock(const ASTCSymbolicBlock& block, ASTCDecodeMode, int x, int y, ASTCDecodedBlock& decoded)
{
    const int i = EdgeIndex(block.blockWidth, block.blockHeight);
    if (i < 0)
        return false;
    astcenc_context* context = CurrentThreadDecoders().Get(i);
    if (context == nullptr)
        return false;
    void* slice = decoded.texels;
    astcenc_image scratch{unsigned(block.blockWidth), unsigned(block.blockHeight), 1, ASTCENC_TYPE_U8, &slice};
    const astcenc_swizzle identity{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    if (astcenc_decompress_image(context, block.bytes, sizeof(block.bytes), &scratch, &identity, 0) != ASTCENC_SUCCESS)
        return false;
    decoded.x = x;
    decoded.y = y;
    decoded.width = block.blockWidth;
    decoded.height = block.blockHeight;
    return true;
}

void ASTCWriteDecodedBlock(ASTCImage& image, const ASTCDecodedBlock& decoded, ASTCSwizzle swizzle)
{
    const int columns = std::min(decoded.width, image.width - decoded.x);
    const int rows = std::min(decoded.height, image.height - decoded.y);
    if (decoded.x < 0 || decoded.y < 0 || columns <= 0 || rows <= 0)
        return;
    const bool identity = swizzle.r == 0 && swizzle.g == 1 && swizzle.b == 2 && swizzle.a == 3;
    for (int ty = 0; ty < rows; ++ty)
    {
        const uint8_t* from = decoded.texels + size_t(ty) * size_t(decoded.width) * 4;
        uint8_t* to = image.pixels + (size_t(decoded.y + ty) * size_t(image.width) + size_t(decoded.x)) * 4;
        if (identity)
        {
            std::memcpy(to, from, size_t(columns) * 4);
            continue;
        }
        for (int tx = 0; tx < columns; ++tx)
        {
            const uint8_t* s = from + tx * 4;
            uint8_t* d = to + tx * 4;
            d[0] = s[swizzle.r & 3];
            d[1] = s[swizzle.g & 3];
            d[2] = s[swizzle.b & 3];
            d[3] = s[swizzle.a & 3];
        }
    }
}
} // namespace texcodecs
