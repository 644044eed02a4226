#pragma once
// The decoders of archive blocks and block-info streams (LZMA and LZ4), behind one
// small interface, and the factory that maps a compression code to one of them.
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"

enum CompressionType
{
    kCompressionNone = 0,
    kCompressionLzma = 1,
    kCompressionLz4 = 2,
    kCompressionLz4HC = 3,
    kCompressionCount = 5 // decoder slots, codes 0 to 4
};

// Sizes are in/out: on entry what is available, on return what was consumed or produced.
class IDecompressor
{
public:
    virtual ~IDecompressor() {}
    virtual int GetCompressionType() const = 0;
    virtual bool DecompressMemory(const void* src, uint64_t& srcSize, void* dst, uint64_t& dstSize) = 0;
    // Creates a context when *context is null, else resets the one given.
    virtual bool CreateStreamContext(void** context) = 0;
    virtual void DestroyStreamContext(void* context) = 0;
    virtual bool DecompressStream(void* context, const void* src, uint64_t& srcSize, void* dst, uint64_t& dstSize, bool final) = 0;
};

class Lz4Decompressor : public IDecompressor
{
public:
    int GetCompressionType() const override { return kCompressionLz4; }
    bool DecompressMemory(const void* src, uint64_t& srcSize, void* dst, uint64_t& dstSize) override;
    // LZ4 blocks are always decoded whole.
    bool CreateStreamContext(void**) override { return false; }
    void DestroyStreamContext(void*) override {}
    bool DecompressStream(void*, const void*, uint64_t&, void*, uint64_t&, bool) override { return false; }
};

// The source starts with the 5 property bytes, the LZMA data right behind them.
class LzmaDecompressor : public IDecompressor
{
public:
    int GetCompressionType() const override { return kCompressionLzma; }
    bool DecompressMemory(const void* src, uint64_t& srcSize, void* dst, uint64_t& dstSize) override;
    bool CreateStreamContext(void** context) override;
    void DestroyStreamContext(void* context) override;
    bool DecompressStream(void* context, const void* src, uint64_t& srcSize, void* dst, uint64_t& dstSize, bool final) override;
};

// Null for code 0 (nothing to decode) and, with an error logged, for unknown codes.
// The caller owns the result (VX_DELETE under the same label).
IDecompressor* CreateDecompressor(int compressionType, MemLabelId label);
