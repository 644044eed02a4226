#pragma once
// What a web download offers to the clips made from it: a counted reference, its progress,
// and its bytes so far. The download itself belongs to the web-request side; audio only reads.
// The state queries may be asked from any thread without the lock; the bytes and the counts
// read together with them are read under it.
#include <cstdint>

class IWWWStream
{
public:
    virtual void Retain() = 0;
    virtual void Release() = 0;

    virtual bool HasFailed() const = 0;
    virtual bool IsDone() const = 0; // every byte downloaded
    virtual bool IsTotalSizeKnown() const = 0;
    virtual uint32_t GetTotalSize() const = 0;
    virtual uint32_t GetDownloadedBytes() const = 0;
    virtual bool AreHeadersComplete() const = 0;
    virtual float GetProgress() const = 0; // a fraction of 1

    virtual void LockData() = 0;
    virtual void UnlockData() = 0;
    // Valid while locked.
    virtual const uint8_t* GetData() const = 0;

protected:
    ~IWWWStream() = default;
};
