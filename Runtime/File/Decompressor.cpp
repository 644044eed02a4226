#include "Runtime/File/Decompressor.h"

#include <lz4.h>
extern "C"
{
#include <lzma/LzmaDec.h>
}
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// LZ4's block decoder takes int sizes.
const uint64_t kLz4MaxSize = 2147483646u;

void* LzmaAlloc(void*, size_t size)
{
    return size ? VX_MALLOC_ALIGNED(kMemFile, size, 16) : nullptr;
}

void LzmaFree(void*, void* address)
{
    VX_FREE(kMemFile, address);
}

ISzAlloc gLzmaAllocator = {LzmaAlloc, LzmaFree};
}

// The SDK decoder state, then whether the 5 property bytes have been consumed.
struct LzmaStreamContext
{
    CLzmaDec state;
    bool propertiesRead;
};

bool Lz4Decompressor::DecompressMemory(const void* src, uint64_t& srcSize, void* dst, uint64_t& dstSize)
{
    if (srcSize > kLz4MaxSize || dstSize > kLz4MaxSize)
        return false;
    const int produced = LZ4_decompress_safe(static_cast<const char*>(src), static_cast<char*>(dst), int(srcSize), int(dstSize));
    dstSize = produced > 0 ? uint64_t(produced) : 0;
    return produced > 0;
}

bool LzmaDecompressor::DecompressMemory(const void* src, uint64_t& srcSize, void* dst, uint64_t& dstSize)
{
    if (srcSize < LZMA_PROPS_SIZE)
        return false;
    const Byte* bytes = static_cast<const Byte*>(src);
    SizeT dataSize = SizeT(srcSize - LZMA_PROPS_SIZE);
    SizeT produced = SizeT(dstSize);
    ELzmaStatus status;
    const SRes result = LzmaDecode(static_cast<Byte*>(dst), &produced, bytes + LZMA_PROPS_SIZE, &dataSize, bytes, LZMA_PROPS_SIZE,
                                   LZMA_FINISH_ANY, &status, &gLzmaAllocator);
    if (result != SZ_OK)
        return false;
    srcSize = uint64_t(dataSize) + LZMA_PROPS_SIZE;
    dstSize = produced;
    return true;
}

bool LzmaDecompressor::CreateStreamContext(void** context)
{
    LzmaStreamContext* ctx = static_cast<LzmaStreamContext*>(*context);
    if (ctx == nullptr)
    {
        ctx = static_cast<LzmaStreamContext*>(VX_MALLOC_ALIGNED(kMemFile, sizeof(LzmaStreamContext), 8));
        *context = ctx;
    }
    else if (ctx->propertiesRead)
        LzmaDec_Free(&ctx->state, &gLzmaAllocator);
    ctx->propertiesRead = false;
    LzmaDec_Construct(&ctx->state);
    return true;
}

void LzmaDecompressor::DestroyStreamContext(void* context)
{
    LzmaStreamContext* ctx = static_cast<LzmaStreamContext*>(context);
    if (ctx == nullptr)
        return;
    if (ctx->propertiesRead)
        LzmaDec_Free(&ctx->state, &gLzmaAllocator);
    VX_FREE(kMemFile, ctx);
}

bool LzmaDecompressor::DecompressStream(void* context, const void* src, uint64_t& srcSize, void* dst, uint64_t& dstSize, bool final)
{
    LzmaStreamContext* ctx = static_cast<LzmaStreamContext*>(context);
    if (ctx == nullptr)
        return false;
    const Byte* in = static_cast<const Byte*>(src);
    uint64_t consumed = 0;
    if (!ctx->propertiesRead)
    {
        if (srcSize < LZMA_PROPS_SIZE)
            return false;
        if (LzmaDec_Allocate(&ctx->state, in, LZMA_PROPS_SIZE, &gLzmaAllocator) != SZ_OK)
            return false;
        LzmaDec_Init(&ctx->state);
        ctx->propertiesRead = true;
        consumed = LZMA_PROPS_SIZE;
    }

    Byte* out = static_cast<Byte*>(dst);
    uint64_t produced = 0;
    while (produced < dstSize)
    {
        SizeT outLen = SizeT(dstSize - produced);
        SizeT inLen = SizeT(srcSize - consumed);
        ELzmaStatus status;
        if (LzmaDec_DecodeToBuf(&ctx->state, out + produced, &outLen, in + consumed, &inLen, final ? LZMA_FINISH_END : LZMA_FINISH_ANY, &status) != SZ_OK)
            return false;
        consumed += inLen;
        produced += outLen;
        if (status == LZMA_STATUS_FINISHED_WITH_MARK || status == LZMA_STATUS_NEEDS_MORE_INPUT || (inLen == 0 && outLen == 0))
            break;
    }
    srcSize = consumed;
    dstSize = produced;
    return true;
}

IDecompressor* CreateDecompressor(int compressionType, MemLabelId label)
{
    switch (compressionType)
    {
        case kCompressionNone:
            return nullptr;
        case kCompressionLzma:
            return VX_NEW(LzmaDecompressor, label);
        case kCompressionLz4:
        case kCompressionLz4HC:
            return VX_NEW(Lz4Decompressor, label);
        default:
            ErrorString(Format("Decompressing this format (%d) is not supported on this platform.", compressionType).c_str());
            return nullptr;
    }
}
