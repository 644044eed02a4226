#pragma once
// Block caches under every serialized read and write: a reader offers a stream as
// numbered blocks of one size that are locked and unlocked; a writer offers blocks
// to fill.
#include <cstddef>
#include <cstdint>
#include "Runtime/Utilities/CoreString.h"

class CacheReaderBase
{
public:
    virtual ~CacheReaderBase() {}
    // Reads a range into the caller's buffer without the cache.
    virtual void DirectRead(void* buffer, uint64_t position, uint64_t size) = 0;
    // The block's bytes are [begin, end) until unlocked.
    virtual void LockCacheBlock(int32_t block, uint8_t** begin, uint8_t** end) = 0;
    virtual void UnlockCacheBlock(int32_t block) = 0;
    virtual size_t GetCacheSize() const = 0;
    virtual core::string GetPathName() const = 0;
    virtual uint64_t GetFileLength() const = 0;
    // Null (logged) unless the whole stream is one piece of memory.
    virtual void* GetAddressOfMemory();
};

class CacheWriterBase
{
public:
    virtual ~CacheWriterBase() {}
    virtual bool CompleteWriting(uint64_t size) = 0;
    virtual int ReservedWriterQuery() { return 0; }
    virtual void LockCacheBlock(int32_t block, uint8_t** begin, uint8_t** end) = 0;
    virtual void UnlockCacheBlock(int32_t block) = 0;
    virtual size_t GetCacheSize() const = 0;
    virtual core::string GetPathName() const = 0;
    virtual void* GetAddressOfMemory();
    virtual uint64_t GetFileLength() const = 0;
};
